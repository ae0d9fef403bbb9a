#ifndef KVR_TARVEL_AUTOMATIONHOOK_H
#define KVR_TARVEL_AUTOMATIONHOOK_H

#include <QString>

class QMainWindow;
class QWidget;

// Lets the program's own tests drive a started program, and does nothing
// unless they ask for it through the environment:
//
// - TARVEL_TEST_GRAB: a path of a file that does not exist yet. Once the
//   first collection window is on screen, a picture of it is written there as
//   PNG; an existing file is never written to.
// - TARVEL_TEST_TRIGGER: the text of a menu entry of the first collection
//   window as shown (for example "&Quit"). Once the window is on screen (and
//   after the picture), that entry is triggered as if the user had chosen it.
// - TARVEL_TEST_TRIGGER_WHEN: a path; the entry is triggered only once a file
//   exists there (looked for every 50 ms, for at most 5 minutes), so that a
//   test chooses the moment, as a user does.
//
// Nothing else can be done through it: it only does what a user could do.
namespace kVR_Tarvel_AutomationHook {

// Reads the variables and arranges the steps; call it before the event
// loop starts.
void installFromEnvironment();

// Writes a picture of the widget as PNG to path; false when a file exists
// there already or it cannot be written.
bool grabToNewFile(QWidget *widget, const QString &path);

// Triggers the first menu entry of the window's menu bar whose text is text;
// false when there is none.
bool triggerMenuEntry(QMainWindow *window, const QString &text);

} // namespace kVR_Tarvel_AutomationHook

#endif
