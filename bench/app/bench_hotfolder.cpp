// One hot folder converting noisy 16-bit sRGB TIFFs to an 8-bit CMYK press
// profile, in files per minute, against what a user would run instead: a
// shell loop of tificc (lcms2's utilities) over the same files with the same
// profile and intent. Both sides run in this one process, one after the
// other. The hot folder runs as the program runs it: with the metadata tool
// when exiftool is on PATH (hotfolder_*); it is also measured without the
// tool (hotfolder_bare_*), so that the tool's share shows. CPU time counts
// this process and the programs it waited for (exiftool, tificc; the hot
// folder's exiftool, which it keeps running, once the hot folder stopped;
// not the CPU time of the bench's own sampling loop); the tool's own share
// is hotfolder_tool_cpu_s_per_file. The hot folder with the tool runs first
// and builds the colour match, which the bare run then finds in the
// process's cache: the bare run does not pay for it.
// Two more peers and figures: tificc with its high-resolution table (-c2),
// the precision the program's transforms of images are made with
// (cpu_per_tificc_hires); and the hot folder's CPU time less one start of
// exiftool (cpu_per_tificc_after_start), which a hot folder pays once for
// as long as it runs, where this run of a few files pays it in full; and
// that less the build of the colour match too (match_build_cpu_s,
// cpu_per_tificc_steady), which a hot folder also builds once and keeps,
// where tificc builds its transform for each file.
// The sources carry EXIF and XMP metadata for the tool to copy. The peak
// memory of the hot folder above the idle program is reported against the
// size of one loaded image: the resident peak (which counts the pages of the
// source file while the TIFF reader maps it) and the sampled peak of
// anonymous memory.
//
// The second peer is what a user who keeps the metadata runs instead: the
// same tificc loop with exiftool copying the source's tags onto each result
// (exiftool -tagsFromFile, one start per file), in the same run:
// tificc_exiftool_files_per_min, ratio_exiftool and cpu_ratio_exiftool (its
// time over the hot folder's: above 1 the hot folder is faster),
// cpu_per_tificc_exiftool (the inverse) and tificc_exiftool_cpu_s_per_file.
// Without exiftool on PATH that peer is not run.
//
// The press profile is TARVEL_BENCH_CMYK_PROFILE when set (a coated offset
// profile), else a synthetic one.

#include "../BenchTime.h"
#include "../imageview/BenchSupport.h"
#include "tests/common/ProcessMemory.h"
#include "app/core/kVR_Tarvel_Settings.h"
#include "app/kVR_Tarvel_HotfolderFiles.h"
#include "app/kVR_Tarvel_HotfolderWorker.h"
#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorMatchCache.h"
#include "engine/kVR_ColorSharedProfiles.h"
#include "engine/syntheticProfiles.h"
#include "imageview/kVR_Tarvel_ConversionChain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <random>
#include <unistd.h>

namespace {

QString pressProfile(const QString &folder)
{
    const QByteArray env = qgetenv("TARVEL_BENCH_CMYK_PROFILE");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    const QString path = folder + QStringLiteral("/press.icc");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(syntheticprofiles::pressProfile(0.02));
    return path;
}

// A noisy 16-bit sRGB TIFF with the sRGB profile embedded.
bool writeNoise(const QString &path, int w, int h, unsigned seed)
{
    TIFF *t = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!t)
        return false;
    const QByteArray icc = kVR_Color_builtinProfileData(3);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(w));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(h));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(3));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, std::uint16_t(16));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, std::uint16_t(PHOTOMETRIC_RGB));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, std::uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::uint32_t(64));
    TIFFSetField(t, TIFFTAG_ICCPROFILE, std::uint32_t(icc.size()), icc.constData());
    std::mt19937 random(seed);
    std::vector<std::uint16_t> row(std::size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        for (auto &v : row)
            v = std::uint16_t(random());
        if (TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0) < 0) {
            TIFFClose(t);
            return false;
        }
    }
    TIFFClose(t);
    return true;
}

struct Files
{
    QTemporaryDir dir;
    QStringList sources;
};

Files &filesOf(int w, int h, int count)
{
    static std::map<std::pair<int, int>, std::unique_ptr<Files>> made;
    auto &slot = made[{w, h}];
    if (!slot) {
        slot = std::make_unique<Files>();
        const QString tool = kVR_Tarvel_HotfolderFiles::exiftoolProgram();
        for (int i = 0; i < count; ++i) {
            const QString path = slot->dir.path() + QStringLiteral("/noise%1.tif").arg(i);
            writeNoise(path, w, h, unsigned(i + 1));
            // Metadata for the tool to copy, as a camera or a scanner writes.
            if (!tool.isEmpty()) {
                QProcess tag;
                tag.start(tool, {QStringLiteral("-Artist=Bench"), QStringLiteral("-Copyright=Bench"),
                                 QStringLiteral("-XMP-dc:Subject=noise"),
                                 QStringLiteral("-DateTimeOriginal=2024:01:02 03:04:05"),
                                 QStringLiteral("-overwrite_original"), path});
                tag.waitForFinished(-1);
            }
            slot->sources << path;
        }
    }
    return *slot;
}

constexpr int intent = 1;

// CPU seconds of this process and of the children it has waited for.
double cpuSeconds()
{
    return processCpuSeconds() + childrenCpuSeconds();
}

struct Timed
{
    double wall = 0.0;
    double cpu = 0.0;
};

// precalculation: tificc's -c (1 its default table, 2 the high-resolution
// table that the program's transforms of images are made with).
Timed tificcLoop(const Files &files, const QString &profile, const QString &out,
                 int precalculation = 1)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("tificc"));
    const double cpu = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < files.sources.size(); ++i) {
        QProcess p;
        p.start(tool, {QStringLiteral("-c%1").arg(precalculation), QStringLiteral("-o") + profile, QStringLiteral("-t%1").arg(intent),
                       QStringLiteral("-w8"), QStringLiteral("-e"), files.sources.at(i),
                       out + QStringLiteral("/t%1.tif").arg(i)});
        p.waitForFinished(-1);
    }
    Timed t;
    t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    t.cpu = cpuSeconds() - cpu;
    return t;
}

// The tificc loop followed, per file, by exiftool copying the source's tags
// onto the result, as a user keeping the metadata runs it: one exiftool per
// file.
Timed tificcExiftoolLoop(const Files &files, const QString &profile, const QString &out,
                         const QString &exiftool)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("tificc"));
    const double cpu = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < files.sources.size(); ++i) {
        const QString target = out + QStringLiteral("/x%1.tif").arg(i);
        QProcess convert;
        convert.start(tool, {QStringLiteral("-o") + profile, QStringLiteral("-t%1").arg(intent),
                             QStringLiteral("-w8"), QStringLiteral("-e"), files.sources.at(i),
                             target});
        convert.waitForFinished(-1);
        QProcess tags;
        tags.start(exiftool, {QStringLiteral("-tagsFromFile"), files.sources.at(i),
                              QStringLiteral("-overwrite_original"), target});
        tags.waitForFinished(-1);
    }
    Timed t;
    t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    t.cpu = cpuSeconds() - cpu;
    return t;
}

// What exiftool's start costs a hot folder, which keeps it running
// (-stay_open): through the hot folder's own tool, its first command copying
// a source's tags onto a small TIFF less its second, the same again. The
// first loads what the tool needs to write.
double toolStartCpu(const QString &tool, const QString &source, const QString &folder)
{
    if (tool.isEmpty())
        return 0.0;
    const int fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0.0;
    // The least of three starts: a start's time varies with what the
    // system is doing meanwhile.
    double least = -1.0;
    for (int run = 0; run < 3; ++run) {
        double cpu[2] = {0.0, 0.0};
        kVR_Tarvel_HotfolderFiles::MetadataTool metadata(tool);
        for (int i = 0; i < 2; ++i) {
            const QString target = folder + QStringLiteral("/start%1-%2.tif").arg(run).arg(i);
            writeNoise(target, 16, 16, unsigned(i + 100));
            metadata.copy(fd, source, target, 60000, nullptr);
            cpu[i] = processCpuSeconds(kVR_Tarvel_HotfolderFiles::MetadataTool::lastProcessId());
        }
        const double start = std::max(0.0, cpu[0] - (cpu[1] - cpu[0]));
        least = least < 0.0 ? start : std::min(least, start);
    }
    ::close(fd);
    return std::max(0.0, least);
}

struct HotRun
{
    Timed time;
    // The metadata tool's share of time.cpu.
    double toolCpu = 0.0;
    long peakKb = 0;
    long anonPeakKb = 0;
    int converted = 0;
};

// One hot folder from activation until the last file is done, in a fresh
// copy of the files; metadataProgram as the worker runs it.
HotRun runHotfolder(const Files &files, const kVR_Tarvel_ImageParameter &recipe,
                    const QString &metadataProgram)
{
    HotRun run;
    const int count = files.sources.size();
    QTemporaryDir work;
    const QString in = work.path() + QStringLiteral("/in");
    for (const char *sub : {"", "/processed", "/done", "/error"})
        QDir().mkpath(in + QLatin1String(sub));
    for (const QString &source : files.sources)
        QFile::copy(source, in + QLatin1Char('/') + QFileInfo(source).fileName());

    const bool peakReset = tarvel_test::resetPeak();
    const long before = tarvel_test::statusKib("VmRSS");
    std::atomic<int> done(0);
    auto *worker = new kVR_Tarvel_HotfolderWorker(recipe, in, in + "/processed", in + "/done",
                                                  in + "/error");
    worker->setMetadataProgram(metadataProgram);
    QThread thread;
    worker->moveToThread(&thread);
    QObject::connect(&thread, &QThread::started, worker, &kVR_Tarvel_HotfolderWorker::process);
    QObject::connect(worker, &kVR_Tarvel_HotfolderWorker::finished, &thread, &QThread::quit,
                     Qt::DirectConnection);
    QObject::connect(worker, &kVR_Tarvel_HotfolderWorker::succeeded, worker,
                     [&done](const QString &) { ++done; }, Qt::DirectConnection);
    QObject::connect(worker, &kVR_Tarvel_HotfolderWorker::error, worker,
                     [&done](const QString &) { ++done; }, Qt::DirectConnection);
    const double cpu = cpuSeconds();
    const double children = childrenCpuSeconds();
    // The sampling loop below is the bench's, not the hot folder's work.
    const double sampler = threadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    thread.start();
    const long anonBefore = tarvel_test::statusKib("RssAnon");
    while (done.load() < count) {
        QThread::msleep(2);
        run.anonPeakKb = std::max(run.anonPeakKb, tarvel_test::statusKib("RssAnon") - anonBefore);
    }
    run.time.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    worker->requestCancel();
    thread.wait();
    // The metadata tool runs as long as the hot folder: its time counts once
    // the worker has stopped it.
    run.time.cpu = cpuSeconds() - cpu - (threadCpuSeconds() - sampler);
    run.toolCpu = childrenCpuSeconds() - children;
    delete worker;
    if (peakReset)
        run.peakKb = tarvel_test::statusKib("VmHWM") - before;
    run.converted = QDir(in + "/processed").entryList(QDir::Files).size();
    return run;
}

// The CPU time of building the hot folder's colour match (the sources'
// embedded sRGB to the press profile), built anew: a hot folder builds it
// once and keeps it for as long as the program runs with the recipe, where
// tificc builds its transform for every file.
double matchBuildCpu(const QString &profile)
{
    const std::shared_ptr<const kVR_ColorProfileIF> source =
        kVR_Color_sharedProfileFromFile(kVR_Color_builtinProfilePath(3));
    const std::shared_ptr<const kVR_ColorProfileIF> press = kVR_Color_sharedProfileFromFile(profile);
    if (!source || !press)
        return 0.0;
    kVR_Color_clearSharedMatches();
    const double cpu = cpuSeconds();
    const kVR_Tarvel_ConversionChain chain({{source.get(), press.get(), intent, false}}, 5000.0, 1);
    if (!chain.isComplete())
        return 0.0;
    return cpuSeconds() - cpu;
}

void BM_hotfolder(benchmark::State &state)
{
    const int w = int(state.range(0));
    const int h = int(state.range(1));
    const int count = int(state.range(2));
    Files &files = filesOf(w, h, count);
    const QString profile = pressProfile(files.dir.path());
    kVR_Tarvel_ImageParameter recipe;
    recipe.setUseOutputProfile(true);
    recipe.setOutputType(1);
    recipe.setOutputProfilePath(profile);
    recipe.setOutputRenderIntent(intent);

    // What the program runs: exiftool when it is on PATH.
    const QString tool = kVR_Tarvel_HotfolderFiles::exiftoolProgram();
    Timed hot, bare, loop, hiresLoop, toolLoop;
    long peakKb = 0;
    long anonPeakKb = 0;
    int converted = 0;
    double toolCpu = 0.0;
    const auto add = [](Timed &sum, const Timed &t) {
        sum.wall += t.wall;
        sum.cpu += t.cpu;
    };
    for (auto _ : state) {
        const HotRun withTool = runHotfolder(files, recipe, tool);
        add(hot, withTool.time);
        toolCpu += withTool.toolCpu;
        peakKb = std::max(peakKb, withTool.peakKb);
        anonPeakKb = std::max(anonPeakKb, withTool.anonPeakKb);
        converted += withTool.converted;
        add(bare, runHotfolder(files, recipe, QString()).time);
        QTemporaryDir out;
        add(loop, tificcLoop(files, profile, out.path()));
        add(hiresLoop, tificcLoop(files, profile, out.path(), 2));
        if (!tool.isEmpty())
            add(toolLoop, tificcExiftoolLoop(files, profile, out.path(), tool));
    }
    const double n = double(state.iterations());
    const double imageBytes = double(w) * h * 6.0;
    state.counters["metadata_tool"] = tool.isEmpty() ? 0.0 : 1.0;
    state.counters["hotfolder_files_per_min"] = count * 60.0 / (hot.wall / n);
    state.counters["hotfolder_bare_files_per_min"] = count * 60.0 / (bare.wall / n);
    state.counters["tificc_files_per_min"] = count * 60.0 / (loop.wall / n);
    // tificc's time over the hot folder's: above 1 the hot folder is faster.
    state.counters["ratio"] = loop.wall / hot.wall;
    state.counters["cpu_ratio"] = loop.cpu / hot.cpu;
    // The hot folder's CPU time per tificc's (the inverse of cpu_ratio).
    state.counters["cpu_per_tificc"] = hot.cpu / loop.cpu;
    state.counters["hotfolder_cpu_s_per_file"] = hot.cpu / n / count;
    state.counters["hotfolder_bare_cpu_s_per_file"] = bare.cpu / n / count;
    // exiftool's part of hotfolder_cpu_s_per_file: its start and its work.
    state.counters["hotfolder_tool_cpu_s_per_file"] = toolCpu / n / count;
    state.counters["tificc_cpu_s_per_file"] = loop.cpu / n / count;
    // Against tificc with the high-resolution table, as precise as the
    // program's transforms.
    state.counters["tificc_hires_cpu_s_per_file"] = hiresLoop.cpu / n / count;
    state.counters["cpu_per_tificc_hires"] = hot.cpu / hiresLoop.cpu;
    // A hot folder starts its metadata tool once and keeps it while it
    // runs: over a long run a file costs what it costs here less its share
    // of that start.
    QTemporaryDir startFolder;
    const double start = toolStartCpu(tool, files.sources.first(), startFolder.path());
    state.counters["tool_start_cpu_s"] = start;
    state.counters["cpu_per_tificc_after_start"] = (hot.cpu - start * n) / loop.cpu;
    // The same less the colour match's build as well (made in the first
    // run, found in the cache by the later ones): what a file costs a hot
    // folder that has run for a while, against a tificc loop.
    const double build = matchBuildCpu(profile);
    state.counters["match_build_cpu_s"] = build;
    state.counters["cpu_per_tificc_steady"] = (hot.cpu - start * n - build) / loop.cpu;
    if (!tool.isEmpty()) {
        state.counters["tificc_exiftool_files_per_min"] = count * 60.0 / (toolLoop.wall / n);
        state.counters["ratio_exiftool"] = toolLoop.wall / hot.wall;
        state.counters["cpu_ratio_exiftool"] = toolLoop.cpu / hot.cpu;
        state.counters["cpu_per_tificc_exiftool"] = hot.cpu / toolLoop.cpu;
        state.counters["tificc_exiftool_cpu_s_per_file"] = toolLoop.cpu / n / count;
    }
    state.counters["bare_ratio"] = loop.wall / bare.wall;
    state.counters["bare_cpu_ratio"] = loop.cpu / bare.cpu;
    state.counters["peak_per_image"] = peakKb * 1024.0 / imageBytes;
    state.counters["anon_peak_per_image"] = anonPeakKb * 1024.0 / imageBytes;
    state.counters["converted"] = converted / n;
    state.SetLabel(QStringLiteral("%1 files of %2x%3 16-bit sRGB noise to CMYK, %4")
                       .arg(count)
                       .arg(w)
                       .arg(h)
                       .arg(tool.isEmpty() ? QStringLiteral("no exiftool on PATH")
                                           : QStringLiteral("with exiftool"))
                       .toStdString());
}

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    QCoreApplication app(argc, argv);
    kVR_Color_registerBuiltinProfiles();
    BenchHome::setUpApplication();
    {
        QSettings store;
        store.setValue(QStringLiteral("/defaultRGBProfilePath"), kVR_Color_builtinProfilePath(3));
        store.sync();
    }
    benchmark::RegisterBenchmark("BM_hotfolder", BM_hotfolder)
        ->Args({6000, 4000, 6})
        ->Unit(benchmark::kSecond)
        ->UseRealTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_hotfolder", BM_hotfolder)
        ->Args({1000, 1000, 20})
        ->Unit(benchmark::kSecond)
        ->UseRealTime()
        ->Iterations(2);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    kVR_Tarvel_Settings::destroyInstance();
    return 0;
}
