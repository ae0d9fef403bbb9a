// The second program's ICC tone-curve editor (a master curve and one per
// channel of an 'A2B0' table) as the image and work profile dialogs run it:
// curve files loaded while the canvas shows a record, and the message of a
// refused file.
#include "CurveEditorSession.h"
#include "CurveReadouts.h"

#include "engine_wcs/wcsTestProfiles.h"

#include "engine/kVR_ColorSignatures.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An RGB profile of the given class whose 'A2B0' is an 'mft2' with one
// 256-entry input table per channel (identity ramps) to Lab.
QByteArray mft2RgbProfile(std::uint32_t deviceClass)
{
    using namespace wcstest;
    QByteArray e;
    appendBe32(e, kVR_Color_sig('m', 'f', 't', '2'));
    appendBe32(e, 0);
    e.append(char(3)).append(char(3)).append(char(2)).append('\0');
    for (int i = 0; i < 9; ++i)
        appendBe32(e, i % 4 == 0 ? 65536u : 0u);
    appendBe16(e, 256);
    appendBe16(e, 2);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            appendBe16(e, std::uint16_t(i * 257));
    for (int i = 0; i < 8 * 3; ++i) // a ramp of L* along the first channel
        appendBe16(e, std::uint16_t(((i / 3) & 4) ? 65535 : (i % 3 ? 32896 : 0)));
    for (int c = 0; c < 3; ++c) {
        appendBe16(e, 0);
        appendBe16(e, 65535);
    }
    using profilefixtures::textDescriptionTag;
    using profilefixtures::xyzTagBody;
    return buildProfile(deviceClass, kVR_Color_sigRgb, kVR_Color_sigLab, v2,
                        {{kVR_Color_tagDescription, textDescriptionTag("Ramp")},
                         {kVR_Color_tagMediaWhite, xyzTagBody(63190, 65536, 54061)},
                         {kVR_Color_tagA2B0, e}});
}

// The profile in a private folder.
struct IccProfile
{
    QTemporaryDir dir;
    QString path = dir.filePath("ramp.icc");
    explicit IccProfile(std::uint32_t deviceClass)
    {
        QFile file(path);
        const QByteArray bytes = mft2RgbProfile(deviceClass);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
};

} // namespace

TEST(IccCurveEditorSessions, LoadsLeaveTheCanvasOnTheEditorsRecord)
{
    // An input profile of the image dialog, a working space of the work
    // dialog (each dialog edits either).
    for (const std::uint32_t deviceClass :
         {kVR_Color_sigInputClass, kVR_Color_sigColorSpaceClass}) {
        IccProfile profile(deviceClass);
        curve_session::fromProfileDialogs(
            profile.path, kVR_Color_sigRgb, 3, 4,
            [](kVR_Tarvel_EditProfileDialog *editor, ScriptedDialogs &scripted) {
                for (int choice = 0; choice < 4; ++choice)
                    curve_session::bendSaveLoadPaintPressDrag(editor, scripted, choice);
            });
    }
}

TEST(IccCurveEditorSessions, ARefusedFilesMessageBelongsToTheEditor)
{
    IccProfile profile(kVR_Color_sigInputClass);
    curve_session::fromProfileDialogs(
        profile.path, kVR_Color_sigRgb, 3, 4,
        [](kVR_Tarvel_EditProfileDialog *editor, ScriptedDialogs &scripted) {
            kVR_Tarvel_Dialogs::setInstance(nullptr);
            curve_session::refusalBoxBelongsToTheEditor(editor);
            kVR_Tarvel_Dialogs::setInstance(&scripted);
        });
}

// The ICC editor's readouts show every value the canvas reports whole, in
// English and in German.
TEST(IccCurveEditorReadouts, ShowEveryValueWholeInEnglishAndGerman)
{
    IccProfile profile(kVR_Color_sigInputClass);
    QByteArray bytes;
    curve_readouts::inEnglishAndGerman(
        [&] {
            QFile file(profile.path);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            bytes = file.readAll();
            return std::make_unique<kVR_Tarvel_EditProfileDialog>(profile.path, &bytes);
        },
        curve_readouts::expectValuesShownWhole);
}
