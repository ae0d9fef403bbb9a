// Workers on their own threads, wired as their owner wires them: after 100
// renderings and 10 exports the process has as many threads as before.
#include "WorkerTestSupport.h"

#include "imageview/kVR_Tarvel_ExportWorker.h"
#include "imageview/kVR_Tarvel_ImageParameter.h"
#include "imageview/kVR_Tarvel_ResultWorker.h"

#include "engine/kVR_ColorSignatures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace workertest;

// Renders 100 crops and exports 10 files, each worker running on its own thread through
// runOnThread. Each step counts as passed only when the worker ran and its result signal reached
// the test. A warm-up render and export come first, and only then is the baseline thread count
// taken, so that the final check compares like with like.
TEST(WorkerThreads, CountIsBackAtItsBaseline)
{
    setUpSettings();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ProfilePtr source = srgb(), monitor = srgb(), work = adobeRgb(), output = cmyk();
    const RawImage crop = uniform8(40, 100, 4, 90);  // enough rows for parallel bands
    const RawImage rgbCrop = uniform8(40, 100, 3, 90);

    // kind = i % 4 picks the recipe: 0 has no output profile and uses the RGB crop; 1 uses output
    // type 1; 2 and 3 use output types 4 and 3 on the four-channel CMYK crop. For example, i = 6
    // gives kind 2: output profile, type 4, CMYK.
    auto render = [&](int i) {
        kVR_Tarvel_ImageParameter recipe;
        const int kind = i % 4;
        recipe.setUseOutputProfile(kind != 0);
        recipe.setOutputType(kind == 1 ? 1 : kind == 2 ? 4 : 3);
        recipe.setSpotNameList({"C", "M", "Y", "K"});
        const bool spots = kind >= 2;
        auto *worker = new kVR_Tarvel_ResultWorker(
            spots ? &crop : &rgbCrop, spots ? kVR_Color_sigCmyk : kVR_Color_sigRgb, &recipe,
            source.get(), monitor.get(), nullptr, nullptr, {}, work.get(), output.get(),
            QString());
        int results = 0;
        // The lambda is tied to this local receiver, so the connection ends when the receiver is
        // destroyed and a late signal cannot touch the dead results reference.
        QObject context;
        QObject::connect(worker, &kVR_Tarvel_ResultWorker::result, &context,
                         [&results](const QImage &, const QImage &) { ++results; });
        const bool ran = runOnThread(worker, &kVR_Tarvel_ResultWorker::makeResult);
        // The receiver lives on this thread, so a result emitted on the worker thread is queued
        // and is counted only once events are processed here.
        QCoreApplication::processEvents();
        return ran && results == 1;
    };
    auto exportOnce = [&](int i) {
        kVR_Tarvel_ImageParameter recipe;
        // Odd i uses the output profile. i % 4 == 1 selects type 1 and every other i selects type
        // 4, so i = 5 gives profile and type 1, and i = 2 gives no profile and type 4.
        recipe.setUseOutputProfile(i % 2 == 1);
        recipe.setOutputType(i % 4 == 1 ? 1 : 4);
        recipe.setSpotNameList({"C", "M", "Y"});
        auto *worker = new kVR_Tarvel_ExportWorker(
            dir.filePath(QStringLiteral("export%1.tif").arg(i)), &rgbCrop, kVR_Color_sigRgb,
            &recipe, source.get(), nullptr, nullptr, nullptr, output.get(), QString());
        bool success = false;
        QObject context;
        QObject::connect(worker, &kVR_Tarvel_ExportWorker::result, &context,
                         [&success](bool ok, const QString &) { success = ok; });
        const bool ran = runOnThread(worker, &kVR_Tarvel_ExportWorker::process);
        QCoreApplication::processEvents();
        return ran && success;
    };

    // One of each first, so that threads the libraries start once are there.
    ASSERT_TRUE(render(1));
    ASSERT_TRUE(exportOnce(0));
    const int baseline = threadCount();
    ASSERT_GT(baseline, 0);
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(render(i)) << i;
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(exportOnce(i)) << i;
    // Ended threads may take a moment to leave the process's list.
    EXPECT_TRUE(waitFor([&] { return threadCount() <= baseline; }))
        << threadCount() << " threads, baseline " << baseline;
}
