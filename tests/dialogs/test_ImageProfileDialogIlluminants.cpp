// The illuminant group of the image profile dialog: observer and illuminant
// items, user illuminant files, the spectra by code and from files.
#include "dialogs/kVR_Tarvel_ImageProfileDialog.h"

#include "ProfileFixtures.h"

#include "app/core/kVR_Tarvel_Application.h"
#include "app/core/kVR_Tarvel_Settings.h"
#include "imageview/kVR_Tarvel_SpectralPixel.h"
#include "imageview/kVR_Tarvel_SpectrumWidget.h"

#include <QComboBox>
#include <QDir>
#include <QSettings>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

namespace {

using profile_fixtures::Counter;
using profile_fixtures::writeFile;

// A measurement file whose first patch holds these values at 400, 410, ...
QByteArray illuminantFile(const QVector<int> &values)
{
    // For {50, 60, 70} the format line is "SAMPLE_ID R_400 R_410 R_420" and the data row "1 50 60
    // 70": the sample id first, then one value per 10 nm band from 400.
    QByteArray format = "BEGIN_DATA_FORMAT\nSAMPLE_ID";
    QByteArray row = "1";
    for (int i = 0; i < values.size(); ++i) {
        format += " R_" + QByteArray::number(400 + 10 * i);
        row += " " + QByteArray::number(values.at(i));
    }
    return format + "\nEND_DATA_FORMAT\nBEGIN_DATA\n" + row + "\nEND_DATA\n";
}

class IlluminantGroup : public ::testing::Test
{
protected:
    // Starts each test with no user illuminant files and empty settings. The settings object is
    // dropped first, so the next instance() call reads the cleared store.
    void SetUp() override
    {
        QDir(folder()).removeRecursively();
        kVR_Tarvel_Settings::destroyInstance();
        QSettings().clear();
    }
    void TearDown() override { kVR_Tarvel_Settings::destroyInstance(); }
    static QString folder() { return kVR_Tarvel_Application::illuminantsPath(); }

    // A named-colour dialog at 5000 K with intent 3 and no profile path; the type defaults to 7,
    // the spectral type.
    std::unique_ptr<kVR_Tarvel_ImageProfileDialog> dialog(int observer, const QString &observerName,
                                                          int illuminant,
                                                          const QString &illuminantName,
                                                          int type = 7)
    {
        return std::make_unique<kVR_Tarvel_ImageProfileDialog>(
            &makerOnly, kVR_Color_sigNamed, type, 5000.0, observer, observerName, illuminant,
            illuminantName, 3, &bytes, QString());
    }
    static QComboBox *combo(QWidget *w, const char *name)
    {
        return w->findChild<QComboBox *>(QString::fromLatin1(name));
    }
    // Items with data become "text=data". Items without data become "-" when their text is empty,
    // as the separators are, and their bare text otherwise.
    static QStringList items(QComboBox *c)
    {
        QStringList list;
        for (int i = 0; i < c->count(); ++i)
            list.append(c->itemData(i).isValid()
                            ? c->itemText(i) + "=" + c->itemData(i).toString()
                            : c->itemText(i).isEmpty() ? QStringLiteral("-") : c->itemText(i));
        return list;
    }

    bool makerOnly = false;
    QByteArray bytes;
};

TEST(IlluminantSpectra, BuiltinByCode)
{
    // Most codes give 107 values, codes 5, 14 and 41 give 81, and 18 and 19 give 93. Codes 4, 0,
    // 40 and −7 have no table of their own: each must equal code 1 and differ from code 3.
    const struct
    {
        int code;
        int count;
        int sameAs; // 0: no comparison
    } cases[] = {{1, 107, 0},  {2, 107, 0},  {3, 107, 0}, {4, 107, 1}, {5, 81, 0},
                 {14, 81, 0},  {16, 107, 0}, {17, 107, 0}, {18, 93, 0}, {19, 93, 0},
                 {20, 107, 0}, {41, 81, 0},  {0, 107, 1}, {40, 107, 1}, {-7, 107, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        const QVector<double> s = kVR_Tarvel_ImageProfileDialog::builtinIlluminantSpectrum(c.code);
        EXPECT_EQ(s.size(), c.count);
        // A code without a table shows D50, not merely a spectrum of its size.
        if (c.sameAs) {
            EXPECT_EQ(s, kVR_Tarvel_ImageProfileDialog::builtinIlluminantSpectrum(c.sameAs));
            EXPECT_NE(s, kVR_Tarvel_ImageProfileDialog::builtinIlluminantSpectrum(3));
        }
    }
    // The equal-energy illuminant is flat; D65 is not.
    const QVector<double> se = kVR_Tarvel_ImageProfileDialog::builtinIlluminantSpectrum(16);
    // Code 16 must be flat, with every value within 1e-9 of the first.
    for (double v : se)
        EXPECT_NEAR(v, se.first(), 1e-9);
    // Code 3 must differ from a flat run of 107 copies of its own first value.
    EXPECT_NE(kVR_Tarvel_ImageProfileDialog::builtinIlluminantSpectrum(3),
              QVector<double>(107, kVR_Tarvel_ImageProfileDialog::builtinIlluminantSpectrum(3).first()));
}

// The built-in table whose light the rendering of a recipe uses, found by
// what it renders: the table under which a perfect reflector gives the same
// white. -1 when none does.
int renderedLightTable(int code)
{
    // Renders the recipe over 31 bands, then tries the built-in tables in order and returns the
    // first whose white matches.
    constexpr int bands = 31;
    const std::array<double, 3> white =
        kVR_Tarvel_SpectralPixel::forRecipe(bands, code, nullptr, 0).white();
    for (int t = 0; t < spectralIlluminantCount; ++t) {
        SpectrumData light{};
        copySpectralTable(spectralIlluminants[t], &light);
        const std::array<double, 3> candidate = kVR_Tarvel_SpectralPixel(bands, light, 0).white();
        // Only the first and third components are compared, each within 1e-9.
        if (std::abs(candidate[0] - white[0]) < 1e-9 && std::abs(candidate[2] - white[2]) < 1e-9)
            return t;
    }
    return -1;
}

QVector<double> tableValues(int table)
{
    // Copies into a zeroed SpectrumData and keeps the first spectrumValueCount values, so the
    // result's size is the table's own count.
    SpectrumData light{};
    copySpectralTable(spectralIlluminants[table], &light);
    return QVector<double>(light.values, light.values + spectrumValueCount(&light));
}

TEST_F(IlluminantGroup, GraphShowsTheLightTheRenderingUses)
{
    // Codes with a table, in the combo or not, and codes without one: 4 and
    // 40 come from stored recipes.
    for (const int code : {1, 2, 3, 5, 16, 18, 41, 4, 40}) {
        SCOPED_TRACE(code);
        // Each code, in the combo or not, must map to some table, and the dialog's graph must
        // equal that table.
        const int table = renderedLightTable(code);
        ASSERT_GE(table, 0);
        auto d = dialog(0, QString(), code, QString());
        EXPECT_EQ(d->illuminantSpectrum(), tableValues(table));
    }
}

TEST_F(IlluminantGroup, AChangeKeepsGraphAndRecipeTogetherForACodeWithoutTable)
{
    // Code 4 has no table of its own.
    auto d = dialog(0, QString(), 4, QString());
    // The combo cannot show code 4: its first item, D50, is current and is
    // what the dialog reports.
    EXPECT_EQ(combo(d.get(), "cbbIlluminant")->currentData().toInt(), 1);
    EXPECT_EQ(d->imageIlluminant(), 1);
    // Changing the observer must not bring back code 4, so the code reported and the graph still
    // agree with the light that code 4 renders.
    combo(d.get(), "cbbObserver")->setCurrentIndex(1);
    EXPECT_EQ(d->imageIlluminant(), 1);
    EXPECT_EQ(renderedLightTable(d->imageIlluminant()), renderedLightTable(4));
    EXPECT_EQ(d->illuminantSpectrum(), tableValues(renderedLightTable(d->imageIlluminant())));
}

TEST_F(IlluminantGroup, ReadsOnlyTheValuesTheFileHolds)
{
    // A count of −1 sets only a bound: at most 120 values.
    const struct
    {
        const char *what;
        QByteArray text;
        int count;
    } cases[] = {
        {"three values", illuminantFile({50, 60, 70}), 3},
        {"interval zero",
         "BEGIN_SPECTRUM\nSPECTRUM_START 400\nSPECTRUM_END 700\nSPECTRUM_INC 0\nX\n"
         "BEGIN_DATA_FORMAT\nA B\nEND_DATA_FORMAT\nBEGIN_DATA\n1 2\nEND_DATA\n",
         0},
        {"end far past the values",
         "BEGIN_SPECTRUM\nSPECTRUM_START 0\nSPECTRUM_END 9e9\nSPECTRUM_INC 3e9\nX\n"
         "BEGIN_DATA_FORMAT\nA\nEND_DATA_FORMAT\nBEGIN_DATA\n50\nEND_DATA\n",
         -1},
        {"no spectrum", "BEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L\nEND_DATA_FORMAT\nBEGIN_DATA\n1 50\nEND_DATA\n", 0},
        {"no patches", "BEGIN_DATA", 0},
        {"empty", "", 0},
        {"binary", QByteArray(64, '\xff'), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = folder() + "/case.txt";
        ASSERT_TRUE(writeFile(path, c.text));
        const QVector<double> s =
            kVR_Tarvel_ImageProfileDialog::readIlluminantFile(path.toUtf8().constData());
        // Interval zero, a file with no spectral columns, no patches, an empty file and binary
        // bytes all give no values.
        if (c.count >= 0)
            EXPECT_EQ(s.size(), c.count);
        else
            EXPECT_LE(s.size(), 120);
    }
    // A missing file and a null path both give an empty spectrum.
    EXPECT_TRUE(kVR_Tarvel_ImageProfileDialog::readIlluminantFile(
                    (folder() + "/missing.txt").toUtf8().constData())
                    .isEmpty());
    EXPECT_TRUE(kVR_Tarvel_ImageProfileDialog::readIlluminantFile(nullptr).isEmpty());
}

TEST_F(IlluminantGroup, ItemsWithAndWithoutUserFiles)
{
    // Two groups of four built-in illuminants, each closed by a separator; an item's data is its
    // code.
    const QStringList builtins = {"CIE D50=1", "CIE D55=17", "CIE D65=3", "CIE D75=18", "-",
                                  "CIE A=2",   "CIE B=19",   "CIE C=20",  "CIE E=16",   "-"};
    {
        auto d = dialog(0, QString(), 1, QString());
        EXPECT_EQ(items(combo(d.get(), "cbbIlluminant")), builtins);
        EXPECT_EQ(items(combo(d.get(), "cbbObserver")),
                  QStringList({QString::fromUtf8("CIE 2\u00B0 (1931)=0"),
                               QString::fromUtf8("CIE 10\u00B0 (1964)=1")}));
    }
    // Only regular .txt files are listed, by name without the .txt, so Lamp.A keeps its inner dot.
    // A further separator comes before them.
    ASSERT_TRUE(writeFile(folder() + "/lamp b.txt", illuminantFile({10, 20})));
    ASSERT_TRUE(writeFile(folder() + "/Lamp.A.txt", illuminantFile({10, 20, 30})));
    ASSERT_TRUE(writeFile(folder() + "/notes.dat", illuminantFile({1})));
    // A folder with a .txt name; it stays off the list just as notes.dat does.
    ASSERT_TRUE(QDir().mkpath(folder() + "/sub.txt"));
    auto d = dialog(0, QString(), 1, QString());
    EXPECT_EQ(items(combo(d.get(), "cbbIlluminant")), builtins + QStringList({"-", "Lamp.A", "lamp b"}));
}

TEST_F(IlluminantGroup, SelectionAndGetters)
{
    ASSERT_TRUE(writeFile(folder() + "/Lamp.A.txt", illuminantFile({10, 20, 30})));
    // Observer 3 with a known name is found by name, giving 1 and an empty name. A user file gives
    // code 0, its name and its 3 values. Unknown code 4 falls back to the first item, 1, and a
    // gone file leaves that first item current. With type 3 the code getters give 0.
    const struct
    {
        const char *what;
        int observer;
        const char *observerName;
        int illuminant;
        const char *illuminantName;
        int type;
        int wantObserver;
        const char *wantObserverName;
        int wantIlluminant;
        const char *wantIlluminantName;
        int spectrumSize;
    } cases[] = {
        {"codes", 1, "", 18, "", 7, 1, "", 18, "", 93},
        {"observer by name", 3, "CIE 10\u00B0 (1964)", 16, "", 7, 1, "", 16, "", 107},
        {"user file", 0, "", 0, "Lamp.A", 7, 0, "", 0, "Lamp.A", 3},
        {"unknown code, no name", 0, "", 4, "", 7, 0, "", 1, "", 107},
        {"gone file keeps the first item", 0, "", 0, "Gone", 7, 0, "", 1, "", 0},
        {"not spectral", 1, "", 18, "", 3, 0, "", 0, "", 93},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto d = dialog(c.observer, QString::fromUtf8(c.observerName), c.illuminant,
                        QString::fromUtf8(c.illuminantName), c.type);
        EXPECT_EQ(d->imageObserver(), c.wantObserver);
        EXPECT_EQ(d->imageObserverName(), QString::fromUtf8(c.wantObserverName));
        EXPECT_EQ(d->imageIlluminant(), c.wantIlluminant);
        EXPECT_EQ(d->imageIlluminantName(), QString::fromUtf8(c.wantIlluminantName));
        EXPECT_EQ(d->illuminantSpectrum().size(), c.spectrumSize);
        // The intent of 3 passed in always comes back unchanged.
        EXPECT_EQ(d->imageIlluRenderIntent(), 3);
    }
}

TEST_F(IlluminantGroup, ChoicesAreStoredAndReported)
{
    ASSERT_TRUE(writeFile(folder() + "/Lamp.A.txt", illuminantFile({10, 20, 30})));
    auto d = dialog(0, QString(), 1, QString());
    Counter changed(d.get(), &kVR_Tarvel_ImageProfileDialog::signalChanged);
    QComboBox *observers = combo(d.get(), "cbbObserver");
    // The change is reported once and written to the settings at once.
    observers->setCurrentIndex(1);
    EXPECT_EQ(changed.count, 1);
    EXPECT_EQ(d->imageObserver(), 1);
    // Written at once, whatever becomes of the dialog.
    EXPECT_EQ(kVR_Tarvel_Settings::instance()->defaultObserver(), 1);

    QComboBox *illuminants = combo(d.get(), "cbbIlluminant");
    // A user file reports code 0 and its name, with the file's three values as the spectrum.
    illuminants->setCurrentIndex(illuminants->findText("Lamp.A"));
    EXPECT_EQ(changed.count, 2);
    EXPECT_EQ(d->imageIlluminant(), 0);
    EXPECT_EQ(d->imageIlluminantName(), QStringLiteral("Lamp.A"));
    EXPECT_EQ(d->illuminantSpectrum().size(), 3);
    // Selecting by code returns to built-in 18, with 93 values and a third change.
    illuminants->setCurrentIndex(illuminants->findData(18));
    EXPECT_EQ(d->illuminantSpectrum().size(), 93);
    EXPECT_EQ(d->imageIlluminant(), 18);
    EXPECT_EQ(changed.count, 3);
}

} // namespace
