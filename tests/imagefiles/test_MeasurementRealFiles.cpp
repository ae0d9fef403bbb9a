// Measurement files from outside: the reference files of Debian's argyll-ref
// and colord-data packages (read at test time, skipped when not installed)
// and the spot list the program ships.

#include "MeasurementTestSupport.h"

#include "imagefiles/ChartConverters.h"
#include "imagefiles/ReferenceFileWriter.h"

#include <QDirIterator>
#include <QSet>
#include <QTemporaryDir>

#include <cmath>

using namespace measurementtest;

namespace {

// Walks each folder and its subfolders for regular files. A folder that is not there adds nothing,
// so both install locations can be listed. Sorting keeps the order of files, and so of failures,
// the same on every run.
QStringList filesBelow(const QStringList &folders)
{
    QStringList files;
    for (const QString &folder : folders) {
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
    }
    files.sort();
    return files;
}

// Passed as the column selection of every writeReferenceFile call below.
const std::uint16_t allColumns = 0x7fff;

// Reads a file and, when it holds patches, writes it as a reference file and
// as a chart; nothing may fail other than with a result code.
void readWriteAndChart(const QString &file, const QTemporaryDir &dir)
{
    // Puts the file's path into every failure reported while this file is handled.
    SCOPED_TRACE(file.toStdString());
    Record r;
    // The folders hold files of any kind, so a read may be refused, but only with the error or
    // no-patches code; any other value fails the test.
    const short result = r.read(file);
    EXPECT_TRUE(result == 0 || result == measurementFileError || result == measurementNoPatches)
        << result;
    // The record is checked before the early return, so a refused read must still leave it sane.
    expectSaneRecord(r.data);
    if (result != 0)
        return;
    // The same two output names in the shared temporary folder are overwritten by each file in
    // turn.
    const std::string reference = local(dir.filePath(QStringLiteral("reference.txt")));
    const short written = writeReferenceFile(&r.data, reference.c_str(), allColumns, 3, "text");
    // A record with more bands than the writer takes may be refused with its own code; any other
    // nonzero code fails.
    EXPECT_TRUE(written == 0 || written == measurementTooManyBands) << written;
    const std::string chart = local(dir.filePath(QStringLiteral("chart.tif")));
    // The chart is made from the input file's path again, not from the record already read.
    EXPECT_EQ(writeChartTiff(local(file).c_str(), chart.c_str(), -1, -1, 4), 0);
}

TEST(MeasurementRealFiles, ArgyllReferenceFiles)
{
    // Both folders are searched because the package may sit in either. Together they must hold at
    // least one file, or the test is skipped.
    const QStringList files = filesBelow({QStringLiteral("/usr/share/color/argyll/ref"),
                                          QStringLiteral("/usr/share/argyllcms/ref")});
    if (files.isEmpty())
        GTEST_SKIP() << "argyll-ref is not installed";
    QTemporaryDir dir;
    for (const QString &file : files)
        readWriteAndChart(file, dir);

    // The exact values are checked only when the file is at the first of the two locations.
    Record checker;
    const QString cie = QStringLiteral("/usr/share/color/argyll/ref/ColorChecker.cie");
    if (QFile::exists(cie)) {
        ASSERT_EQ(checker.read(cie), 0);
        // The chart must hold exactly 24 patches, named A01 for the first and D06 for the last;
        // the first patch must have L 37.99 and the last L 20.46.
        ASSERT_EQ(checker.data.patchCount, 24);
        EXPECT_EQ(checker.data.colorSpace, sig("Lab "));
        EXPECT_STREQ(checker.patch(0).sampleName, "A01");
        EXPECT_FLOAT_EQ(checker.patch(0).lab[0], 37.99f);
        EXPECT_FLOAT_EQ(checker.patch(23).lab[0], 20.46f);
        EXPECT_STREQ(checker.patch(23).sampleName, "D06");
    }
}

TEST(MeasurementRealFiles, ColordFiles)
{
    const QStringList files = filesBelow({QStringLiteral("/usr/share/colord"),
                                          QStringLiteral("/usr/share/color/icc")});
    if (files.isEmpty())
        GTEST_SKIP() << "colord-data is not installed";
    QTemporaryDir dir;
    for (const QString &file : files)
        readWriteAndChart(file, dir);

    // colord's spectra name their columns SPEC_300 ... SPEC_830: no spectral
    // names here, so they are extra columns, as many as the record holds.
    const QString d65 = QStringLiteral("/usr/share/colord/illuminant/CIE-D65.sp");
    if (QFile::exists(d65)) {
        Record r;
        ASSERT_EQ(r.read(d65), 0);
        // The illuminant file is one patch, so all its values sit in patch 0.
        EXPECT_EQ(r.data.patchCount, 1);
        EXPECT_FALSE(r.data.isSpectral);
        // The record holds only measurementDeviceChannels columns, so any further spectral columns
        // of the file are not kept.
        EXPECT_EQ(r.data.channelCount, measurementDeviceChannels);
        EXPECT_STREQ(r.data.channelNames[0], "SPEC_300");
        // Index 1 is the second column, the one after SPEC_300.
        EXPECT_FLOAT_EQ(r.patch(0).device[1], 0.016643f);
    }
}

TEST(MeasurementRealFiles, ShippedSpotList)
{
    // Unlike the other two tests, this one is not skipped: the shipped list must exist and read
    // cleanly.
    const QString spots = QStringLiteral(TARVEL_SOURCE_DIR "/Resources/Spots.CIE");
    Record r;
    ASSERT_EQ(r.read(spots), 0);
    ASSERT_GE(r.data.patchCount, 8);
    EXPECT_EQ(r.data.colorSpace, sig("Lab "));
    QSet<QString> names;
    for (int i = 0; i < r.data.patchCount; ++i) {
        const MeasurementPatch &p = r.patch(i);
        // Sample ids must run 0, 1, 2, … in file order.
        EXPECT_EQ(p.sampleId, i);
        EXPECT_TRUE(QString::fromUtf8(p.sampleName).startsWith(QStringLiteral("Tarvel_")));
        names.insert(QString::fromUtf8(p.sampleName));
        EXPECT_GT(p.lab[0], 0.0f);
        EXPECT_LE(p.lab[0], 100.0f);
        // a and b are only checked for magnitude; either sign passes.
        EXPECT_LE(std::fabs(p.lab[1]), 128.0f);
        EXPECT_LE(std::fabs(p.lab[2]), 128.0f);
        EXPECT_GE(p.xyz[1], 0.0f); // derived for D50
    }
    // A name seen twice is stored once in the set, so equal sizes prove every name is unique.
    EXPECT_EQ(names.size(), r.data.patchCount);

    QTemporaryDir dir;
    const std::string chart = local(dir.filePath(QStringLiteral("Spots.tif")));
    // Built from the file itself, as for the package files.
    EXPECT_EQ(writeChartTiff(local(spots).c_str(), chart.c_str(), -1, -1, 25), 0);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(chart)));
}

} // namespace
