/*
 * Sets up the shared state of a framework. The constructor makes sure an application object
 * exists, reads the product description and derives product, vendor and language from it. It then
 * names the application and installs translators in a fixed order. Lookups depend on the current
 * product and language, so these steps must run in that order. Preference stores open on first
 * use, one per scope, and are kept.
 */
#include "kVRFrameworkCore.h"

#include "kVRFrameworkEnvironment.h"
#include "kVRStyleDocument.h"

#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QTranslator>
#include <QtDebug>

namespace {

// Used when the description names no vendor, and as the organisation of the maker's preferences
// folder.
const char *const kDefaultVendor = "Corvane";
const char *const kFrameworkName = "kVRFramework";

// A framework used from a program without an application object brings its
// own (never deleted: it lives as long as the process).
void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    // Must be set before the application object is constructed to take effect.
    QCoreApplication::setAttribute(Qt::AA_PluginApplication);
    // Static because QApplication keeps a reference to argc for its whole life.
    static int argc = 0;
    new QApplication(argc, nullptr);
}

} // namespace

kVRFrameworkCore::kVRFrameworkCore(const QString &applicationFolder)
{
    m_language = kVRFrameworkEnv::systemLanguage();
    // Runs before anything that needs an application object: settings, locale and translators.
    ensureApplication();
    m_applicationFolder = kVRFrameworkEnv::programFolder(applicationFolder);
    m_preferencesFolder = makerPreferencesFolder();
    m_style = kVRStyle::readProductDescription(m_applicationFolder);

    // Looked up while the product is still empty and the language the
    // system's: the fallbacks are "_<language>.xml" and "_en.xml".
    m_product = findStyleElement(QStringLiteral("product"));
    qDebug("%s uses Qt version %s", m_product.toUtf8().constData(), qVersion());

    m_vendor = findStyleElement(QStringLiteral("vendor"));
    if (m_vendor.isEmpty())
        m_vendor = QString::fromLatin1(kDefaultVendor);

    // A default-constructed QSettings uses these names.
    QCoreApplication::setApplicationName(m_product);
    QCoreApplication::setOrganizationName(m_vendor);
    QCoreApplication::setOrganizationDomain(m_vendor + QLatin1Char('.')
                                            + findStyleElement(QStringLiteral("prefdomain")));

    // Runs after vendor and product are known, since it opens their settings store.
    chooseLanguage();
    qDebug("Setting language to %s", m_language.toUtf8().constData());
    QLocale::setDefault(QLocale(m_language));

    installTranslators();
}

kVRFrameworkCore::~kVRFrameworkCore()
{
    // Only translators that were installed are removed, and only while the application object
    // still exists.
    for (int i = 0; i < TranslatorCount; ++i) {
        if (m_installed[i] && QCoreApplication::instance())
            QCoreApplication::removeTranslator(m_translators[i].get());
    }
}

QString kVRFrameworkCore::resourcesFolder() const
{
    return m_applicationFolder + QStringLiteral("/Resources");
}

QString kVRFrameworkCore::findStyleElement(const QString &tag) const
{
    return kVRStyle::findStyleElement(m_style, m_applicationFolder, m_product, m_language, tag);
}

QString kVRFrameworkCore::findCustomElement(const QString &tag, const QString &fileName) const
{
    return kVRStyle::findCustomElement(m_applicationFolder, tag, fileName);
}

QSettings *kVRFrameworkCore::preferenceStore(bool frameworkScope)
{
    // One cached store per scope, created on first use. The organisation is vendor + "." +
    // prefdomain, e.g. "V.com" for vendor V and prefdomain com. The application name is
    // kVRFramework or the product.
    std::unique_ptr<QSettings> &store = frameworkScope ? m_frameworkStore : m_productStore;
    if (!store) {
        const QString organisation =
            m_vendor + QLatin1Char('.') + findStyleElement(QStringLiteral("prefdomain"));
        const QString application =
            frameworkScope ? QString::fromLatin1(kFrameworkName) : m_product;
        store = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            organisation, application);
    }
    return store.get();
}

QString kVRFrameworkCore::prefsValue(const QString &key, bool frameworkScope)
{
    if (key.isEmpty()) // no such key; the store would only complain
        return QString();
    // A missing key gives an empty string.
    return preferenceStore(frameworkScope)->value(key, QString()).toString();
}

void kVRFrameworkCore::setPrefsValue(const QString &key, const QString &value,
                                     bool frameworkScope)
{
    if (key.isEmpty())
        return;
    preferenceStore(frameworkScope)->setValue(key, value);
}

const QTranslator *kVRFrameworkCore::translator(TranslatorKind kind) const
{
    // Out-of-range kinds give null rather than indexing past the array.
    return kind >= 0 && kind < TranslatorCount ? m_translators[kind].get() : nullptr;
}

bool kVRFrameworkCore::isTranslatorInstalled(TranslatorKind kind) const
{
    return kind >= 0 && kind < TranslatorCount && m_installed[kind];
}

QString kVRFrameworkCore::makerPreferencesFolder()
{
    // An INI store for the maker with no application name; only its file's folder is used.
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope,
                             QString::fromLatin1(kDefaultVendor), QString());
    return QFileInfo(settings.fileName()).absolutePath();
}

void kVRFrameworkCore::chooseLanguage()
{
    // The application's own settings store when the description names this
    // maker and product.
    if (kVRFrameworkEnv::storeIsOpenable(m_vendor, m_product)
        && kVRFrameworkEnv::storedLanguage(m_vendor, m_product, &m_language))
        return;
    // Otherwise the description's language, else the system's.
    const QString described = findStyleElement(QStringLiteral("language"));
    m_language = described.isEmpty() ? kVRFrameworkEnv::systemLanguage() : described;
}

void kVRFrameworkCore::installTranslators()
{
    // Installed in this order; the one installed last is searched first, so
    // custom texts win over the product's, the product's over Qt's and Qt's
    // over the framework's.
    const QString stems[TranslatorCount] = {
        QStringLiteral("/libkVRFramework/kVRFramework_"),
        QStringLiteral("/qt_"),
        QLatin1Char('/') + m_product + QLatin1Char('_'),
        QStringLiteral("/custom_"),
    };
    const QString folder = resourcesFolder();
    for (int i = 0; i < TranslatorCount; ++i) {
        m_translators[i] = std::make_unique<QTranslator>();
        QTranslator *translator = m_translators[i].get();
        // Each file is tried in the chosen language, then in English. With language de, stem /qt_
        // gives <folder>/Resources/qt_de.qm, else <folder>/Resources/qt_en.qm. A translator whose
        // files both fail stays created but uninstalled.
        if (translator->load(folder + stems[i] + m_language + QStringLiteral(".qm"))
            || translator->load(folder + stems[i] + QStringLiteral("en.qm"))) {
            // Recorded so the destructor removes only what was installed.
            m_installed[i] = QCoreApplication::installTranslator(translator);
        }
    }
}
