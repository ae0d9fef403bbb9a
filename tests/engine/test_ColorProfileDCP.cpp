/*
 * Tests for the kVR_ColorProfileDCP reader. DcpTestBuilder assembles profile bytes in either byte
 * order, and those bytes go through the direct constructors and through the
 * kVR_Color_newDcpFromData, kVR_Color_newDcpFromFile and kVR_Color_newDcpCopy factories before the
 * getters are checked. fullProfile and expectFullProfile form the shared reference pair, and
 * touchEverything reads every getter so the sanitizers see each member. The tests expect the
 * factories to return null where the result would be invalid, while direct construction yields an
 * object whose isValid reports the outcome. Damaged input comes from a table of hand-made
 * malformed cases and from a loop that truncates and randomly corrupts a full profile, with the
 * invariants checked by expectConsistent.
 */
#include "engine/kVR_ColorMatrix.h"
#include "engine/kVR_ColorProfileDCP.h"
#include "engine/kVR_ColorSignatures.h"

#include "dcpTestBuilder.h"
#include "dcpTestExpectations.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/types.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace {

using Profile = std::unique_ptr<kVR_ColorProfileDCP>;

using namespace DcpTag;
using namespace DcpSample;

// Twelve floats, three per table entry. HueSatMapDims {2, 2, 1} gives 2 x 2 x 1 = 4 entries, and 4
// x 3 = 12 is the count the reader accepts.
const QVector<float> hsm1 = {0, 1, 1, 5, 1.1f, 0.9f, -5, 0.95f, 1, 10, 1.2f, 1.05f};
// The same 12-value size as hsm1, so the second table passes the count check against the same
// dimensions.
const QVector<float> hsm2 = {1, 1, 1, 2, 1, 1, 3, 1, 1, 4, 1, 1};
// The explicit length of 14 keeps the bytes after the embedded zero. Without it the QByteArray
// would stop at the first zero and the test could not show that private data is copied as raw
// bytes.
const QByteArray privateBytes = QByteArray("Corvane\0\x01\xFF tail", 14);

// Every tag the reader accepts, plus one it skips, in ascending tag order.
QByteArray fullProfile(bool bigEndian)
{
    // The flag chooses the byte order, so the same call sequence yields the "IIRC" and the "MMRC"
    // variants.
    DcpTestBuilder b(bigEndian);
    b.ascii(UniqueCameraModel, "Tarvel Test Camera")
        .matrix(ColorMatrix1, matrix1)
        .matrix(ColorMatrix2, matrix2)
        .bytes(DNGPrivateData, privateBytes)
        .inlineShort(CalibrationIlluminant1, 17)
        .inlineShort(CalibrationIlluminant2, 21)
        .ascii(ProfileName, "Neutral \xE9")
        .longs(HueSatMapDims, {2, 2, 1})
        .floats(HueSatMapData1, hsm1)
        .floats(HueSatMapData2, hsm2)
        // pairs (1, 1), (0, 0), (0.5, 0.6) and an odd last value
        .floats(ProfileToneCurve, {1, 1, 0, 0, 0.5f, 0.6f, 0.3f})
        .matrix(ForwardMatrix1, matrix2)
        .inlineLong(HueSatMapEncoding, 1);
    // The builder writes the header, the entry count and the directory, with value blocks for the
    // entries whose values do not fit inline.
    return b.build();
}

void expectFullProfile(const kVR_ColorProfileDCP &p)
{
    // Built from non-empty bytes, so the profile counts as valid no matter what it holds.
    EXPECT_TRUE(p.isValid());
    EXPECT_EQ(p.cameraModel(), QString("Tarvel Test Camera"));
    // The byte 0xE9 is read as Latin-1, so the description must be built with fromLatin1 to
    // compare equal.
    EXPECT_EQ(p.description(), QString::fromLatin1("Neutral \xE9"));
    for (int i = 0; i < 9; ++i) {
        EXPECT_DOUBLE_EQ(p.colorMatrix1()[i], matrix1[i]) << i;
        EXPECT_DOUBLE_EQ(p.colorMatrix2()[i], matrix2[i]) << i;
    }
    EXPECT_EQ(p.privateData(), privateBytes);
    EXPECT_EQ(p.calibrationIlluminant1(), 17);
    EXPECT_EQ(p.calibrationIlluminant2(), 21);
    EXPECT_TRUE(p.isDualIlluminant());
    // The colour space becomes RGB because ColorMatrix1 was read. Profiles without a usable
    // ColorMatrix1 report kVR_Color_sig1Clr instead.
    EXPECT_EQ(p.colorSpace(), kVR_Color_sigRgb);
    EXPECT_EQ(p.hueSatMapDimensions(), QVector<int>({2, 2, 1}));
    ASSERT_EQ(p.hueSatMapData1().size(), 12);
    ASSERT_EQ(p.hueSatMapData2().size(), 12);
    for (int i = 0; i < 12; ++i) {
        // The floats are stored widened to double, so each one is compared with the exact double
        // of the same float.
        EXPECT_EQ(p.hueSatMapData1()[i], double(hsm1[i]));
        EXPECT_EQ(p.hueSatMapData2()[i], double(hsm2[i]));
    }
    EXPECT_EQ(p.hueSatMapEncoding(), 1);
    // Seven floats yield three pairs, and the trailing 0.3 is dropped. The pairs (1, 1), (0, 0)
    // and (0.5, 0.6) come back sorted by x as 0, 0.5, 1.
    ASSERT_EQ(p.toneCurve().size(), 3);
    EXPECT_EQ(p.toneCurve()[0].x, 0.0);
    EXPECT_EQ(p.toneCurve()[1].x, 0.5);
    EXPECT_EQ(p.toneCurve()[1].y, double(0.6f));
    EXPECT_EQ(p.toneCurve()[2].x, 1.0);
    // The file holds no temperature, so it stays at its default of zero until setTemperature is
    // called.
    EXPECT_EQ(p.temperature(), 0.0);
}

// Everything the reader stores, compared member by member.
void expectSameContent(const kVR_ColorProfileDCP &a, const kVR_ColorProfileDCP &b)
{
    // These two members are compared here, and the remaining values are left to
    // expectSameDcpValues.
    EXPECT_EQ(a.description(), b.description());
    EXPECT_EQ(a.hueSatMapData2(), b.hueSatMapData2());
    expectSameDcpValues(a, b);
}

// Every getter, so that the sanitizers see every member of a damaged profile.
void touchEverything(const kVR_ColorProfileDCP &p)
{
    // The volatile sink keeps every read from being dropped. The sum is never checked, because the
    // point is that each member is touched.
    volatile double sink = 0;
    sink = sink + p.isDualIlluminant() + p.calibrationIlluminant1() + p.calibrationIlluminant2();
    sink = sink + p.privateData().size() + p.cameraModel().size() + p.description().size();
    sink = sink + p.colorSpace() + p.isValid();
    for (int i = 0; i < 9; ++i)
        sink = sink + p.colorMatrix1()[i] + p.colorMatrix2()[i];
    for (double v : p.hueSatMapData1())
        sink = sink + v;
    for (double v : p.hueSatMapData2())
        sink = sink + v;
    for (const auto &t : p.toneCurve())
        sink = sink + t.x + t.y;
}

// One profile written in both byte orders must give identical content.
TEST(ColorProfileDCP, ReadsEveryTagInBothByteOrders)
{
    const QByteArray little = fullProfile(false);
    const QByteArray big = fullProfile(true);
    ASSERT_TRUE(little.startsWith("IIRC"));
    ASSERT_TRUE(big.startsWith("MMRC"));
    const Profile l(kVR_Color_newDcpFromData(little));
    const Profile b(kVR_Color_newDcpFromData(big));
    ASSERT_TRUE(l && b);
    expectFullProfile(*l);
    expectFullProfile(*b);
    expectSameContent(*l, *b);
    // A profile built from bytes keeps those exact bytes, so data() round-trips the input
    // unchanged.
    EXPECT_EQ(l->data(), little);
    EXPECT_EQ(b->data(), big);
}

TEST(ColorProfileDCP, InterfaceAnswers)
{
    const Profile p(kVR_Color_newDcpFromData(fullProfile(false)));
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->isDcp());
    // These three signatures are fixed for every DCP profile, whatever its content.
    EXPECT_EQ(p->pcs(), 0x58595A20u);
    EXPECT_EQ(p->deviceClass(), 0x73636E72u);
    EXPECT_EQ(p->colorSpace(), 0x52474220u);
    // A profile made from bytes has no file behind it.
    EXPECT_TRUE(p->filePath().isEmpty());
    p->setTemperature(5000.0);
    EXPECT_EQ(p->temperature(), 5000.0);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath("saved.dcp");
    // Saving is refused, and the check that follows confirms that no file is left behind.
    EXPECT_FALSE(p->saveAs(target));
    EXPECT_FALSE(QFile::exists(target));

    // These buffers are left uninitialised on purpose. They only reach calls expected to refuse,
    // and none of those calls may read or fill them.
    double m[9], x[3];
    QString text;
    QVector<int> table, tables[3];
    double gamma, gammas[3];
    bool pure[3], lstar[3];
    std::uint32_t size = 4;
    char buffer[4];
    // The value 7 is a sentinel: it is checked again after the refused calls to prove that none of
    // them wrote an error code.
    int error = 7;
    EXPECT_FALSE(p->colorants(x, x, x));
    EXPECT_FALSE(p->colorantRows(m));
    EXPECT_FALSE(p->rgbToXyzMatrix(m));
    EXPECT_FALSE(p->toneCurves(tables, gammas, pure, lstar));
    EXPECT_FALSE(p->matrixTag(kVR_Color_tagChad, m));
    EXPECT_FALSE(p->textTag(kVR_Color_tagDescription, text));
    EXPECT_FALSE(p->xyzTag(kVR_Color_tagMediaWhite, x, &error));
    EXPECT_FALSE(p->setXyzTag(kVR_Color_tagMediaWhite, x, &error));
    EXPECT_FALSE(p->curveTag(kVR_Color_tagRedTrc, table, gamma));
    EXPECT_FALSE(p->reservedOpA());
    EXPECT_FALSE(p->rawTag(kVR_Color_tagMediaWhite, size, buffer, &error));
    EXPECT_FALSE(p->setRawTag(kVR_Color_tagMediaWhite, size, buffer, &error));
    EXPECT_FALSE(p->reservedOpB());
    // The sentinel is unchanged, so the refusing calls left their error argument untouched.
    EXPECT_EQ(error, 7);
    // Without images the conversion refuses.
    EXPECT_FALSE(p->cameraToXyz(nullptr, nullptr, nullptr));

    // Reached through the interfaces.
    const kVR_ColorProfileIF *asIf = p.get();
    // The same object must also be reachable as a kVR_ColorProfileDCPIF.
    EXPECT_NE(dynamic_cast<const kVR_ColorProfileDCPIF *>(asIf), nullptr);
}

// The header points at a directory 100 bytes in, but only 8 bytes exist. The profile is still
// valid because the input was not empty, and nothing is read from it.
TEST(ColorProfileDCP, DirectoryBeyondShortDataGivesEmptyValidProfile)
{
    DcpTestBuilder b;
    // The data is the 4-byte mark plus a 4-byte offset of 100, in the builder's default byte
    // order.
    const QByteArray bytes = QByteArray("IIRC") + b.u32(100);
    ASSERT_EQ(bytes.size(), 8);
    const Profile p(kVR_Color_newDcpFromData(bytes));
    ASSERT_TRUE(p);
    // With no matrix read, the colour space falls back to kVR_Color_sig1Clr.
    EXPECT_EQ(p->colorSpace(), kVR_Color_sig1Clr);
    EXPECT_TRUE(p->description().isEmpty());
    EXPECT_FALSE(p->isDualIlluminant());
}

TEST(ColorProfileDCP, ProfileNameWithAndWithoutTerminatingZero)
{
    // The name is written once with and once without a closing zero, and both must read as the
    // same text.
    for (bool terminate : {true, false}) {
        DcpTestBuilder b;
        b.ascii(ProfileName, "Landscape", terminate).inlineShort(CalibrationIlluminant1, 21);
        const Profile p(kVR_Color_newDcpFromData(b.build()));
        ASSERT_TRUE(p);
        EXPECT_EQ(p->description(), QString("Landscape")) << terminate;
    }
    // Type BYTE is accepted too; the text ends at the first zero.
    DcpTestBuilder b;
    // Type BYTE with nine bytes and a zero at index 4. The description stops at that zero, giving
    // "Port".
    b.bytes(ProfileName, QByteArray("Port\0rait", 9));
    const Profile p(kVR_Color_newDcpFromData(b.build()));
    EXPECT_EQ(p->description(), QString("Port"));
}

TEST(ColorProfileDCP, TextEndingAtTheLastByte)
{
    // The value of the last entry ends exactly at the end of the data: a
    // camera model there is not read, a profile name is.
    DcpTestBuilder model;
    // The unterminated camera model comes last, so its value ends on the final byte. The test
    // expects the model to be dropped there while the name before it is still read.
    model.ascii(ProfileName, "Name").ascii(UniqueCameraModel, "Camera", false);
    Profile p(kVR_Color_newDcpFromData(model.build()));
    EXPECT_TRUE(p->cameraModel().isEmpty());
    EXPECT_EQ(p->description(), QString("Name"));

    DcpTestBuilder name;
    // Same layout with the entries swapped: an unterminated profile name on the last byte is still
    // read.
    name.ascii(UniqueCameraModel, "Camera").ascii(ProfileName, "Name", false);
    p.reset(kVR_Color_newDcpFromData(name.build()));
    EXPECT_EQ(p->cameraModel(), QString("Camera"));
    EXPECT_EQ(p->description(), QString("Name"));
}

TEST(ColorProfileDCP, ToneCurveKeepsTheLastYOfEqualX)
{
    DcpTestBuilder b;
    // The four pairs are (0, 0), (0.5, 0.2), (1, 1) and (0.5, 0.7). Two of them share x 0.5, so
    // three points remain and the one at 0.5 keeps the later y, 0.7.
    b.floats(ProfileToneCurve, {0, 0, 0.5f, 0.2f, 1, 1, 0.5f, 0.7f});
    const Profile p(kVR_Color_newDcpFromData(b.build()));
    ASSERT_EQ(p->toneCurve().size(), 3);
    EXPECT_EQ(p->toneCurve()[1].x, 0.5);
    EXPECT_EQ(p->toneCurve()[1].y, double(0.7f));
}

TEST(ColorProfileDCP, FileNamesAndProfileName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The name has two dots, so the fallback description shows that only the final ".dcp" suffix
    // is removed.
    const QString path = dir.filePath("Studio Camera.std.dcp");
    auto write = [&](const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    };

    DcpTestBuilder unnamed;
    unnamed.ascii(UniqueCameraModel, "Camera A").matrix(ColorMatrix1, matrix1);
    write(unnamed.build());
    Profile p(kVR_Color_newDcpFromFile(path));
    ASSERT_TRUE(p);
    // Without a ProfileName tag the description falls back to the file name minus ".dcp", which
    // gives "Studio Camera.std".
    EXPECT_EQ(p->description(), QString("Studio Camera.std"));
    EXPECT_EQ(p->filePath(), path);
    // Profiles read from a file keep the path rather than the bytes, so data() is empty and copies
    // must re-read the file.
    EXPECT_TRUE(p->data().isEmpty()); // the bytes are not kept
    EXPECT_EQ(p->colorSpace(), kVR_Color_sigRgb);

    DcpTestBuilder named;
    named.ascii(UniqueCameraModel, "Camera A").ascii(ProfileName, "Neutral");
    write(named.build());
    p.reset(kVR_Color_newDcpFromFile(path));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->description(), QString("Neutral"));

    // A file that is not a camera profile still opens (valid while it exists).
    write("not a profile");
    // Unreadable content still gives a profile, because the file exists. Nothing is parsed from
    // it, and the description again comes from the file name.
    p.reset(kVR_Color_newDcpFromFile(path));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->colorSpace(), kVR_Color_sig1Clr);
    EXPECT_EQ(p->description(), QString("Studio Camera.std"));

    // Validity follows the file.
    ASSERT_TRUE(QFile::remove(path));
    // isValid is checked against the file on disk, so deleting the file makes the profile invalid.
    // From then on, both copying it and opening the path give null.
    EXPECT_FALSE(p->isValid());
    EXPECT_EQ(kVR_Color_newDcpCopy(p.get()), nullptr);
    EXPECT_EQ(kVR_Color_newDcpFromFile(path), nullptr);
}

TEST(ColorProfileDCP, FilesAboveTheSizeCapAreNotRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray content = fullProfile(false);
    // One file exactly at maxFileSize and one a single byte larger. Both hold the same full
    // profile at the front.
    const struct { const char *name; qint64 size; bool read; } cases[] = {
        {"at cap.dcp", kVR_ColorProfileDCP::maxFileSize, true},
        {"above cap.dcp", kVR_ColorProfileDCP::maxFileSize + 1, false},
    };
    for (const auto &c : cases) {
        const QString path = dir.filePath(c.name);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(content), content.size());
            // Resizing pads the file to the exact target size with zeros after the real profile
            // bytes.
            ASSERT_TRUE(f.resize(c.size)); // sparse tail of zeros
        }
        const Profile p(kVR_Color_newDcpFromFile(path));
        // The factory gives a profile for both sizes because the file exists. Only the one above
        // the cap is left unparsed.
        ASSERT_TRUE(p) << c.name; // the file exists
        EXPECT_EQ(p->cameraModel().isEmpty(), !c.read) << c.name;
        // Parsing is detected through the colour space: RGB when ColorMatrix1 was read,
        // kVR_Color_sig1Clr when the file was skipped.
        EXPECT_EQ(p->colorSpace(), c.read ? kVR_Color_sigRgb : kVR_Color_sig1Clr) << c.name;
        QFile::remove(path);
    }
}

TEST(ColorProfileDCP, PipesFoldersAndDevicesAreNoCameraProfiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Opening a pipe for reading would wait for a writer forever.
    const QString pipe = dir.filePath("pipe.dcp");
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString folder = dir.filePath("folder.dcp");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString device = dir.filePath("device.dcp");
    // A symbolic link to a character device. The test expects it to be refused like the device
    // itself.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));
    for (const QString &path : {pipe, folder, device}) {
        SCOPED_TRACE(qPrintable(path));
        // Refused at once: no profile, and none that counts as valid.
        EXPECT_FALSE(Profile(kVR_Color_newDcpFromFile(path)));
        // Direct construction from the same path must also read nothing and report invalid.
        const kVR_ColorProfileDCP direct(path);
        EXPECT_FALSE(direct.isValid());
        EXPECT_TRUE(direct.cameraModel().isEmpty());
        EXPECT_EQ(direct.colorSpace(), kVR_Color_sig1Clr);
    }
    // A regular file of that name, however damaged, is one to read.
    const QString damaged = dir.filePath("damaged.dcp");
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A TIFF mark rather than the profile mark, so nothing is parsed. It is still a regular file,
    // so the profile counts as valid.
    f.write("II*\0");
    f.close();
    EXPECT_TRUE(kVR_ColorProfileDCP(damaged).isValid());
}

TEST(ColorProfileDCP, CopiesReadTheSourceAgain)
{
    // From bytes: the same content, the source's temperature.
    const Profile source(kVR_Color_newDcpFromData(fullProfile(true)));
    // The temperature is not in the bytes, so the check below shows that the copy carries it over
    // from the source object.
    source->setTemperature(4200.0);
    Profile copy(kVR_Color_newDcpCopy(source.get()));
    ASSERT_TRUE(copy);
    expectSameContent(*copy, *source);
    EXPECT_EQ(copy->temperature(), 4200.0);
    // A copy from bytes carries the same bytes, which it parses again.
    EXPECT_EQ(copy->data(), source->data());
    EXPECT_EQ(copy->cameraModel(), QString("Tarvel Test Camera"));

    // From a file: the copy reflects the file as it is now.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("Camera.dcp");
    // Each call overwrites the same file with a new camera model. This makes the source's
    // in-memory content and the file's current content differ.
    auto write = [&](const QByteArray &model) {
        DcpTestBuilder b;
        b.ascii(UniqueCameraModel, model).matrix(ColorMatrix1, matrix1);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(b.build());
    };
    write("First");
    const Profile fromFile(kVR_Color_newDcpFromFile(path));
    ASSERT_TRUE(fromFile);
    fromFile->setTemperature(6000.0);
    // The file now says "Second", while fromFile still holds what it read earlier.
    write("Second");
    copy.reset(kVR_Color_newDcpCopy(fromFile.get()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(fromFile->cameraModel(), QString("First"));
    // The copy re-read the file, so it shows the new model, while the original keeps "First".
    EXPECT_EQ(copy->cameraModel(), QString("Second"));
    // The temperature comes from the source object, not from the file, which holds none.
    EXPECT_EQ(copy->temperature(), 6000.0);
    EXPECT_EQ(copy->filePath(), path);
    // Copies made from a file, like their source, keep the path and no bytes.
    EXPECT_TRUE(copy->data().isEmpty());
}

// A profile of another kind, for the copy rules.
class OtherProfile : public kVR_ColorProfileIF
{
public:
    // The false here is what the copy rules test: the object is not a DCP profile, and it answers
    // every other query with a fixed value or a refusal.
    bool isDcp() const override { return false; }
    bool isDualIlluminant() const override { return false; }
    int calibrationIlluminant1() const override { return 0; }
    int calibrationIlluminant2() const override { return 0; }
    QByteArray privateData() const override { return "private"; }
    // A non-zero temperature and non-empty private data, so the test can see which members a copy
    // takes over.
    double temperature() const override { return 3000.0; }
    void setTemperature(double) override {}
    QString cameraModel() const override { return QString(); }
    bool isValid() const override { return true; }
    std::uint32_t colorSpace() const override { return kVR_Color_sigRgb; }
    std::uint32_t pcs() const override { return kVR_Color_sigXyz; }
    std::uint32_t deviceClass() const override { return kVR_Color_sigDisplayClass; }
    QString description() const override { return "other"; }
    // Header-like bytes, yet the DCP copy factory still returns null for this object.
    QByteArray data() const override { return "IIRC\x08\0\0\0"; }
    QString filePath() const override { return QString(); }
    bool saveAs(const QString &) override { return false; }
    bool colorants(double *, double *, double *) const override { return false; }
    bool colorantRows(double *) const override { return false; }
    bool rgbToXyzMatrix(double *) const override { return false; }
    bool toneCurves(QVector<int> *, double *, bool *, bool *) const override { return false; }
    bool matrixTag(std::uint32_t, double *) const override { return false; }
    bool textTag(std::uint32_t, QString &) const override { return false; }
    bool xyzTag(std::uint32_t, double *, int *) const override { return false; }
    bool setXyzTag(std::uint32_t, const double *, int *) override { return false; }
    bool curveTag(std::uint32_t, QVector<int> &, double &) const override { return false; }
    bool reservedOpA() override { return false; }
    bool rawTag(std::uint32_t, std::uint32_t &, char *, int *) const override { return false; }
    bool setRawTag(std::uint32_t, std::uint32_t &, const char *, int *) override { return false; }
    bool reservedOpB() override { return false; }
};

TEST(ColorProfileDCP, FactoriesGiveNullForInvalidResults)
{
    // Empty bytes are invalid, so the factory gives null rather than an empty profile.
    EXPECT_EQ(kVR_Color_newDcpFromData(QByteArray()), nullptr);
    EXPECT_EQ(kVR_Color_newDcpFromFile(QString()), nullptr);
    // A path whose folder does not exist. Unlike an existing but unreadable file, this gives null.
    EXPECT_EQ(kVR_Color_newDcpFromFile(QStringLiteral("/nonexistent/folder/x.dcp")), nullptr);
    EXPECT_EQ(kVR_Color_newDcpCopy(nullptr), nullptr);
    const OtherProfile other;
    // Copying is refused for any source that is not a DCP profile.
    EXPECT_EQ(kVR_Color_newDcpCopy(&other), nullptr);
    // Not a camera profile: the temperature and private data come along,
    // nothing else.
    const kVR_ColorProfileDCP fromOther(&other);
    EXPECT_EQ(fromOther.temperature(), 3000.0);
    EXPECT_EQ(fromOther.privateData(), QByteArray("private"));
    EXPECT_FALSE(fromOther.isValid());
    // A default-constructed profile has neither bytes nor a file, so it is invalid and cannot be
    // copied.
    const kVR_ColorProfileDCP empty;
    EXPECT_FALSE(empty.isValid());
    EXPECT_EQ(kVR_Color_newDcpCopy(&empty), nullptr);
}

TEST(ColorProfileDCP, SwapExchangesEverything)
{
    // This side carries the full profile plus a temperature, so every member differs from the
    // other side.
    kVR_ColorProfileDCP a(fullProfile(false));
    a.setTemperature(5000.0);
    DcpTestBuilder b;
    // A profile with a camera model and an illuminant but no matrices, tone curve or
    // hue/saturation map.
    b.ascii(UniqueCameraModel, "Other").inlineShort(CalibrationIlluminant1, 23).bytes(ForwardMatrix1, "pad");
    kVR_ColorProfileDCP other(b.build());
    const QByteArray otherBytes = other.data();

    a.swap(other);
    EXPECT_EQ(a.cameraModel(), QString("Other"));
    EXPECT_EQ(a.calibrationIlluminant1(), 23);
    EXPECT_EQ(a.data(), otherBytes);
    // The temperature is swapped too: the other side never had one set, so this side now reads
    // zero.
    EXPECT_EQ(a.temperature(), 0.0);
    EXPECT_TRUE(a.toneCurve().isEmpty());
    EXPECT_TRUE(a.hueSatMapDimensions().isEmpty());
    // With no ColorMatrix1 on the swapped-in side, the colour space is kVR_Color_sig1Clr.
    EXPECT_EQ(a.colorSpace(), kVR_Color_sig1Clr);

    // A fresh parse of the same bytes is the reference for what the other side should now hold.
    const kVR_ColorProfileDCP reference(fullProfile(false));
    expectSameContent(other, reference);
    EXPECT_EQ(other.data(), reference.data());
    // The temperature set on a moved to other with the rest of the content.
    EXPECT_EQ(other.temperature(), 5000.0);
}

// Malformed data: none of these may crash or read outside the bytes (the
// sanitizer build checks that); each leaves exactly the members the rules say.
struct MalformedCase
{
    // The label passed to SCOPED_TRACE, so a failure names its case.
    const char *name;
    // Builds the bytes for the case lazily, when the test loop calls it.
    std::function<QByteArray()> bytes;
    // Checks the members this case is meant to leave, on a profile built directly from those
    // bytes.
    std::function<void(const kVR_ColorProfileDCP &)> check;
};

void expectNothingRead(const kVR_ColorProfileDCP &p)
{
    // These are the members that stay at their defaults when parsing stops before any usable
    // entry.
    EXPECT_TRUE(p.cameraModel().isEmpty());
    EXPECT_TRUE(p.description().isEmpty());
    EXPECT_EQ(p.colorSpace(), kVR_Color_sig1Clr);
    EXPECT_EQ(p.calibrationIlluminant1(), 0);
    EXPECT_TRUE(p.toneCurve().isEmpty());
    EXPECT_TRUE(p.privateData().isEmpty());
}

// A block of filler after the directory, so that offsets that wrap around in
// 32 bits land inside the data.
const QByteArray filler(256, 'x');

QByteArray withMark(const char *mark)
{
    // The full profile is kept and only the 4-byte mark is replaced, so the mark alone decides
    // whether anything is read.
    QByteArray bytes = fullProfile(false);
    bytes.replace(0, 4, mark);
    return bytes;
}

const MalformedCase malformedCases[] = {
    {"empty", [] { return QByteArray(); },
     [](const kVR_ColorProfileDCP &p) { EXPECT_FALSE(p.isValid()); expectNothingRead(p); }},
    {"mark only", [] { return QByteArray("II"); }, expectNothingRead},
    {"header of 7 bytes", [] { return QByteArray("IIRC\x08\0\0", 7); }, expectNothingRead},
    {"header without directory", [] { return fullProfile(false).left(8); }, expectNothingRead},
    {"directory without room for an entry", [] { return fullProfile(false).left(8 + 13); },
     expectNothingRead},
    {"mixed mark IM", [] { return withMark("IMRC"); }, expectNothingRead},
    {"mixed mark MI", [] { return withMark("MIRC"); }, expectNothingRead},
    {"not RC", [] { return withMark("IIRD"); }, expectNothingRead},
    {"TIFF mark", [] { return withMark("II*\0"); }, expectNothingRead},
    {"directory offset wraps in 32 bits",
     [] {
         DcpTestBuilder b;
         // 0xFFFFFFF8 + 8 is 2^32, which is 0 in 32 bits. The filler makes a wrapped position
         // point at real bytes, so the offset must be rejected by its range and not merely because
         // there is nothing to read.
         b.directoryOffset(0xFFFFFFF8u).bytes(ForwardMatrix1, filler);
         return b.build();
     },
     expectNothingRead},
    {"directory offset at the end",
     [] {
         DcpTestBuilder b;
         b.inlineShort(CalibrationIlluminant1, 17);
         // The first build only measures the size. The second build points the directory at
         // exactly that size, one past the last byte.
         const QByteArray bytes = b.build();
         b.directoryOffset(std::uint32_t(bytes.size()));
         return b.build();
     },
     expectNothingRead},
    {"entry count past the end",
     [] {
         DcpTestBuilder b;
         b.inlineShort(CalibrationIlluminant1, 17)
             .ascii(UniqueCameraModel, "Cam")
             .bytes(ForwardMatrix1, "pad")
             .entryCount(0xFFFF);
         return b.build();
     },
     [](const kVR_ColorProfileDCP &p) {
         EXPECT_EQ(p.calibrationIlluminant1(), 17);
         EXPECT_EQ(p.cameraModel(), QString("Cam"));
     }},
    {"data ends inside an entry",
     [] {
         DcpTestBuilder b;
         b.inlineShort(CalibrationIlluminant1, 17).inlineShort(CalibrationIlluminant2, 21);
         // 8 header bytes, 2 count bytes, the 12-byte first entry and 11 of the 12 bytes of the
         // second entry. The second entry is one byte short, so illuminant 2 stays 0.
         return b.build().left(8 + 2 + 12 + 11);
     },
     [](const kVR_ColorProfileDCP &p) {
         EXPECT_EQ(p.calibrationIlluminant1(), 17);
         EXPECT_EQ(p.calibrationIlluminant2(), 0);
     }},
    {"values past the end",
     [] {
         DcpTestBuilder b;
         // Each value ends past the 82 bytes of data. ColorMatrix1 needs 9 x 8 = 72 bytes at 60
         // and ends at 132, the tone curve needs 8 bytes at 76 and ends at 84, the dimensions need
         // 12 bytes at 72 and end at 84, and the rest start at 200.
         b.raw(ColorMatrix1, 10, 9, 60)
             .raw(ProfileToneCurve, 11, 2, 76)
             .raw(DNGPrivateData, 1, 1, 200)
             .raw(UniqueCameraModel, 2, 1, 200)
             .raw(ProfileName, 2, 1, 200)
             .raw(HueSatMapDims, 4, 3, 72);
         return b.build(); // 8 + 2 + 6 x 12 = 82 bytes
     },
     [](const kVR_ColorProfileDCP &p) {
         expectNothingRead(p);
         EXPECT_TRUE(p.hueSatMapDimensions().isEmpty());
     }},
    {"value offsets and sizes that wrap in 32 bits",
     [] {
         DcpTestBuilder b;
         b.raw(ColorMatrix1, 10, 9, 0xFFFFFFF0u)          // offset + 72 wraps to 56
             .raw(ProfileToneCurve, 11, 0x40000004u, 100)  // 4 x count wraps to 16
             .raw(DNGPrivateData, 1, 0xFFFFFFF0u, 0x20)    // offset + count wraps
             .raw(UniqueCameraModel, 2, 0x10, 0xFFFFFFF8u) // offset + count wraps to 8
             .raw(ProfileName, 2, 0xFFFFFF00u, 0x200)      // offset + count wraps
             .raw(HueSatMapDims, 4, 3, 0xFFFFFFFCu)        // offset + 12 wraps to 8
             .bytes(ForwardMatrix1, filler);
         return b.build();
     },
     [](const kVR_ColorProfileDCP &p) {
         expectNothingRead(p);
         EXPECT_TRUE(p.hueSatMapDimensions().isEmpty());
     }},
    {"HueSatMap data before its dimensions",
     [] {
         DcpTestBuilder b;
         // Data 1 arrives before any dimensions and is dropped. Data 2 comes after {2, 2, 1}, so
         // its 12 values match 2 x 2 x 1 x 3 and are kept.
         b.floats(HueSatMapData1, hsm1).longs(HueSatMapDims, {2, 2, 1}).floats(HueSatMapData2, hsm2);
         return b.build();
     },
     [](const kVR_ColorProfileDCP &p) {
         EXPECT_TRUE(p.hueSatMapData1().isEmpty());
         EXPECT_EQ(p.hueSatMapData2().size(), 12);
     }},
    {"second dimensions entry clears the data",
     [] {
         DcpTestBuilder b;
         // A second dimensions entry resets the tables, so data 1, which matched {2, 2, 1}, is
         // cleared and the new dimensions stand.
         b.longs(HueSatMapDims, {2, 2, 1}).floats(HueSatMapData1, hsm1).longs(HueSatMapDims, {1, 2, 1});
         return b.build();
     },
     [](const kVR_ColorProfileDCP &p) {
         EXPECT_TRUE(p.hueSatMapData1().isEmpty());
         EXPECT_EQ(p.hueSatMapDimensions(), QVector<int>({1, 2, 1}));
     }},
    {"HueSatMap data count not 3 x the dimensions",
     [] {
         DcpTestBuilder b;
         // {2, 2, 2} needs 2 x 2 x 2 x 3 = 24 values, but hsm1 has 12. The empty data 2 fails the
         // same check.
         b.longs(HueSatMapDims, {2, 2, 2}).floats(HueSatMapData1, hsm1).floats(HueSatMapData2, {});
         return b.build();
     },
     [](const kVR_ColorProfileDCP &p) {
         EXPECT_TRUE(p.hueSatMapData1().isEmpty());
         EXPECT_TRUE(p.hueSatMapData2().isEmpty());
     }},
    {"HueSatMap dimensions whose product overflows",
     [] {
         DcpTestBuilder b;
         // 3 x 0x55555556 is 2 in 32 bits; 3 x (2^31 - 1)^3 overflows 64
         // bits; values above 2^31 - 1 do not fit the dimensions.
         b.longs(HueSatMapDims, {0x55555556u, 1, 1})
             .raw(HueSatMapData1, 11, 2, 8)
             .longs(HueSatMapDims, {0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu})
             .raw(HueSatMapData2, 11, 3, 8)
             .longs(HueSatMapDims, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu})
             .raw(HueSatMapData2, 11, 3, 8)
             .bytes(ForwardMatrix1, filler);
         return b.build();
     },
     [](const kVR_ColorProfileDCP &p) {
         // None of the three dimension sets lets a table through: the wrapped product, the 64-bit
         // overflow and the out-of-range values are all refused.
         EXPECT_TRUE(p.hueSatMapData1().isEmpty());
         EXPECT_TRUE(p.hueSatMapData2().isEmpty());
     }},
    {"wrong types and counts",
     [] {
         DcpTestBuilder b;
         // Nine unit ratios, of which ColorMatrix1 takes only the first six, so its count is
         // wrong.
         QVector<std::pair<std::int32_t, std::int32_t>> nine(9, {1, 1});
         b.values(UniqueCameraModel, 1, 4, QByteArray("Cam\0", 4))
             .srationals(ColorMatrix1, nine.mid(0, 6))            // count 6
             .values(ColorMatrix2, 5, 9, QByteArray(72, '\1'))    // unsigned RATIONAL
             .raw(CalibrationIlluminant1, 4, 1, 17)               // LONG
             .raw(CalibrationIlluminant2, 3, 2, 0x00150015)       // two SHORTs
             .values(ProfileName, 3, 2, "ab")                     // SHORT
             .values(HueSatMapDims, 3, 3, QByteArray(6, '\2'))    // SHORT
             .values(HueSatMapData1, 12, 12, QByteArray(96, '\0')) // DOUBLE
             .values(ProfileToneCurve, 12, 2, QByteArray(16, '\0'))
             .raw(HueSatMapEncoding, 3, 1, 1)                     // SHORT
             .values(DNGPrivateData, 7, 4, "priv");               // UNDEFINED
         return b.build();
     },
     [](const kVR_ColorProfileDCP &p) {
         expectNothingRead(p);
         // ColorMatrix2 is unsigned RATIONAL, not SRATIONAL, so it is refused and stays all zeros.
         EXPECT_TRUE(kVR_Color_isZeroMatrix(p.colorMatrix2()));
         EXPECT_EQ(p.calibrationIlluminant2(), 0);
         EXPECT_TRUE(p.hueSatMapDimensions().isEmpty());
         EXPECT_EQ(p.hueSatMapEncoding(), 0);
     }},
    {"ColorMatrix2 with count 6",
     [] {
         DcpTestBuilder b;
         QVector<std::pair<std::int32_t, std::int32_t>> six(6, {1, 1});
         // ColorMatrix1 is good and ColorMatrix2 has only six values.
         b.matrix(ColorMatrix1, matrix1)
             .srationals(ColorMatrix2, six)
             .inlineShort(CalibrationIlluminant1, 17)
             .inlineShort(CalibrationIlluminant2, 21);
         return b.build();
     },
     [](const kVR_ColorProfileDCP &p) {
         EXPECT_EQ(p.colorSpace(), kVR_Color_sigRgb);
         EXPECT_TRUE(kVR_Color_isZeroMatrix(p.colorMatrix2()));
         // Two illuminants are given, but without a second matrix the profile is not
         // dual-illuminant. The colour space still comes from ColorMatrix1.
         EXPECT_FALSE(p.isDualIlluminant());
     }},
    {"zero denominator and singular matrices are ignored",
     [] {
         DcpTestBuilder b;
         QVector<std::pair<std::int32_t, std::int32_t>> m(9, {0, 1});
         // An identity matrix as the base. One copy gets a zero denominator, and one gets a zero
         // on its diagonal, which makes it singular.
         m[0] = m[4] = m[8] = {1, 1};
         auto zeroDenominator = m;
         zeroDenominator[4] = {1, 0};
         auto singular = m;
         singular[8] = {0, 1};
         b.srationals(ColorMatrix1, zeroDenominator)
             .srationals(ColorMatrix2, singular)
             .inlineShort(CalibrationIlluminant1, 17)
             .inlineShort(CalibrationIlluminant2, 21);
         return b.build();
     },
     [](const kVR_ColorProfileDCP &p) {
         // Both matrices are refused, so the colour space falls back and the profile is not
         // dual-illuminant despite the two illuminant entries.
         EXPECT_EQ(p.colorSpace(), kVR_Color_sig1Clr);
         EXPECT_TRUE(kVR_Color_isZeroMatrix(p.colorMatrix2()));
         EXPECT_FALSE(p.isDualIlluminant());
     }},
    {"a later bad matrix keeps the earlier one",
     [] {
         DcpTestBuilder b;
         QVector<std::pair<std::int32_t, std::int32_t>> bad(9, {1, 0});
         // A second ColorMatrix1 entry with every denominator zero. The earlier good matrix must
         // survive it.
         b.matrix(ColorMatrix1, matrix1).srationals(ColorMatrix1, bad);
         return b.build();
     },
     [](const kVR_ColorProfileDCP &p) {
         EXPECT_EQ(p.colorSpace(), kVR_Color_sigRgb);
         EXPECT_DOUBLE_EQ(p.colorMatrix1()[0], matrix1[0]);
     }},
    {"tone curve with a NaN x",
     [] {
         DcpTestBuilder b;
         const float nan = std::numeric_limits<float>::quiet_NaN();
         // The pairs are (0, 0), (NaN, 0.5), (1, 1) and (0.5, NaN). The NaN-x pair is dropped and
         // the NaN y is kept, which leaves three points with NaN at x 0.5.
         b.floats(ProfileToneCurve, {0, 0, nan, 0.5f, 1, 1, 0.5f, nan});
         return b.build();
     },
     [](const kVR_ColorProfileDCP &p) {
         ASSERT_EQ(p.toneCurve().size(), 3);
         EXPECT_EQ(p.toneCurve()[1].x, 0.5);
         EXPECT_TRUE(std::isnan(p.toneCurve()[1].y));
     }},
    {"encoding above 1 reads as 0",
     [] {
         DcpTestBuilder b;
         // The later value of 7 overrides the earlier 1, and anything above 1 reads as 0.
         b.inlineLong(HueSatMapEncoding, 1).inlineLong(HueSatMapEncoding, 7);
         return b.build();
     },
     [](const kVR_ColorProfileDCP &p) { EXPECT_EQ(p.hueSatMapEncoding(), 0); }},
    {"a rejected private-data entry clears the earlier one",
     [] {
         DcpTestBuilder b;
         // The second entry's range wraps past 2^32 and is refused, which also clears the "first"
         // value read before it.
         b.bytes(DNGPrivateData, "first").raw(DNGPrivateData, 1, 5, 0xFFFFFFFEu);
         return b.build();
     },
     [](const kVR_ColorProfileDCP &p) { EXPECT_TRUE(p.privateData().isEmpty()); }},
};

// Each case is checked on a directly built object and against the factory, which must give a
// profile for any non-empty bytes.
TEST(ColorProfileDCP, MalformedData)
{
    for (const MalformedCase &c : malformedCases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = c.bytes();
        const kVR_ColorProfileDCP p(bytes);
        touchEverything(p);
        c.check(p);
        // The factory agrees with the object.
        const Profile made(kVR_Color_newDcpFromData(bytes));
        // Only empty bytes make the factory give null. Damage alone never does.
        EXPECT_EQ(bool(made), !bytes.isEmpty());
    }
}

// What every profile read from any bytes holds to: a matrix is either
// missing (zero) or finite and invertible; two illuminants need two
// matrices; the colour space is RGB whenever colour matrix 1 was read.
void expectConsistent(const kVR_ColorProfileDCP &p, const QByteArray &bytes)
{
    // For data-built profiles, validity depends only on whether bytes were given.
    EXPECT_EQ(p.isValid(), !bytes.isEmpty());
    const std::uint32_t space = p.colorSpace();
    EXPECT_TRUE(space == kVR_Color_sigRgb || space == kVR_Color_sig1Clr);
    for (const double *m : {p.colorMatrix1(), p.colorMatrix2()}) {
        if (kVR_Color_isZeroMatrix(m))
            continue;
        // A non-zero matrix must be invertible, and both it and its inverse must be finite.
        double inverse[9];
        EXPECT_TRUE(kVR_Color_invertMatrix(m, inverse));
        for (int i = 0; i < 9; ++i) {
            EXPECT_TRUE(std::isfinite(m[i]));
            EXPECT_TRUE(std::isfinite(inverse[i]));
        }
    }
    if (!kVR_Color_isZeroMatrix(p.colorMatrix1())) {
        EXPECT_EQ(space, kVR_Color_sigRgb);
    }
    // Dual illuminant implies that both matrices were read, whatever illuminant tags exist.
    if (p.isDualIlluminant()) {
        EXPECT_FALSE(kVR_Color_isZeroMatrix(p.colorMatrix1()));
        EXPECT_FALSE(kVR_Color_isZeroMatrix(p.colorMatrix2()));
    }
}

TEST(ColorProfileDCP, TruncatedAndDamagedCopiesNeverCrash)
{
    // The same checks run on both byte orders, since offsets and values are decoded differently in
    // each.
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        const QByteArray full = fullProfile(bigEndian);
        const kVR_ColorProfileDCP whole(full);
        // Guard: the full profile must yield ColorMatrix1, so the truncation loop starts from a
        // working profile.
        ASSERT_FALSE(kVR_Color_isZeroMatrix(whole.colorMatrix1()));
        // Every prefix length from 0 to the full size, including the empty one, which must come
        // out invalid.
        for (int length = 0; length <= full.size(); ++length) {
            SCOPED_TRACE(length);
            const kVR_ColorProfileDCP cut(full.left(length));
            touchEverything(cut);
            expectConsistent(cut, full.left(length));
        }
        // Read whole, the copy is the profile.
        const kVR_ColorProfileDCP again(full.left(full.size()));
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(again.colorMatrix1()[i], whole.colorMatrix1()[i]);
        EXPECT_EQ(again.colorSpace(), kVR_Color_sigRgb);

        // Deterministic damage: a few bytes of the directory or the values
        // replaced by arbitrary ones.
        std::uint32_t state = 12345;
        auto next = [&state] {
            // A 32-bit linear congruential step whose multiply and add wrap modulo 2^32 as
            // unsigned arithmetic.
            state = state * 1664525u + 1013904223u;
            // The low bits of a power-of-two-modulus generator cycle with short periods, so they
            // are dropped.
            return state >> 8;
        };
        for (int round = 0; round < 3000; ++round) {
            SCOPED_TRACE(round);
            QByteArray damaged = full;
            // Between 1 and 4 bytes are changed per round.
            const int hits = 1 + int(next() % 4);
            for (int h = 0; h < hits; ++h)
                damaged[int(8 + next() % std::uint32_t(damaged.size() - 8))] = char(next());
            const kVR_ColorProfileDCP p(damaged);
            touchEverything(p);
            expectConsistent(p, damaged);
        }
    }
}

} // namespace
