#ifndef TARVEL_BENCH_PROOFBENCHSUPPORT_H
#define TARVEL_BENCH_PROOFBENCHSUPPORT_H

// What the benchmarks of a collection window showing a soft proof share: the
// profile files of the proof, as a user's are (written long ago), named as
// the defaults; the proof's recipe; and a wait in the event loop.

#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorMonitorProfile.h"
#include "engine/syntheticProfiles.h"
#include "imageview/kVR_Tarvel_ImageParameter.h"
#include "common/SettledFile.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

// sRGB, a working space, Lab and a press profile (TARVEL_BENCH_CMYK_PROFILE
// when set, a coated offset profile, else a synthetic one), as files.
struct ProofProfiles
{
    QTemporaryDir dir;
    QString srgb, adobe, lab, press;

    ProofProfiles()
    {
        srgb = dir.filePath(QStringLiteral("sRGB.icc"));
        adobe = dir.filePath(QStringLiteral("AdobeRGB.icc"));
        lab = dir.filePath(QStringLiteral("Lab.icc"));
        tarvel_test::writeSettled(srgb, kVR_Color_builtinProfileData(3), 60);
        tarvel_test::writeSettled(adobe, kVR_Color_builtinProfileData(2), 60);
        tarvel_test::writeSettled(lab, kVR_Color_builtinProfileData(0), 60);
        const QByteArray env = qgetenv("TARVEL_BENCH_CMYK_PROFILE");
        if (!env.isEmpty()) {
            press = QString::fromLocal8Bit(env);
        } else {
            press = dir.filePath(QStringLiteral("press.icc"));
            tarvel_test::writeSettled(press, syntheticprofiles::pressProfile(0.02), 60);
        }
    }
};

inline ProofProfiles &proofProfiles()
{
    static ProofProfiles instance;
    return instance;
}

// The profiles as the settings' defaults and the monitor's profile (with the
// application object made).
inline void useProofProfilesAsDefaults()
{
    ProofProfiles &p = proofProfiles();
    QSettings store;
    store.setValue(QStringLiteral("/defaultLabProfilePath"), p.lab);
    store.setValue(QStringLiteral("/defaultRGBProfilePath"), p.srgb);
    store.setValue(QStringLiteral("/defaultCMYKProfilePath"), p.press);
    store.sync();
    kVR_Color_setMonitorProfileOverride(p.srgb);
}

// A soft proof of an sRGB image through the working space to the press
// profile (image type 0: the embedded profile, 3: sRGB by path).
inline kVR_Tarvel_ImageParameter proofRecipe(int imageType)
{
    const ProofProfiles &p = proofProfiles();
    kVR_Tarvel_ImageParameter recipe;
    recipe.setImageType(imageType);
    recipe.setImageProfilePath(p.srgb);
    recipe.setUseWorkProfile(true);
    recipe.setWorkProfilePath(p.adobe);
    recipe.setWorkRenderIntent(1);
    recipe.setUseOutputProfile(true);
    recipe.setOutputType(1);
    recipe.setOutputProfilePath(p.press);
    recipe.setOutputRenderIntent(1);
    recipe.setMonitorRenderIntent(0);
    return recipe;
}

// Lets events run until the condition holds or the time is up, with the GUI
// thread asleep until an event comes (a timer looks every 20 ms): what the
// GUI thread spends meanwhile is the program's own work, not the wait's.
template <typename Condition>
bool await(Condition condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QTimer tick;
    tick.start(20);
    QAbstractEventDispatcher *events = QCoreApplication::eventDispatcher();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        events->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

#endif
