/*
 * Sets up the application object: the constructor names the application before anything reads the
 * settings and fixes the app-local data folder, the event filter turns every key press and release
 * in the process into signals without consuming any event, and the destructor destroys the
 * settings singleton before removing the filter. updateGamutWarning does nothing in this class.
 */
#include "kVR_Tarvel_Application.h"

#include "kVR_Tarvel_Settings.h"

#include <QEvent>
#include <QKeyEvent>

kVR_Tarvel_Application::kVR_Tarvel_Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
    installEventFilter(this);

    // Before the first use of the settings: the store takes the names that
    // are set when it is created.
    setOrganizationName(vendorName());
    setApplicationName(productName());
    setOrganizationDomain(QStringLiteral("corvane.com"));
    setApplicationVersion(QStringLiteral("2.0.3"));
    setQuitOnLastWindowClosed(true);

    cacheAppLocalDataPath();
}

kVR_Tarvel_Application::~kVR_Tarvel_Application()
{
    kVR_Tarvel_Settings::destroyInstance();
    removeEventFilter(this);
}

bool kVR_Tarvel_Application::eventFilter(QObject *watched, QEvent *event)
{
    Q_UNUSED(watched);
    if (!event)
        return false;
    if (event->type() == QEvent::KeyPress) {
        const QKeyEvent *key = static_cast<const QKeyEvent *>(event);
        emit keyPress(key->key(), key->modifiers());
    } else if (event->type() == QEvent::KeyRelease) {
        const QKeyEvent *key = static_cast<const QKeyEvent *>(event);
        emit keyRelease(key->key(), key->modifiers());
    }
    return false;
}

void kVR_Tarvel_Application::updateGamutWarning()
{
}
