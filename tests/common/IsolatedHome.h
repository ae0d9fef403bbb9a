#ifndef TARVEL_TESTS_ISOLATEDHOME_H
#define TARVEL_TESTS_ISOLATEDHOME_H

// Points HOME and the XDG base folders at a private temporary folder for the
// whole test run, so that settings, data folders and caches never touch the
// real user's folders. Including this header in any source file of a test
// executable is enough: the folders are switched once, during static
// initialisation, before main creates the application object and before any
// settings or standard-path lookup.
//
// TMPDIR points into that folder too. Child processes inherit it, so the
// temporary folders of a child the test kills on purpose (which never get to
// remove their own) lie inside the parent's, and go with it.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

namespace tarvel_test {

struct IsolatedHome
{
    QTemporaryDir dir;

    IsolatedHome()
    {
        const QByteArray root = QFile::encodeName(dir.path());
        qputenv("HOME", root);
        qputenv("XDG_CONFIG_HOME", root + "/config");
        qputenv("XDG_DATA_HOME", root + "/data");
        qputenv("XDG_CACHE_HOME", root + "/cache");
        if (QDir().mkpath(dir.path() + QStringLiteral("/tmp")))
            qputenv("TMPDIR", root + "/tmp");
    }
};

inline IsolatedHome &isolatedHome()
{
    static IsolatedHome home;
    return home;
}

// The temporary home folder.
inline QString isolatedHomePath()
{
    return isolatedHome().dir.path();
}

} // namespace tarvel_test

namespace {
const bool tarvelHomeIsolated = !tarvel_test::isolatedHomePath().isEmpty();
}

#endif
