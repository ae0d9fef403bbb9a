/*
 * Tests the curve file format and the profile editor's curve file buttons.
 * kVR_Tarvel_curveFileText writes a list of curve records as text. kVR_Tarvel_readCurveFileText
 * parses such text into records the caller already holds, and when it refuses it reports the kind
 * of problem and the index of the record involved. The edit-profile dialog's save, load and delete
 * buttons use these functions on files in the application's curves folder, asking for names and
 * confirmations through ScriptedDialogs. That folder is the same path in every test, so tests that
 * touch it empty it first with freshCurvesFolder.
 */
#include "CommaLocale.h"
#include "CurveRecords.h"
#include "EditorFixtures.h"
#include "ScriptedDialogs.h"

#include "app/core/kVR_Tarvel_Application.h"
#include "dialogs/kVR_Tarvel_CurveFiles.h"
#include "dialogs/kVR_Tarvel_EditProfileDialog.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

using namespace editor_test;
using aaAaa::aaCurveRecord;

namespace {

// The exact bytes saved for the Editor fixture's tone curve: a header line, an empty line, then
// one record per curve. Each record gives the curve's name, its bounds as yMin, xMin-yMax,xMax,
// the point count, and the points as x,y pairs with two decimals, and ends with a semicolon.
const QByteArray example = "Corvane tarvel curve\n"
                           "\n"
                           "RGB( 0.00, 0.00-255.00,255.00):3: 0.00, 0.00,128.00,128.00,255.00,255.00;\n";

aaCurveRecord curveOf(const char *name, const QVector<QPair<float, float>> &points)
{
    // Starts from curve_test::curveRecord's record for the name and swaps in only the points.
    aaCurveRecord r = curve_test::curveRecord(name, {});
    r.points = points;
    return r;
}

QVector<aaCurveRecord> fourRecords()
{
    // A master curve followed by R, G and B, the four records of a four-curve editor.
    return {curveOf("RGB", {{0, 0}, {128, 128}, {255, 255}}),
            curveOf("R", {{0, 0}, {100, 90}, {255, 255}}),
            curveOf("G", {{0, 0}, {110, 90}, {255, 255}}),
            curveOf("B", {{0, 0}, {120, 90}, {255, 255}})};
}

// The curves folder, emptied.
QString freshCurvesFolder()
{
    // The whole folder is removed, so a save has to create it again.
    const QString folder = kVR_Tarvel_Application::curvesPath();
    QDir(folder).removeRecursively();
    return folder;
}

struct Editor
{
    // Declared before dialog, so the bytes exist when the dialog takes their address; the dialog
    // writes the edited profile back into them.
    QByteArray bytes = dcpWithToneCurve({{0, 0}, {0.5f, 0.5f}, {1, 1}});
    kVR_Tarvel_EditProfileDialog dialog{"/nowhere/p.dcp", &bytes};
    QComboBox *files() { return dialog.findChild<QComboBox *>("ged_menuCurve_PBN"); }
    void click(const char *name) { dialog.findChild<QPushButton *>(name)->click(); }
    bool select(const QString &fileName)
    {
        // Refreshes the list from the folder first, so files written after the dialog was built
        // appear. Returns false, with no selection, when the name is not listed.
        dialog.refreshCurveFiles();
        const int i = files()->findText(fileName);
        files()->setCurrentIndex(i);
        return i >= 0;
    }
};

} // namespace

TEST(CurveFiles, SavesTheExampleByteForByteAndLoadsItBack)
{
    const QString folder = freshCurvesFolder();
    Editor editor;
    ScriptedDialogs scripted;
    ScopedDialogs scope(&scripted);
    // Saving asks for a name with the save dialog starting in the curves folder; the answer has no
    // suffix, so .curv is added.
    scripted.fileAnswers << folder + "/test";
    editor.click("ged_saveCurve_PBN");
    EXPECT_TRUE(QFileInfo(folder).isDir());
    ASSERT_NE(scripted.last("save"), nullptr);
    EXPECT_EQ(scripted.last("save")->caption, "Save Curve as");
    EXPECT_EQ(scripted.last("save")->where, folder);
    // Compared byte for byte, so any change the writer makes to number format, spacing or line
    // ends fails here.
    EXPECT_EQ(readFile(folder + "/test.curv"), example);
    ASSERT_EQ(editor.files()->count(), 1);
    EXPECT_EQ(editor.files()->itemText(0), "test.curv");
    // After a save the file list is refreshed, and each item keeps its full path as data.
    EXPECT_EQ(editor.files()->itemData(0).toString(), folder + "/test.curv");

    const aaCurveRecord before = editor.dialog.curveRecords()[0];
    QSignalSpy changed(&editor.dialog, &kVR_Tarvel_EditProfileDialog::signalSplineChanged);
    // With the new file as the only item, Load reads it back: one spline-changed signal and the
    // same points as before the save.
    editor.click("ged_loadCurve_PBN");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(editor.dialog.curveRecords()[0].points, before.points);
}

TEST(CurveFiles, SuffixRules)
{
    const QString folder = freshCurvesFolder();
    struct Case
    {
        QString answer, file;
    };
    // .curv is added unless the name already ends in it, and the check is case-sensitive, so
    // c.CURV becomes c.CURV.curv.
    const Case cases[] = {{"a", "a.curv"}, {"b.curv", "b.curv"}, {"c.CURV", "c.CURV.curv"}};
    for (const Case &c : cases) {
        Editor editor;
        ScriptedDialogs scripted;
        ScopedDialogs scope(&scripted);
        scripted.fileAnswers << folder + "/" + c.answer;
        editor.click("ged_saveCurve_PBN");
        EXPECT_TRUE(QFileInfo::exists(folder + "/" + c.file)) << c.file.toStdString();
    }
    // Three files, so no case wrote a second file beside its own.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 3);
}

TEST(CurveFiles, FailedSaveWarnsAndCancelledSaveWritesNothing)
{
    const QString folder = freshCurvesFolder();
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(dir.path() + "/file", "x"));
    Editor editor;
    ScriptedDialogs scripted;
    ScopedDialogs scope(&scripted);
    // A path below a regular file cannot be created, so the save fails and warns over the editor,
    // naming the file with its suffix included.
    scripted.fileAnswers << dir.path() + "/file/curve";
    editor.click("ged_saveCurve_PBN");
    ASSERT_EQ(scripted.count("showWarning"), 1);
    EXPECT_EQ(scripted.last("showWarning")->parent, &editor.dialog);
    EXPECT_EQ(scripted.last("showWarning")->caption, "Error");
    EXPECT_EQ(scripted.last("showWarning")->where, "Could not save curve file 'curve.curv'!");

    editor.click("ged_saveCurve_PBN"); // no answer: cancelled
    EXPECT_EQ(scripted.count("showWarning"), 1);
    // Neither attempt wrote anything.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

TEST(CurveFiles, SavingOverAFileReplacesItWhole)
{
    const QString folder = freshCurvesFolder();
    QDir().mkpath(folder);
    // An older, longer file: saving over it must leave exactly the new bytes and no leftover or
    // hidden file beside it.
    ASSERT_TRUE(writeFile(folder + "/old.curv", QByteArray(5000, 'z')));
    Editor editor;
    ScriptedDialogs scripted;
    ScopedDialogs scope(&scripted);
    scripted.fileAnswers << folder + "/old.curv";
    editor.click("ged_saveCurve_PBN");
    EXPECT_EQ(readFile(folder + "/old.curv"), example);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"old.curv"});
}

// The file dialog asks only about the name typed; a file at the name with
// the suffix added is asked about before it is replaced.
TEST(CurveFiles, AnExistingFileBehindTheSuffixIsReplacedOnlyWhenConfirmed)
{
    const QString folder = freshCurvesFolder();
    QDir().mkpath(folder);
    const QByteArray old(300, 'o');
    // The answer to the replace question decides the outcome: No keeps the old bytes and Yes
    // writes the example; neither raises a warning.
    for (bool replace : {false, true}) {
        ASSERT_TRUE(writeFile(folder + "/kept.curv", old));
        Editor editor;
        ScriptedDialogs scripted;
        ScopedDialogs scope(&scripted);
        scripted.fileAnswers << folder + "/kept";
        scripted.questionAnswers << replace;
        editor.click("ged_saveCurve_PBN");
        ASSERT_EQ(scripted.count("question"), 1) << replace;
        // The path in the question uses the platform's native separators.
        EXPECT_EQ(scripted.last("question")->where,
                  "The file '" + QDir::toNativeSeparators(folder + "/kept.curv")
                      + "' already exists. Do you want to replace it?");
        EXPECT_EQ(readFile(folder + "/kept.curv"), replace ? example : old) << replace;
        EXPECT_EQ(scripted.count("showWarning"), 0);
    }
    // A new file is not asked about.
    Editor editor;
    ScriptedDialogs scripted;
    ScopedDialogs scope(&scripted);
    scripted.fileAnswers << folder + "/fresh";
    editor.click("ged_saveCurve_PBN");
    EXPECT_EQ(scripted.count("question"), 0);
    EXPECT_EQ(readFile(folder + "/fresh.curv"), example);
}

// Every record the editor saves comes back, to two decimals, into the
// records the loading editor has, which keep their places in memory.
TEST(CurveFiles, SavedRecordsComeBack)
{
    const QVector<QPair<float, float>> master = {{0, 0}, {64.25f, 99.5f}, {255, 255}};
    const QVector<QPair<float, float>> red = {{0, 3.75f}, {100.5f, 90}, {255, 250}};
    const QVector<QPair<float, float>> green = {{0, 0}, {30, 80.13f}, {128, 140}, {255, 255}};
    const QVector<QPair<float, float>> blue = {{10, 0}, {245.99f, 255}};
    const QVector<QPair<float, float>> plain = {{0, 0}, {128, 128}, {255, 255}};
    // Builds the four named records, then resize cuts them to as many as point lists were given,
    // so one list yields only the RGB record.
    const auto records = [&](std::initializer_list<QVector<QPair<float, float>>> points) {
        QVector<aaCurveRecord> r = {curveOf("RGB", {}), curveOf("R", {}), curveOf("G", {}),
                                    curveOf("B", {})};
        r.resize(int(points.size()));
        int i = 0;
        for (const auto &p : points)
            r[i++].points = p;
        return r;
    };
    // Rewrites the short keys at line starts to Red, Green and Blue, the long names that files
    // made by hand may use.
    const auto longNames = [](QByteArray text) {
        return text.replace("\nR(", "\nRed(")
            .replace("\nG(", "\nGreen(")
            .replace("\nB(", "\nBlue(");
    };
    struct Case
    {
        const char *what;
        QVector<aaCurveRecord> saved;
        QByteArray (*edit)(QByteArray); // the file as found, from the saved text
        QVector<aaCurveRecord> loading; // the loading editor's records before
        QVector<QVector<QPair<float, float>>> expected;
    };
    // Each case saves records, reads the text into another editor's records and compares. A
    // one-record reader takes only the master curve, and a master-only file read into four records
    // leaves R, G and B as they were.
    const Case cases[] = {
        {"master only", records({master}), nullptr, records({plain}), {master}},
        {"one channel", records({plain, plain, green, plain}), nullptr,
         records({plain, plain, plain, plain}), {plain, plain, green, plain}},
        {"all four", records({master, red, green, blue}), nullptr,
         records({plain, plain, plain, plain}), {master, red, green, blue}},
        {"named Red, Green, Blue", records({master, red, green, blue}), longNames,
         records({plain, plain, plain, plain}), {master, red, green, blue}},
        {"four curves into the one-curve editor", records({master, red, green, blue}), nullptr,
         records({plain}), {master}},
        // "B(" inside "RGB(" is no blue record.
        {"one curve into the four-curve editor", records({master}), nullptr,
         records({plain, red, green, blue}), {master, red, green, blue}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray text = kVR_Tarvel_curveFileText(c.saved);
        if (c.edit)
            text = c.edit(text);
        QVector<aaCurveRecord> loaded = c.loading;
        // c.loading is const and shared, so the copy is detached first; an unchanged data pointer
        // afterwards shows that the reader filled the records in place rather than building a new
        // list.
        loaded.detach(); // a list of its own, as the editor's
        const aaCurveRecord *place = loaded.constData();
        kVR_Tarvel_CurveFileProblem problem;
        ASSERT_TRUE(kVR_Tarvel_readCurveFileText(text, &loaded, &problem));
        EXPECT_EQ(problem.kind, kVR_Tarvel_CurveFileProblem::None);
        EXPECT_EQ(loaded.constData(), place) << "the records moved";
        ASSERT_EQ(loaded.size(), c.expected.size());
        for (int i = 0; i < loaded.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(loaded[i].points.size(), c.expected[i].size());
            for (int j = 0; j < loaded[i].points.size(); ++j) {
                // Points are written with two decimals, so 0.005 covers the rounding; for example,
                // 80.13f comes back within it.
                EXPECT_NEAR(loaded[i].points[j].first, c.expected[i][j].first, 0.005) << j;
                EXPECT_NEAR(loaded[i].points[j].second, c.expected[i][j].second, 0.005) << j;
            }
            // Names stay the loading editor's even when the file used the long names.
            EXPECT_EQ(loaded[i].name, c.loading[i].name);
        }
    }
}

// A key counts where a record begins, and a record ends at its own ";".
TEST(CurveFiles, RecordsAreFoundWhereTheyBegin)
{
    const QByteArray h = "Corvane tarvel curve\n\n";
    const QVector<QPair<float, float>> kept = {{0, 0}, {128, 128}, {255, 255}};
    struct Case
    {
        const char *what;
        QByteArray text;
        QVector<QPair<float, float>> red, blue;
    };
    // Case 1: X R( and XB( have text before the key, so neither starts a record, and R and B keep
    // their points. Case 4: Blue( comes first, so its points win over the later B( record. G never
    // appears in the text and stays as it was.
    const Case cases[] = {
        {"keys inside a record",
         h + "RGB( 0.00, 0.00-255.00,255.00):2: 0.00, 0.00,255.00,255.00;\n"
             "X R( 0.00, 0.00-255.00,255.00):2: 0.00, 1.00,255.00,2.00;\n"
             "XB( 0.00, 0.00-255.00,255.00):2: 0.00, 3.00,255.00,4.00;\n",
         kept, kept},
        {"records after a semicolon and after blanks",
         h + "RGB( 0.00, 0.00-255.00,255.00):2: 0.00, 0.00,255.00,255.00; R( 0.00, "
             "0.00-255.00,255.00):2: 0.00, 1.00,255.00,2.00;\n \t B( 0.00, 0.00-255.00,255.00):2: "
             "0.00, 3.00,255.00,4.00;\n",
         {{0, 1}, {255, 2}}, {{0, 3}, {255, 4}}},
        {"a record without a count takes none of the next",
         h + "R( 0.00, 0.00-255.00,255.00);\n"
             "B( 0.00, 0.00-255.00,255.00):2: 0.00, 3.00,255.00,4.00;\n",
         kept, {{0, 3}, {255, 4}}},
        {"the first of a key's records",
         h + "Blue( 0.00, 0.00-255.00,255.00):2: 0.00, 5.00,255.00,6.00;\n"
             "B( 0.00, 0.00-255.00,255.00):2: 0.00, 3.00,255.00,4.00;\n",
         kept, {{0, 5}, {255, 6}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QVector<aaCurveRecord> records = {curveOf("RGB", kept), curveOf("R", kept),
                                          curveOf("G", kept), curveOf("B", kept)};
        ASSERT_TRUE(kVR_Tarvel_readCurveFileText(c.text, &records));
        EXPECT_EQ(records[1].points, c.red);
        EXPECT_EQ(records[2].points, kept);
        EXPECT_EQ(records[3].points, c.blue);
    }
}

TEST(CurveFiles, ReadsLongChannelNamesAndWindowsLineEnds)
{
    // Made by hand with the long channel names: all four come back.
    const QByteArray byHand = "Corvane tarvel curve\n\n"
                              "RGB( 0.00, 0.00-255.00,255.00):2: 0.00, 0.00,255.00,255.00;\n"
                              "Red( 1.00, 2.00-250.00,251.00):3: 0.00, 1.00,100.00,90.00,255.00,250.00;\n"
                              "Green( 0.00, 0.00-255.00,255.00):2: 0.00, 5.00,255.00,200.00;\n"
                              "Blue( 0.00, 0.00-255.00,255.00):2: 10.00, 0.00,245.00,255.00;\n";
    QVector<aaCurveRecord> records = fourRecords();
    ASSERT_TRUE(kVR_Tarvel_readCurveFileText(byHand, &records));
    // A record with two points replaces the three the editor held, so the count in the file sets
    // the length.
    EXPECT_EQ(records[0].points, (QVector<QPair<float, float>>{{0, 0}, {255, 255}}));
    EXPECT_EQ(records[1].points, (QVector<QPair<float, float>>{{0, 1}, {100, 90}, {255, 250}}));
    // Bounds are read in the order yMin, xMin, yMax, xMax, here 1, 2, 250 and 251.
    EXPECT_EQ(records[1].yMin, 1.0f);
    EXPECT_EQ(records[1].xMin, 2.0f);
    EXPECT_EQ(records[1].yMax, 250.0f);
    EXPECT_EQ(records[1].xMax, 251.0f);
    EXPECT_EQ(records[2].points, (QVector<QPair<float, float>>{{0, 5}, {255, 200}}));
    EXPECT_EQ(records[3].points, (QVector<QPair<float, float>>{{10, 0}, {245, 255}}));

    // The same with Windows line ends.
    QByteArray crlf = byHand;
    // Every \n becomes \r\n, and the points read must not change.
    crlf.replace("\n", "\r\n");
    QVector<aaCurveRecord> fromCrlf = fourRecords();
    ASSERT_TRUE(kVR_Tarvel_readCurveFileText(crlf, &fromCrlf));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(fromCrlf[i].points, records[i].points) << i;

    // A single-record editor reads the first key only.
    QVector<aaCurveRecord> one = {curveOf("RGB", {})};
    ASSERT_TRUE(kVR_Tarvel_readCurveFileText(byHand, &one));
    EXPECT_EQ(one[0].points.size(), 2);
}

TEST(CurveFiles, MalformedTexts)
{
    const QVector<QPair<float, float>> kept = {{0, 0}, {128, 128}, {255, 255}};
    using Problem = kVR_Tarvel_CurveFileProblem;
    struct Case
    {
        const char *what;
        QByteArray text;
        Problem::Kind problem; // None: read
        QVector<QPair<float, float>> points;
        float yMin, xMin, yMax, xMax;
    };
    const QByteArray h = "Corvane tarvel curve\n\n";
    // Reading a count or a point stops at the first value that is not a finite float. So count
    // 999999999 followed by two pairs takes those two, and nan, inf, 1e300 or text after two pairs
    // keeps those two. A count that cannot be read, or one beyond int, leaves the points as they
    // were. Bounds are read in order until one fails, so in 7.00, nan-x,1.00 only yMin becomes 7
    // and even the readable 1.00 is not taken.
    const Case cases[] = {
        {"wrong header", "Corvane tarvel-curve\nRGB( 0.00, 0.00-255.00,255.00):1: 5.00, 5.00;\n",
         Problem::NotACurveFile, kept, 0, 0, 255, 255},
        {"header in another case", "corvane tarvel curve\n\nRGB( 1.00, 0.00-255.00,255.00):0:",
         Problem::NotACurveFile, kept, 0, 0, 255, 255},
        {"no key", h + "XYZ( 1.00, 1.00-1.00,1.00):1: 5.00, 5.00;\n", Problem::None, kept, 0, 0,
         255, 255},
        {"count 999999999", h + "RGB( 0.00, 0.00-255.00,255.00):999999999: 1.00, 2.00,3.00,4.00;\n",
         Problem::None, {{1, 2}, {3, 4}}, 0, 0, 255, 255},
        {"count beyond int", h + "RGB( 0.00, 0.00-255.00,255.00):99999999999: 1.00, 2.00;\n",
         Problem::None, kept, 0, 0, 255, 255},
        {"count x", h + "RGB( 0.00, 0.00-255.00,255.00):x: 1.00, 2.00;\n", Problem::None, kept, 0,
         0, 255, 255},
        {"count NaN", h + "RGB( 0.00, 0.00-255.00,255.00):NaN: 1.00, 2.00;\n", Problem::None, kept,
         0, 0, 255, 255},
        {"no count", h + "RGB( 0.00, 0.00-255.00,255.00)", Problem::None, kept, 0, 0, 255, 255},
        {"point NaN",
         h + "RGB( 0.00, 0.00-255.00,255.00):4: 1.00, 2.00,3.00, 4.00,nan, 4.00,5.00,6.00;\n",
         Problem::None, {{1, 2}, {3, 4}}, 0, 0, 255, 255},
        {"point inf", h + "RGB( 0.00, 0.00-255.00,255.00):3: 1.00, 2.00,3.00,4.00,5.00,inf;\n",
         Problem::None, {{1, 2}, {3, 4}}, 0, 0, 255, 255},
        {"point out of float range",
         h + "RGB( 0.00, 0.00-255.00,255.00):3: 1.00, 2.00,3.00,4.00,1e300,4;\n", Problem::None,
         {{1, 2}, {3, 4}}, 0, 0, 255, 255},
        {"point text", h + "RGB( 0.00, 0.00-255.00,255.00):3: 1.00, 2.00,3.00,4.00,abc,4.00;\n",
         Problem::None, {{1, 2}, {3, 4}}, 0, 0, 255, 255},
        {"bounds partly readable", h + "RGB( 7.00, nan-x,1.00):2: 1.00, 2.00,3.00,4.00;\n",
         Problem::None, {{1, 2}, {3, 4}}, 7, 0, 255, 255},
        {"bounds unreadable", h + "RGB(a,b-c,d):2: 1.00, 2.00,3.00,4.00;\n", Problem::None,
         {{1, 2}, {3, 4}}, 0, 0, 255, 255},
        {"negative bounds", h + "RGB(-5.00,-6.00-300.00,301.00):2: -1.00, -2.00,5.00,6.00;\n",
         Problem::None, {{-1, -2}, {5, 6}}, -5, -6, 300, 301},
        {"text ends inside a number", h + "RGB( 0.00, 0.00-255.00,255.00):3: 1.00, 2.00,3.00, 4",
         Problem::None, {{1, 2}, {3, 4}}, 0, 0, 255, 255},
        {"semicolon before the key", h + ";RGB( 0.00, 0.00-255.00,255.00):2: 9.00, 8.00,10.00,7.00",
         Problem::None, {{9, 8}, {10, 7}}, 0, 0, 255, 255},
        // Curves the editor could neither draw nor apply are refused whole,
        // the bounds read before them included.
        {"count 0", h + "RGB( 1.00, 0.00-255.00,255.00):0:", Problem::TooFewPoints, kept, 0, 0, 255,
         255},
        {"count -1", h + "RGB( 0.00, 0.00-255.00,255.00):-1: 1.00, 1.00;\n", Problem::TooFewPoints,
         kept, 0, 0, 255, 255},
        {"one point", h + "RGB( 0.00, 0.00-255.00,255.00):1: 1.00, 2.00;\n", Problem::TooFewPoints,
         kept, 0, 0, 255, 255},
        {"second point unreadable", h + "RGB( 0.00, 0.00-255.00,255.00):2: 1.00, 2.00,nan,4.00;\n",
         Problem::TooFewPoints, kept, 0, 0, 255, 255},
        {"x falling", h + "RGB( 3.00, 0.00-255.00,255.00):3: 0.00, 0.00,200.00,90.00,100.00,255.00;\n",
         Problem::NotIncreasing, kept, 0, 0, 255, 255},
        {"x repeated", h + "RGB( 0.00, 0.00-255.00,255.00):4: 0.00, 0.00,100.00,90.00,100.00,"
                           "120.00,255.00,255.00;\n",
         Problem::NotIncreasing, kept, 0, 0, 255, 255},
    };
    for (const Case &c : cases) {
        QVector<aaCurveRecord> records = {curveOf("RGB", kept)};
        Problem problem;
        // Preset to a refusal, so each case shows that the reader writes the kind, None included,
        // rather than leaving it.
        problem.kind = Problem::NotIncreasing;
        // True exactly when no problem is expected. Fewer than two readable pairs (count 0, -1,
        // one point, or a nan second pair) give TooFewPoints; an x equal to or below the one
        // before gives NotIncreasing.
        EXPECT_EQ(kVR_Tarvel_readCurveFileText(c.text, &records, &problem),
                  c.problem == Problem::None)
            << c.what;
        EXPECT_EQ(problem.kind, c.problem) << c.what;
        // The record index is 0 when a curve is refused and -1 when no curve is named.
        EXPECT_EQ(problem.record, c.problem == Problem::TooFewPoints
                                          || c.problem == Problem::NotIncreasing
                                      ? 0
                                      : -1)
            << c.what;
        EXPECT_EQ(records[0].points, c.points) << c.what;
        EXPECT_EQ(records[0].yMin, c.yMin) << c.what;
        EXPECT_EQ(records[0].xMin, c.xMin) << c.what;
        EXPECT_EQ(records[0].yMax, c.yMax) << c.what;
        EXPECT_EQ(records[0].xMax, c.xMax) << c.what;
    }
    // Record counts other than 1 and 4 are left alone.
    QVector<aaCurveRecord> two = {curveOf("RGB", kept), curveOf("R", kept)};
    // The example is a valid file, so false here comes only from the two-record list.
    EXPECT_FALSE(kVR_Tarvel_readCurveFileText(example, &two));

    // A fault in a later record keeps the earlier ones too.
    QVector<aaCurveRecord> four = fourRecords();
    const QVector<aaCurveRecord> before = four;
    Problem problem;
    // Green's x values 9 and 9 do not increase, so record is Green's index 2; RGB and Red, which
    // read without trouble before it, are not applied either.
    EXPECT_FALSE(kVR_Tarvel_readCurveFileText(
        h + "RGB( 0.00, 0.00-255.00,255.00):2: 0.00, 9.00,255.00,255.00;\n"
            "Red( 0.00, 0.00-255.00,255.00):2: 0.00, 0.00,255.00,255.00;\n"
            "Green( 0.00, 0.00-255.00,255.00):2: 9.00, 0.00,9.00,255.00;\n",
        &four, &problem));
    EXPECT_EQ(problem.kind, Problem::NotIncreasing);
    EXPECT_EQ(problem.record, 2);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(four[i].points, before[i].points) << i;
}

TEST(CurveFiles, WrongHeaderStillApplies)
{
    const QString folder = freshCurvesFolder();
    QDir().mkpath(folder);
    // The header is wrong, yet Load neither warns nor changes the points, while both signals still
    // fire once.
    ASSERT_TRUE(writeFile(folder + "/wrong.curv", "Another format\n"));
    Editor editor;
    ScriptedDialogs scripted;
    ScopedDialogs scope(&scripted);
    QSignalSpy changed(&editor.dialog, &kVR_Tarvel_EditProfileDialog::signalSplineChanged);
    QSignalSpy applied(&editor.dialog, &kVR_Tarvel_EditProfileDialog::signalChanged);
    const auto before = editor.dialog.curveRecords()[0].points;

    ASSERT_TRUE(editor.select("wrong.curv"));
    editor.click("ged_loadCurve_PBN");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(applied.count(), 1);
    EXPECT_EQ(editor.dialog.curveRecords()[0].points, before);
    EXPECT_EQ(scripted.count("showWarning"), 0);
}

// A file the editor cannot take is refused with a message that names it and
// the reason; the curve, the canvas and the live profile stay as they were.
TEST(CurveFiles, RefusedFilesChangeNothing)
{
    QByteArray big = example;
    // The first y becomes 9, so these points would differ if the file were ever applied; the
    // padding of kVR_Tarvel_maxCurveFileSize spaces puts the file over the size limit that the
    // message calls 1 MiB.
    big.replace("3: 0.00, 0.00", "3: 0.00, 9.00");
    big += QByteArray(kVR_Tarvel_maxCurveFileSize, ' ');
    const struct
    {
        const char *file;
        QByteArray text; // empty: the file is gone when Load is pressed
        const char *message;
    } cases[] = {
        {"falling.curv",
         "Corvane tarvel curve\n\nRGB( 0.00, 0.00-255.00,255.00):3: 0.00, 0.00,200.00,90.00,"
         "100.00,255.00;\n",
         "Curve file 'falling.curv' was not loaded: the x values of curve RGB do not increase "
         "strictly."},
        {"single.curv", "Corvane tarvel curve\n\nRGB( 0.00, 0.00-255.00,255.00):1: 0.00, 40.00;\n",
         "Curve file 'single.curv' was not loaded: curve RGB has fewer than two points."},
        {"gone.curv", QByteArray(),
         "Curve file 'gone.curv' was not loaded: it cannot be read."},
        {"big.curv", big, "Curve file 'big.curv' was not loaded: it is larger than 1 MiB."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QString folder = freshCurvesFolder();
        QDir().mkpath(folder);
        // The gone case still writes a file so it can be selected, then removes it before Load.
        ASSERT_TRUE(writeFile(folder + "/" + c.file, c.text.isEmpty() ? example : c.text));
        Editor editor;
        // An edit made before the load: it must survive the refusal.
        editor.dialog.curveRecords()[0].points = {{0, 0}, {100, 160}, {255, 255}};
        // slotSplineChanged pushes the edit into the live profile bytes, which the ASSERT_NE
        // confirms.
        editor.dialog.slotSplineChanged();
        const auto points = editor.dialog.curveRecords()[0].points;
        const QByteArray live = editor.bytes;
        ASSERT_NE(live, dcpWithToneCurve({{0, 0}, {0.5f, 0.5f}, {1, 1}}));

        ScriptedDialogs scripted;
        ScopedDialogs scope(&scripted);
        // The spies start after the edit, so they count only what Load does.
        QSignalSpy changed(&editor.dialog, &kVR_Tarvel_EditProfileDialog::signalSplineChanged);
        QSignalSpy applied(&editor.dialog, &kVR_Tarvel_EditProfileDialog::signalChanged);
        ASSERT_TRUE(editor.select(c.file));
        if (c.text.isEmpty())
            ASSERT_TRUE(QFile::remove(folder + "/" + c.file));
        editor.click("ged_loadCurve_PBN");

        ASSERT_EQ(scripted.count("showWarning"), 1);
        EXPECT_EQ(scripted.last("showWarning")->parent, &editor.dialog);
        EXPECT_EQ(scripted.last("showWarning")->caption, "Error");
        // The message names the file and, when a curve is refused, names that curve too.
        EXPECT_EQ(scripted.last("showWarning")->where, QString::fromUtf8(c.message));
        EXPECT_EQ(editor.dialog.curveRecords()[0].points, points);
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(applied.count(), 0);
        EXPECT_EQ(editor.bytes, live);
    }
}

TEST(CurveFiles, DeleteRemovesTheSelectedFileOnly)
{
    const QString folder = freshCurvesFolder();
    Editor editor;
    editor.click("ged_deleteCurve_PBN"); // empty list: nothing to remove
    EXPECT_EQ(editor.files()->count(), 0);
    QDir().mkpath(folder);
    ASSERT_TRUE(writeFile(folder + "/one.curv", example));
    ASSERT_TRUE(writeFile(folder + "/two.curv", example));
    // other.txt and the folder dir.curv are not listed; of these entries only the regular files
    // ending in .curv are, so the count is 2.
    ASSERT_TRUE(writeFile(folder + "/other.txt", example));
    ASSERT_TRUE(QDir(folder).mkdir("dir.curv"));
    ASSERT_TRUE(editor.select("two.curv"));
    EXPECT_EQ(editor.files()->count(), 2);
    // Delete removes the selected file and refreshes the list.
    editor.click("ged_deleteCurve_PBN");
    EXPECT_FALSE(QFileInfo::exists(folder + "/two.curv"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/one.curv"));
    ASSERT_EQ(editor.files()->count(), 1);
    EXPECT_EQ(editor.files()->itemText(0), "one.curv");
}

TEST(CurveFiles, RoundTripUnderACommaLocale)
{
    CommaLocale locale;
    if (!locale.isActive())
        GTEST_SKIP() << "localedef could not build de_DE.UTF-8";
    // The C library's %.2f now prints a comma, showing that the locale affects C number
    // formatting.
    char probe[32];
    std::snprintf(probe, sizeof probe, "%.2f", 128.0);
    ASSERT_STREQ(probe, "128,00"); // the locale is really in force

    QVector<aaCurveRecord> records = fourRecords();
    records[0].points = {{0, 0}, {64.25f, 99.5f}, {128.5f, 140.75f}, {255, 255}};
    const QByteArray text = kVR_Tarvel_curveFileText(records);
    // The writer still uses a point, and the reader takes the values back exactly, since .25, .5
    // and .75 fit in two decimals.
    EXPECT_FALSE(text.contains("128,50"));
    EXPECT_TRUE(text.contains("128.50,140.75"));
    QVector<aaCurveRecord> back = fourRecords();
    ASSERT_TRUE(kVR_Tarvel_readCurveFileText(text, &back));
    EXPECT_EQ(back[0].points, records[0].points);

    const QString folder = freshCurvesFolder();
    Editor editor;
    editor.dialog.curveRecords()[0].points = records[0].points;
    ScriptedDialogs scripted;
    ScopedDialogs scope(&scripted);
    scripted.fileAnswers << folder + "/german";
    editor.click("ged_saveCurve_PBN");
    // After a reset, loading the saved file through the dialog must bring the same points back
    // under the comma locale.
    editor.dialog.slotReset(true);
    ASSERT_TRUE(editor.select("german.curv"));
    editor.click("ged_loadCurve_PBN");
    EXPECT_EQ(editor.dialog.curveRecords()[0].points, records[0].points);
}
