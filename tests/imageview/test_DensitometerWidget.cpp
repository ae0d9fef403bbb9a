/*
 * Drives the densitometer widget straight through its setters and checks, by object name, which
 * labels, entries and separators it shows and what text they hold. Each test builds a Reading and
 * hands it whole to setImagePixel through show(). The allow flags and the custom-column switch are
 * set before the reading, because the tests expect visibility to follow them. The helpers find
 * children by name, count visible channel rows and check that each row's name and value labels
 * agree. Typed input goes through key events, so customLabEdited fires as it would from the
 * keyboard, and LabRecorder keeps every emission.
 */
#include "imageview/kVR_Tarvel_DensitometerWidget.h"
#include "imageview/kVR_Tarvel_SpectrumWidget.h"

#include "engine/kVR_ColorSignatures.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <memory>
#include <vector>

namespace {

using Lab = kVR_ColorimetryIF::LabColor;
using Rgb = kVR_ColorimetryIF::rgbColor;

// An L* or an RGB channel of -1 marks a value as absent; the widget is expected to hide or empty
// whatever shows such a value.
const Lab noLab{-1.0, 0.0, 0.0};
const Rgb noRgb{-1.0, -1.0, -1.0};
const int none = int(kVR_Color_noSignature);
const int rgb = int(kVR_Color_sigRgb);
const int cmyk = int(kVR_Color_sigCmyk);
const int lab = int(kVR_Color_sigLab);
const int named = int(kVR_Color_sigNamed);
const int gray = int(kVR_Color_sigGray);
const int oneClr = int(kVR_Color_sig1Clr);
// Six- and eight-channel signatures, which the cases below expect to show as plain rows named Ch1:
// to ChN:.
const int sixClr = int(kVR_Color_sig('6', 'C', 'L', 'R'));
const int eightClr = int(kVR_Color_sig('8', 'C', 'L', 'R'));

// One reading as the densitometer emits it.
struct Reading
{
    // The defaults make up the empty reading that ResetReadingEmptiesAndHides passes as a reset:
    // position (-1, -1), no original space, empty pixels and invalid Lab and RGB; work and output
    // spaces default to RGB.
    QPoint pos{-1, -1};
    int orgSpace = none;
    QVector<double> orgPixel;
    Lab orgLab = noLab;
    int workSpace = rgb;
    Rgb wrkRGB = noRgb;
    Lab wrkLab = noLab;
    int outSpace = rgb;
    QVector<double> outPixel;
    Lab outLab = noLab;
};

// A valid reading of every column: RGB original, RGB work, CMYK output.
Reading fullReading()
{
    // Each column gets its own L* (40, 41, 42), so a test can tell which column a shown value came
    // from; wrkRGB 0.2 and 0.6 are expected as 51.0 and 153.0 (times 255), outPixel K of 0.4 as
    // 40.0 (percent).
    Reading r;
    r.pos = QPoint(1, 2);
    r.orgSpace = rgb;
    r.orgPixel = {0.2, 0.4, 0.6};
    r.orgLab = {40.0, 1.0, 2.0};
    r.wrkRGB = {0.2, 0.4, 0.6};
    r.wrkLab = {41.0, 3.0, 4.0};
    r.outSpace = cmyk;
    r.outPixel = {0.1, 0.2, 0.3, 0.4};
    r.outLab = {42.0, 5.0, 6.0};
    return r;
}

// Passes the fields in the order setImagePixel takes them: position, then space, pixel and Lab for
// the original, the work and the output column.
void show(kVR_Tarvel_DensitometerWidget &w, const Reading &r)
{
    w.setImagePixel(r.pos, r.orgSpace, r.orgPixel, r.orgLab, r.workSpace, r.wrkRGB, r.wrkLab,
                    r.outSpace, r.outPixel, r.outLab);
}

// A missing child counts as a test failure that names it, but nullptr is still returned, so every
// caller checks it before use.
QWidget *child(const kVR_Tarvel_DensitometerWidget &w, const QString &name)
{
    QWidget *c = w.findChild<QWidget *>(name);
    EXPECT_NE(c, nullptr) << name.toStdString();
    return c;
}

QString text(const kVR_Tarvel_DensitometerWidget &w, const QString &name)
{
    if (auto *label = qobject_cast<QLabel *>(child(w, name)))
        return label->text();
    if (auto *edit = qobject_cast<QLineEdit *>(child(w, name)))
        return edit->text();
    return QStringLiteral("<none>");
}

// isVisibleTo(&w) answers whether the child would show once w does, so the checks hold although
// the widget under test is never shown.
bool visible(const kVR_Tarvel_DensitometerWidget &w, const QString &name)
{
    QWidget *c = child(w, name);
    return c && c->isVisibleTo(&w);
}

// Names carry two-digit row numbers, e.g. org(3) gives "Org03" and org(8) gives "Org08", matching
// names such as "lblOrg03" and "stxOrg08".
QString org(int i)
{
    return QStringLiteral("Org%1").arg(i, 2, 10, QLatin1Char('0'));
}

QString out(int i)
{
    return QStringLiteral("Out%1").arg(i, 2, 10, QLatin1Char('0'));
}

// Counts rows 1 to 8 whose name label is visible and fails for any row whose value label differs
// in visibility; passing org or out picks the original or the output column.
int visibleRows(const kVR_Tarvel_DensitometerWidget &w, QString (*row)(int))
{
    int count = 0;
    for (int i = 1; i <= 8; ++i) {
        const bool name = visible(w, QStringLiteral("lbl") + row(i));
        const bool value = visible(w, QStringLiteral("stx") + row(i));
        EXPECT_EQ(name, value) << row(i).toStdString();
        count += name ? 1 : 0;
    }
    return count;
}

// The fixed-point list's configuration.
void allowAll(kVR_Tarvel_DensitometerWidget &w)
{
    // All three allow flags and the custom column on, as the fixed-point list sets them; the tests
    // with fixedPoint compare against this setup.
    w.setAllowOriginalLab(true);
    w.setAllowWorkLab(true);
    w.setAllowOutputChs(true);
    w.setVisibleCustomColumn(true);
}

// One KeyPress with text per character, so the line edit treats it as typing; TypedCustomLab
// relies on each key making its own emission.
void typeInto(QLineEdit *edit, const QString &typed)
{
    for (const QChar c : typed) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(edit, &press);
    }
}

struct LabRecorder
{
    // Every customLabEdited emission in order, as L*, a*, b*.
    std::vector<std::array<double, 3>> emitted;
    explicit LabRecorder(kVR_Tarvel_DensitometerWidget &w)
    {
        QObject::connect(&w, &kVR_Tarvel_DensitometerWidget::customLabEdited,
                         [this](double L, double a, double b) { emitted.push_back({L, a, b}); });
    }
};

// Widgets checked together by expectAll: the separator, name labels and value labels of each Lab
// row and of the custom column.
const QStringList workLabRow = {"sepWrkLab", "lblWrkL", "lblWrkA", "lblWrkB",
                                "stxWrkL",   "stxWrkA", "stxWrkB"};
const QStringList orgLabRow = {"sepOrgLab", "lblOrgL", "lblOrgA", "lblOrgB",
                               "stxOrgL",   "stxOrgA", "stxOrgB"};
const QStringList outLabRow = {"lblOutL", "lblOutA", "lblOutB", "stxOutL", "stxOutA", "stxOutB"};
const QStringList customColumn = {"sepOutCmp", "lblCustom", "lblCmpL", "lblCmpA", "lblCmpB",
                                  "ledCmpL",   "ledCmpA",   "ledCmpB", "lblCmpDE", "stxCmpDE"};

void expectAll(const kVR_Tarvel_DensitometerWidget &w, const QStringList &names, bool shown,
               const char *what)
{
    for (const QString &name : names)
        EXPECT_EQ(visible(w, name), shown) << what << ": " << name.toStdString();
}

// Fixed sizes and texts come from the form itself: a 50 px value column, 50 x 16 entries, a bold
// custom ΔE and a 12 px separator.
TEST(DensitometerWidget, FormHasItsGridAndTexts)
{
    kVR_Tarvel_DensitometerWidget w;
    EXPECT_EQ(w.objectName(), QStringLiteral("kVR_Tarvel_DensitometerWidget"));
    EXPECT_NE(w.findChild<kVR_Tarvel_SpectrumWidget *>(QStringLiteral("wgtSpectrum")), nullptr);
    EXPECT_EQ(text(w, "lblWrkDE"), QStringLiteral("\u2206E:"));
    EXPECT_EQ(text(w, "lblPosition"), QStringLiteral("Position"));
    EXPECT_EQ(child(w, "stxOrg01")->minimumWidth(), 50);
    EXPECT_EQ(child(w, "stxOrg01")->maximumWidth(), 50);
    EXPECT_EQ(child(w, "ledCmpL")->minimumSize(), QSize(50, 16));
    EXPECT_EQ(child(w, "ledCmpL")->maximumSize(), QSize(50, 16));
    EXPECT_TRUE(child(w, "stxCmpDE")->font().bold());
    EXPECT_EQ(child(w, "sepOrgWrk")->minimumWidth(), 12);
}

// A fresh widget shows three RGB rows and the original Lab row; row 4 is already named Ch4: while
// hidden, and the work, output and custom columns stay hidden.
TEST(DensitometerWidget, ConstructedShowsThreeRgbRowsOnly)
{
    kVR_Tarvel_DensitometerWidget w;
    EXPECT_EQ(visibleRows(w, org), 3);
    EXPECT_EQ(text(w, "lblOrg01"), QStringLiteral("R:"));
    EXPECT_EQ(text(w, "lblOrg03"), QStringLiteral("B:"));
    EXPECT_EQ(text(w, "lblOrg04"), QStringLiteral("Ch4:"));
    EXPECT_TRUE(visible(w, "lblOriginal"));
    EXPECT_FALSE(visible(w, "wgtSpectrum"));
    EXPECT_FALSE(visible(w, "lblSpectrum"));
    expectAll(w, orgLabRow, true, "original Lab until the first reading");
    expectAll(w, workLabRow + QStringList{"lblWork", "sepOrgWrk", "lblWrk0", "stxWrk0",
                                          "lblWrkDE", "stxWrkDE"},
              false, "work column");
    EXPECT_EQ(visibleRows(w, out), 0);
    expectAll(w, outLabRow + QStringList{"lblOutput", "sepWrkOut", "sepOutLab", "lblOutDE"},
              false, "output column");
    expectAll(w, customColumn, false, "custom column");
    EXPECT_TRUE(w.lastSpectrum().isEmpty());
}

// For both configurations a full reading followed by the empty one must empty the position, fall
// back to three original rows and hide every Lab row and the work and output columns.
TEST(DensitometerWidget, ResetReadingEmptiesAndHides)
{
    for (bool fixedPoint : {false, true}) {
        kVR_Tarvel_DensitometerWidget w;
        if (fixedPoint)
            allowAll(w);
        show(w, fullReading());
        EXPECT_EQ(text(w, "stxPosX"), QStringLiteral("1"));

        show(w, Reading()); // what the densitometer's reset emits
        EXPECT_TRUE(text(w, "stxPosX").isEmpty());
        EXPECT_TRUE(text(w, "stxPosY").isEmpty());
        EXPECT_EQ(visibleRows(w, org), 3);
        expectAll(w, orgLabRow, false, "original Lab");
        expectAll(w, workLabRow + QStringList{"lblWork", "sepOrgWrk", "lblWrk0", "stxWrk1"},
                  false, "work column");
        EXPECT_EQ(visibleRows(w, out), 0);
        expectAll(w, outLabRow + QStringList{"lblOutput", "sepWrkOut"}, false, "output");
        EXPECT_TRUE(text(w, "stxOutL").isEmpty());
    }
}

// Original channel display by colour space.
TEST(DensitometerWidget, OriginalValuesAndNamesBySpace)
{
    struct Case
    {
        const char *what;
        int space;
        QVector<double> pixel;
        QStringList names;  // first rows
        QStringList values; // first rows
        int rows;
    };
    // Together with the second Lab case the encoding reads 0.5 as a* = -0.5 and 1.0 as b* = 127.0,
    // while L* is the value times 100.
    const double neutral = 32896.0 / 65535.0; // a* = b* = 0 in the engine's encoding
    // Expected scaling: RGB and multichannel times 255 (0.5 to 127.5), CMYK times 100 as percent,
    // grey shown as K with 1 - 0.25 = 0.75 to 75.0, one raw channel 0.25 to 25.0.
    const Case cases[] = {
        {"RGB", rgb, {1.0, 0.5, 0.0}, {"R:", "G:", "B:"}, {"255.0", "127.5", "0.0"}, 3},
        {"CMYK", cmyk, {1.0, 0.5, 0.0, 0.2}, {"C:", "M:", "Y:", "K:"},
         {"100.0", "50.0", "0.0", "20.0"}, 4},
        {"grey as K", gray, {0.25}, {"K:"}, {"75.0"}, 1},
        {"one raw channel", oneClr, {0.25}, {"Gr:"}, {"25.0"}, 1},
        {"Lab", lab, {0.5, neutral, neutral}, {"L*:", "a*:", "b*:"}, {"50.0", "0.0", "0.0"}, 3},
        {"Lab, a* = -0.5", lab, {1.0, 0.5, 1.0}, {"L*:"}, {"100.0", "-0.5", "127.0"}, 3},
        {"six colours", sixClr, {0.0, 0.2, 0.4, 0.6, 0.8, 1.0},
         {"Ch1:", "Ch2:", "Ch3:", "Ch4:", "Ch5:", "Ch6:"},
         {"0.0", "51.0", "102.0", "153.0", "204.0", "255.0"}, 6},
    };
    for (const Case &c : cases) {
        kVR_Tarvel_DensitometerWidget w;
        Reading r;
        r.pos = QPoint(7, 0);
        r.orgSpace = c.space;
        r.orgPixel = c.pixel;
        show(w, r);
        EXPECT_EQ(text(w, "stxPosX"), QStringLiteral("7")) << c.what;
        EXPECT_EQ(text(w, "stxPosY"), QStringLiteral("0")) << c.what;
        // Rows follow the channel count: three for RGB and Lab, four for CMYK, one for grey and
        // single-channel, six for the six-colour image.
        EXPECT_EQ(visibleRows(w, org), c.rows) << c.what;
        for (int i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(text(w, "lbl" + org(i + 1)), c.names[i]) << c.what << " row " << i;
        for (int i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(text(w, "stx" + org(i + 1)), c.values[i]) << c.what << " row " << i;
        EXPECT_TRUE(visible(w, "lblOriginal")) << c.what;
        EXPECT_FALSE(visible(w, "wgtSpectrum")) << c.what;
    }
}

// A 31-value reading in the named space replaces the channel rows with the spectrum widget, and
// lastSpectrum keeps it.
TEST(DensitometerWidget, SpectrumReadingKeepsLastSpectrumWithLight)
{
    kVR_Tarvel_DensitometerWidget w;
    Reading r;
    r.orgSpace = named;
    r.orgPixel = QVector<double>(31, 0.5);
    show(w, r);
    EXPECT_FALSE(visible(w, "lblOriginal"));
    EXPECT_EQ(visibleRows(w, org), 0);
    EXPECT_TRUE(visible(w, "wgtSpectrum"));
    EXPECT_TRUE(visible(w, "lblSpectrum"));
    EXPECT_EQ(w.lastSpectrum(), r.orgPixel);

    // An all-zero (or NaN) spectrum leaves the previous one.
    r.orgPixel = QVector<double>(31, 0.0);
    // An all-zero and then an all-NaN spectrum are both ignored for lastSpectrum, which still
    // holds the 31 values of 0.5.
    show(w, r);
    r.orgPixel = QVector<double>(31, std::numeric_limits<double>::quiet_NaN());
    show(w, r);
    EXPECT_EQ(w.lastSpectrum(), QVector<double>(31, 0.5));

    // A different band count in the same space keeps the rows hidden.
    r.orgPixel = QVector<double>(5, 0.2);
    // Five bands are still a spectrum: the rows stay hidden and these bands become lastSpectrum.
    show(w, r);
    EXPECT_EQ(visibleRows(w, org), 0);
    EXPECT_EQ(w.lastSpectrum(), r.orgPixel);

    // Back to an eight-channel image: eight rows again.
    r.orgSpace = eightClr;
    r.orgPixel = QVector<double>(8, 0.5);
    // Leaving the named space brings the channel rows back, all eight; 0.5 on row 8 is shown as
    // 127.5.
    show(w, r);
    EXPECT_TRUE(visible(w, "lblOriginal"));
    EXPECT_FALSE(visible(w, "wgtSpectrum"));
    EXPECT_EQ(visibleRows(w, org), 8);
    EXPECT_EQ(text(w, "lblOrg08"), QStringLiteral("Ch8:"));
    EXPECT_EQ(text(w, "stxOrg08"), QStringLiteral("127.5"));
}

TEST(DensitometerWidget, VisibleOriginalChannelsCounts)
{
    struct Case
    {
        int channels;
        int rows;
    };
    // Expected clamping: 0 gives the default three rows, 12 is cut to the eight rows there are,
    // and -2 shows none.
    const Case cases[] = {{0, 3}, {1, 1}, {5, 5}, {8, 8}, {12, 8}, {-2, 0}};
    for (const Case &c : cases) {
        kVR_Tarvel_DensitometerWidget w;
        w.setVisibleOriginalChannels(c.channels);
        EXPECT_EQ(visibleRows(w, org), c.rows) << c.channels;
    }
}

// Which columns a full reading shows, by the allow flags.
TEST(DensitometerWidget, AllowFlagsDecideColumns)
{
    const Reading r = fullReading();

    struct Case
    {
        const char *what;
        bool orgLab, wrkLab, outChs;
        bool orgLabShown, wrkLabShown;
        int outRows;
    };
    // Each flag governs only its own part: original Lab, work Lab, and the four output channel
    // rows of the CMYK reading.
    const Case cases[] = {
        {"collection window", false, false, false, false, false, 0},
        {"original only", true, false, false, true, false, 0},
        {"work only", false, true, false, false, true, 0},
        {"output only", false, false, true, false, false, 4},
        {"fixed point", true, true, true, true, true, 4},
    };
    for (const Case &c : cases) {
        kVR_Tarvel_DensitometerWidget w;
        w.setAllowOriginalLab(c.orgLab);
        w.setAllowWorkLab(c.wrkLab);
        w.setAllowOutputChs(c.outChs);
        show(w, r);
        expectAll(w, orgLabRow, c.orgLabShown, c.what);
        expectAll(w, workLabRow, c.wrkLabShown, c.what);
        // The work channels follow wrkRGB alone.
        expectAll(w, {"lblWork", "sepOrgWrk", "lblWrk0", "stxWrk2"}, true, c.what);
        // wrkRGB 0.2 and 0.6 times 255 give 51.0 and 153.0 whatever the flags.
        EXPECT_EQ(text(w, "stxWrk0"), QStringLiteral("51.0")) << c.what;
        EXPECT_EQ(text(w, "stxWrk2"), QStringLiteral("153.0")) << c.what;
        EXPECT_EQ(visibleRows(w, out), c.outRows) << c.what;
        EXPECT_EQ(visible(w, "sepOutLab"), c.outRows > 0) << c.what;
        // The output Lab row shows in every case, outChs off included, since outLab is valid here.
        expectAll(w, outLabRow + QStringList{"lblOutput"}, true, c.what);
        EXPECT_EQ(text(w, "stxOutL"), QStringLiteral("42.0")) << c.what;
        EXPECT_EQ(text(w, "lblOut01"), QStringLiteral("C:")) << c.what;
        EXPECT_EQ(text(w, "lblOut04"), QStringLiteral("K:")) << c.what;
        EXPECT_EQ(text(w, "stxOut04"), QStringLiteral("40.0")) << c.what;
        if (c.orgLabShown) {
            EXPECT_EQ(text(w, "stxOrgL"), QStringLiteral("40.0")) << c.what;
        } else {
            // A hidden original Lab row is also emptied, not only hidden.
            EXPECT_TRUE(text(w, "stxOrgL").isEmpty()) << c.what;
        }
    }
}

// With the allow flags off the output column shows the last valid L*a*b*.
TEST(DensitometerWidget, OutputColumnFallsBackAlongTheChain)
{
    struct Case
    {
        const char *what;
        bool fixedPoint;
        Lab orgLab, wrkLab, outLab;
        bool shown;
        const char *L;
    };
    // Without the fixed-point setup the output Lab falls back to work Lab and then to original
    // Lab, the first valid one counted from the output end; with allowAll nothing stands in and
    // the row hides.
    const Case cases[] = {
        {"work stands in", false, {30, 0, 0}, {31, 0, 0}, noLab, true, "31.0"},
        {"original stands in", false, {30, 0, 0}, noLab, noLab, true, "30.0"},
        {"output itself", false, {30, 0, 0}, {31, 0, 0}, {32, 0, 0}, true, "32.0"},
        {"nothing valid", false, noLab, noLab, noLab, false, ""},
        {"fixed point: no stand-in", true, {30, 0, 0}, {31, 0, 0}, noLab, false, ""},
    };
    for (const Case &c : cases) {
        kVR_Tarvel_DensitometerWidget w;
        if (c.fixedPoint)
            allowAll(w);
        Reading r;
        r.pos = QPoint(0, 0);
        r.orgSpace = rgb;
        r.orgPixel = {0.5, 0.5, 0.5};
        r.orgLab = c.orgLab;
        r.wrkLab = c.wrkLab;
        r.outLab = c.outLab;
        show(w, r);
        expectAll(w, outLabRow + QStringList{"lblOutput"}, c.shown, c.what);
        EXPECT_EQ(text(w, "stxOutL"), QString::fromLatin1(c.L)) << c.what;
        // outPixel is empty in every case, so no output channel rows appear, the fixed-point setup
        // included.
        EXPECT_EQ(visibleRows(w, out), 0) << c.what;
    }
}

// The work column follows workSpace: in Lab it shows wrkLab under L*:, in RGB wrkRGB times 255,
// here 0.5 to 127.5.
TEST(DensitometerWidget, WorkColumnInLabSpaceShowsLab)
{
    kVR_Tarvel_DensitometerWidget w;
    Reading r;
    r.orgSpace = rgb;
    r.orgPixel = {0.5, 0.5, 0.5};
    r.workSpace = lab;
    r.wrkRGB = {0.5, 0.5, 0.5};
    r.wrkLab = {60.0, -3.0, 4.0};
    show(w, r);
    EXPECT_EQ(text(w, "lblWrk0"), QStringLiteral("L*:"));
    EXPECT_EQ(text(w, "stxWrk0"), QStringLiteral("60.0"));
    EXPECT_EQ(text(w, "stxWrk1"), QStringLiteral("-3.0"));
    r.workSpace = rgb;
    show(w, r);
    EXPECT_EQ(text(w, "lblWrk0"), QStringLiteral("R:"));
    EXPECT_EQ(text(w, "stxWrk0"), QStringLiteral("127.5"));
}

TEST(DensitometerWidget, OutputInLabSpaceIsDecoded)
{
    kVR_Tarvel_DensitometerWidget w;
    allowAll(w);
    Reading r;
    r.orgSpace = rgb;
    r.orgPixel = {0.5, 0.5, 0.5};
    r.outSpace = lab;
    r.outPixel = {0.25, 32896.0 / 65535.0, 0.0};
    r.outLab = {25.0, 0.0, -128.0};
    show(w, r);
    // Output pixels in Lab are decoded like the original column: 0.25 to L* 25.0, 32896/65535 to
    // a* 0.0, 0.0 to b* -128.0.
    EXPECT_EQ(visibleRows(w, out), 3);
    EXPECT_EQ(text(w, "lblOut01"), QStringLiteral("L*:"));
    EXPECT_EQ(text(w, "stxOut01"), QStringLiteral("25.0"));
    EXPECT_EQ(text(w, "stxOut02"), QStringLiteral("0.0"));
    EXPECT_EQ(text(w, "stxOut03"), QStringLiteral("-128.0"));
}

TEST(DensitometerWidget, ColourDifferenceRows)
{
    kVR_Tarvel_DensitometerWidget w;
    // A negative custom ΔE shows "---"; others get one decimal, so 1.25 is expected as "1.3".
    w.setCustomDeltaE(-1.0);
    EXPECT_EQ(text(w, "stxCmpDE"), QStringLiteral("---"));
    w.setCustomDeltaE(1.25);
    EXPECT_EQ(text(w, "stxCmpDE"), QStringLiteral("1.3"));

    w.setOutputDeltaE(3.0);
    EXPECT_TRUE(visible(w, "stxOutDE"));
    EXPECT_EQ(text(w, "stxOutDE"), QStringLiteral("3.0"));
    // A negative output ΔE empties the value and hides both the value and its label.
    w.setOutputDeltaE(-1.0);
    EXPECT_TRUE(text(w, "stxOutDE").isEmpty());
    EXPECT_FALSE(visible(w, "stxOutDE"));
    EXPECT_FALSE(visible(w, "lblOutDE"));

    // The work ΔE text is set even while allowWorkLab is off, but its row stays hidden until the
    // flag is on; turning the flag off hides it again, and NaN empties the text.
    w.setWorkDeltaE(2.34);
    EXPECT_EQ(text(w, "stxWrkDE"), QStringLiteral("2.3"));
    EXPECT_FALSE(visible(w, "stxWrkDE")); // allowWorkLab off
    w.setAllowWorkLab(true);
    w.setWorkDeltaE(2.34);
    EXPECT_TRUE(visible(w, "stxWrkDE"));
    EXPECT_TRUE(visible(w, "lblWrkDE"));
    w.setAllowWorkLab(false); // switching off hides the row again
    EXPECT_FALSE(visible(w, "stxWrkDE"));
    w.setWorkDeltaE(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(text(w, "stxWrkDE").isEmpty());
}

TEST(DensitometerWidget, CustomColumnShowsAndHides)
{
    kVR_Tarvel_DensitometerWidget w;
    w.setVisibleCustomColumn(true);
    expectAll(w, customColumn, true, "shown");
    w.setVisibleCustomColumn(false);
    expectAll(w, customColumn, false, "hidden");
}

// setCustomLab writes one-decimal texts and an L* of -1 empties the entries, all without emitting
// customLabEdited.
TEST(DensitometerWidget, SetCustomLabFillsEntriesSilently)
{
    kVR_Tarvel_DensitometerWidget w;
    LabRecorder rec(w);
    w.setCustomLab(55.0, -2.5, 10.0);
    EXPECT_EQ(text(w, "ledCmpL"), QStringLiteral("55.0"));
    EXPECT_EQ(text(w, "ledCmpA"), QStringLiteral("-2.5"));
    EXPECT_EQ(text(w, "ledCmpB"), QStringLiteral("10.0"));
    w.setCustomLab(-1.0, 0.0, 0.0);
    EXPECT_TRUE(text(w, "ledCmpL").isEmpty());
    EXPECT_TRUE(text(w, "ledCmpB").isEmpty());
    EXPECT_TRUE(rec.emitted.empty());
}

// What typing into the custom entries emits, after the last key.
TEST(DensitometerWidget, TypedCustomLab)
{
    struct Case
    {
        const char *L;
        const char *a;
        const char *b;
        std::array<double, 3> last;
    };
    // The triple emitted whenever the entries do not yet form a valid L*a*b*: an empty entry, text
    // that is not a number, infinity, NaN or a value that overflows a double.
    const std::array<double, 3> invalid = {-1.0, 0.0, 0.0};
    const Case cases[] = {
        {"50", "", "", invalid},
        {"50", "1.5", "-2", {50.0, 1.5, -2.0}},
        {"50", "x", "2", invalid},
        {"inf", "0", "0", invalid},
        {"50", "nan", "0", invalid},
        {"1e999", "0", "0", invalid},
    };
    for (const Case &c : cases) {
        kVR_Tarvel_DensitometerWidget w;
        LabRecorder rec(w);
        typeInto(w.findChild<QLineEdit *>("ledCmpL"), QString::fromLatin1(c.L));
        typeInto(w.findChild<QLineEdit *>("ledCmpA"), QString::fromLatin1(c.a));
        typeInto(w.findChild<QLineEdit *>("ledCmpB"), QString::fromLatin1(c.b));
        // Each case types at least one key, so at least one emission must exist before front() and
        // back() are read.
        ASSERT_FALSE(rec.emitted.empty()) << c.L;
        // Every keystroke emits; before the last entry is complete it is invalid.
        EXPECT_EQ(rec.emitted.front(), invalid) << c.L;
        EXPECT_EQ(rec.emitted.back(), c.last) << c.L << " " << c.a << " " << c.b;
    }
}

} // namespace
