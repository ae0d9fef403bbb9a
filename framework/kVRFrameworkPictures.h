#ifndef KVRFRAMEWORKPICTURES_H
#define KVRFRAMEWORKPICTURES_H

#include <QString>

class QLabel;
class QWidget;

// The pictures of the framework's panels, looked up in the program's
// Resources folder.
namespace kVRPictures {

// Resources/<name>, else Resources/pics_oem/<name>, else
// Resources/Images/<name>; the last candidate when none exists (it then
// shows nothing).
QString findPicture(const QString &applicationFolder, const QString &name);

// The window icon's picture: about.png in Resources/ or Resources/pics_oem/;
// empty when neither holds one.
QString iconPicture(const QString &applicationFolder);

// Resources/libkVRFramework/background.png.
QString backgroundPicture(const QString &applicationFolder);

// Gives the dialog its window icon (when there is one) and lets the label
// show the background picture over the whole dialog, behind its controls.
void decorate(QWidget *dialog, QLabel *back, const QString &applicationFolder);

} // namespace kVRPictures

#endif
