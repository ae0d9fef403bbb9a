/*
 * Tests the helpers that the profile dialogs share. These include the check for a path below the
 * maker's profile folder, finding a combo item by profile path directly or through a symbolic
 * link, and filling the five-item intent combo and selecting by code. They also include adding a
 * named OK/Cancel box that accepts or rejects its dialog.
 */
#include "dialogs/kVR_Tarvel_ProfileDialogCommon.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct MakerPathCase
{
    const char *path;
    bool passes;
};

// Names the case in test listings.
void PrintTo(const MakerPathCase &c, std::ostream *os)
{
    *os << "\"" << c.path << "\"";
}

class MakerProfilePath : public ::testing::TestWithParam<MakerPathCase>
{
};

TEST_P(MakerProfilePath, PassesOnlyBelowTheMakerFolder)
{
    EXPECT_EQ(kVR_Tarvel_isMakerProfilePath(QString::fromUtf8(GetParam().path)), GetParam().passes)
        << GetParam().path;
}

// A path passes only when the folder name appears, in any letter case, as a whole directory
// component of an absolute path with a file below it. The folder itself, a relative path, a longer
// name, a hyphen or a double space all fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, MakerProfilePath,
    ::testing::Values(MakerPathCase{"/usr/share/color/icc/Corvane Profiles/a.icc", true},
                      MakerPathCase{"/home/u/corvane profiles/sub/b.icc", true},
                      MakerPathCase{"/x/CORVANE PROFILES/c.icm", true},
                      MakerPathCase{"/x/Corvane Profiles", false},
                      MakerPathCase{"Corvane Profiles/a.icc", false},
                      MakerPathCase{"/x/My Corvane Profiles/a.icc", false},
                      MakerPathCase{"/x/Corvane Profiles2/a.icc", false},
                      MakerPathCase{"/x/Corvane-Profiles/a.icc", false},
                      MakerPathCase{"/x/Corvane  Profiles/a.icc", false},
                      MakerPathCase{"", false}));

// A profile item is found by its exact path first, else by the file it
// names through a link.
TEST(ProfileItem, FoundByItsPathOrByTheSameFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("press.icc");
    const QString other = dir.filePath("other.icc");
    for (const QString &path : {file, other}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Corvane Profiles")));
    const QString link = dir.filePath("Corvane Profiles/press.icc");
    // A relative symbolic link inside the maker folder that points at press.icc one level up.
    ASSERT_TRUE(QFile::link("../press.icc", link));

    QComboBox combo;
    combo.addItem("Other", other);
    combo.addItem("Press", link);
    // The real file and "./press.icc" reach the "Press" item only because it names the same file
    // through the link. "PRESS.icc" names a different file on a case-sensitive file system, and a
    // missing file or empty path gives -1.
    const struct
    {
        QString path;
        int index;
    } cases[] = {
        {link, 1},
        {file, 1},
        {dir.filePath("./press.icc"), 1},
        {other, 0},
        {dir.filePath("PRESS.icc"), -1},
        {dir.filePath("missing.icc"), -1},
        {QString(), -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kVR_Tarvel_findProfileItem(&combo, c.path), c.index) << c.path.toStdString();

    EXPECT_TRUE(kVR_Tarvel_isSameProfileFile(file, link));
    EXPECT_FALSE(kVR_Tarvel_isSameProfileFile(file, other));
    // A path that names no existing file never matches, not even itself.
    EXPECT_FALSE(kVR_Tarvel_isSameProfileFile(dir.filePath("gone.icc"), dir.filePath("gone.icc")));
    EXPECT_FALSE(kVR_Tarvel_isSameProfileFile(QString(), QString()));
}

TEST(IntentCombo, ListsTheFiveIntentsWithTheirCodes)
{
    QComboBox combo;
    // The item order is not code order: the black-compensation item, code 4, sits third.
    kVR_Tarvel_fillIntentCombo(&combo, "kVR_Tarvel_WorkProfileDialog");
    const struct
    {
        const char *text;
        int code;
    } expected[] = {{"Perceptual", 0},
                    {"Relative Colorimetric", 1},
                    {"Rel. Colorimetric with Blackcomp.", 4},
                    {"Saturation", 2},
                    {"Absolute Colorimetric", 3}};
    ASSERT_EQ(combo.count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(combo.itemText(i), QString::fromLatin1(expected[i].text));
        EXPECT_EQ(combo.itemData(i, Qt::UserRole), QVariant(expected[i].code));
    }
}

TEST(IntentCombo, SelectsByCodeAndKeepsTheItemForAnUnknownCode)
{
    QComboBox combo;
    kVR_Tarvel_fillIntentCombo(&combo, "kVR_Tarvel_OutputProfileDialog");
    // Selecting by code 4 gives index 2 and code 3 gives index 4. An unknown code returns false
    // and leaves the current item as it was.
    EXPECT_TRUE(kVR_Tarvel_selectIntent(&combo, 4));
    EXPECT_EQ(combo.currentIndex(), 2);
    EXPECT_TRUE(kVR_Tarvel_selectIntent(&combo, 3));
    EXPECT_EQ(combo.currentIndex(), 4);
    EXPECT_FALSE(kVR_Tarvel_selectIntent(&combo, 7));
    EXPECT_EQ(combo.currentIndex(), 4);
}

} // namespace

namespace {

TEST(OkCancelBox, AcceptsAndRejectsTheDialog)
{
    for (const auto button : {QDialogButtonBox::Ok, QDialogButtonBox::Cancel}) {
        QDialog dialog;
        auto *layout = new QVBoxLayout(&dialog);
        QDialogButtonBox *box = kVR_Tarvel_addOkCancelBox(&dialog, layout);
        EXPECT_EQ(box->objectName(), QStringLiteral("buttonBox"));
        EXPECT_EQ(layout->indexOf(box), 0);
        EXPECT_EQ(box->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        // Accepted and Rejected are 1 and 0. Starting from -1 makes sure the result comes from the
        // click, so the Cancel case cannot pass on the default value alone.
        dialog.setResult(-1);
        box->button(button)->click();
        EXPECT_EQ(dialog.result(),
                  button == QDialogButtonBox::Ok ? int(QDialog::Accepted) : int(QDialog::Rejected));
    }
}

} // namespace
