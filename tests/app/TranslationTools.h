/*
 * Compiles a one-context test translation file: makeQm writes a Qt Linguist TS document for
 * language de_DE beside the target, runs the lrelease program whose path the build supplies as
 * TARVEL_LRELEASE, and reports success only if it ended normally with exit code 0 and left the .qm
 * file.
 */
#ifndef TARVEL_TESTS_TRANSLATIONTOOLS_H
#define TARVEL_TESTS_TRANSLATIONTOOLS_H

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// Writes a TS file of one context with the given (source, translation) pairs
// and compiles it with lrelease into qmPath. False when lrelease fails.
inline bool makeQm(const QString &qmPath, const QString &context,
                   const std::vector<std::pair<QString, QString>> &messages)
{
    // The TS file sits beside the output (x.qm gives x.qm.ts) and stays after compiling.
    const QString tsPath = qmPath + QStringLiteral(".ts");
    QFile ts(tsPath);
    if (!ts.open(QIODevice::WriteOnly))
        return false;
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                  "<!DOCTYPE TS>\n<TS version=\"2.1\" language=\"de_DE\">\n"
                                  "<context>\n<name>%1</name>\n")
                       .arg(context);
    // Each pair becomes one message, inserted as given with no XML escaping.
    for (const auto &m : messages)
        text += QStringLiteral("<message><source>%1</source><translation>%2</translation>"
                               "</message>\n")
                    .arg(m.first, m.second);
    text += QStringLiteral("</context>\n</TS>\n");
    ts.write(text.toUtf8());
    ts.close();

    QProcess lrelease;
    lrelease.start(QStringLiteral(TARVEL_LRELEASE),
                   {QStringLiteral("-silent"), tsPath, QStringLiteral("-qm"), qmPath});
    // A failed start or a run past 60 seconds also gives false.
    return lrelease.waitForFinished(60000) && lrelease.exitStatus() == QProcess::NormalExit
           && lrelease.exitCode() == 0 && QFile::exists(qmPath);
}

#endif
