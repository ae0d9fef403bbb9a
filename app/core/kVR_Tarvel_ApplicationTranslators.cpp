// The interface language and the translators of the application object.

#include "kVR_Tarvel_Application.h"

#include "kVR_Tarvel_Settings.h"

#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QtDebug>

namespace {

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
           || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// Every translator installed here, kept for the life of the process (the
// list itself is never destroyed, so they stay reachable to the very end).
QList<QTranslator *> &keptTranslators()
{
    static QList<QTranslator *> *kept = new QList<QTranslator *>();
    return *kept;
}

// A new translator loading path (QTranslator::load appends ".qm" when needed);
// installed when it loads, else deleted. Null when it did not load. (An
// installed translator is never deleted: the application keeps it listed even
// when it holds no text.)
QTranslator *installIfLoads(const QString &path)
{
    QTranslator *translator = new QTranslator();
    if (!translator->load(path)) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    keptTranslators().append(translator);
    return translator;
}

} // namespace

QString kVR_Tarvel_Application::languageOfLocaleName(const QString &localeName)
{
    if (localeName.size() >= 2 && isAsciiLetter(localeName.at(0))
        && isAsciiLetter(localeName.at(1)))
        return localeName.left(2);
    return QStringLiteral("en");
}

QString kVR_Tarvel_Application::chooseLanguage()
{
    kVR_Tarvel_Settings *settings = kVR_Tarvel_Settings::instance();
    QString lang = settings->language();
    if (lang.isEmpty()) {
        lang = languageOfLocaleName(QLocale::system().name());
        settings->setLanguage(lang);
    }
    return lang;
}

void kVR_Tarvel_Application::installTranslators()
{
    const QString lang = chooseLanguage();
    QLocale::setDefault(QLocale(lang));
    qDebug("actual locale: <%s>", lang.toUtf8().constData());
#ifdef Q_OS_LINUX
    // Qt's own texts come with the system's Qt (its translations folder).
    const QString qtFolder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#else
    const QString qtFolder;
#endif
    installTranslators(lang, resourcesPath(), qtFolder);
}

QList<QTranslator *> kVR_Tarvel_Application::installTranslators(const QString &lang,
                                                                const QString &resourcesFolder,
                                                                const QString &qtFolder)
{
    QList<QTranslator *> installed;
    if (lang != QLatin1String("en")) {
        if (!qtFolder.isEmpty()) {
            if (QTranslator *t = installIfLoads(qtFolder + QStringLiteral("/qt_") + lang))
                installed.append(t);
        }
        // The Resources folder's own Qt translations, searched before the
        // system's.
        const QStringList names =
            QDir(resourcesFolder)
                .entryList(QStringList(QStringLiteral("qt*_%1.qm").arg(lang)), QDir::Files,
                           QDir::NoSort);
        for (const QString &name : names) {
            const QString path = resourcesFolder + QLatin1Char('/') + name;
            if (QTranslator *t = installIfLoads(path))
                installed.append(t);
            else
                qDebug("failed to load qt-translator <%s>", path.toUtf8().constData());
        }
    }

    const QString productPath = resourcesFolder + QStringLiteral("/tarvel_") + lang;
    QTranslator *product = new QTranslator();
    bool loaded = product->load(productPath);
    if (!loaded) {
        qDebug("failed to load tarvel-translator <%s>", productPath.toUtf8().constData());
        loaded = product->load(resourcesFolder + QStringLiteral("/tarvel_en"));
    }
    if (loaded) {
        QCoreApplication::installTranslator(product);
        keptTranslators().append(product);
        installed.append(product);
    } else {
        delete product;
    }
    return installed;
}
