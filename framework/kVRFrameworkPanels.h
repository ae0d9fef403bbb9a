#ifndef KVRFRAMEWORKPANELS_H
#define KVRFRAMEWORKPANELS_H

#include <QString>

class QWidget;
class kVRFrameworkCore;

// The framework's panels for a given framework state: the process-wide
// framework (kVRFramework) shows them for the running program.
namespace kVRPanels {

// About panel, modal. An empty libraryVersion shows the description's
// libversion.
void aboutPanel(kVRFrameworkCore &framework, QWidget *parent, const QString &libraryVersion);
// Support panel, modal. An empty libraryVersion shows the description's
// libversion, else "N/A".
void supportPanel(kVRFrameworkCore &framework, QWidget *parent, const QString &libraryVersion);
// The splash picture, and the automatic update check at once.
void splashPanel(kVRFrameworkCore &framework);
// Opens the manual: Resources/<tr("manual")> <vendor> <product>.pdf, else
// the description's manual in the program's folder; else nothing.
void showHelp(kVRFrameworkCore &framework);
// The update check: at once and visible when manual, else only when the
// user has switched the automatic check on.
void searchUpdate(kVRFrameworkCore &framework, QWidget *parent, bool manual);

} // namespace kVRPanels

#endif
