/*
 * Tests the indirection behind kVR_Tarvel_Dialogs::instance(). A ScopedDialogs installs a
 * ScriptedDialogs for its lifetime and puts the previous instance back when it ends. The scripted
 * object answers each request from its queue for that kind of request, records every call, and
 * gives a cancel value once a queue is empty. Without a scripted object, exec runs the real
 * dialog.
 */
#include "ScriptedDialogs.h"

#include <QDialog>
#include <QTimer>


#include <gtest/gtest.h>

TEST(Dialogs, DefaultInstanceUntilReplacedAndBack)
{
    kVR_Tarvel_Dialogs *byDefault = kVR_Tarvel_Dialogs::instance();
    ASSERT_NE(byDefault, nullptr);
    ScriptedDialogs scripted;
    {
        ScopedDialogs scope(&scripted);
        EXPECT_EQ(kVR_Tarvel_Dialogs::instance(), &scripted);
    }
    EXPECT_EQ(kVR_Tarvel_Dialogs::instance(), byDefault);
}

TEST(Dialogs, ScriptedAnswersInOrderThenCancel)
{
    ScriptedDialogs scripted;
    ScopedDialogs scope(&scripted);
    scripted.fileAnswers << "/a" << "/b";
    scripted.questionAnswers << true;
    scripted.colorAnswers << QColor(1, 2, 3);
    kVR_Tarvel_Dialogs *d = kVR_Tarvel_Dialogs::instance();
    EXPECT_EQ(d->openFileName(nullptr, "c", "/f", "x (*)"), "/a");
    EXPECT_EQ(d->saveFileName(nullptr, "c", "/f", QString()), "/b");
    // Open and save both took answers from fileAnswers, so that queue is now empty and the
    // directory request gets the empty, cancelled path.
    EXPECT_EQ(d->existingDirectory(nullptr, "c", "/f"), QString());
    EXPECT_TRUE(d->question(nullptr, "t", "q"));
    // The single question answer is used up, so the second question is answered false.
    EXPECT_FALSE(d->question(nullptr, "t", "q"));
    EXPECT_EQ(d->color(nullptr, Qt::red, "t"), QColor(1, 2, 3));
    EXPECT_FALSE(d->color(nullptr, Qt::red, "t").isValid());
    EXPECT_EQ(scripted.count("question"), 2);
    ASSERT_NE(scripted.last("open"), nullptr);
    EXPECT_EQ(scripted.last("open")->filter, "x (*)");
}

TEST(Dialogs, NestedRunIsAnsweredWithoutTimers)
{
    ScriptedDialogs scripted;
    ScopedDialogs scope(&scripted);
    QDialog dialog;
    dialog.setWindowTitle("Inner");
    // No onExec is set, so the dialog is rejected without running an event loop and no timer is
    // needed to close it.
    EXPECT_EQ(kVR_Tarvel_Dialogs::instance()->exec(&dialog), QDialog::Rejected);
    scripted.onExec = [](QDialog *d) { return d->windowTitle() == "Inner" ? 1 : 0; };
    EXPECT_EQ(kVR_Tarvel_Dialogs::instance()->exec(&dialog), QDialog::Accepted);
    EXPECT_EQ(scripted.count("exec"), 2);
}

TEST(Dialogs, DefaultRunExecutesTheDialog)
{
    QDialog dialog;
    // The default exec blocks in the dialog's event loop, so a zero-delay timer ends it with the
    // code 7 that exec must pass through.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.done(7); });
    EXPECT_EQ(kVR_Tarvel_Dialogs::instance()->exec(&dialog), 7);
    // A null dialog is rejected rather than run.
    EXPECT_EQ(kVR_Tarvel_Dialogs::instance()->exec(nullptr), QDialog::Rejected);
}
