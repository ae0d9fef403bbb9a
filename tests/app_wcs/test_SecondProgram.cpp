// What the second program does beyond the first with ICC profiles: the work
// intent and the Edit button for working spaces with an 'A2B0' table, curve
// edits of such a table and the saved profile named after its file.
#include "app/collectionview/SrgbScreenTest.h"
#include "dialogs/ScriptedDialogs.h"
#include "engine_wcs/wcsTestProfiles.h"

#include "app/kVR_Tarvel_CollectionWindow.h"
#include "dialogs/kVR_Tarvel_EditProfileDialog.h"
#include "dialogs/kVR_Tarvel_WorkProfileDialog.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine_wcs/kVR_ColorProfile_Win.h"

#include <QComboBox>
#include <QFile>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString ituLab = QStringLiteral("/usr/share/color/icc/ITULab.icc");

// A profile of the given class and colour space whose 'A2B0' is an 'mft2'
// with one 256-entry input table per channel (identity ramps) to Lab.
QByteArray mft2Profile(std::uint32_t deviceClass, std::uint32_t colorSpace, int channels)
{
    using namespace wcstest;
    QByteArray e;
    appendBe32(e, kVR_Color_sig('m', 'f', 't', '2'));
    appendBe32(e, 0);
    e.append(char(channels)).append(char(3)).append(char(2)).append('\0');
    for (int i = 0; i < 9; ++i)
        appendBe32(e, i % 4 == 0 ? 65536u : 0u);
    appendBe16(e, 256);
    appendBe16(e, 2);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < 256; ++i)
            appendBe16(e, std::uint16_t(i * 257));
    const int gridPoints = 1 << channels; // 2 per channel
    const int firstBit = 1 << (channels - 1);
    for (int i = 0; i < gridPoints * 3; ++i) // a Lab-ish ramp along the first channel
        appendBe16(e, std::uint16_t(((i / 3) & firstBit) ? 65535 : (i % 3 ? 32896 : 0)));
    for (int c = 0; c < 3; ++c) {
        appendBe16(e, 0);
        appendBe16(e, 65535);
    }
    return buildProfile(deviceClass, colorSpace, kVR_Color_sigLab, v2,
                        {{kVR_Color_tagDescription, profilefixtures::textDescriptionTag("Ramp")},
                         {kVR_Color_tagMediaWhite, profilefixtures::xyzTagBody(63190, 65536, 54061)},
                         {kVR_Color_tagA2B0, e}});
}

// An RGB working space whose 'A2B0' is an 'mft2' with three 256-entry input
// tables (identity ramps).
QByteArray mft2WorkingSpace()
{
    return mft2Profile(kVR_Color_sigColorSpaceClass, kVR_Color_sigRgb, 3);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class SecondProgram : public SrgbScreenTest
{
};

} // namespace

TEST_F(SecondProgram, WorkIntentFollowsTheWorkingSpacesA2B0)
{
    const QString ramp = dir.filePath(QStringLiteral("ramp.icc"));
    const QString plain = dir.filePath(QStringLiteral("plain.icc"));
    ASSERT_TRUE(writeFile(ramp, mft2WorkingSpace()));
    ASSERT_TRUE(writeFile(plain, kVR_Color_builtinProfileData(3)));
    struct Case
    {
        QString path;
        bool enabled;
    };
    QVector<Case> cases = {{ramp, true}, {plain, false}};
    if (QFile::exists(ituLab))
        cases.append({ituLab, true});
    kVR_Tarvel_CollectionWindow w;
    for (const Case &c : cases) {
        kVR_Tarvel_ImageParameter r;
        r.setUseWorkProfile(true);
        r.setWorkProfilePath(c.path);
        w.setImageParameter(r);
        auto *intent = w.findChild<QComboBox *>(QStringLiteral("cbbWorkRendering"));
        ASSERT_NE(intent, nullptr);
        EXPECT_EQ(intent->isEnabled(), c.enabled) << c.path.toStdString();
    }
}

TEST_F(SecondProgram, EditFollowsTheWorkingSpacesA2B0)
{
    // The dialog lists installed working spaces only.
    const QString folder = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/color/icc";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString ramp = folder + "/ramp.icc";
    ASSERT_TRUE(writeFile(ramp, mft2WorkingSpace()));
    {
        bool makerOnly = false;
        QByteArray bytes;
        kVR_Tarvel_WorkProfileDialog d(&makerOnly, &bytes, ramp, 0, 0);
        EXPECT_TRUE(d.findChild<QPushButton *>(QStringLiteral("pbnEditProfile"))->isEnabled());
    }
    QVector<QString> paths = {ramp};
    if (QFile::copy(ituLab, folder + "/ITULab.icc"))
        paths.append(folder + "/ITULab.icc");
    for (const QString &path : paths) {
        bool makerOnly = false;
        QByteArray bytes;
        kVR_Tarvel_WorkProfileDialog d(&makerOnly, &bytes, path, 0, 0);
        auto *edit = d.findChild<QPushButton *>(QStringLiteral("pbnEditProfile"));
        ASSERT_NE(edit, nullptr);
        // The button's own state: for an L*a*b* working space (ITULab) the
        // dialog switches the whole profile group off around it.
        EXPECT_FALSE(edit->testAttribute(Qt::WA_ForceDisabled)) << path.toStdString();
    }
    QFile::remove(ramp);
    QFile::remove(folder + "/ITULab.icc");
}

TEST_F(SecondProgram, CurveEditsOfAnIccProfileAreSavedUnderItsNewName)
{
    QByteArray bytes = mft2WorkingSpace();
    const QByteArray original = bytes;
    kVR_Tarvel_EditProfileDialog editor(dir.filePath(QStringLiteral("ramp.icc")), &bytes);
    ASSERT_TRUE(editor.isReady());
    ASSERT_FALSE(editor.curveRecords().isEmpty());
    EXPECT_EQ(editor.liveLayout().count, 256);
    editor.curveRecords()[0].points = {{0, 0}, {128, 200}, {255, 255}};
    editor.slotSplineChanged();
    EXPECT_NE(bytes, original) << "the input tables follow the curve";

    ScriptedDialogs scripted;
    ScopedDialogs scope(&scripted);
    scripted.fileAnswers << dir.filePath(QStringLiteral("Warm Ramp"));
    editor.accept();
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    const QString saved = dir.filePath(QStringLiteral("Warm Ramp.icc"));
    EXPECT_EQ(editor.savedProfilePath(), saved);
    const std::unique_ptr<kVR_ColorProfileIF> profile(kVR_Color_profileFromFile(saved));
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->description(), QStringLiteral("Warm Ramp"));
    EXPECT_EQ(scripted.count("showWarning"), 0);
}

// The curve choice names the channels of the profile's colour space, not
// those of RGB.
TEST_F(SecondProgram, CurveChoiceNamesTheProfilesChannels)
{
    const struct
    {
        const char *what;
        QByteArray bytes;
        QStringList names;
    } cases[] = {
        {"RGB working space", mft2WorkingSpace(), {"RGB", "R", "G", "B"}},
        {"CMYK printer", mft2Profile(kVR_Color_sigOutputClass, kVR_Color_sigCmyk, 4), {"CMYK"}},
        {"Lab space", mft2Profile(kVR_Color_sigColorSpaceClass, kVR_Color_sigLab, 3),
         {"Lab", "L", "a", "b"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = c.bytes;
        kVR_Tarvel_EditProfileDialog editor(dir.filePath(QStringLiteral("p.icc")), &bytes);
        ASSERT_TRUE(editor.isReady());
        auto *choice = editor.findChild<QComboBox *>(QStringLiteral("comboBox_item"));
        ASSERT_NE(choice, nullptr);
        QStringList names;
        for (int i = 0; i < choice->count(); ++i)
            names << choice->itemText(i);
        EXPECT_EQ(names, c.names);
        // The records keep the names the curve files are written with.
        EXPECT_EQ(editor.curveRecords().value(0).name, QByteArray("RGB"));
    }
}
