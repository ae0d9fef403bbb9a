#ifndef TARVEL_TESTS_DIALOGS_COMMALOCALE_H
#define TARVEL_TESTS_DIALOGS_COMMALOCALE_H

// A German locale, whose decimal separator is a comma, built with localedef
// into a private folder (LOCPATH) and made the process's C locale for the
// lifetime of the object.

#include <QProcess>
#include <QTemporaryDir>

#include <clocale>
#include <cstdlib>
#include <string>

class CommaLocale
{
public:
    CommaLocale()
    {
        if (!dir.isValid())
            return;
        const QString target = dir.path() + "/de_DE.UTF-8";
        QProcess localedef;
        localedef.start("localedef", {"-i", "de_DE", "-f", "UTF-8", target});
        if (!localedef.waitForFinished(120000) || localedef.exitStatus() != QProcess::NormalExit)
            return;
        // localedef may warn (exit code 1) and still write the locale.
        const char *old = std::getenv("LOCPATH");
        hadLocPath = old != nullptr;
        if (old)
            oldLocPath = old;
        setenv("LOCPATH", dir.path().toLocal8Bit().constData(), 1);
        const char *previous = std::setlocale(LC_ALL, nullptr);
        previousLocale = previous ? previous : "C";
        active = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    ~CommaLocale()
    {
        std::setlocale(LC_ALL, previousLocale.c_str());
        if (hadLocPath)
            setenv("LOCPATH", oldLocPath.c_str(), 1);
        else
            unsetenv("LOCPATH");
    }
    CommaLocale(const CommaLocale &) = delete;
    CommaLocale &operator=(const CommaLocale &) = delete;

    // Whether the comma locale is in force.
    bool isActive() const { return active; }

private:
    QTemporaryDir dir;
    bool active = false;
    bool hadLocPath = false;
    std::string oldLocPath;
    std::string previousLocale = "C";
};

#endif
