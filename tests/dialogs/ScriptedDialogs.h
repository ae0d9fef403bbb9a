#ifndef TARVEL_TESTS_SCRIPTEDDIALOGS_H
#define TARVEL_TESTS_SCRIPTEDDIALOGS_H

// A dialogs layer that answers from queues and records what was asked, so a
// test drives file, colour and message dialogs and nested modal runs without
// a user. Install it for one scope with ScopedDialogs.

#include "dialogs/kVR_Tarvel_Dialogs.h"

#include <QColor>
#include <QDialog>
#include <QQueue>
#include <QString>
#include <QStringList>

#include <functional>

struct ScriptedDialogs : kVR_Tarvel_Dialogs
{
    struct Asked
    {
        QString kind;    // "open", "openMany", "save", "folder", "color", "question",
                         // "information", "warning", "critical", "showWarning", "exec"
        QWidget *parent = nullptr;
        QString caption; // caption or title
        QString where;   // start folder or path, or the text of a box
        QString filter;
    };

    QQueue<QString> fileAnswers;        // open, save, folder; empty queue -> cancel
    QQueue<QStringList> filesAnswers;   // openMany
    QQueue<QColor> colorAnswers;        // empty queue -> cancelled (invalid colour)
    QQueue<bool> questionAnswers;       // empty queue -> No
    // Answers a nested modal run; without one the run is rejected at once.
    std::function<int(QDialog *)> onExec;
    QList<Asked> asked;

    int count(const QString &kind) const
    {
        int n = 0;
        for (const Asked &a : asked)
            n += a.kind == kind;
        return n;
    }
    const Asked *last(const QString &kind) const
    {
        for (int i = asked.size() - 1; i >= 0; --i)
            if (asked[i].kind == kind)
                return &asked[i];
        return nullptr;
    }

    QString openFileName(QWidget *p, const QString &c, const QString &f, const QString &fl) override
    {
        asked.append({"open", p, c, f, fl});
        return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
    }
    QStringList openFileNames(QWidget *p, const QString &c, const QString &f,
                              const QString &fl) override
    {
        asked.append({"openMany", p, c, f, fl});
        return filesAnswers.isEmpty() ? QStringList() : filesAnswers.dequeue();
    }
    QString saveFileName(QWidget *p, const QString &c, const QString &f, const QString &fl) override
    {
        asked.append({"save", p, c, f, fl});
        return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
    }
    QString existingDirectory(QWidget *p, const QString &c, const QString &f) override
    {
        asked.append({"folder", p, c, f, QString()});
        return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
    }
    QColor color(QWidget *p, const QColor &initial, const QString &title) override
    {
        asked.append({"color", p, title, initial.name(), QString()});
        return colorAnswers.isEmpty() ? QColor() : colorAnswers.dequeue();
    }
    bool question(QWidget *p, const QString &t, const QString &text) override
    {
        asked.append({"question", p, t, text, QString()});
        return questionAnswers.isEmpty() ? false : questionAnswers.dequeue();
    }
    void information(QWidget *p, const QString &t, const QString &text) override
    {
        asked.append({"information", p, t, text, QString()});
    }
    void warning(QWidget *p, const QString &t, const QString &text) override
    {
        asked.append({"warning", p, t, text, QString()});
    }
    void critical(QWidget *p, const QString &t, const QString &text) override
    {
        asked.append({"critical", p, t, text, QString()});
    }
    void showWarning(QWidget *p, const QString &t, const QString &text) override
    {
        asked.append({"showWarning", p, t, text, QString()});
    }
    int exec(QDialog *dialog) override
    {
        asked.append({"exec", dialog, dialog ? dialog->windowTitle() : QString(), QString(),
                      QString()});
        return onExec ? onExec(dialog) : int(QDialog::Rejected);
    }
};

// Installs a dialogs layer for the lifetime of the object.
struct ScopedDialogs
{
    explicit ScopedDialogs(kVR_Tarvel_Dialogs *dialogs) { kVR_Tarvel_Dialogs::setInstance(dialogs); }
    ~ScopedDialogs() { kVR_Tarvel_Dialogs::setInstance(nullptr); }
    ScopedDialogs(const ScopedDialogs &) = delete;
    ScopedDialogs &operator=(const ScopedDialogs &) = delete;
};

#endif
