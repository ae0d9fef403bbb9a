/*
 * Tests kVR_Tarvel_EditProfileDialog and the free apply and naming functions it uses. The editor
 * is built on a path and a pointer to the caller's profile bytes, and it reads curve records and a
 * table layout from them. slotSplineChanged evaluates the records, writes the results into those
 * bytes and emits signalChanged. accept asks for a target through the scripted dialogs, renames
 * the profile inside the bytes and writes the file. Each test checks the bytes, the saved file and
 * the recorded dialog calls.
 */
#include "CurveReadouts.h"
#include "CurveRecords.h"
#include "EditorFixtures.h"
#include "engine/syntheticProfiles.h"
#include "ScriptedDialogs.h"

#include "dialogs/SplineDisplayerWidget.h"
#include "dialogs/kVR_Tarvel_EditProfileDialog.h"
#include "engine/kVR_ColorSignatures.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorProfileIF.h"
#include "engine/kVR_ColorProfileFolders.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace editor_test;
using aaAaa::aaCurveRecord;

namespace {

// Builds a record through curve_test::curveRecord with no points, then puts in the given points on
// the 0..255 scale.
aaCurveRecord curveOf(const char *name, const QVector<QPair<float, float>> &points)
{
    aaCurveRecord r = curve_test::curveRecord(name, {});
    r.points = points;
    return r;
}

// The identity curve: three points on the diagonal of the 0..255 square.
const QVector<QPair<float, float>> identity = {{0, 0}, {128, 128}, {255, 255}};

// Reads the profile at the path and returns its description. It returns an empty string when the
// file gives no profile; the unique_ptr owns the loaded object.
QString profileName(const QString &path)
{
    std::unique_ptr<kVR_ColorProfileIF> p(kVR_Color_profileFromFile(path));
    return p ? p->description() : QString();
}

} // namespace

TEST(EditProfileDialog, DcpPairsUnderTheCurve)
{
    const Pairs pairs = {{0, 0}, {0.5f, 0.25f}, {0.1f, 0}, {0, 0.5f}, {1, 1}};
    QByteArray bytes = dcpWithToneCurve(pairs);
    // Byte offset of the tone curve pairs that dcpWithToneCurve wrote; pairAt reads pair j from
    // there.
    const int at = toneCurveOffset();
    // The editor keeps the pointer and writes each apply into these same bytes, so bytes must
    // outlive it.
    kVR_Tarvel_EditProfileDialog editor("/nowhere/p.dcp", &bytes);
    ASSERT_TRUE(editor.isReady());
    ASSERT_EQ(editor.curveRecords().size(), 1);
    // The layout counts the five pairs written above.
    EXPECT_EQ(editor.liveLayout().count, 5);

    struct Case
    {
        QVector<QPair<float, float>> points;
        std::pair<float, float> expected[5];
    };
    // S(25.5) of the second curve: the parabola through its three points.
    const auto bent = aaAaa::createCurve(curveOf("RGB", {{0, 0}, {128, 64}, {255, 255}}));
    // 25.5 and 127.5 are the inputs 0.1 and 0.5 of the third and second pairs on the 0..255 scale.
    // The expected outputs of the second case are built from the curve's values there.
    double x = 25.5, s = 0, x2 = 127.5, s2 = 0;
    ASSERT_TRUE(bent->evaluate(x, s, true));
    ASSERT_TRUE(bent->evaluate(x2, s2, true));
    const Case cases[] = {
        {identity, {{0, 0}, {0.5f, 0.25f}, {0.1f, 0.1f}, {0, 1}, {1, 1}}},
        {{{0, 0}, {128, 64}, {255, 255}},
         {{0, 0}, {0.5f, float(s2 / 255 / 2)}, {0.1f, float(s / 255)}, {0, 1}, {1, 1}}},
    };
    for (const Case &c : cases) {
        editor.curveRecords()[0].points = c.points;
        // A new spy each pass, so the count covers this one apply only.
        QSignalSpy changed(&editor, &kVR_Tarvel_EditProfileDialog::signalChanged);
        editor.slotSplineChanged();
        EXPECT_EQ(changed.count(), 1);
        for (int j = 0; j < 5; ++j) {
            const auto got = pairAt(bytes, at, j);
            // Inputs are written back exactly; only the outputs are float results compared with a
            // tolerance.
            EXPECT_EQ(got.first, c.expected[j].first) << j;
            EXPECT_NEAR(got.second, c.expected[j].second, 2e-6) << j;
        }
    }
}

TEST(EditProfileDialog, ApplyingTwiceEqualsOnceFromTheUnchangedInitialCopy)
{
    const Pairs pairs = {{0, 0}, {0.25f, 0.2f}, {0.5f, 0.45f}, {0.75f, 0.7f}, {1, 1}};
    const QByteArray original = dcpWithToneCurve(pairs);
    QByteArray bytes = original;
    kVR_Tarvel_EditProfileDialog editor("/nowhere/p.dcp", &bytes);
    ASSERT_TRUE(editor.isReady());
    // Constructing reads the bytes but must leave them as given.
    EXPECT_EQ(bytes, original); // nothing written before the first apply

    editor.curveRecords()[0].points = {{0, 0}, {100, 160}, {255, 255}};
    editor.slotSplineChanged();
    const QByteArray once = bytes;
    EXPECT_NE(once, original);
    // A second apply with the same curve yields the same bytes, so it did not work on the
    // already-edited values.
    editor.slotSplineChanged();
    EXPECT_EQ(bytes, once);

    // Back to the identity: the stored curve comes back exactly, so every
    // apply was computed from the untouched initial values.
    editor.slotReset(true);
    EXPECT_EQ(bytes, original);
}

TEST(EditProfileDialog, ResetAndCurveChoiceApplyThroughTheCanvas)
{
    QByteArray bytes = dcpWithToneCurve({{0, 0}, {0.5f, 0.5f}, {1, 1}});
    kVR_Tarvel_EditProfileDialog editor("/nowhere/p.dcp", &bytes);
    ASSERT_TRUE(editor.isReady());
    QSignalSpy changed(&editor, &kVR_Tarvel_EditProfileDialog::signalChanged);
    editor.curveRecords()[0].points = {{0, 0}, {128, 40}, {255, 255}};
    // The reset button sets the curve back to the identity and applies it, emitting signalChanged
    // once.
    editor.findChild<QPushButton *>("ged_reset_PBN")->click();
    EXPECT_EQ(editor.curveRecords()[0].points, identity);
    EXPECT_EQ(changed.count(), 1);

    // The readouts show the canvas values as plain decimals, 12.5 and 0.1.
    editor.slotDisplayCurrentValue(12.5f, 0.1f);
    EXPECT_EQ(editor.findChild<QLineEdit *>("lineEdit_input")->text(), "12.5");
    EXPECT_EQ(editor.findChild<QLineEdit *>("lineEdit_output")->text(), "0.1");
}

TEST(EditProfileDialog, ChannelTables)
{
    for (bool swap : {false, true}) {
        const unsigned values[] = {0, 1, 255, 256, 32768, 40000, 65280, 65535};
        const int n = 8;
        // Little-endian 16-bit entries, or high byte first when swap is set.
        auto encode = [swap](unsigned v) {
            QByteArray b(2, '\0');
            b[swap ? 0 : 1] = char(v >> 8);
            b[swap ? 1 : 0] = char(v & 0xFF);
            return b;
        };
        // A four-byte prefix, so the first table starts at offset 4.
        QByteArray initial("head");
        for (int t = 0; t < 3; ++t)
            for (unsigned v : values)
                initial += encode(v);
        QByteArray live = initial;
        kVR_Tarvel_CurveLayout layout;
        layout.channels = 3;
        layout.count = n;
        layout.bits = 16;
        layout.byteSwap = swap;
        // Three tables of n two-byte entries, one right after another.
        layout.tables[0] = 4;
        layout.tables[1] = 4 + 2 * n;
        layout.tables[2] = 4 + 4 * n;
        const QVector<aaCurveRecord> records = {curveOf("RGB", identity), curveOf("R", identity),
                                                curveOf("G", identity), curveOf("B", identity)};
        // The initial copy and the live bytes each get their own layout; here both are the same.
        ASSERT_EQ(kVR_Tarvel_applyChannelTables(records, initial, layout, &live, layout),
                  kVR_Tarvel_ApplyResult::Applied);
        // Identity curves keep every entry except the top one: 65535 comes out as 65280.
        const unsigned expected[] = {0, 1, 255, 256, 32768, 40000, 65280, 65280};
        for (int t = 0; t < 3; ++t)
            for (int j = 0; j < n; ++j)
                EXPECT_EQ(live.mid(4 + 2 * n * t + 2 * j, 2), encode(expected[j]))
                    << "swap " << swap << " table " << t << " entry " << j;
        // Applying again from the same initial bytes gives the same result.
        QByteArray again = live;
        kVR_Tarvel_applyChannelTables(records, initial, layout, &again, layout);
        EXPECT_EQ(again, live);

        // A channel curve halving its input halves that table only.
        QVector<aaCurveRecord> halfGreen = records;
        // The G record is the third record, and the halving shows in the second table. Its entry
        // 4, 32768, becomes 16384, while the same entry in the first table stays 32768.
        halfGreen[2] = curveOf("G", {{0, 0}, {255, 127.5f}});
        QByteArray half = initial;
        kVR_Tarvel_applyChannelTables(halfGreen, initial, layout, &half, layout);
        EXPECT_EQ(half.mid(4 + 2 * n + 2 * 4, 2), encode(16384));
        EXPECT_EQ(half.mid(4 + 2 * 4, 2), encode(32768));

        // Tables that do not lie inside both arrays apply nothing.
        kVR_Tarvel_CurveLayout outside = layout;
        // Only two bytes of the third table fit before the end of the array.
        outside.tables[2] = initial.size() - 2;
        QByteArray untouched = initial;
        // The bad layout is rejected whether it describes the initial bytes or the live ones, and
        // no part of any table is written.
        EXPECT_EQ(kVR_Tarvel_applyChannelTables(records, initial, outside, &untouched, layout),
                  kVR_Tarvel_ApplyResult::NotApplied);
        EXPECT_EQ(kVR_Tarvel_applyChannelTables(records, initial, layout, &untouched, outside),
                  kVR_Tarvel_ApplyResult::NotApplied);
        EXPECT_EQ(untouched, initial);

        // A curve that cannot be evaluated stops the apply.
        QVector<aaCurveRecord> broken = records;
        // A single point at x 5 gives a curve that cannot be evaluated.
        broken[0].points = {{5, 0}};
        EXPECT_EQ(kVR_Tarvel_applyChannelTables(broken, initial, layout, &untouched, layout),
                  kVR_Tarvel_ApplyResult::Stopped);
    }
}

TEST(EditProfileDialog, ToneCurveTableOutsideTheBytesAppliesNothing)
{
    QByteArray initial(40, '\0');
    QByteArray live = initial;
    kVR_Tarvel_CurveLayout layout;
    layout.channels = 1;
    layout.bits = 32;
    layout.count = 5;
    // Five pairs of two 32-bit values take 40 bytes, so offset 0 fits exactly and offset 8 does
    // not.
    layout.tables[0] = 8; // 8 + 40 > 40
    const QVector<aaCurveRecord> records = {curveOf("RGB", identity)};
    EXPECT_EQ(kVR_Tarvel_applyToneCurve(records, initial, layout, &live, layout),
              kVR_Tarvel_ApplyResult::NotApplied);
    layout.tables[0] = 0;
    EXPECT_EQ(kVR_Tarvel_applyToneCurve(records, initial, layout, &live, layout),
              kVR_Tarvel_ApplyResult::Applied);
    // A negative offset is rejected as well.
    layout.tables[0] = -8;
    EXPECT_EQ(kVR_Tarvel_applyToneCurve(records, initial, layout, &live, layout),
              kVR_Tarvel_ApplyResult::NotApplied);
}

TEST(EditProfileDialog, NotReady)
{
    struct Case
    {
        const char *what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"big-endian camera profile", dcpWithToneCurve({{0, 0}, {1, 1}}, "n", true)},
        {"camera profile without tone curve",
         DcpTestBuilder().matrix(DcpTag::ColorMatrix1, DcpSample::matrix1).build()},
        // This colour back end reads no LUT curves of ICC profiles.
        {"ICC profile", syntheticprofiles::pressProfile(0.02)},
    };
    for (const Case &c : cases) {
        QByteArray bytes = c.bytes;
        // With these bytes the editor is not ready, and building it leaves the bytes as given.
        kVR_Tarvel_EditProfileDialog editor("/nowhere/p.dcp", &bytes);
        EXPECT_FALSE(editor.isReady()) << c.what;
        EXPECT_EQ(bytes, c.bytes) << c.what;
    }
}

TEST(EditProfileDialog, SavingNamesAndSuffixes)
{
    QTemporaryDir dir;
    struct Case
    {
        QString answer;
        QString file;
        QString name;
    };
    // ".dcp" is added unless the typed name already ends in lowercase ".dcp", so "x.DCP" gets the
    // suffix too. The stored name is the file name without that suffix. The last case needs a name
    // longer than the one in the bytes.
    const Case cases[] = {
        {"tone", "tone.dcp", "tone"},
        {"x.DCP", "x.DCP.dcp", "x.DCP"},
        {"already.dcp", "already.dcp", "already"},
        {"A much longer profile name than before", "A much longer profile name than before.dcp",
         "A much longer profile name than before"},
    };
    for (const Case &c : cases) {
        QByteArray bytes = dcpWithToneCurve({{0, 0}, {0.5f, 0.4f}, {1, 1}});
        kVR_Tarvel_EditProfileDialog editor(dir.path() + "/source.dcp", &bytes);
        ASSERT_TRUE(editor.isReady());
        ScriptedDialogs scripted;
        ScopedDialogs scope(&scripted);
        // The file dialog gets the name as typed; the editor adds the suffix itself.
        scripted.fileAnswers << dir.path() + "/" + c.answer;
        editor.curveRecords()[0].points = {{0, 0}, {128, 200}, {255, 255}};
        editor.slotSplineChanged();
        editor.accept();
        EXPECT_EQ(editor.result(), QDialog::Accepted) << c.answer.toStdString();
        const QString path = dir.path() + "/" + c.file;
        EXPECT_EQ(editor.savedProfilePath(), path);
        // The saved file equals the caller's bytes, so the rename was also written back through
        // the pointer.
        EXPECT_EQ(readFile(path), bytes);
        EXPECT_EQ(profileName(path), c.name);
        ASSERT_NE(scripted.last("save"), nullptr);
        // The save dialog opens in the camera profile folder.
        EXPECT_EQ(scripted.last("save")->where, kVR_Color_cameraProfileFolder());
        EXPECT_EQ(scripted.last("save")->caption, "Save DCP Profile");
        EXPECT_EQ(scripted.count("showWarning"), 0);
        // The edited tone curve travelled with the rename.
        const int at = toneCurveOffset();
        // The edit raised 128 to 200, so the stored output at 0.5 is now above its initial 0.4.
        EXPECT_GT(pairAt(bytes, at, 1).second, 0.5f);
    }
}

TEST(EditProfileDialog, CancelledSaveKeepsTheEditorOpen)
{
    QByteArray bytes = dcpWithToneCurve({{0, 0}, {1, 1}});
    const QByteArray before = bytes;
    kVR_Tarvel_EditProfileDialog editor("/nowhere/p.dcp", &bytes);
    ScriptedDialogs scripted;
    ScopedDialogs scope(&scripted);
    // No file answer is queued, so the save dialog is cancelled with an empty path.
    editor.accept();
    EXPECT_EQ(scripted.count("save"), 1);
    EXPECT_NE(editor.result(), QDialog::Accepted);
    // A cancelled save writes nothing into the caller's bytes.
    EXPECT_EQ(bytes, before);
}

TEST(EditProfileDialog, FailingSaveKeepsEditorAndTargetThenSucceeds)
{
    QTemporaryDir dir;
    // A folder that is a regular file: no write below it succeeds, even as root.
    ASSERT_TRUE(writeFile(dir.path() + "/notAFolder", "plain"));
    QByteArray bytes = dcpWithToneCurve({{0, 0}, {0.5f, 0.4f}, {1, 1}});
    kVR_Tarvel_EditProfileDialog editor(dir.path() + "/source.dcp", &bytes);
    ScriptedDialogs scripted;
    ScopedDialogs scope(&scripted);
    scripted.fileAnswers << dir.path() + "/notAFolder/tone";
    editor.accept();
    EXPECT_NE(editor.result(), QDialog::Accepted);
    // The saved path stays at the source after the failed write.
    EXPECT_EQ(editor.savedProfilePath(), dir.path() + "/source.dcp");
    ASSERT_EQ(scripted.count("showWarning"), 1);
    // The editor runs modally: its message is its own, to be answered at once.
    EXPECT_EQ(scripted.last("showWarning")->parent, &editor);
    EXPECT_EQ(scripted.last("showWarning")->caption, "Error");
    // The warning names the target with the suffix already added.
    EXPECT_EQ(scripted.last("showWarning")->where, "Could not save DCP profile 'tone.dcp'!");
    // The blocking file is left as it was.
    EXPECT_EQ(readFile(dir.path() + "/notAFolder"), "plain");

    // The bytes keep the new name; a later save works on them.
    scripted.fileAnswers << dir.path() + "/second";
    editor.accept();
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    // The profile in the second file is named after that file.
    EXPECT_EQ(profileName(dir.path() + "/second.dcp"), "second");
}

TEST(EditProfileDialog, SavingOverTheSource)
{
    QTemporaryDir dir;
    const QString source = dir.path() + "/source.dcp";
    QByteArray bytes = dcpWithToneCurve({{0, 0}, {0.5f, 0.4f}, {1, 1}});
    ASSERT_TRUE(writeFile(source, bytes));
    kVR_Tarvel_EditProfileDialog editor(source, &bytes);
    ScriptedDialogs scripted;
    ScopedDialogs scope(&scripted);
    scripted.fileAnswers << source;
    editor.curveRecords()[0].points = {{0, 0}, {128, 90}, {255, 255}};
    editor.slotSplineChanged();
    editor.accept();
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_EQ(readFile(source), bytes);
    EXPECT_EQ(profileName(source), "source");
    // Listing hidden files as well, only the source remains after the save.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"source.dcp"});
}

// The file dialog asks only about the name typed; a profile at the name with
// the suffix added is asked about before it is replaced.
TEST(EditProfileDialog, AnExistingProfileBehindTheSuffixIsReplacedOnlyWhenConfirmed)
{
    QTemporaryDir dir;
    const QString target = dir.path() + "/tone.dcp";
    const QByteArray old = "an installed profile";
    for (bool replace : {false, true}) {
        ASSERT_TRUE(writeFile(target, old));
        QByteArray bytes = dcpWithToneCurve({{0, 0}, {0.5f, 0.4f}, {1, 1}});
        kVR_Tarvel_EditProfileDialog editor(dir.path() + "/source.dcp", &bytes);
        ScriptedDialogs scripted;
        ScopedDialogs scope(&scripted);
        scripted.fileAnswers << dir.path() + "/tone";
        // The answer to the replace question decides whether the existing file is overwritten.
        scripted.questionAnswers << replace;
        editor.accept();
        ASSERT_EQ(scripted.count("question"), 1) << replace;
        EXPECT_EQ(scripted.last("question")->caption, "Save DCP Profile");
        // Declining the replace keeps the editor open, the old file and the source path.
        EXPECT_EQ(editor.result() == QDialog::Accepted, replace);
        EXPECT_EQ(readFile(target), replace ? bytes : old) << replace;
        EXPECT_EQ(editor.savedProfilePath(), replace ? target : dir.path() + "/source.dcp");
    }
}

TEST(EditProfileDialog, BytesWithoutAValidProfileAreNeverSaved)
{
    QTemporaryDir dir;
    struct Case
    {
        const char *what;
        QByteArray bytes;
    };
    const Case cases[] = {{"no bytes", QByteArray()}, {"noise", QByteArray(300, 'a')}};
    for (const Case &c : cases) {
        QByteArray bytes = c.bytes;
        // The source path has an .icc suffix, which the check on the saved file below uses.
        kVR_Tarvel_EditProfileDialog editor(dir.path() + "/missing.icc", &bytes);
        // These bytes still leave the editor ready, but applying emits nothing and saving must
        // fail.
        EXPECT_TRUE(editor.isReady()) << c.what;
        QSignalSpy changed(&editor, &kVR_Tarvel_EditProfileDialog::signalChanged);
        editor.slotSplineChanged();
        EXPECT_EQ(changed.count(), 0) << c.what;
        ScriptedDialogs scripted;
        ScopedDialogs scope(&scripted);
        scripted.fileAnswers << dir.path() + "/saved";
        editor.accept();
        EXPECT_NE(editor.result(), QDialog::Accepted) << c.what;
        EXPECT_EQ(scripted.count("showWarning"), 1) << c.what;
        // No file appears under the typed name with the source's suffix, and the caller's bytes
        // stay as given.
        EXPECT_FALSE(QFileInfo::exists(dir.path() + "/saved.icc")) << c.what;
        EXPECT_EQ(bytes, c.bytes) << c.what;
    }
}

TEST(EditProfileDialog, FormAndCanvas)
{
    QByteArray bytes = dcpWithToneCurve({{0, 0}, {1, 1}});
    kVR_Tarvel_EditProfileDialog editor("/nowhere/p.dcp", &bytes);
    EXPECT_EQ(editor.windowTitle(), "Profile Curve Editor");
    EXPECT_EQ(editor.size(), QSize(560, 478));
    ASSERT_NE(editor.splineCanvas(), nullptr);
    // The canvas edits the editor's own first record, not a copy, so changes on the canvas reach
    // curveRecords.
    EXPECT_EQ(editor.splineCanvas()->model().curve(), &editor.curveRecords()[0]);
    // Cancel is the default button, so pressing Enter in the editor does not save.
    EXPECT_TRUE(editor.findChild<QPushButton *>("ged_cancel_PBN")->isDefault());
    QComboBox *items = editor.findChild<QComboBox *>("comboBox_item");
    ASSERT_NE(items, nullptr);
    // One curve record gives one choice, named after the RGB space.
    EXPECT_EQ(items->count(), 1);
    EXPECT_EQ(items->itemText(0), "RGB");
}

TEST(EditProfileDialog, CurveChoiceNamesTheChannelsOfTheColorSpace)
{
    // The first name is the colour space and the rest name its channels. A signature outside the
    // known ones shows its four characters with numbered channels. With one record only the space
    // is named, and the last signature falls back to the RGB names.
    const struct
    {
        std::uint32_t space;
        int records;
        QStringList names;
    } cases[] = {
        {kVR_Color_sigRgb, 4, {"RGB", "R", "G", "B"}},
        {kVR_Color_sigRgb, 1, {"RGB"}},
        {kVR_Color_sigCmyk, 1, {"CMYK"}},
        {kVR_Color_sigLab, 4, {"Lab", "L", "a", "b"}},
        {kVR_Color_sigXyz, 4, {"XYZ", "X", "Y", "Z"}},
        {kVR_Color_sig('Y', 'C', 'b', 'r'), 4, {"YCbr", "1", "2", "3"}},
        {kVR_Color_sig('6', 'C', 'L', 'R'), 1, {"6CLR"}},
        {0x01020304u, 4, {"RGB", "R", "G", "B"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kVR_Tarvel_curveChoiceNames(c.space, c.records), c.names) << c.names.join(',').toStdString();
}

TEST(EditProfileDialog, ACurveThatCannotBeEvaluatedStillReportsTheApply)
{
    const QByteArray original = dcpWithToneCurve({{0, 0}, {0.5f, 0.3f}, {1, 1}});
    QByteArray bytes = original;
    kVR_Tarvel_EditProfileDialog editor("/nowhere/p.dcp", &bytes);
    ASSERT_TRUE(editor.isReady());
    QSignalSpy changed(&editor, &kVR_Tarvel_EditProfileDialog::signalChanged);
    struct Case
    {
        const char *what;
        QVector<QPair<float, float>> points;
    };
    // An empty point list, a single point, or two points sharing an x give no curve.
    const Case cases[] = {{"one point", {{10, 10}}},
                          {"no point", {}},
                          {"equal x", {{0, 0}, {100, 10}, {100, 200}, {255, 255}}}};
    for (const Case &c : cases) {
        editor.curveRecords()[0].points = c.points;
        editor.slotSplineChanged();
        EXPECT_EQ(bytes, original) << c.what;
    }
    // Each failed apply still emits signalChanged, three times in all, while the bytes stay
    // untouched.
    EXPECT_EQ(changed.count(), 3);
}

// The readouts show every value the canvas reports whole, in English and in
// German, whose buttons take more of the editor's top row.
TEST(EditProfileDialogReadouts, ShowEveryValueWholeInEnglishAndGerman)
{
    // Declared outside the factory so the bytes outlive each editor that keeps their address; the
    // factory rebuilds them for every editor it makes.
    QByteArray bytes;
    curve_readouts::inEnglishAndGerman(
        [&bytes] {
            bytes = dcpWithToneCurve({{0, 0}, {0.5f, 0.4f}, {1, 1}});
            return std::make_unique<kVR_Tarvel_EditProfileDialog>("/nowhere/p.dcp", &bytes);
        },
        curve_readouts::expectValuesShownWhole);
}
