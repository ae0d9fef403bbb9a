/*
 * Tests the output profile dialog's sixteen channel rows. Each row has a label, a spot-name combo,
 * a checkbox, an opacity line edit, a reset button and an original-value label, and each is found
 * by object name with a two-digit row suffix. The Rows fixture builds one dialog over a 6-channel
 * image and a 4-channel profile and spies on signalChanged. Each test can then check both the
 * recipe lists the dialog returns (channelList, spotNameList, spotOpacityList) and how many change
 * signals one user action caused. Parameterised suites cover which rows enable for each output
 * type and flag pattern, and how typed opacity percentages parse under the C locale and under a
 * comma-decimal one.
 */
#include "common/IsolatedHome.h"

#include "dialogs/kVR_Tarvel_OutputProfileDialog.h"

#include "engine/kVR_ColorSignatures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

#include <clocale>
#include <memory>
#include <string>

namespace {

// Image and profile of the row tests: 6 channels, a CMYK output profile.
constexpr int imageChannels = 6;
// In the type 3 cases, the first profileChannels rows keep their spot choice disabled whatever
// their flag. The checkbox follows imageChannels instead: rows 1 to 6 enable and rows 7 and 8 do
// not.
constexpr int profileChannels = 4;

// Members are built in declaration order. makerOnly therefore exists before the dialog receives
// its address, and the spy is attached only after the dialog is fully constructed.
struct Rows
{
    // The defaults give 16 cleared flags, no spot names and two stored opacities of 0.5. Rows from
    // spot 3 on therefore lie past the opacity list. The path, intent and spot list name are left
    // empty or zero.
    explicit Rows(int type, std::vector<bool> flags = std::vector<bool>(16, false),
                  QList<QString> names = {}, std::vector<double> opacities = {0.5, 0.5})
        : dialog(&makerOnly, imageChannels, kVR_Color_sig('6', 'C', 'L', 'R'), profileChannels,
                 flags, type, QString(), 0, QString(), names, opacities)
        , changed(&dialog, &kVR_Tarvel_OutputProfileDialog::signalChanged)
    {
    }

    // Looks up one row's widget by stem plus 1-based row number. A missing widget is recorded as a
    // failure that names it.
    template <class Widget>
    Widget *row(const char *stem, int r)
    {
        // For example, stem "chbChannel" with r = 4 gives "chbChannel05", and r = 9 gives
        // "lblChannel10".
        const QString name = QString::fromLatin1(stem) + QStringLiteral("%1").arg(r + 1, 2, 10, QLatin1Char('0'));
        Widget *w = dialog.findChild<Widget *>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }

    bool makerOnly = false;
    kVR_Tarvel_OutputProfileDialog dialog;
    // Counts only emissions after the dialog's constructor has returned, so the starting values
    // never show up in the count.
    QSignalSpy changed;
};

TEST(OutputChannelRows, RowsCarryTheirNamesAndTexts)
{
    Rows rows(4);
    // With an output profile of four channels, the first four rows are labelled C, M, Y and K. The
    // remaining rows are labelled by their 1-based number.
    const QStringList channelTexts = {"C:", "M:", "Y:", "K:", "5:", "6:", "7:", "8:",
                                      "9:", "10:", "11:", "12:", "13:", "14:", "15:", "16:"};
    for (int r = 0; r < 16; ++r) {
        EXPECT_EQ(rows.row<QLabel>("lblChannel", r)->text(), channelTexts[r]);
        EXPECT_EQ(rows.row<QComboBox>("cbbChannel", r)->count(), 0);
        EXPECT_EQ(rows.row<QCheckBox>("chbChannel", r)->text(), QString());
        EXPECT_EQ(rows.row<QLabel>("lblOpacitySpot", r)->text(), QStringLiteral("Spot %1:").arg(r + 1));
        EXPECT_EQ(rows.row<QLineEdit>("ledOpacitySpot", r)->text(), QString());
        EXPECT_LE(rows.row<QLineEdit>("ledOpacitySpot", r)->maximumWidth(), 60);
        EXPECT_EQ(rows.row<QPushButton>("pbnOpacitySpot", r)->text(), QStringLiteral("Reset to:"));
        EXPECT_EQ(rows.row<QLabel>("stxOpacitySpot", r)->text(), QStringLiteral("orig"));
    }
}

struct RowCase
{
    int type;
    // Per row 1..8: flag, then expected label/combo enabled, box enabled.
    const char *flags;
    // The expected enabled state of each row's label and combo. The box string gives the expected
    // enabled state of each row's checkbox.
    const char *spotChoice;
    const char *box;
};

// Names the case in test listings.
void PrintTo(const RowCase &c, std::ostream *os)
{
    *os << "type " << c.type << " flags " << c.flags;
}

class ChannelRowRules : public ::testing::TestWithParam<RowCase>
{
};

TEST_P(ChannelRowRules, EnableLabelComboAndBoxPerRow)
{
    const RowCase &c = GetParam();
    std::vector<bool> flags(16, false);
    // Only rows 1 to 8 take a flag from the case. Rows 9 to 16 stay cleared and must come out
    // fully disabled in every case.
    for (int r = 0; r < 8; ++r)
        flags[r] = c.flags[r] == '1';
    Rows rows(c.type, flags);
    for (int r = 0; r < 16; ++r) {
        const bool choice = r < 8 && c.spotChoice[r] == '1';
        const bool box = r < 8 && c.box[r] == '1';
        EXPECT_EQ(rows.row<QLabel>("lblChannel", r)->isEnabled(), choice) << "row " << r + 1;
        EXPECT_EQ(rows.row<QComboBox>("cbbChannel", r)->isEnabled(), choice) << "row " << r + 1;
        EXPECT_EQ(rows.row<QCheckBox>("chbChannel", r)->isEnabled(), box) << "row " << r + 1;
        // The bool() turns the vector<bool> element proxy into a plain bool so EXPECT_EQ can
        // compare and print it.
        EXPECT_EQ(rows.row<QCheckBox>("chbChannel", r)->isChecked(), bool(flags[r])) << "row " << r + 1;
    }
}

// Trace of the first case: row 5 has flag 1 and is not a process row, so its choice enables. Row 6
// has flag 0, so its choice stays off. Rows 7 and 8 enable their choice but not their box, because
// they lie past the image's six channels. For type 4, every choice of rows 1 to 8 simply mirrors
// its flag.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelRowRules,
    ::testing::Values(
        // Process channels keep their colours for type 3; a flag past the
        // image's channels enables the spot choice but never the box.
        RowCase{3, "11111011", "00001011", "11111100"},
        RowCase{3, "00000000", "00000000", "11111100"},
        RowCase{4, "11111011", "11111011", "11111100"},
        RowCase{4, "01010100", "01010100", "11111100"},
        // The other types disable the groups, and with them every row.
        RowCase{1, "11111111", "00000000", "00000000"}));

// Row 5 (index 4) is used because, under type 4, setting its flag also enables its combo. Every
// click emits once; a second click that clears the flag still counts.
TEST(OutputChannelRows, ClickingABoxTogglesOnlyThatFlagAndEmitsOnce)
{
    Rows rows(4);
    rows.row<QCheckBox>("chbChannel", 4)->click();
    std::vector<bool> expected(16, false);
    expected[4] = true;
    EXPECT_EQ(rows.dialog.channelList(), expected);
    EXPECT_EQ(rows.changed.count(), 1);
    EXPECT_TRUE(rows.row<QComboBox>("cbbChannel", 4)->isEnabled());
    rows.row<QCheckBox>("chbChannel", 4)->click();
    EXPECT_EQ(rows.dialog.channelList(), std::vector<bool>(16, false));
    EXPECT_EQ(rows.changed.count(), 2);
}

TEST(OutputChannelRows, SpotChoiceNamesItsChannel)
{
    Rows rows(4, std::vector<bool>(16, true), {"a", "b", "c", "d", "e", "f", "g"});
    // Adding the first item to an empty QComboBox makes that item current. The dialog reacts to
    // that change by writing the name into slot 5 of the spot name list, and emits once.
    rows.row<QComboBox>("cbbChannel", 5)->addItem("Gold");
    EXPECT_EQ(rows.dialog.spotNameList(), (QList<QString>{"a", "b", "c", "d", "e", "Gold", "g"}));
    EXPECT_EQ(rows.changed.count(), 1);
    // Channel 7 lies beyond the image's six.
    rows.row<QComboBox>("cbbChannel", 6)->addItem("Silver");
    EXPECT_EQ(rows.dialog.spotNameList().at(6), QStringLiteral("g"));
    EXPECT_EQ(rows.changed.count(), 1);
}

// Short recipe lists are never read or written past their end: a missing
// flag reads as off, and only a write past the end grows a list.
TEST(OutputChannelRows, ShortListsKeepTheirLengthUntilWritten)
{
    {
        // An empty flag list: every box shows unchecked. Clicking row 2 grows the list only up to
        // that row's index, padding the missing entries with false.
        Rows rows(4, {});
        EXPECT_TRUE(rows.dialog.channelList().empty());
        for (int r = 0; r < 16; ++r)
            EXPECT_FALSE(rows.row<QCheckBox>("chbChannel", r)->isChecked());
        rows.row<QCheckBox>("chbChannel", 1)->click();
        EXPECT_EQ(rows.dialog.channelList(), (std::vector<bool>{false, true}));
    }
    {
        Rows rows(4, {true, false, true}, {"x", "y"});
        EXPECT_EQ(rows.dialog.channelList(), (std::vector<bool>{true, false, true}));
        EXPECT_EQ(rows.dialog.spotNameList(), (QList<QString>{"x", "y"}));
        EXPECT_TRUE(rows.row<QCheckBox>("chbChannel", 2)->isChecked());
        EXPECT_FALSE(rows.row<QCheckBox>("chbChannel", 3)->isChecked());
        // Clicking row 6 pads entries 3 and 4 with false and appends true, giving six flags. The
        // name list is left at its two entries.
        rows.row<QCheckBox>("chbChannel", 5)->click();
        EXPECT_EQ(rows.dialog.channelList(),
                  (std::vector<bool>{true, false, true, false, false, true}));
        rows.row<QComboBox>("cbbChannel", 5)->addItem("Gold");
        // The name write pads with empty strings up to index 5. The count of 2 is one emission for
        // the click and one for the name.
        EXPECT_EQ(rows.dialog.spotNameList(), (QList<QString>{"x", "y", "", "", "", "Gold"}));
        EXPECT_EQ(rows.changed.count(), 2);
    }
}

struct OpacityCase
{
    const char *text;
    double stored; // opacity of spot 1 afterwards (it starts at 0.5)
    // One emission for each typed prefix that stores a new opacity.
    int emitted;
};

// Names the case in test listings.
void PrintTo(const OpacityCase &c, std::ostream *os)
{
    *os << "\"" << c.text << "\"";
}

// Typed opacity texts, under the C locale and under a comma-decimal one.
class OpacityTexts : public ::testing::TestWithParam<std::tuple<OpacityCase, bool>>
{
protected:
    // Only the comma-decimal half of the parameters switches locale. LOCPATH points the C library
    // at the private folder so that setlocale can find de_DE.UTF-8 there. The snprintf check
    // confirms that the C locale really uses a comma. switched is set only after every step has
    // passed, so TearDown undoes only a completed switch.
    void SetUp() override
    {
        if (!std::get<1>(GetParam()))
            return;
        ASSERT_FALSE(germanLocaleFolder().isEmpty());
        oldLocPath = qgetenv("LOCPATH");
        qputenv("LOCPATH", QFile::encodeName(germanLocaleFolder()));
        // Copied into a std::string because the pointer setlocale returns may be overwritten by
        // the next setlocale call.
        oldCLocale = std::setlocale(LC_ALL, nullptr);
        ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%.1f", 0.5);
        ASSERT_EQ(std::string(buffer), "0,5");
        oldDefault = QLocale();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        switched = true;
    }
    void TearDown() override
    {
        if (!switched)
            return;
        // Restores the C locale, LOCPATH and the Qt default locale.
        std::setlocale(LC_ALL, oldCLocale.c_str());
        qputenv("LOCPATH", oldLocPath);
        QLocale::setDefault(oldDefault);
    }

    // A private folder holding de_DE.UTF-8, built once for the run.
    static QString germanLocaleFolder()
    {
        static QTemporaryDir dir;
        // Runs once per process. The static QTemporaryDir keeps the compiled locale for the whole
        // run. localedef compiles the de_DE source with the UTF-8 charmap into dir/de_DE.UTF-8 and
        // is given up to 60 seconds.
        static const bool built = [] {
            QProcess localedef;
            localedef.start(QStringLiteral("localedef"),
                            {"-i", "de_DE", "-f", "UTF-8", dir.path() + "/de_DE.UTF-8"});
            return dir.isValid() && localedef.waitForFinished(60000)
                   && localedef.exitStatus() == QProcess::NormalExit;
        }();
        // An empty result means the build failed; SetUp then stops with an assertion.
        return built ? dir.path() : QString();
    }

    QByteArray oldLocPath;
    std::string oldCLocale;
    QLocale oldDefault;
    // Tells TearDown whether SetUp changed anything.
    bool switched = false;
};

TEST_P(OpacityTexts, StoreOnlyPercentagesFromZeroToHundred)
{
    const OpacityCase &c = std::get<0>(GetParam());
    Rows rows(4);
    QLineEdit *edit = rows.row<QLineEdit>("ledOpacitySpot", 0);
    // Types one key at a time, so the dialog sees every prefix of the text, for example "1", "12",
    // "12." and "12.5".
    QTest::keyClicks(edit, QString::fromLatin1(c.text));
    // Spot 2 must stay at 0.5, and the edit must keep exactly what was typed rather than being
    // reformatted.
    EXPECT_DOUBLE_EQ(rows.dialog.spotOpacityList().at(0), c.stored) << c.text;
    EXPECT_DOUBLE_EQ(rows.dialog.spotOpacityList().at(1), 0.5);
    EXPECT_EQ(rows.changed.count(), c.emitted) << c.text;
    EXPECT_EQ(edit->text(), QString::fromLatin1(c.text));
}

// Both locales share the same expectations, so parsing does not follow the locale. Trace of "150":
// "1" stores 0.01 and "15" stores 0.15, both emitting. "150" is above 100, so 0.15 stays and the
// count is 2. In "55,5" only "5" and "55" store, even in the German locale.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpacityTexts,
    ::testing::Combine(
        ::testing::Values(OpacityCase{"55", 0.55, 2},   // "5" already stores 0.05
                          OpacityCase{"5", 0.05, 1},
                          OpacityCase{"100", 1.0, 3},
                          OpacityCase{"0", 0.0, 1},
                          OpacityCase{"12.5", 0.125, 4}, // "12." parses too
                          OpacityCase{"150", 0.15, 2},  // "1", "15" store; "150" not
                          OpacityCase{"-1", 0.5, 0},
                          OpacityCase{"abc", 0.5, 0},
                          OpacityCase{"55,5", 0.55, 2},  // "55,", "55,5" store nothing
                          OpacityCase{"nan", 0.5, 0}),
        ::testing::Bool()));

TEST(OutputChannelRows, OpacityPastTheListAndResetsChangeNothing)
{
    Rows rows(4);
    // Spot 3 lies past the two stored opacities: typing "40" neither grows the list nor emits.
    QTest::keyClicks(rows.row<QLineEdit>("ledOpacitySpot", 2), QStringLiteral("40"));
    EXPECT_EQ(rows.dialog.spotOpacityList(), (std::vector<double>{0.5, 0.5}));
    // No reset values are known: a reset leaves the opacity and its text.
    rows.row<QPushButton>("pbnOpacitySpot", 0)->click();
    EXPECT_EQ(rows.dialog.spotOpacityList(), (std::vector<double>{0.5, 0.5}));
    // The edit starts empty although spot 1 stores 0.5, and the reset leaves it empty.
    EXPECT_EQ(rows.row<QLineEdit>("ledOpacitySpot", 0)->text(), QString());
    EXPECT_EQ(rows.changed.count(), 0);
}

TEST(OutputChannelRows, OpacityShowsAsPercentWithTwoDecimals)
{
    EXPECT_EQ(kVR_Tarvel_OutputProfileDialog::spotOpacityText(0.55), QStringLiteral("55.00"));
    EXPECT_EQ(kVR_Tarvel_OutputProfileDialog::spotOpacityText(1.0), QStringLiteral("100.00"));
    QLocale old;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The text is the opacity times 100 with two decimals and a '.' even under a German default
    // QLocale. For example, 0.055 gives "5.50". The old default is restored afterwards.
    EXPECT_EQ(kVR_Tarvel_OutputProfileDialog::spotOpacityText(0.055), QStringLiteral("5.50"));
    QLocale::setDefault(old);
}

} // namespace
