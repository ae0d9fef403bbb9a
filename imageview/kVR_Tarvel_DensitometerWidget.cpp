#include "kVR_Tarvel_DensitometerWidget.h"

#include "ui_kVR_Tarvel_DensitometerWidget.h"

#include "kVR_Tarvel_LabPixel.h"
#include "kVR_Tarvel_SpectrumWidget.h"

#include "engine/kVR_ColorSignatures.h"

#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

namespace {

QString shown(double value)
{
    return QString::number(value, 'f', 1);
}

bool isValid(const kVR_ColorimetryIF::LabColor &lab)
{
    return lab.L >= 0.0; // an unordered L* is invalid
}

// Percent for the subtractive spaces, 0..255 for every other.
double displayFactor(std::uint32_t space)
{
    return space == kVR_Color_sigCmy || space == kVR_Color_sigCmyk ? 100.0 : 255.0;
}

// Names the first rows after the components; the rest get fallback with
// their row number.
template <int N>
void nameRows(QLabel *(&labels)[N], const QStringList &names, const QString &fallback)
{
    for (int i = 0; i < N; ++i)
        labels[i]->setText(i < names.size() ? names.at(i) : fallback.arg(i + 1));
}

// Shows the first visible rows of a channel column and hides the others.
template <int N>
void showRows(QLabel *(&names)[N], QLabel *(&values)[N], int visible)
{
    for (int i = 0; i < N; ++i) {
        const bool row = i < visible;
        names[i]->setVisible(row);
        values[i]->setVisible(row);
    }
}

// Channel values of a column: L*a*b* as such, the rest scaled for display.
template <int N>
void showChannelValues(QLabel *(&values)[N], std::uint32_t space,
                       const QVector<double> &pixel)
{
    if (space == kVR_Color_sigLab && pixel.size() == 3) {
        const kVR_ColorimetryIF::LabColor lab = kVR_Tarvel_labOfPixel(pixel[0], pixel[1], pixel[2]);
        values[0]->setText(shown(lab.L));
        values[1]->setText(shown(lab.a));
        values[2]->setText(shown(lab.b));
        for (int i = 3; i < N; ++i)
            values[i]->clear();
        return;
    }
    const double f = displayFactor(space);
    for (int i = 0; i < N; ++i)
        values[i]->setText(i < pixel.size() ? shown(f * pixel[i]) : QString());
}

// Three L*a*b* fields: the values when shown, else empty.
void showLab(QLabel *lab_L, QLabel *lab_a, QLabel *lab_b, const kVR_ColorimetryIF::LabColor &lab,
             bool isShown)
{
    if (isShown) {
        lab_L->setText(shown(lab.L));
        lab_a->setText(shown(lab.a));
        lab_b->setText(shown(lab.b));
    } else {
        lab_L->clear();
        lab_a->clear();
        lab_b->clear();
    }
}

} // namespace

kVR_Tarvel_DensitometerWidget::kVR_Tarvel_DensitometerWidget(QWidget *parent,
                                                             Qt::WindowFlags flags)
    : QWidget(parent, flags),
      form(new Ui::kVR_Tarvel_DensitometerWidget),
      orgSpace(kVR_Color_noSignature),
      outSpace(kVR_Color_noSignature),
      visibleOriginalChannels(0),
      visibleOutputChannels(0),
      allowOriginalLab(false),
      allowWorkLab(false),
      allowOutputChs(false)
{
    form->setupUi(this);

    QLabel *const orgN[channelRows] = {form->lblOrg01, form->lblOrg02, form->lblOrg03,
                                       form->lblOrg04, form->lblOrg05, form->lblOrg06,
                                       form->lblOrg07, form->lblOrg08};
    QLabel *const orgV[channelRows] = {form->stxOrg01, form->stxOrg02, form->stxOrg03,
                                       form->stxOrg04, form->stxOrg05, form->stxOrg06,
                                       form->stxOrg07, form->stxOrg08};
    QLabel *const outN[channelRows] = {form->lblOut01, form->lblOut02, form->lblOut03,
                                       form->lblOut04, form->lblOut05, form->lblOut06,
                                       form->lblOut07, form->lblOut08};
    QLabel *const outV[channelRows] = {form->stxOut01, form->stxOut02, form->stxOut03,
                                       form->stxOut04, form->stxOut05, form->stxOut06,
                                       form->stxOut07, form->stxOut08};
    for (int i = 0; i < channelRows; ++i) {
        orgNames[i] = orgN[i];
        orgValues[i] = orgV[i];
        outNames[i] = outN[i];
        outValues[i] = outV[i];
    }
    wrkNames[0] = form->lblWrk0;
    wrkNames[1] = form->lblWrk1;
    wrkNames[2] = form->lblWrk2;
    wrkValues[0] = form->stxWrk0;
    wrkValues[1] = form->stxWrk1;
    wrkValues[2] = form->stxWrk2;
    cmpNames[0] = form->lblCmpL;
    cmpNames[1] = form->lblCmpA;
    cmpNames[2] = form->lblCmpB;
    cmpEntries[0] = form->ledCmpL;
    cmpEntries[1] = form->ledCmpA;
    cmpEntries[2] = form->ledCmpB;

    for (QLineEdit *entry : cmpEntries)
        connect(entry, &QLineEdit::textEdited, this,
                &kVR_Tarvel_DensitometerWidget::catchCustomLabEdited);

    setOriginalColorSpace(int(kVR_Color_sigRgb));
    setVisibleOriginalChannels(0);

    showWorkColumn(false, false);
    form->lblWrkDE->hide();
    form->stxWrkDE->hide();
    showOutputColumn(false, false);
    form->lblOutDE->hide();
    form->stxOutDE->hide();

    setVisibleCustomColumn(false);
}

kVR_Tarvel_DensitometerWidget::~kVR_Tarvel_DensitometerWidget()
{
    delete form;
}

const QVector<double> &kVR_Tarvel_DensitometerWidget::lastSpectrum() const
{
    return lastSpectrumValues;
}

// --- Visibility groups ---

void kVR_Tarvel_DensitometerWidget::showOriginalColumn(bool on)
{
    form->lblOriginal->setVisible(on);
    showRows(orgNames, orgValues, on ? visibleOriginalChannels : 0);
}

void kVR_Tarvel_DensitometerWidget::showOriginalLab(bool on)
{
    for (QWidget *w : {static_cast<QWidget *>(form->sepOrgLab),
                       static_cast<QWidget *>(form->lblOrgL), static_cast<QWidget *>(form->lblOrgA),
                       static_cast<QWidget *>(form->lblOrgB), static_cast<QWidget *>(form->stxOrgL),
                       static_cast<QWidget *>(form->stxOrgA), static_cast<QWidget *>(form->stxOrgB)})
        w->setVisible(on);
}

void kVR_Tarvel_DensitometerWidget::showWorkColumn(bool channels, bool lab)
{
    form->sepOrgWrk->setVisible(channels || lab);
    form->lblWork->setVisible(channels || lab);
    showRows(wrkNames, wrkValues, channels ? 3 : 0);
    for (QWidget *w : {static_cast<QWidget *>(form->sepWrkLab),
                       static_cast<QWidget *>(form->lblWrkL), static_cast<QWidget *>(form->lblWrkA),
                       static_cast<QWidget *>(form->lblWrkB), static_cast<QWidget *>(form->stxWrkL),
                       static_cast<QWidget *>(form->stxWrkA), static_cast<QWidget *>(form->stxWrkB),
                       static_cast<QWidget *>(form->lblWrkDE), static_cast<QWidget *>(form->stxWrkDE)})
        w->setVisible(lab);
}

void kVR_Tarvel_DensitometerWidget::hideWorkLab()
{
    for (QWidget *w : {static_cast<QWidget *>(form->sepWrkLab),
                       static_cast<QWidget *>(form->lblWrkL), static_cast<QWidget *>(form->lblWrkA),
                       static_cast<QWidget *>(form->lblWrkB), static_cast<QWidget *>(form->lblWrkDE),
                       static_cast<QWidget *>(form->stxWrkL), static_cast<QWidget *>(form->stxWrkA),
                       static_cast<QWidget *>(form->stxWrkB), static_cast<QWidget *>(form->stxWrkDE)})
        w->hide();
}

void kVR_Tarvel_DensitometerWidget::showOutputColumn(bool channels, bool lab)
{
    form->sepWrkOut->setVisible(channels || lab);
    form->lblOutput->setVisible(channels || lab);
    showRows(outNames, outValues, channels && allowOutputChs ? visibleOutputChannels : 0);
    form->sepOutLab->setVisible(channels);
    for (QWidget *w : {static_cast<QWidget *>(form->lblOutL), static_cast<QWidget *>(form->lblOutA),
                       static_cast<QWidget *>(form->lblOutB), static_cast<QWidget *>(form->stxOutL),
                       static_cast<QWidget *>(form->stxOutA), static_cast<QWidget *>(form->stxOutB)})
        w->setVisible(lab);
    if (!lab) {
        form->lblOutDE->hide();
        form->stxOutDE->hide();
    }
}

// --- Slots ---

void kVR_Tarvel_DensitometerWidget::setAllowOriginalLab(bool allow)
{
    if (allow == allowOriginalLab)
        return;
    allowOriginalLab = allow;
    if (!allow)
        showOriginalLab(false);
}

void kVR_Tarvel_DensitometerWidget::setAllowWorkLab(bool allow)
{
    if (allow == allowWorkLab)
        return;
    allowWorkLab = allow;
    if (!allow)
        hideWorkLab();
}

void kVR_Tarvel_DensitometerWidget::setAllowOutputChs(bool allow)
{
    if (allow == allowOutputChs)
        return;
    allowOutputChs = allow;
    if (!allow)
        setVisibleOutputChannels(0);
}

QStringList kVR_Tarvel_DensitometerWidget::componentNames(std::uint32_t space)
{
    QStringList names;
    switch (space) {
    case kVR_Color_sig1Clr:
        names << tr("Gr:", "component of GrayScale");
        break;
    case kVR_Color_sigCmy:
        names << tr("C:", "component of CMY") << tr("M:", "component of CMY")
              << tr("Y:", "component of CMY");
        break;
    case kVR_Color_sigCmyk:
        names << tr("C:", "component of CMYK") << tr("M:", "component of CMYK")
              << tr("Y:", "component of CMYK") << tr("K:", "component of CMYK");
        break;
    case kVR_Color_sigGray:
        names << tr("K:", "component of GrayScale");
        break;
    case kVR_Color_sigLab:
        names << tr("L*:", "component of L*a*b*") << tr("a*:", "component of L*a*b*")
              << tr("b*:", "component of L*a*b*");
        break;
    case kVR_Color_sigRgb:
        names << tr("R:", "component of RGB") << tr("G:", "component of RGB")
              << tr("B:", "component of RGB");
        break;
    default:
        break;
    }
    return names;
}

void kVR_Tarvel_DensitometerWidget::setOriginalColorSpace(int colorSpace)
{
    const std::uint32_t space = std::uint32_t(colorSpace);
    if (space == orgSpace)
        return;
    orgSpace = space;

    if (space == kVR_Color_sigNamed) {
        showOriginalColumn(false);
        form->lblSpectrum->show();
        form->wgtSpectrum->show();
        return;
    }
    form->lblSpectrum->hide();
    form->wgtSpectrum->hide();
    showOriginalColumn(true);

    nameRows(orgNames, componentNames(space),
             tr("Ch%1:", "component of multi channel original color"));
}

void kVR_Tarvel_DensitometerWidget::setOutputColorSpace(int colorSpace)
{
    const std::uint32_t space = std::uint32_t(colorSpace);
    if (space == outSpace)
        return;
    outSpace = space;

    // An output is never a grayscale: those names stay the channel numbers.
    const bool gray = space == kVR_Color_sig1Clr || space == kVR_Color_sigGray;
    nameRows(outNames, gray ? QStringList() : componentNames(space),
             tr("Ch%1:", "component of multi channel output color"));
}

void kVR_Tarvel_DensitometerWidget::setVisibleOriginalChannels(int channels)
{
    const int n = channels == 0 ? 3 : std::min(channels, channelRows);
    if (n == visibleOriginalChannels)
        return;
    visibleOriginalChannels = n;
    // A spectrum replaces the channel rows: they stay hidden until another
    // colour space is set.
    showRows(orgNames, orgValues, orgSpace != kVR_Color_sigNamed ? n : 0);
}

void kVR_Tarvel_DensitometerWidget::setVisibleOutputChannels(int channels)
{
    const int n = std::min(channels, channelRows);
    if (n == visibleOutputChannels)
        return;
    visibleOutputChannels = n;
    showRows(outNames, outValues, allowOutputChs ? n : 0);
}

void kVR_Tarvel_DensitometerWidget::setWorkDeltaE(double deltaE)
{
    const bool valid = deltaE >= 0.0;
    form->stxWrkDE->setText(valid ? shown(deltaE) : QString());
    form->lblWrkDE->setVisible(valid && allowWorkLab);
    form->stxWrkDE->setVisible(valid && allowWorkLab);
}

void kVR_Tarvel_DensitometerWidget::setOutputDeltaE(double deltaE)
{
    const bool valid = deltaE >= 0.0;
    form->stxOutDE->setText(valid ? shown(deltaE) : QString());
    form->lblOutDE->setVisible(valid);
    form->stxOutDE->setVisible(valid);
}

void kVR_Tarvel_DensitometerWidget::setCustomDeltaE(double deltaE)
{
    form->stxCmpDE->setText(deltaE >= 0.0 ? shown(deltaE) : QStringLiteral("---"));
}

void kVR_Tarvel_DensitometerWidget::setCustomLab(double lab_L, double lab_a, double lab_b)
{
    // setText emits no textEdited, so this reports nothing back.
    if (lab_L >= 0.0) {
        cmpEntries[0]->setText(shown(lab_L));
        cmpEntries[1]->setText(shown(lab_a));
        cmpEntries[2]->setText(shown(lab_b));
    } else {
        for (QLineEdit *entry : cmpEntries)
            entry->clear();
    }
}

void kVR_Tarvel_DensitometerWidget::setVisibleCustomColumn(bool isVisible)
{
    form->sepOutCmp->setVisible(isVisible);
    form->lblCustom->setVisible(isVisible);
    for (int i = 0; i < 3; ++i) {
        cmpNames[i]->setVisible(isVisible);
        cmpEntries[i]->setVisible(isVisible);
    }
    form->lblCmpDE->setVisible(isVisible);
    form->stxCmpDE->setVisible(isVisible);
}

void kVR_Tarvel_DensitometerWidget::catchCustomLabEdited()
{
    double values[3] = {-1.0, 0.0, 0.0};
    bool complete = true;
    for (int i = 0; i < 3 && complete; ++i) {
        const QString text = cmpEntries[i]->text();
        bool ok = false;
        const double v = text.toDouble(&ok);
        complete = !text.isEmpty() && ok && std::isfinite(v);
        values[i] = v;
    }
    if (complete)
        emit customLabEdited(values[0], values[1], values[2]);
    else
        emit customLabEdited(-1.0, 0.0, 0.0);
}

// --- A whole reading ---

void kVR_Tarvel_DensitometerWidget::showOriginalValues(std::uint32_t space,
                                                       const QVector<double> &pixel)
{
    if (space == kVR_Color_sigNamed) {
        form->wgtSpectrum->setImagePixel(pixel);
        if (std::any_of(pixel.cbegin(), pixel.cend(), [](double v) { return v > 0.0; }))
            lastSpectrumValues = pixel;
        return;
    }
    if (space == kVR_Color_sig1Clr) {
        orgValues[0]->setText(pixel.isEmpty() ? QString() : shown(100.0 * pixel[0]));
        return;
    }
    if (space == kVR_Color_sigGray) {
        // Shown as a K percentage.
        orgValues[0]->setText(pixel.isEmpty() ? QString() : shown(100.0 * (1.0 - pixel[0])));
        return;
    }
    showChannelValues(orgValues, space, pixel);
}

void kVR_Tarvel_DensitometerWidget::showOutputValues(std::uint32_t space,
                                                     const QVector<double> &pixel)
{
    showChannelValues(outValues, space, pixel);
}

void kVR_Tarvel_DensitometerWidget::setImagePixel(
    const QPoint &imagePos, int orgSpace, const QVector<double> &orgPixel,
    const kVR_ColorimetryIF::LabColor &orgLab, int workSpace,
    const kVR_ColorimetryIF::rgbColor &wrkRGB, const kVR_ColorimetryIF::LabColor &wrkLab,
    int outSpace, const QVector<double> &outPixel, const kVR_ColorimetryIF::LabColor &outLab)
{
    // 1. Position.
    if (imagePos.x() < 0 || imagePos.y() < 0) {
        form->stxPosX->clear();
        form->stxPosY->clear();
    } else {
        form->stxPosX->setText(QString::number(imagePos.x()));
        form->stxPosY->setText(QString::number(imagePos.y()));
    }

    // 2. Original rows and their names.
    setVisibleOriginalChannels(orgPixel.size());
    setOriginalColorSpace(orgSpace);

    // 3. Work channel names.
    if (std::uint32_t(workSpace) == kVR_Color_sigLab) {
        wrkNames[0]->setText(tr("L*:", "component of L*a*b*"));
        wrkNames[1]->setText(tr("a*:", "component of L*a*b*"));
        wrkNames[2]->setText(tr("b*:", "component of L*a*b*"));
    } else {
        wrkNames[0]->setText(tr("R:", "component of RGB"));
        wrkNames[1]->setText(tr("G:", "component of RGB"));
        wrkNames[2]->setText(tr("B:", "component of RGB"));
    }

    // 4. Original values.
    showOriginalValues(std::uint32_t(orgSpace), orgPixel);

    // 5. Original L*a*b*.
    const bool orgShown = isValid(orgLab) && allowOriginalLab;
    showLab(form->stxOrgL, form->stxOrgA, form->stxOrgB, orgLab, orgShown);
    showOriginalLab(orgShown);

    // 6. Working space.
    const bool wrkChannels = wrkRGB.r >= 0.0;
    const bool wrkLabShown = isValid(wrkLab) && allowWorkLab;
    showWorkColumn(wrkChannels, wrkLabShown);
    if (wrkChannels) {
        if (std::uint32_t(workSpace) == kVR_Color_sigLab) {
            showLab(wrkValues[0], wrkValues[1], wrkValues[2], wrkLab, true);
        } else {
            wrkValues[0]->setText(shown(wrkRGB.r * 255.0));
            wrkValues[1]->setText(shown(wrkRGB.g * 255.0));
            wrkValues[2]->setText(shown(wrkRGB.b * 255.0));
        }
    } else {
        for (QLabel *value : wrkValues)
            value->clear();
    }
    showLab(form->stxWrkL, form->stxWrkA, form->stxWrkB, wrkLab, wrkLabShown);

    // 7. The L*a*b* of the output column: the last valid one of the chain
    // that has no column of its own.
    kVR_ColorimetryIF::LabColor outputLab = outLab;
    if (!isValid(outputLab) && !allowWorkLab) {
        outputLab = wrkLab;
        if (!isValid(outputLab) && !allowOriginalLab)
            outputLab = orgLab;
    }

    // 8. Output column.
    const bool outChannels = !outPixel.isEmpty() && allowOutputChs;
    setVisibleOutputChannels(outPixel.size());
    setOutputColorSpace(outSpace);
    showOutputColumn(outChannels, isValid(outputLab));

    // 9. Output values.
    showOutputValues(std::uint32_t(outSpace), outPixel);

    // 10. Output L*a*b*.
    showLab(form->stxOutL, form->stxOutA, form->stxOutB, outputLab, isValid(outputLab));
}
