#ifndef FRAMEWORKTESTSUPPORT_H
#define FRAMEWORKTESTSUPPORT_H

// Helpers of the framework tests: a temporary program folder with its files,
// a capture of the Qt debug log, the application state that a framework
// changes, and translation files made with lrelease.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "framework/FrameworkClient.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// Readable texts in failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace fwtest {

// The settings folder of the whole test run (set up before any test).
QString configFolder();

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

// A product description with the given direct children of the root.
inline QByteArray styleXml(const QByteArray &children)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<applicationstyle>\n" + children
           + "\n</applicationstyle>\n";
}

// A temporary program folder ("<tmp>/program dir", with a blank in it).
class ProgramFolder
{
public:
    ProgramFolder() : m_path(m_dir.path() + QStringLiteral("/program dir"))
    {
        QDir().mkpath(m_path + QStringLiteral("/Resources"));
    }
    const QString &path() const { return m_path; }
    QString resources() const { return m_path + QStringLiteral("/Resources"); }
    bool write(const QString &relative, const QByteArray &bytes) const
    {
        return writeFile(m_path + QLatin1Char('/') + relative, bytes);
    }
    bool isValid() const { return m_dir.isValid(); }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// Collects the Qt debug log while it lives.
class MessageCapture
{
public:
    MessageCapture() : m_previous(qInstallMessageHandler(&MessageCapture::handler))
    {
        messages().clear();
    }
    ~MessageCapture() { qInstallMessageHandler(m_previous); }
    const QStringList &lines() const { return messages(); }
    bool contains(const QString &line) const { return messages().contains(line); }

private:
    static QStringList &messages()
    {
        static QStringList list;
        return list;
    }
    static void handler(QtMsgType, const QMessageLogContext &, const QString &text)
    {
        messages().append(text);
    }
    QtMessageHandler m_previous;
};

// Restores the application's names and the default locale, which a framework
// sets process-wide.
class ApplicationStateGuard
{
public:
    ApplicationStateGuard()
        : m_name(QCoreApplication::applicationName()),
          m_organisation(QCoreApplication::organizationName()),
          m_domain(QCoreApplication::organizationDomain())
    {
    }
    ~ApplicationStateGuard()
    {
        QCoreApplication::setApplicationName(m_name);
        QCoreApplication::setOrganizationName(m_organisation);
        QCoreApplication::setOrganizationDomain(m_domain);
        QLocale::setDefault(m_locale);
    }

private:
    QString m_name, m_organisation, m_domain;
    QLocale m_locale;
};

// Writes key = value into the native user store of organisation/application;
// a null value removes the key.
inline void storeValue(const QString &organisation, const QString &application,
                       const char *key, const char *value)
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, organisation, application);
    if (value)
        store.setValue(QString::fromLatin1(key), QString::fromUtf8(value));
    else
        store.remove(QString::fromLatin1(key));
    store.sync();
}

// The product element of the description a FrameworkClient loaded.
inline std::string clientProduct(const FrameworkClient &client)
{
    const TiXmlElement *root = client.styleDocument().RootElement();
    const TiXmlElement *product = root ? root->FirstChildElement("product") : nullptr;
    const char *text = product ? product->GetText() : nullptr;
    return text ? text : "";
}

inline QString lreleasePath()
{
    const QString qtTool = QStringLiteral("/usr/lib/qt5/bin/lrelease");
    if (QFileInfo(qtTool).isExecutable())
        return qtTool;
    return QStandardPaths::findExecutable(QStringLiteral("lrelease"));
}

// Builds a .qm file at qmPath in which the context ("FrameworkTest" unless
// given) translates
// each source text of the pairs (source, translation). False when lrelease is
// missing or fails.
inline bool makeQm(const QString &qmPath, const QString &language,
                   const QList<QPair<QString, QString>> &messages,
                   const QString &context = QStringLiteral("FrameworkTest"))
{
    const QString tool = lreleasePath();
    if (tool.isEmpty())
        return false;
    QByteArray ts = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
                    "<TS version=\"2.1\" language=\"" + language.toUtf8() + "\">\n"
                    "<context>\n<name>" + context.toUtf8() + "</name>\n";
    for (const auto &m : messages) {
        ts += "<message>\n<source>" + m.first.toHtmlEscaped().toUtf8() + "</source>\n"
              "<translation>" + m.second.toHtmlEscaped().toUtf8() + "</translation>\n"
              "</message>\n";
    }
    ts += "</context>\n</TS>\n";
    QTemporaryDir work;
    const QString tsPath = work.path() + QStringLiteral("/fixture.ts");
    if (!writeFile(tsPath, ts) || !QDir().mkpath(QFileInfo(qmPath).absolutePath()))
        return false;
    QProcess process;
    process.start(tool, {QStringLiteral("-silent"), tsPath, QStringLiteral("-qm"), qmPath});
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0 && QFileInfo(qmPath).isFile();
}

} // namespace fwtest

#endif
