// Writes the main program's proof of a TIFF as a PNG, for the second
// program's tests to compare their own with:
//   tarvel_proof_dump <tiff> <output profile> <intent> <png>
//                     [<gamut-warning png> [<working space>]]
// It runs in the caller's environment (home folder, settings store, display)
// with the built-in sRGB as the screen profile.
#include "ProofOfTiff.h"

#include "app/core/kVR_Tarvel_Application.h"
#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorMonitorProfile.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 5 || args.size() > 7) {
        std::fputs("usage: tarvel_proof_dump <tiff> <output profile> <intent> <png> "
                   "[<gamut-warning png> [<working space>]]\n",
                   stderr);
        return 2;
    }
    QCoreApplication::setOrganizationName(kVR_Tarvel_Application::vendorName());
    QCoreApplication::setApplicationName(kVR_Tarvel_Application::productName());
    kVR_Tarvel_Application::cacheAppLocalDataPath();
    kVR_Color_registerBuiltinProfiles();
    kVR_Color_setMonitorProfileOverride(kVR_Color_builtinProfilePath(3));

    const tarvel_test::Proof proof = tarvel_test::proofAndWarningOfTiff(
        args[1], args[2], args[3].toInt(), args.size() > 6 ? args[6] : QString());
    if (proof.picture.isNull()) {
        std::fputs("tarvel_proof_dump: no picture arrived\n", stderr);
        return 1;
    }
    if (args.size() > 5 && (proof.warning.isNull() || !proof.warning.save(args[5], "PNG")))
        return 1;
    return proof.picture.save(args[4], "PNG") ? 0 : 1;
}
