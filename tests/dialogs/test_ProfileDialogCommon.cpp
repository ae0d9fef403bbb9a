#include "dialogs/kVR_Tarvel_ProfileDialogCommon.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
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

TEST(IntentCombo, ListsTheFiveIntentsWithTheirCodes)
{
    QComboBox combo;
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
        dialog.setResult(-1);
        box->button(button)->click();
        EXPECT_EQ(dialog.result(),
                  button == QDialogButtonBox::Ok ? int(QDialog::Accepted) : int(QDialog::Rejected));
    }
}

} // namespace
