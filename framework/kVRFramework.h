#ifndef KVRFRAMEWORK_H
#define KVRFRAMEWORK_H

#include "kVRFrameworkCore.h"

#include <QObject>

class QWidget;

// The process-wide application framework. Created by the first call of
// instance() (the program entry makes that call before the event loop runs;
// every exported kVR_ function calls it too) and kept until the process ends.
// Its state and set-up are those of kVRFrameworkCore, for the program's own
// folder. GUI thread only.
class kVRFramework : public QObject, public kVRFrameworkCore
{
    Q_OBJECT

public:
    static kVRFramework *instance();

    // About panel, modal. An empty libraryVersion shows the description's
    // libversion.
    void aboutPanel(QWidget *parent, const QString &libraryVersion);
    // Support panel, modal. An empty libraryVersion shows the description's
    // libversion, else "N/A".
    void supportPanel(QWidget *parent, const QString &libraryVersion);
    // The splash picture, with the automatic update check behind it.
    void splashPanel();
    // Opens the product manual.
    void showHelp();
    // The update check: at once and visible when manual, else only when the
    // user has switched the automatic check on.
    void searchUpdate(QWidget *parent, bool manual);

private:
    kVRFramework();
};

#endif
