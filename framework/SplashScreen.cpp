/*
 * A self-closing splash window. The constructor masks it to the picture's opaque parts when the
 * picture has alpha, then starts a single-shot timer whose timeout closes it. With
 * WA_DeleteOnClose, closing also deletes it.
 */
#include "SplashScreen.h"

#include <QBitmap>
#include <QTimer>

namespace {

const int kDefaultDisplayTime = 8000;

// A function-local static; zero means no override, so displayTime falls back to the default.
int &displayTimeOverride()
{
    static int milliseconds = 0;
    return milliseconds;
}

} // namespace

SplashScreen::SplashScreen(const QPixmap &picture)
    : QSplashScreen(picture, Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("SplashScreen"));
    setAttribute(Qt::WA_DeleteOnClose);
    if (!picture.isNull() && picture.hasAlphaChannel())
        setMask(picture.mask());
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &SplashScreen::finishSplash);
    m_timer->start(displayTime());
}

void SplashScreen::setDisplayTime(int milliseconds)
{
    displayTimeOverride() = milliseconds;
}

int SplashScreen::displayTime()
{
    return displayTimeOverride() > 0 ? displayTimeOverride() : kDefaultDisplayTime;
}

void SplashScreen::finishSplash()
{
    close();
}
