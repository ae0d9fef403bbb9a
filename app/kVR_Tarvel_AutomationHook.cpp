/*
 * Lets tests drive a started program through environment variables. installFromEnvironment reads
 * them and queues step on the application's event loop. step polls every 50 ms until the first
 * collection window is exposed, then writes a PNG of it to a new file and hands any menu text to
 * triggerWhen. triggerWhen polls for the file named by TARVEL_TEST_TRIGGER_WHEN before triggering
 * the matching menu entry. Each polling chain uses single-shot timers with the application as
 * context and gives up with a warning after its round count.
 */
#include "kVR_Tarvel_AutomationHook.h"

#include "kVR_Tarvel_CollectionWindow.h"
#include "kVR_Tarvel_MainApplication.h"

#include <QAction>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace {

// Polls until the first collection window is exposed, for at most this many
// rounds of pollInterval milliseconds.
const int pollRounds = 600;
// 600 rounds of 50 ms give the window 30 seconds to appear; 6000 rounds give the trigger file 300
// seconds, the 5 minutes the header promises.
const int pollInterval = 50;
// Waits for the file of TARVEL_TEST_TRIGGER_WHEN, in rounds of pollInterval.
const int waitRounds = 6000;

// Searches depth first through submenus in menu-bar order, so the first match in that order wins;
// submenu titles and separators never match, and text is compared as shown, ampersands included.
QAction *findEntry(const QList<QAction *> &actions, const QString &text)
{
    for (QAction *action : actions) {
        if (action->menu()) {
            if (QAction *found = findEntry(action->menu()->actions(), text))
                return found;
        } else if (!action->isSeparator() && action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

// Waits for the file at when (none: at once), then triggers the entry of
// the first collection window.
void triggerWhen(const QString &trigger, const QString &when, int round)
{
    kVR_Tarvel_MainApplication *app = kVR_Tarvel_MainApplication::instance();
    if (!app)
        return;
    // An empty path means no wait. Otherwise the function re-queues itself with round + 1 until
    // the file exists or the rounds run out.
    if (!when.isEmpty() && !QFile::exists(when)) {
        if (round < waitRounds)
            QTimer::singleShot(pollInterval, app, [trigger, when, round]() {
                triggerWhen(trigger, when, round + 1);
            });
        else
            qWarning("test hook: the file to trigger on never came");
        return;
    }
    const QList<kVR_Tarvel_CollectionWindow *> windows = app->collectionWindows();
    // One warning covers both a missing window and a missing entry.
    if (windows.isEmpty()
        || !kVR_Tarvel_AutomationHook::triggerMenuEntry(windows.first(), trigger))
        qWarning("test hook: no menu entry '%s'", trigger.toUtf8().constData());
}

void step(const QString &grabPath, const QString &trigger, const QString &when, int round)
{
    kVR_Tarvel_MainApplication *app = kVR_Tarvel_MainApplication::instance();
    if (!app)
        return;
    const QList<kVR_Tarvel_CollectionWindow *> windows = app->collectionWindows();
    kVR_Tarvel_CollectionWindow *window = windows.isEmpty() ? nullptr : windows.first();
    // A window without a native handle, or one not yet exposed, counts as not on screen.
    const bool onScreen = window && window->windowHandle() && window->windowHandle()->isExposed();
    if (!onScreen) {
        if (round < pollRounds)
            QTimer::singleShot(pollInterval, app, [grabPath, trigger, when, round]() {
                step(grabPath, trigger, when, round + 1);
            });
        else
            qWarning("test hook: no collection window came on screen");
        return;
    }
    // The picture is taken before the trigger, so it shows the window before the entry acts. A
    // failed picture does not stop the trigger.
    if (!grabPath.isEmpty() && !kVR_Tarvel_AutomationHook::grabToNewFile(window, grabPath))
        qWarning("test hook: could not write the picture");
    if (!trigger.isEmpty())
        triggerWhen(trigger, when, 0);
}

} // namespace

namespace kVR_Tarvel_AutomationHook {

void installFromEnvironment()
{
    const QString grabPath = qEnvironmentVariable("TARVEL_TEST_GRAB");
    const QString trigger = qEnvironmentVariable("TARVEL_TEST_TRIGGER");
    const QString when = qEnvironmentVariable("TARVEL_TEST_TRIGGER_WHEN");
    // With neither variable set nothing is queued, so TARVEL_TEST_TRIGGER_WHEN alone has no
    // effect.
    if (grabPath.isEmpty() && trigger.isEmpty())
        return;
    kVR_Tarvel_MainApplication *app = kVR_Tarvel_MainApplication::instance();
    if (!app)
        return;
    QTimer::singleShot(0, app, [grabPath, trigger, when]() { step(grabPath, trigger, when, 0); });
}

bool grabToNewFile(QWidget *widget, const QString &path)
{
    if (!widget || path.isEmpty())
        return false;
    const QPixmap picture = widget->grab();
    QFile file(path);
    // NewOnly: fails when the file exists, so nothing is ever overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    const bool written = picture.save(&file, "PNG");
    file.close();
    // Removing is limited to a file this call created, because NewOnly made the open fail for any
    // existing file.
    if (!written)
        file.remove();
    return written;
}

bool triggerMenuEntry(QMainWindow *window, const QString &text)
{
    if (!window || !window->menuBar())
        return false;
    QAction *action = findEntry(window->menuBar()->actions(), text);
    if (!action)
        return false;
    action->trigger();
    return true;
}

} // namespace kVR_Tarvel_AutomationHook
