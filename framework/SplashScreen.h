#ifndef SPLASHSCREEN_H
#define SPLASHSCREEN_H

#include <QSplashScreen>

class QTimer;

// The splash picture: stays on top, shaped by the picture's transparent
// parts, and closes itself after its display time (8 s unless changed).
// It is released when it closes.
class SplashScreen : public QSplashScreen
{
    Q_OBJECT

public:
    explicit SplashScreen(const QPixmap &picture);

    // The display time of splashes made afterwards; <= 0 restores 8 s.
    static void setDisplayTime(int milliseconds);
    static int displayTime();

private slots:
    void finishSplash();

private:
    QTimer *m_timer = nullptr;
};

#endif
