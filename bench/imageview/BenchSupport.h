#ifndef TARVEL_BENCH_BENCHSUPPORT_H
#define TARVEL_BENCH_BENCHSUPPORT_H

// What the image view's benchmarks share: a private home whose settings
// name the built-in Lab profile, and the image size of a run.

#include "engine/kVR_ColorBuiltinProfiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>

// Points HOME and the XDG folders at a temporary folder for the life of the
// object; setUpApplication then names the organisation and application and
// stores the default Lab profile.
class BenchHome
{
public:
    BenchHome()
    {
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/data")));
    }

    static void setUpApplication()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
        QCoreApplication::setApplicationName(QStringLiteral("tarvel"));
        QSettings store;
        store.setValue(QStringLiteral("/defaultLabProfilePath"), kVR_Color_builtinProfilePath(0));
        store.sync();
    }

private:
    QTemporaryDir m_home;
};

// Rows of an image of this width with 24 megapixels, or with
// TARVEL_BENCH_MEGAPIXELS megapixels when that is set (up to 200).
inline int benchMegapixelRows(int width)
{
    double megapixels = 24.0;
    if (const char *env = std::getenv("TARVEL_BENCH_MEGAPIXELS")) {
        const double value = std::atof(env);
        if (value > 0.0 && value <= 200.0)
            megapixels = value;
    }
    return std::max(1, int(megapixels * 1e6 / width + 0.5));
}

#endif
