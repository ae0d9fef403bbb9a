#include "kVR_Tarvel_CollectionWindow.h"

#include "kVR_Tarvel_MainApplication.h"

#include "app/core/kVR_Tarvel_Application.h"
#include "app/core/kVR_Tarvel_Settings.h"
#include "engine/kVR_ColorSignatures.h"
#include "imageview/kVR_Tarvel_ImageMatcher.h"

#include <QAction>
#include <QCloseEvent>
#include <QEvent>
#include <QMenuBar>
#include <QStackedLayout>

kVR_Tarvel_CollectionWindow::kVR_Tarvel_CollectionWindow(QWidget *parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("kVR_Tarvel_CollectionWindow"));
    resize(1007, 827);

    if (kVR_Tarvel_MainApplication *app = kVR_Tarvel_MainApplication::instance())
        setMenuBar(app->createMenuBar(this));

    m_windowAction = new QAction(this);
    m_windowAction->setCheckable(true);
    connect(m_windowAction, &QAction::triggered, this, &kVR_Tarvel_CollectionWindow::bringToFront);

    QWidget *central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralWidget"));
    setCentralWidget(central);
    m_viewStack = new QStackedLayout(central);

    setFocusPolicy(Qt::StrongFocus);
    installEventFilter(this);
}

kVR_Tarvel_CollectionWindow::~kVR_Tarvel_CollectionWindow()
{
    // The views go with their parent; they stop sending first.
    for (kVR_Tarvel_ImageMatcher *view : qAsConst(m_views))
        view->setCollectionWindow(nullptr);
}

QAction *kVR_Tarvel_CollectionWindow::windowAction() const
{
    return m_windowAction;
}

bool kVR_Tarvel_CollectionWindow::wantSyncParameter() const
{
    return m_wantSync;
}

void kVR_Tarvel_CollectionWindow::setWantSyncParameter(bool wantSync)
{
    m_wantSync = wantSync;
}

QStringList kVR_Tarvel_CollectionWindow::imageList() const
{
    return m_images;
}

void kVR_Tarvel_CollectionWindow::setImageList(const QStringList &paths)
{
    for (const QString &path : paths) {
        if (path.isEmpty())
            continue;
        const int at = m_currentImage + 1;
        m_images.insert(at, path);
        m_fixedPoints.insert(at, QList<QPointF>());
        kVR_Tarvel_ImageMatcher *view =
            new kVR_Tarvel_ImageMatcher(this, centralWidget(), Qt::WindowFlags());
        view->setShowGamutWarning(m_showGamutWarning);
        connect(view, &kVR_Tarvel_ImageMatcher::dropped, this,
                &kVR_Tarvel_CollectionWindow::dropped);
        m_views.insert(at, view);
        m_viewStack->insertWidget(at, view);
        view->setImagePath(path, false);
        m_currentImage = at;
        m_viewStack->setCurrentWidget(view);
    }
}

QList<kVR_Tarvel_ImageMatcher *> kVR_Tarvel_CollectionWindow::imageViews() const
{
    return m_views;
}

kVR_Tarvel_ImageMatcher *kVR_Tarvel_CollectionWindow::currentImageView() const
{
    return m_currentImage >= 0 && m_currentImage < m_views.size() ? m_views.at(m_currentImage)
                                                                  : nullptr;
}

QList<QList<QPointF>> kVR_Tarvel_CollectionWindow::fixedDensiPtsList() const
{
    return m_fixedPoints;
}

void kVR_Tarvel_CollectionWindow::setFixedDensiPtsList(const QList<QList<QPointF>> &list)
{
    for (int i = 0; i < m_images.size() && i < list.size(); ++i) {
        m_fixedPoints[i] = list.at(i);
        if (i < m_views.size())
            m_views.at(i)->setFixedDensiPts(list.at(i));
    }
}

int kVR_Tarvel_CollectionWindow::currentImageIndex() const
{
    return m_currentImage;
}

void kVR_Tarvel_CollectionWindow::setCurrentImageIndex(int index)
{
    if (index >= 0 && index < m_images.size()) {
        m_currentImage = index;
        if (index < m_views.size())
            m_viewStack->setCurrentWidget(m_views.at(index));
    }
}

void kVR_Tarvel_CollectionWindow::setShowGamutWarning(bool show)
{
    m_showGamutWarning = show;
    for (kVR_Tarvel_ImageMatcher *view : qAsConst(m_views))
        view->setShowGamutWarning(show);
}

QWidget *kVR_Tarvel_CollectionWindow::hostWidget()
{
    return this;
}

const kVR_Tarvel_ImageParameter &kVR_Tarvel_CollectionWindow::imageParameter() const
{
    return m_imageParameter;
}

bool kVR_Tarvel_CollectionWindow::checkImageFormat(int channels, std::uint32_t colorSpace,
                                                   bool hasEmbeddedProfile, bool isRawFile)
{
    constexpr std::uint32_t none = 0x20202020u;
    if (m_channels != 0 && m_channels != channels)
        return false;
    if (m_colorSpace != none && m_colorSpace != colorSpace)
        return false;
    if (m_channels != 0)
        return true;

    // The first image fixes the collection's format.
    m_channels = channels;
    m_colorSpace = colorSpace;
    kVR_Tarvel_ImageParameter &r = m_imageParameter;
    kVR_Tarvel_Settings *settings = kVR_Tarvel_Settings::instance();
    const QString defaultLabPath = kVR_Tarvel_Application::defaultProfilePath(0x4C616220u, false);
    const QString defaultRgbPath = kVR_Tarvel_Application::defaultProfilePath(0x52474220u, false);
    const QString defaultCmykPath = kVR_Tarvel_Application::defaultProfilePath(0x434D594Bu, false);
    // A path from the settings first, the window's default when that is
    // empty or names no file.
    auto setProfileIfEmpty = [&r](const QString &first, const QString &second) {
        if (!r.imageProfilePath().isEmpty())
            return;
        r.setImageProfilePath(first);
        if (r.imageProfilePath().isEmpty() && !second.isEmpty())
            r.setImageProfilePath(second);
    };
    const auto refuse = [this]() {
        m_channels = 0;
        m_colorSpace = none;
        return false;
    };

    if (colorSpace == 0x4C616220u /* 'Lab ' */) {
        r.setImageType(6);
        r.setImageProfilePath(defaultLabPath);
    } else if (colorSpace == 0x4E414D45u /* 'NAME' */) {
        r.setImageType(7);
        r.setImageProfilePath(defaultLabPath);
    } else if (hasEmbeddedProfile) {
        // The image brings its own profile.
    } else if (colorSpace == 0x47524159u /* 'GRAY' */ || colorSpace == 0x31434C52u /* '1CLR' */) {
        if (r.imageType() == 0 && isRawFile)
            r.setImageType(8);
    } else if (colorSpace == 0x52474220u /* 'RGB ' */) {
        if (r.imageType() == 0 && !isRawFile) {
            r.setImageType(3);
            setProfileIfEmpty(settings->defaultImgRGBProfilePath(), defaultRgbPath);
        } else if (r.imageType() == 0) {
            r.setImageType(2);
            setProfileIfEmpty(settings->defaultDCPProfilePath(), QString());
        }
    } else if (colorSpace == 0x434D594Bu /* 'CMYK' */) {
        r.setImageType(4);
        setProfileIfEmpty(settings->defaultImgCMYKProfilePath(), defaultCmykPath);
    } else if (channels < 4) {
        return refuse();
    } else if (kVR_Color_colorSpacesForChannels(channels).count(colorSpace) != 0) {
        if (r.imageType() == 0)
            r.setImageType(5);
        setProfileIfEmpty(settings->defaultImgMultiChProfilePath(), defaultCmykPath);
    } else {
        return refuse();
    }
    r.setActiveChannelCount(channels);
    return true;
}

void kVR_Tarvel_CollectionWindow::catchImageLoaded()
{
    // The tabs' recipes and the gamut view's feed follow with the tab widget.
}

void kVR_Tarvel_CollectionWindow::catchResultChanged()
{
    // The status and the gamut view follow with the window's panels.
}

void kVR_Tarvel_CollectionWindow::catchImagePixel(const QPoint &imagePos, int colorSpace,
                                                  const QVector<double> &rawPixel,
                                                  const QVector<double> &rgbFactor)
{
    Q_UNUSED(colorSpace)
    Q_UNUSED(rgbFactor)
    // Only the current view's readings count; the sender is compared by
    // address only.
    if (sender() != currentImageView())
        return;
    m_lastPickedPosition = imagePos;
    m_lastPickedPixel = rawPixel;
}

void kVR_Tarvel_CollectionWindow::catchProgress(int percent)
{
    if (sender() != currentImageView())
        return;
    m_progressPercent = percent;
}

void kVR_Tarvel_CollectionWindow::bringToFront()
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    setFocus(Qt::OtherFocusReason);
}

void kVR_Tarvel_CollectionWindow::setWindowTitle(const QString &title)
{
    QMainWindow::setWindowTitle(title);
    m_windowAction->setText(windowTitle());
}

bool kVR_Tarvel_CollectionWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event && event->type() == QEvent::ActivationChange)
        m_windowAction->setChecked(isActiveWindow());
    return QMainWindow::eventFilter(watched, event);
}

void kVR_Tarvel_CollectionWindow::closeEvent(QCloseEvent *event)
{
    emit isClosing(this);
    event->accept();
}
