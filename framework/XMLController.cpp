/*
 * Holds its own product description, product and language for lookups outside the framework
 * object. The constructor reads the description with the system language. It then replaces that
 * language with a stored one when the product-scope store can be opened and holds one.
 */
#include "XMLController.h"

#include "kVRFrameworkEnvironment.h"
#include "kVRStyleDocument.h"


XMLController::XMLController(const QString &applicationFolder)
    : QObject(nullptr)
{
    m_language = kVRFrameworkEnv::systemLanguage();
    m_applicationFolder = kVRFrameworkEnv::programFolder(applicationFolder);
    m_style = kVRStyle::readProductDescription(m_applicationFolder);
    m_product = findStyleElement(QStringLiteral("product"));

    const QString organisation = findStyleElement(QStringLiteral("vendor")) + QLatin1Char('.')
                                 + findStyleElement(QStringLiteral("prefdomain"));
    bool stored = false;
    if (kVRFrameworkEnv::storeIsOpenable(organisation, m_product))
        stored = kVRFrameworkEnv::storedLanguage(organisation, m_product, &m_language);
    // Reset to the system's language, whatever the failed read left in m_language.
    if (!stored)
        m_language = kVRFrameworkEnv::systemLanguage();
}

QString XMLController::findStyleElement(const QString &tag) const
{
    return kVRStyle::findStyleElement(m_style, m_applicationFolder, m_product, m_language, tag);
}

QString XMLController::findCustomElement(const QString &tag, const QString &fileName) const
{
    return kVRStyle::findCustomElement(m_applicationFolder, tag, fileName);
}
