/*
 * Test support for the densitometer. ProfileFiles writes profile files into a temporary folder
 * when it is built and keeps their paths. DensiRecorder connects to the densitometer's four
 * signals and keeps the latest arguments of each, plus the order the signals arrived in. The
 * expect helpers compare Lab and RGB results against expected values or against the invalid
 * markers. A recorder only sees signals emitted after it is constructed.
 */
#ifndef TARVEL_TESTS_IMAGEVIEW_DENSITOMETERFIXTURE_H
#define TARVEL_TESTS_IMAGEVIEW_DENSITOMETERFIXTURE_H

// Profiles and a signal recorder for the densitometer tests. The profile
// files are written by the test itself into a private folder: the engine's
// built-in sRGB and Adobe-RGB-compatible profiles, a grey profile made with
// lcms2, and a file that is no profile at all. The CMYK output profile is the
// project's own coated-offset profile.

#include "imageview/kVR_Tarvel_Densitometer.h"

#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorSignatures.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <lcms2.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvel_test {

using Lab = kVR_ColorimetryIF::LabColor;
using Rgb = kVR_ColorimetryIF::rgbColor;

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Opening with WriteOnly truncates any existing file; the result is false if the open fails or
    // fewer bytes than given were written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray grayProfileBytes()
{
    cmsToneCurve *gamma = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
    cmsFreeToneCurve(gamma);
    QByteArray bytes;
    cmsUInt32Number size = 0;
    // The first save with a null buffer only reports the needed size; the second fills the resized
    // array. On any failure an empty array is returned, which then gets written as an empty file.
    if (profile && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(int(size));
        cmsSaveProfileToMem(profile, bytes.data(), &size);
    }
    if (profile)
        cmsCloseProfile(profile);
    return bytes;
}

// Profile files in a private folder.
struct ProfileFiles
{
    // Declared first so the folder exists before the constructor body asks it for paths; the
    // folder and its files are removed when the ProfileFiles object is destroyed, so the paths are
    // only usable during its lifetime.
    QTemporaryDir dir;
    QString srgb;
    QString adobe;
    QString gray;
    QString garbage;
    // The path is joined at compile time from the source-directory macro, so it points into the
    // source tree rather than the temporary folder.
    QString cmyk = QStringLiteral(TARVEL_SOURCE_DIR "/Resources/profiles/coated-offset-FOGRA39.icc");

    ProfileFiles()
    {
        srgb = dir.filePath(QStringLiteral("srgb.icc"));
        adobe = dir.filePath(QStringLiteral("adobe.icc"));
        gray = dir.filePath(QStringLiteral("gray.icc"));
        garbage = dir.filePath(QStringLiteral("garbage.icc"));
        // EXPECT rather than ASSERT: a failed write is reported but construction goes on, leaving
        // a missing or partial file.
        EXPECT_TRUE(writeFile(srgb, kVR_Color_builtinProfileData(3)));
        EXPECT_TRUE(writeFile(adobe, kVR_Color_builtinProfileData(2)));
        EXPECT_TRUE(writeFile(gray, grayProfileBytes()));
        // Five hundred repeated bytes with no profile header, for testing how unreadable profiles
        // are handled.
        EXPECT_TRUE(writeFile(garbage, QByteArray(500, 'g')));
    }
};

// What the densitometer emits, the last value of each signal and their order.
struct DensiRecorder
{
    // Counts every imagePixel emission, while the other fields keep only the latest value.
    int pixels = 0;
    // Never cleared, so it holds every signal since construction in arrival order.
    std::vector<std::string> order;
    QPoint pos;
    int orgSpace = 0;
    QVector<double> orgPixel;
    Lab orgLab;
    int workSpace = 0;
    Rgb wrkRGB;
    Lab wrkLab;
    int outSpace = 0;
    QVector<double> outPixel;
    Lab outLab;
    double workDE = 0.0;
    double outputDE = 0.0;
    double customDE = 0.0;

    explicit DensiRecorder(kVR_Tarvel_Densitometer &d)
    {
        // No context object is given, so each lambda runs directly in the emitting thread.
        QObject::connect(&d, &kVR_Tarvel_Densitometer::imagePixel,
                         [this](const QPoint &p, int os, const QVector<double> &op, const Lab &ol,
                                int ws, const Rgb &wr, const Lab &wl, int us,
                                const QVector<double> &up, const Lab &ul) {
                             ++pixels;
                             order.push_back("imagePixel");
                             pos = p;
                             orgSpace = os;
                             orgPixel = op;
                             orgLab = ol;
                             workSpace = ws;
                             wrkRGB = wr;
                             wrkLab = wl;
                             outSpace = us;
                             outPixel = up;
                             outLab = ul;
                         });
        QObject::connect(&d, &kVR_Tarvel_Densitometer::workDeltaE, [this](double v) {
            order.push_back("workDeltaE");
            workDE = v;
        });
        QObject::connect(&d, &kVR_Tarvel_Densitometer::outputDeltaE, [this](double v) {
            order.push_back("outputDeltaE");
            outputDE = v;
        });
        QObject::connect(&d, &kVR_Tarvel_Densitometer::customDeltaE, [this](double v) {
            order.push_back("customDeltaE");
            customDE = v;
        });
    }
};

// The tolerance is an absolute bound applied to each component separately; `what` labels any
// failure message.
inline void expectLab(const Lab &lab, double L, double a, double b, double tolerance,
                      const char *what)
{
    EXPECT_NEAR(lab.L, L, tolerance) << what;
    EXPECT_NEAR(lab.a, a, tolerance) << what;
    EXPECT_NEAR(lab.b, b, tolerance) << what;
}

inline void expectInvalid(const Lab &lab, const char *what)
{
    // An invalid Lab is marked by L = -1 with a and b zero; the values are compared exactly
    // because they are set markers, not computed results.
    EXPECT_EQ(lab.L, -1.0) << what;
    EXPECT_EQ(lab.a, 0.0) << what;
    EXPECT_EQ(lab.b, 0.0) << what;
}

inline void expectInvalid(const Rgb &rgb, const char *what)
{
    EXPECT_EQ(rgb.r, -1.0) << what;
    EXPECT_EQ(rgb.g, -1.0) << what;
    EXPECT_EQ(rgb.b, -1.0) << what;
}

} // namespace tarvel_test

#endif
