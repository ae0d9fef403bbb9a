// Which profile a hot folder reads a file through: the profile it embeds
// when that describes its pixels, else the default profile of the pixels'
// colour space, as the image view does, with a note in the row. CMYK pixels
// with an sRGB profile, RGB pixels with a CMYK one, and device links,
// abstract and named colour profiles in TIFF, PNG and JPEG files are
// converted as the same files without those bytes. The real worker and its
// row, over real folders.
#include "HotfolderTestSupport.h"

#include "app/kVR_Tarvel_HotfolderFiles.h"
#include "app/kVR_Tarvel_HotfolderList.h"
#include "app/kVR_Tarvel_HotfolderListWidget.h"
#include "engine/sourcelessProfiles.h"
#include "imageview/kVR_Tarvel_ElidedLabel.h"

#include <QApplication>
#include <QTranslator>

#include <tiffio.h>

#include <cstdlib>
#include <vector>

using hot_test::Folders;
using hot_test::stripsOf;
using hot_test::WorkerRun;
using hot_test::waitFor;
namespace Files = kVR_Tarvel_HotfolderFiles;

namespace {

// Every source is 16 by 16 pixels, split by the samplers into four 8 by 8 patches.
constexpr int side = 16;

// Returns channel c of the patch that (x, y) falls in, at index (y/8)*2 + x/8; for example (10, 3)
// gives 0*2+1 = 1, the patch {40, 180, 60}; x and y must stay below 16.
int rgbSample(int x, int y, int c)
{
    static const int patches[4][3] = {{230, 40, 30}, {40, 180, 60}, {0, 160, 220}, {128, 128, 128}};
    return patches[(y / 8) * 2 + x / 8][c];
}

// Uses the same patch layout as rgbSample, with four channels per patch.
int cmykSample(int x, int y, int c)
{
    static const int patches[4][4] = {{0, 255, 255, 0}, {200, 0, 180, 20}, {255, 90, 0, 0}, {0, 0, 0, 128}};
    return patches[(y / 8) * 2 + x / 8][c];
}

// Selects the container and pixel layout that writeSource produces; only cmykTiff holds four
// channels.
enum class Kind { rgbTiff, cmykTiff, png, jpeg };

// Writes a 16 by 16 source of the given kind at path, embedding profile unless it is empty;
// returns whether the write succeeded. PNG and JPEG sources always hold the RGB patches.
bool writeSource(const QString &path, Kind kind, const QByteArray &profile)
{
    switch (kind) {
    case Kind::rgbTiff:
    case Kind::cmykTiff: {
        fixtures::TiffLayout l;
        l.width = side;
        l.height = side;
        const bool cmyk = kind == Kind::cmykTiff;
        l.samplesPerPixel = cmyk ? 4 : 3;
        l.photometric = cmyk ? PHOTOMETRIC_SEPARATED : PHOTOMETRIC_RGB;
        l.icc = profile;
        // The lambda captures cmyk by value, so each sample is taken from the sampler that matches
        // the layout.
        l.value = [cmyk](std::uint32_t x, std::uint32_t y, int c) {
            return std::uint32_t(cmyk ? cmykSample(int(x), int(y), c) : rgbSample(int(x), int(y), c));
        };
        return fixtures::writeTiff(path, l);
    }
    case Kind::png: {
        fixtures::PngSpec spec;
        spec.width = side;
        spec.height = side;
        spec.iccProfile = profile;
        spec.sample = rgbSample;
        return fixtures::writeFile(path, fixtures::encodePng(spec));
    }
    case Kind::jpeg: {
        fixtures::JpegSpec spec;
        spec.width = side;
        spec.height = side;
        spec.quality = 100;
        spec.fullChroma = true;
        spec.sample = [](int x, int y, int c) { return static_cast<unsigned char>(rgbSample(x, y, c)); };
        QByteArray jpeg = fixtures::encodeJpeg(spec);
        // ICC segments are inserted only for a non-empty profile, so the plain copy is the same
        // JPEG without them.
        if (!profile.isEmpty())
            jpeg = fixtures::jpegInserting(jpeg, fixtures::iccSegments(profile));
        return fixtures::writeFile(path, jpeg);
    }
    }
    // Reached only for a Kind value outside the enumerators.
    return false;
}


// Both TIFF kinds share the ".tif" suffix.
const char *suffixOf(Kind kind)
{
    return kind == Kind::png ? ".png" : kind == Kind::jpeg ? ".jpg" : ".tif";
}

} // namespace

TEST(HotfolderProfiles, AProfileThatDoesNotDescribeThePixelsGivesWayToTheDefault)
{
    Folders f;
    // The press profile is read from the file that setUpProfiles writes under the root; it is used
    // as a CMYK profile embedded in an RGB TIFF.
    const QByteArray press = fixtures::readFile(hot_test::setUpProfiles(f.root));
    const QByteArray srgb = kVR_Color_builtinProfileData(3);
    // An RGB profile that does describe RGB pixels, so files that embed it are read through it and
    // their result differs from the plain copy.
    const QByteArray ownRgb = [] {
        cmsHPROFILE p = sourcelessprofiles::adobeLikeRgb();
        sourcelessprofiles::describe(p, "Adobe-like display");
        return syntheticprofiles::saveProfile(p);
    }();
    ASSERT_FALSE(press.isEmpty());
    ASSERT_FALSE(srgb.isEmpty());
    // One source file for the hot folder: its name stem, its container and its embedded profile
    // bytes.
    struct Source
    {
        const char *name;
        Kind kind;
        QByteArray profile;
        bool own; // read through the profile it embeds
    };
    // Sixteen sources, each with a distinct stem and suffix; "cmyk-with-press" embeds a CMYK
    // profile in a CMYK TIFF and so keeps its own profile.
    const std::vector<Source> sources = {
        {"cmyk-with-srgb", Kind::cmykTiff, srgb, false},
        {"rgb-with-cmyk", Kind::rgbTiff, press, false},
        {"link", Kind::rgbTiff, sourcelessprofiles::rgbDeviceLink(), false},
        {"link", Kind::png, sourcelessprofiles::rgbDeviceLink(), false},
        {"link", Kind::jpeg, sourcelessprofiles::rgbDeviceLink(), false},
        {"abstract", Kind::rgbTiff, sourcelessprofiles::rgbAbstract(), false},
        {"abstract", Kind::png, sourcelessprofiles::rgbAbstract(), false},
        {"abstract", Kind::jpeg, sourcelessprofiles::rgbAbstract(), false},
        {"named", Kind::rgbTiff, sourcelessprofiles::rgbNamedColors(), false},
        {"named", Kind::png, sourcelessprofiles::rgbNamedColors(), false},
        {"named", Kind::jpeg, sourcelessprofiles::rgbNamedColors(), false},
        {"damaged", Kind::rgbTiff, QByteArray(200, 'x'), false},
        {"cmyk-with-press", Kind::cmykTiff, syntheticprofiles::pressProfile(0.08), true},
        {"own", Kind::rgbTiff, ownRgb, true},
        {"own", Kind::png, ownRgb, true},
        {"own", Kind::jpeg, ownRgb, true},
    };
    // For example, {"link", Kind::png} with plain set gives "plain-link.png", and without it gives
    // "link.png".
    auto nameOf = [](const Source &s, bool plain) {
        return QString::fromLatin1(plain ? "plain-" : "") + QString::fromLatin1(s.name) +
               QString::fromLatin1(suffixOf(s.kind));
    };
    // Each source is written twice, with its profile and as a plain copy without one, so the 16
    // sources give 32 files; a name already written is skipped.
    QStringList names;
    for (const Source &s : sources)
        for (const bool plain : {false, true}) {
            const QString name = nameOf(s, plain);
            if (names.contains(name))
                continue;
            ASSERT_FALSE(s.profile.isEmpty());
            // The plain copy gets an empty profile, so writeSource embeds nothing and the pixels
            // are the same as in the profiled file.
            ASSERT_TRUE(writeSource(f.root + "/" + name, s.kind, plain ? QByteArray() : s.profile));
            names << name;
        }
    // Files are written under the root and then renamed into the input folder, so each appears
    // there whole in a single rename.
    for (const QString &name : names)
        ASSERT_TRUE(QFile::rename(f.root + "/" + name, f.in + "/" + name));

    QObject receiver;
    QStringList notes;
    // The setup callback connects embeddedProfileNotUsed, so every name the worker reports lands
    // in notes.
    WorkerRun worker(kVR_Tarvel_ImageParameter(), f, [&](kVR_Tarvel_HotfolderWorker *w) {
        QObject::connect(w, &kVR_Tarvel_HotfolderWorker::embeddedProfileNotUsed, &receiver,
                         [&](const QString &name) { notes << name; });
    });
    // The wait ends once every one of the 32 files has either succeeded or failed.
    ASSERT_TRUE(waitFor([&] { return worker.succeeded.size() + worker.errors.size() >= names.size(); },
                        tarvel_test::watchdogMs));
    worker.stop();
    EXPECT_TRUE(worker.errors.isEmpty()) << qPrintable(worker.errors.join(QLatin1Char(' ')));

    for (const Source &s : sources) {
        const QString name = nameOf(s, false);
        SCOPED_TRACE(qPrintable(name));
        // Exactly one note for a file whose embedded profile gave way, and none for a file that
        // keeps its own profile.
        EXPECT_EQ(notes.count(name), s.own ? 0 : 1);
        EXPECT_EQ(notes.count(nameOf(s, true)), 0);
        // Both results are looked up under the TIFF target name that tiffTargetPath derives from
        // the source name in the processed folder.
        const QByteArray result = stripsOf(Files::tiffTargetPath(f.processed + "/" + name));
        const QByteArray plain = stripsOf(Files::tiffTargetPath(f.processed + "/" + nameOf(s, true)));
        ASSERT_FALSE(result.isEmpty());
        // The sizes are checked first, so a failed comparison below shows a difference in pixels
        // rather than in layout.
        ASSERT_EQ(result.size(), plain.size());
        if (s.own)
            EXPECT_NE(result, plain) << "its own profile is used";
        else
            EXPECT_EQ(result, plain) << "read as the file without the bytes";
    }
}

// The parameter is the language code, "en" or "de".
class HotfolderProfileRow : public ::testing::TestWithParam<const char *>
{
protected:
    void SetUp() override { hot_test::setUpProfiles(f.root); }
    // Destroying the settings instance makes the next test start from fresh settings.
    void TearDown() override { kVR_Tarvel_Settings::destroyInstance(); }
    Folders f;
};

// The row says that the default profile was used, also when the metadata
// were not copied.
TEST_P(HotfolderProfileRow, TheRowSaysTheDefaultProfileWasUsed)
{
    const QString language = QString::fromLatin1(GetParam());
    // Only "de" loads a translator; English uses the untranslated source strings.
    const bool german = language == QLatin1String("de");
    QTranslator translator;
    if (german) {
        ASSERT_TRUE(translator.load(QStringLiteral(TARVEL_RESOURCES_DIR "/tarvel_de")));
        QApplication::installTranslator(&translator);
    }
    // Each case holds a file name, whether the metadata tool fails, and the full row text expected
    // in each language.
    struct Case
    {
        const char *name;
        bool metadataFails;
        const char *english;
        const char *german;
    } cases[] = {
        {"a.tif", false,
         "Processing 'a.tif' ... done with the default profile: its embedded profile does not "
         "describe its pixels",
         "Verarbeite 'a.tif' ... fertig mit dem Standardprofil: sein eingebettetes Profil "
         "beschreibt seine Pixel nicht"},
        {"b.tif", true,
         "Processing 'b.tif' ... done with the default profile, without its metadata: its "
         "embedded profile does not describe its pixels",
         "Verarbeite 'b.tif' ... fertig mit dem Standardprofil, ohne Metadaten: sein "
         "eingebettetes Profil beschreibt seine Pixel nicht"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A metadata tool on PATH that always fails, for the second case.
        QTemporaryDir stubs;
        // The stub folder is put at the front of PATH, so a lookup of exiftool finds the failing
        // stub before any installed copy.
        const QByteArray path = qgetenv("PATH");
        if (c.metadataFails) {
            const QString failing = stubs.path() + QStringLiteral("/exiftool");
            fixtures::writeFile(failing, "#!/bin/sh\nexit 1\n");
            // Owner read and execute permission is enough for the shell script to run.
            QFile::setPermissions(failing, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            qputenv("PATH", QFile::encodeName(stubs.path()) + ':' + path);
        }
        Folders g;
        // The hot folder appended to the list is then addressed as item 1.
        kVR_Tarvel_HotfolderList list(nullptr);
        list.append(kVR_Tarvel_ImageParameter(), g.in, g.processed, g.done, g.error, "Hot");
        ASSERT_TRUE(list.waitForTidying(60000));
        kVR_Tarvel_HotfolderListWidget window(&list, nullptr, Qt::Tool);
        // A fixed size and title give screenshots of the same layout in both languages.
        window.resize(499, 230);
        window.setWindowTitle(QStringLiteral("Hot Folders"));
        window.show();
        QStringList statuses;
        QObject::connect(&list, &kVR_Tarvel_HotfolderList::itemStatusChanged,
                         [&](int, const QString &status) { statuses << status; });
        list.setItemIsActive(1, true);
        qputenv("PATH", path);
        ASSERT_TRUE(list.item(1)->isActive());
        // CMYK pixels with the sRGB profile.
        const QString staged = g.root + "/" + c.name;
        // A CMYK TIFF that embeds builtin profile data 3, the profile named srgb in the first
        // test.
        ASSERT_TRUE(writeSource(staged, Kind::cmykTiff, kVR_Color_builtinProfileData(3)));
        ASSERT_TRUE(QFile::rename(staged, g.in + "/" + c.name));
        const QString expected = QString::fromUtf8(german ? c.german : c.english);
        // The row text is compared in full; on a timeout, every status seen so far is printed.
        ASSERT_TRUE(waitFor([&] { return statuses.contains(expected); }, tarvel_test::watchdogMs))
            << qPrintable(statuses.join(QLatin1Char('\n')));
        EXPECT_EQ(Folders::files(g.processed), QStringList({QString::fromLatin1(c.name)}));
        // completeText is the label's whole text, not the elided one it may show.
        EXPECT_EQ(window.row(1)->findChild<kVR_Tarvel_ElidedLabel *>("stxStatus")->completeText(),
                  expected);
        // Pending events are processed so the window is repainted before it is grabbed.
        QCoreApplication::processEvents();
        // A screenshot is saved only when TARVEL_SCREENSHOT_DIR is set, for example as
        // hotfolders-default-profile-no-metadata-de.png.
        if (const char *shots = std::getenv("TARVEL_SCREENSHOT_DIR"))
            window.grab().save(QString::fromLocal8Bit(shots) + "/hotfolders-default-profile-" +
                               (c.metadataFails ? "no-metadata-" : "") + language + ".png");
        // Waits until the item is off before the list, window and folders of this case go out of
        // scope.
        list.setItemIsActive(1, false);
        ASSERT_TRUE(waitFor([&] { return !list.item(1)->isActive(); }, tarvel_test::watchdogMs));
    }
    // The translator is removed before it is destroyed at the end of the test.
    QApplication::removeTranslator(&translator);
}

// Each test of HotfolderProfileRow runs twice, once in English and once in German.
INSTANTIATE_TEST_SUITE_P(Languages, HotfolderProfileRow, ::testing::Values("en", "de"));
