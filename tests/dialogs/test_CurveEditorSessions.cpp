// The camera-profile tone-curve editor as the image and work profile dialogs
// run it: curve files loaded while the canvas shows a record, and the
// message of a refused file.
#include "CurveEditorSession.h"
#include "EditorFixtures.h"

#include "engine/kVR_ColorSignatures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A camera profile with a tone curve, in a private folder.
struct CameraProfile
{
    QTemporaryDir dir;
    QString path = dir.filePath("tone.dcp");
    CameraProfile()
    {
        EXPECT_TRUE(editor_test::writeFile(
            path, editor_test::dcpWithToneCurve({{0, 0}, {0.5f, 0.6f}, {1, 1}}, "Session Camera")));
    }
};

} // namespace

TEST(CurveEditorSessions, LoadsLeaveTheCanvasOnTheEditorsRecord)
{
    CameraProfile profile;
    curve_session::fromProfileDialogs(profile.path, kVR_Color_sigRgb, 2, 1,
                                      [](kVR_Tarvel_EditProfileDialog *editor,
                                         ScriptedDialogs &scripted) {
                                          curve_session::bendSaveLoadPaintPressDrag(editor,
                                                                                    scripted, 0);
                                      });
}

TEST(CurveEditorSessions, ARefusedFilesMessageBelongsToTheEditor)
{
    CameraProfile profile;
    curve_session::fromProfileDialogs(
        profile.path, kVR_Color_sigRgb, 2, 1,
        [](kVR_Tarvel_EditProfileDialog *editor, ScriptedDialogs &scripted) {
            kVR_Tarvel_Dialogs::setInstance(nullptr);
            curve_session::refusalBoxBelongsToTheEditor(editor);
            kVR_Tarvel_Dialogs::setInstance(&scripted);
        });
}
