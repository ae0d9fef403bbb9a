#ifndef KVRFRAMEWORKCORE_H
#define KVRFRAMEWORKCORE_H

#include <QDomDocument>
#include <QString>

#include <array>
#include <memory>

class QSettings;
class QTranslator;

// The state of the application framework and how it is set up: the product
// description, the names of the application, the interface language, the
// framework's translators and its preference stores. The process-wide
// framework (kVRFramework) is one of these; tests build as many as they like.
//
// Construction, in order: reads the product description of the program
// folder, names the application after it (product, vendor, vendor + "." +
// prefdomain), chooses the language (the settings store of vendor and
// product, else the description's language, else the system's), makes it the
// default locale and installs the framework, Qt, product and custom
// translators of the resources folder. Only the GUI thread uses it.
class kVRFrameworkCore
{
public:
    enum TranslatorKind {
        FrameworkTranslator,
        QtTranslator,
        ProductTranslator,
        CustomTranslator,
        TranslatorCount
    };

    // applicationFolder: the program's folder; empty for the folder of the
    // running program. Creates a QApplication when none exists yet.
    explicit kVRFrameworkCore(const QString &applicationFolder = QString());
    // Uninstalls and deletes the translators and closes the stores. The
    // application's names and the default locale stay as they were set.
    ~kVRFrameworkCore();
    kVRFrameworkCore(const kVRFrameworkCore &) = delete;
    kVRFrameworkCore &operator=(const kVRFrameworkCore &) = delete;

    // The description's vendor, "Corvane" when it names none.
    const QString &vendor() const { return m_vendor; }
    const QString &product() const { return m_product; }
    // Absolute, with "/" separators.
    const QString &applicationFolder() const { return m_applicationFolder; }
    // applicationFolder() + "/Resources".
    QString resourcesFolder() const;
    // The last library version handed to the about or support panel.
    const QString &libraryVersion() const { return m_libraryVersion; }
    void setLibraryVersion(const QString &version) { m_libraryVersion = version; }
    const QString &preferencesFolder() const { return m_preferencesFolder; }
    // Two letters (or whatever text the settings store holds).
    const QString &language() const { return m_language; }
    const QDomDocument &styleDocument() const { return m_style; }

    // The tag's value in the product description, else in the localised
    // description product + "_" + language + ".xml", else in
    // product + "_en.xml".
    QString findStyleElement(const QString &tag) const;
    // The tag's value in the named XML file (a bare name lies in the
    // resources folder), read at each call.
    QString findCustomElement(const QString &tag, const QString &fileName) const;

    // The framework-scope store (application "kVRFramework") or the
    // product-scope store (application = product), both of organisation
    // vendor + "." + prefdomain; opened on first use and kept.
    QSettings *preferenceStore(bool frameworkScope);
    // The key's value as text, empty when absent.
    QString prefsValue(const QString &key, bool frameworkScope);
    void setPrefsValue(const QString &key, const QString &value, bool frameworkScope);

    // Each translator exists whether or not one of its files loaded.
    const QTranslator *translator(TranslatorKind kind) const;
    bool isTranslatorInstalled(TranslatorKind kind) const;

    // The folder of the user-scope INI file of the maker (organisation
    // "Corvane", no application name); the file itself is not touched.
    static QString makerPreferencesFolder();

private:
    void chooseLanguage();
    void installTranslators();

    QString m_vendor;
    QString m_product;
    QString m_applicationFolder;
    QString m_libraryVersion;
    QString m_preferencesFolder;
    QString m_language;
    QDomDocument m_style;
    std::unique_ptr<QSettings> m_productStore;
    std::unique_ptr<QSettings> m_frameworkStore;
    std::array<std::unique_ptr<QTranslator>, TranslatorCount> m_translators;
    std::array<bool, TranslatorCount> m_installed{};
};

#endif
