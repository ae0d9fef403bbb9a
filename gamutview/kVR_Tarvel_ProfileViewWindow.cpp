/*
 * Builds the settings panel around one ProfileViewWidget and keeps the two in step. Radio buttons
 * are tied through six QSignalMapper objects to integer render types, which go straight into the
 * view's setters. The sync methods read those types back from the view to check the matching
 * buttons. Data handed to the window reaches the view first, and the buttons are synced after
 * that, so they show what the view then holds. Zoom starts from the view's own scale: each click
 * takes the next power of 2^(1/3), and applyZoom clamps and stores it, then refreshes the zoom
 * buttons and label.
 */
#include "kVR_Tarvel_ProfileViewWindow.h"

#include "ui_kVR_Tarvel_ProfileViewWindow.h"

#include "kVR_Tarvel_ProfileViewWidget.h"

#include "engine/kVR_ColorRound.h"

#include <QCloseEvent>
#include <QRadioButton>
#include <QSignalMapper>

#include <algorithm>
#include <cmath>

// Counts the scale in thirds of a doubling and moves to the next whole count. For scale 1, steps
// is 0; in gives ceil(0.00001) = 1, about 1.26, and out gives floor(-0.00001) = -1, about 0.794.
// The 0.00001 nudge matters for a scale already on a step whose log comes out a hair below or
// above the whole number: without it, such a scale could land on itself instead of moving a full
// step.
double kVR_Tarvel_zoomStep(double scale, bool in)
{
    const double steps = 3.0 * std::log2(scale);
    const double next = in ? std::ceil(steps + 0.00001) : std::floor(steps - 0.00001);
    return std::pow(2.0, next / 3.0);
}

namespace {

// Checks the button of a profile group for its render type.
void checkProfileGroup(int renderType, QRadioButton *flat, QRadioButton *transparent,
                       QRadioButton *wireframe, QRadioButton *hidden)
{
    // Any value other than 0, 3 and 1 checks the hidden button, so the view's starting image and
    // monitor hull types of 4 show as hidden.
    switch (renderType) {
    case 0:
        flat->setChecked(true);
        break;
    case 3:
        transparent->setChecked(true);
        break;
    case 1:
        wireframe->setChecked(true);
        break;
    default:
        hidden->setChecked(true);
        break;
    }
}

void mapButton(QSignalMapper *mapper, QRadioButton *button, int value)
{
    // A button mapped in two mappers, as Original and Mapped are, makes both mappers emit on one
    // click, in the order the connections were made.
    mapper->setMapping(button, value);
    QObject::connect(button, &QRadioButton::clicked, mapper,
                     static_cast<void (QSignalMapper::*)()>(&QSignalMapper::map));
}

// The four buttons of a profile group: flat 0, transparent 3, wireframe 1,
// hidden 4.
void mapProfileGroup(QSignalMapper *mapper, QRadioButton *flat, QRadioButton *transparent,
                     QRadioButton *wireframe, QRadioButton *hidden)
{
    mapButton(mapper, flat, 0);
    mapButton(mapper, transparent, 3);
    mapButton(mapper, wireframe, 1);
    mapButton(mapper, hidden, 4);
}

} // namespace

kVR_Tarvel_ProfileViewWindow::kVR_Tarvel_ProfileViewWindow(QWidget *parent, Qt::WindowFlags f)
    : QWidget(parent, f), form(new Ui::kVR_Tarvel_ProfileViewWindow)
{
    // setupUi comes first because the mappers below are wired to the form's buttons and the sync
    // calls read its view.
    form->setupUi(this);
    // The mappers are children of the window, so Qt deletes them with it; only the form is deleted
    // by hand.
    mappedImageMapper = new QSignalMapper(this);
    renderImageMapper = new QSignalMapper(this);
    renderImageProfMapper = new QSignalMapper(this);
    renderWorkProfMapper = new QSignalMapper(this);
    renderOutputProfMapper = new QSignalMapper(this);
    renderMonitorProfMapper = new QSignalMapper(this);

    typedef kVR_Tarvel_ProfileViewWindow W;
    connect(mappedImageMapper, &QSignalMapper::mappedInt, this, &W::catchMappedImageChanged);
    connect(renderImageMapper, &QSignalMapper::mappedInt, this, &W::catchRenderImageChanged);
    connect(renderImageProfMapper, &QSignalMapper::mappedInt, this,
            &W::catchRenderImageProfChanged);
    connect(renderWorkProfMapper, &QSignalMapper::mappedInt, this,
            &W::catchRenderWorkProfChanged);
    connect(renderOutputProfMapper, &QSignalMapper::mappedInt, this,
            &W::catchRenderOutputProfChanged);
    connect(renderMonitorProfMapper, &QSignalMapper::mappedInt, this,
            &W::catchRenderMonitorProfChanged);

    // Original and Mapped choose the cloud first, then make it solid.
    mapButton(mappedImageMapper, form->rdbImageOriginal, 0);
    mapButton(mappedImageMapper, form->rdbImageMapped, 1);
    // Both cloud buttons map to render type 2 here, so a click on either also brings the cloud
    // back from hidden; only Hidden maps to 4.
    mapButton(renderImageMapper, form->rdbImageOriginal, 2);
    mapButton(renderImageMapper, form->rdbImageMapped, 2);
    mapButton(renderImageMapper, form->rdbImageHidden, 4);
    mapProfileGroup(renderImageProfMapper, form->rdbImageProfFlat, form->rdbImageProfTransparent,
                    form->rdbImageProfWireframe, form->rdbImageProfHidden);
    mapProfileGroup(renderWorkProfMapper, form->rdbWorkProfFlat, form->rdbWorkProfTransparent,
                    form->rdbWorkProfWireframe, form->rdbWorkProfHidden);
    mapProfileGroup(renderOutputProfMapper, form->rdbOutputProfFlat,
                    form->rdbOutputProfTransparent, form->rdbOutputProfWireframe,
                    form->rdbOutputProfHidden);
    mapProfileGroup(renderMonitorProfMapper, form->rdbMonitorProfFlat,
                    form->rdbMonitorProfTransparent, form->rdbMonitorProfWireframe,
                    form->rdbMonitorProfHidden);

    connect(form->pbnZoomIn, &QPushButton::clicked, this, &W::catchClickedZoomIn);
    connect(form->pbnZoomOut, &QPushButton::clicked, this, &W::catchClickedZoomOut);

    // Checks the buttons that match the view's starting types; cloud type 2 with mapped type 1
    // checks Mapped. setChecked does not emit clicked, so syncing does not feed back into the
    // view.
    syncImage();
    syncImageProfile();
    syncWorkProfile();
    syncOutputProfile();
    syncMonitorProfile();
    // Sets the zoom buttons' enabled state and the percent label for the view's starting scale.
    updateZoomControls();
}

kVR_Tarvel_ProfileViewWindow::~kVR_Tarvel_ProfileViewWindow()
{
    delete form;
}

ProfileViewWidget *kVR_Tarvel_ProfileViewWindow::profileView() const
{
    return form->wgtProfileView;
}

void kVR_Tarvel_ProfileViewWindow::setZoomFactor(float zoomFactor)
{
    // A factor from outside gets the same clamping and control refresh as a zoom button click.
    applyZoom(zoomFactor);
}

void kVR_Tarvel_ProfileViewWindow::setLabClouds(QList<kVR_ColorimetryIF::LabColor> original,
                                                QList<kVR_ColorimetryIF::LabColor> mapped)
{
    // The view takes the data before the buttons are synced, so the buttons show the cloud types
    // the view holds afterwards.
    form->wgtProfileView->setLabClouds(original, mapped);
    syncImage();
}

void kVR_Tarvel_ProfileViewWindow::setICCProfile(const kVR_ColorProfileIF *prof, int ri)
{
    // Same order for each of the four hulls: the view takes the profile and intent, then its
    // button group is re-read.
    form->wgtProfileView->setICCProfile(prof, ri);
    syncImageProfile();
}

void kVR_Tarvel_ProfileViewWindow::setICCProfileW(const kVR_ColorProfileIF *prof, int ri)
{
    form->wgtProfileView->setICCProfileW(prof, ri);
    syncWorkProfile();
}

void kVR_Tarvel_ProfileViewWindow::setICCProfile2(const kVR_ColorProfileIF *prof, int ri)
{
    form->wgtProfileView->setICCProfile2(prof, ri);
    syncOutputProfile();
}

void kVR_Tarvel_ProfileViewWindow::setICCMonitor(const kVR_ColorProfileIF *prof, int ri)
{
    form->wgtProfileView->setICCMonitor(prof, ri);
    syncMonitorProfile();
}

void kVR_Tarvel_ProfileViewWindow::catchMappedImageChanged(int mappedType)
{
    // The mapper's integer passes through unchanged: 0 for Original, 1 for Mapped.
    form->wgtProfileView->setCloudMappedType(mappedType);
}

void kVR_Tarvel_ProfileViewWindow::catchRenderImageChanged(int renderType)
{
    form->wgtProfileView->setCloudRenderType(renderType);
}

void kVR_Tarvel_ProfileViewWindow::catchRenderImageProfChanged(int renderType)
{
    form->wgtProfileView->setProfileRenderType(renderType);
}

void kVR_Tarvel_ProfileViewWindow::catchRenderWorkProfChanged(int renderType)
{
    form->wgtProfileView->setProfileWRenderType(renderType);
}

void kVR_Tarvel_ProfileViewWindow::catchRenderOutputProfChanged(int renderType)
{
    form->wgtProfileView->setProfile2RenderType(renderType);
}

void kVR_Tarvel_ProfileViewWindow::catchRenderMonitorProfChanged(int renderType)
{
    form->wgtProfileView->setMonitorRenderType(renderType);
}

void kVR_Tarvel_ProfileViewWindow::catchClickedZoomIn()
{
    // From a scale of 2 the step in is about 2.52, which applyZoom clamps back to 2 and then
    // ignores as unchanged.
    applyZoom(kVR_Tarvel_zoomStep(form->wgtProfileView->scaleFactor(), true));
}

void kVR_Tarvel_ProfileViewWindow::catchClickedZoomOut()
{
    applyZoom(kVR_Tarvel_zoomStep(form->wgtProfileView->scaleFactor(), false));
}

void kVR_Tarvel_ProfileViewWindow::closeEvent(QCloseEvent *event)
{
    // The signal goes out before the base handler accepts the event.
    emit isClosing();
    QWidget::closeEvent(event);
}

void kVR_Tarvel_ProfileViewWindow::applyZoom(double scale)
{
    // Example: with the view at 0.5, a step out gives about 0.397, which is clamped to 0.5, found
    // equal, and nothing is set or refreshed.
    const float clamped = float(std::clamp(scale, 0.5, 2.0));
    if (clamped == form->wgtProfileView->scaleFactor())
        return;
    form->wgtProfileView->setScaleFactor(clamped);
    updateZoomControls();
}

void kVR_Tarvel_ProfileViewWindow::updateZoomControls()
{
    const float scale = form->wgtProfileView->scaleFactor();
    // These limits match applyZoom's clamp, so at 2 only zoom out stays enabled and at 0.5 only
    // zoom in.
    form->pbnZoomIn->setEnabled(scale < 2.0f);
    form->pbnZoomOut->setEnabled(scale > 0.5f);
    // The label shows the scale times 100, passed through kVR_Color_round and made an int; at
    // 2^(1/3) the product is about 125.99.
    form->lblZoomPercent->setText(
        QString::number(int(kVR_Color_round(double(scale) * 100.0))) + QStringLiteral(" %"));
}

void kVR_Tarvel_ProfileViewWindow::syncImage()
{
    ProfileViewWidget *view = form->wgtProfileView;
    // Hidden takes precedence: any cloud render type other than 2 checks Hidden whatever the
    // mapped type. Only after that does mapped type 0 pick Original and any other value pick
    // Mapped.
    if (view->cloudRenderType() != 2)
        form->rdbImageHidden->setChecked(true);
    else if (view->cloudMappedType() != 0)
        form->rdbImageMapped->setChecked(true);
    else
        form->rdbImageOriginal->setChecked(true);
}

void kVR_Tarvel_ProfileViewWindow::syncImageProfile()
{
    checkProfileGroup(form->wgtProfileView->imageRenderType(), form->rdbImageProfFlat,
                      form->rdbImageProfTransparent, form->rdbImageProfWireframe,
                      form->rdbImageProfHidden);
}

void kVR_Tarvel_ProfileViewWindow::syncWorkProfile()
{
    checkProfileGroup(form->wgtProfileView->workRenderType(), form->rdbWorkProfFlat,
                      form->rdbWorkProfTransparent, form->rdbWorkProfWireframe,
                      form->rdbWorkProfHidden);
}

void kVR_Tarvel_ProfileViewWindow::syncOutputProfile()
{
    checkProfileGroup(form->wgtProfileView->outputRenderType(), form->rdbOutputProfFlat,
                      form->rdbOutputProfTransparent, form->rdbOutputProfWireframe,
                      form->rdbOutputProfHidden);
}

void kVR_Tarvel_ProfileViewWindow::syncMonitorProfile()
{
    checkProfileGroup(form->wgtProfileView->monitorRenderType(), form->rdbMonitorProfFlat,
                      form->rdbMonitorProfTransparent, form->rdbMonitorProfWireframe,
                      form->rdbMonitorProfHidden);
}
