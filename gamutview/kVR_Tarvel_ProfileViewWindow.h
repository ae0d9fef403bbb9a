#ifndef KVR_TARVEL_PROFILEVIEWWINDOW_H
#define KVR_TARVEL_PROFILEVIEWWINDOW_H

#include "engine/kVR_ColorimetryIF.h"

#include <QList>
#include <QWidget>

class QSignalMapper;
class kVR_ColorProfileIF;
class ProfileViewWidget;

namespace Ui {
class kVR_Tarvel_ProfileViewWindow;
}

// The "Profiles" tool window: a large gamut view with a settings panel that
// zooms the scene in steps of the cube root of two (50 % to 200 %) and chooses
// how the image cloud and each of the four hulls are drawn. Everything it is
// fed goes to its gamut view; its radio buttons follow the view's render
// types. Closing it only hides it and emits isClosing().
class kVR_Tarvel_ProfileViewWindow : public QWidget
{
    Q_OBJECT

public:
    explicit kVR_Tarvel_ProfileViewWindow(QWidget *parent = nullptr,
                                          Qt::WindowFlags f = Qt::WindowFlags());
    ~kVR_Tarvel_ProfileViewWindow() override;

    ProfileViewWidget *profileView() const;

signals:
    void isClosing();

public slots:
    void setZoomFactor(float zoomFactor);
    void setLabClouds(QList<kVR_ColorimetryIF::LabColor> original,
                      QList<kVR_ColorimetryIF::LabColor> mapped);
    void setICCProfile(const kVR_ColorProfileIF *prof, int ri);
    void setICCProfileW(const kVR_ColorProfileIF *prof, int ri);
    void setICCProfile2(const kVR_ColorProfileIF *prof, int ri);
    void setICCMonitor(const kVR_ColorProfileIF *prof, int ri);

private slots:
    void catchMappedImageChanged(int mappedType);
    void catchRenderImageChanged(int renderType);
    void catchRenderImageProfChanged(int renderType);
    void catchRenderWorkProfChanged(int renderType);
    void catchRenderOutputProfChanged(int renderType);
    void catchRenderMonitorProfChanged(int renderType);
    void catchClickedZoomIn();
    void catchClickedZoomOut();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void syncImage();
    void syncImageProfile();
    void syncWorkProfile();
    void syncOutputProfile();
    void syncMonitorProfile();
    void updateZoomControls();
    // Applies scale (clamped to 0.5..2) when it differs from the view's.
    void applyZoom(double scale);

    Ui::kVR_Tarvel_ProfileViewWindow *form;
    QSignalMapper *mappedImageMapper;
    QSignalMapper *renderImageMapper;
    QSignalMapper *renderImageProfMapper;
    QSignalMapper *renderWorkProfMapper;
    QSignalMapper *renderOutputProfMapper;
    QSignalMapper *renderMonitorProfMapper;
};

// The zoom step next to scale: the next larger (in) or smaller power of
// 2^(1/3), not clamped.
double kVR_Tarvel_zoomStep(double scale, bool in);

#endif
