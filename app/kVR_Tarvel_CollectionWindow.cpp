#include "kVR_Tarvel_CollectionWindow.h"

#include "kVR_Tarvel_MainApplication.h"

#include <QAction>
#include <QCloseEvent>
#include <QEvent>
#include <QMenuBar>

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

    setFocusPolicy(Qt::StrongFocus);
    installEventFilter(this);
}

kVR_Tarvel_CollectionWindow::~kVR_Tarvel_CollectionWindow() = default;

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
        m_currentImage = at;
    }
}

QList<QList<QPointF>> kVR_Tarvel_CollectionWindow::fixedDensiPtsList() const
{
    return m_fixedPoints;
}

void kVR_Tarvel_CollectionWindow::setFixedDensiPtsList(const QList<QList<QPointF>> &list)
{
    for (int i = 0; i < m_images.size() && i < list.size(); ++i)
        m_fixedPoints[i] = list.at(i);
}

int kVR_Tarvel_CollectionWindow::currentImageIndex() const
{
    return m_currentImage;
}

void kVR_Tarvel_CollectionWindow::setCurrentImageIndex(int index)
{
    if (index >= 0 && index < m_images.size())
        m_currentImage = index;
}

void kVR_Tarvel_CollectionWindow::setShowGamutWarning(bool show)
{
    Q_UNUSED(show) // no image shows a warning yet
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
