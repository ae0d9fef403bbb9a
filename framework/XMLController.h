#ifndef XMLCONTROLLER_H
#define XMLCONTROLLER_H

#include <QDomDocument>
#include <QObject>
#include <QString>

// The product description lookups for code that keeps its own copy of them
// (the web-service client). Reads the product description of the program's
// folder on construction and chooses its language from the product-scope
// preference store (vendor + "." + prefdomain, product): "language", else
// "languageCode", else the system's. The description's language element and
// the application's settings store are not consulted.
class XMLController : public QObject
{
    Q_OBJECT

public:
    // applicationFolder: the program's folder; empty for the running
    // program's.
    explicit XMLController(const QString &applicationFolder = QString());

    // As kVRFramework::findStyleElement, on this controller's own fields.
    QString findStyleElement(const QString &tag) const;
    // As kVRFramework::findCustomElement.
    QString findCustomElement(const QString &tag, const QString &fileName) const;

    const QString &applicationFolder() const { return m_applicationFolder; }
    const QString &product() const { return m_product; }
    const QString &language() const { return m_language; }

private:
    QString m_applicationFolder;
    QString m_product;
    QDomDocument m_style;
    QString m_language;
};

#endif
