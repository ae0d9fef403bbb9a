/*
 * Keeps everything a densitometer grid shows as plain Field data in a readout, whose setters
 * decide every text, scaling and shown or hidden state, while the widget owns one readout and only
 * copies it onto its form. The constructor binds each Field by address to the form widget that
 * shows it; after each slot forwards its call to the readout, apply walks those bindings and
 * touches only widgets whose text or visibility differs. Two serial counters tell apply when the
 * spectrum samples or the custom L*a*b* entries must be pushed again, so typing in the entries is
 * never overwritten by a later apply. Edits to the entries flow back through catchCustomLabEdited,
 * which stores the typed text in the readout and emits the parsed values.
 */
#include "kVR_Tarvel_DensitometerWidget.h"

#include "ui_kVR_Tarvel_DensitometerWidget.h"

#include "kVR_Tarvel_LabPixel.h"
#include "kVR_Tarvel_ReadoutLabel.h"
#include "kVR_Tarvel_SpectrumWidget.h"

#include "engine/kVR_ColorSignatures.h"

#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

using Field = kVR_Tarvel_DensitometerReadout::Field;

QString shown(double value)
{
    // One decimal in fixed notation, so 12.345 shows as "12.3" and 7 as "7.0".
    return QString::number(value, 'f', 1);
}

bool isValid(const kVR_ColorimetryIF::LabColor &lab)
{
    // A negative L* is also invalid, which is how callers pass "no colour" for a column.
    return lab.L >= 0.0; // an unordered L* is invalid
}

// Percent for the subtractive spaces, 0..255 for every other.
double displayFactor(std::uint32_t space)
{
    // For example 0.5 in CMYK shows as 50.0, while 0.5 in RGB shows as 127.5.
    return space == kVR_Color_sigCmy || space == kVR_Color_sigCmyk ? 100.0 : 255.0;
}

// Names the first rows after the components; the rest get fallback with
// their row number.
template <int N>
void nameRows(Field (&labels)[N], const QStringList &names, const QString &fallback)
{
    // With RGB names on eight rows, rows 1 to 3 read "R:", "G:" and "B:", and rows 4 to 8 take the
    // fallback with 4 to 8.
    for (int i = 0; i < N; ++i)
        labels[i].setText(i < names.size() ? names.at(i) : fallback.arg(i + 1));
}

// Shows the first visible rows of a channel column and hides the others.
template <int N>
void showRows(Field (&names)[N], Field (&values)[N], int visible)
{
    for (int i = 0; i < N; ++i) {
        // A negative count hides every row, and a count above N shows all N.
        const bool row = i < visible;
        names[i].setVisible(row);
        values[i].setVisible(row);
    }
}

// Channel values of a column: L*a*b* as such, the rest scaled for display.
template <int N>
void showChannelValues(Field (&values)[N], std::uint32_t space, const QVector<double> &pixel)
{
    // The Lab path runs only for exactly three samples; any other Lab pixel falls through to the
    // generic path and is scaled by 255. Rows past the third are cleared so values from a wider
    // space don't linger.
    if (space == kVR_Color_sigLab && pixel.size() == 3) {
        const kVR_ColorimetryIF::LabColor lab = kVR_Tarvel_labOfPixel(pixel[0], pixel[1], pixel[2]);
        values[0].setText(shown(lab.L));
        values[1].setText(shown(lab.a));
        values[2].setText(shown(lab.b));
        for (int i = 3; i < N; ++i)
            values[i].clear();
        return;
    }
    const double f = displayFactor(space);
    for (int i = 0; i < N; ++i)
        values[i].setText(i < pixel.size() ? shown(f * pixel[i]) : QString());
}

// Three L*a*b* fields: the values when shown, else empty.
void showLab(Field &lab_L, Field &lab_a, Field &lab_b, const kVR_ColorimetryIF::LabColor &lab,
             bool isShown)
{
    if (isShown) {
        lab_L.setText(shown(lab.L));
        lab_a.setText(shown(lab.a));
        lab_b.setText(shown(lab.b));
    } else {
        lab_L.clear();
        lab_a.clear();
        lab_b.clear();
    }
}

// The fold expression calls setVisible on each field in argument order.
template <typename... Fields>
void setAllVisible(bool visible, Fields &...fields)
{
    (fields.setVisible(visible), ...);
}

} // namespace

// --- The readout ---

kVR_Tarvel_DensitometerReadout::kVR_Tarvel_DensitometerReadout()
    : orgSpace(kVR_Color_noSignature),
      outSpace(kVR_Color_noSignature),
      visibleOriginalChannels(0),
      visibleOutputChannels(0),
      allowOriginalLab(false),
      allowWorkLab(false),
      allowOutputChs(false)
{
    // orgSpace starts as no signature, so this call passes the equality guard, names the original
    // rows R, G, B and shows the column.
    setOriginalColorSpace(int(kVR_Color_sigRgb));
    // 0 maps to three rows, so the new readout shows exactly the three RGB rows.
    setVisibleOriginalChannels(0);

    // Both columns are hidden together with their ΔE fields.
    showWorkColumn(false, false);
    lblWrkDE.hide();
    stxWrkDE.hide();
    showOutputColumn(false, false);
    lblOutDE.hide();
    stxOutDE.hide();

    // The custom column starts hidden.
    setVisibleCustomColumn(false);
}

// Visibility groups.

void kVR_Tarvel_DensitometerReadout::showOriginalColumn(bool on)
{
    lblOriginal.setVisible(on);
    // Rows follow the stored channel count only while the column is on.
    showRows(orgNames, orgValues, on ? visibleOriginalChannels : 0);
}

void kVR_Tarvel_DensitometerReadout::showOriginalLab(bool on)
{
    setAllVisible(on, sepOrgLab, lblOrgL, lblOrgA, lblOrgB, stxOrgL, stxOrgA, stxOrgB);
}

void kVR_Tarvel_DensitometerReadout::showWorkColumn(bool channels, bool lab)
{
    // The separator and heading stay visible if either the channel rows or the L*a*b* part is
    // shown.
    sepOrgWrk.setVisible(channels || lab);
    lblWork.setVisible(channels || lab);
    // The work column always has three rows.
    showRows(wrkNames, wrkValues, channels ? 3 : 0);
    // The ΔE label and value belong to the L*a*b* group, so they appear and disappear with it.
    setAllVisible(lab, sepWrkLab, lblWrkL, lblWrkA, lblWrkB, stxWrkL, stxWrkA, stxWrkB, lblWrkDE,
                  stxWrkDE);
}

void kVR_Tarvel_DensitometerReadout::hideWorkLab()
{
    setAllVisible(false, sepWrkLab, lblWrkL, lblWrkA, lblWrkB, lblWrkDE, stxWrkL, stxWrkA, stxWrkB,
                  stxWrkDE);
}

void kVR_Tarvel_DensitometerReadout::showOutputColumn(bool channels, bool lab)
{
    sepWrkOut.setVisible(channels || lab);
    lblOutput.setVisible(channels || lab);
    // Output rows need both the channels flag and allowOutputChs.
    showRows(outNames, outValues, channels && allowOutputChs ? visibleOutputChannels : 0);
    // This separator follows the channel rows, not the L*a*b* part.
    sepOutLab.setVisible(channels);
    setAllVisible(lab, lblOutL, lblOutA, lblOutB, stxOutL, stxOutA, stxOutB);
    // The ΔE is only hidden here; setOutputDeltaE is what shows it.
    if (!lab) {
        lblOutDE.hide();
        stxOutDE.hide();
    }
}

// Calls.

void kVR_Tarvel_DensitometerReadout::setAllowOriginalLab(bool allow)
{
    // Turning the flag off hides the group at once; turning it on shows nothing until the next
    // setImagePixel decides from the colour values.
    if (allow == allowOriginalLab)
        return;
    allowOriginalLab = allow;
    if (!allow)
        showOriginalLab(false);
}

void kVR_Tarvel_DensitometerReadout::setAllowWorkLab(bool allow)
{
    if (allow == allowWorkLab)
        return;
    allowWorkLab = allow;
    if (!allow)
        hideWorkLab();
}

void kVR_Tarvel_DensitometerReadout::setAllowOutputChs(bool allow)
{
    if (allow == allowOutputChs)
        return;
    allowOutputChs = allow;
    // Dropping the count to zero means a later allow shows no rows until setImagePixel sets the
    // count from the output pixel again.
    if (!allow)
        setVisibleOutputChannels(0);
}

// Both gray signatures get one row but different names: one-colour reads "Gr:", the other "K:",
// matching how showOriginalValues scales them. Any other space returns an empty list, so every row
// takes the numbered fallback.
QStringList kVR_Tarvel_DensitometerReadout::componentNames(std::uint32_t space)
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

void kVR_Tarvel_DensitometerReadout::setOriginalColorSpace(int colorSpace)
{
    const std::uint32_t space = std::uint32_t(colorSpace);
    // The guard means a repeated call with the same space never shows the column again or renames
    // its rows.
    if (space == orgSpace)
        return;
    orgSpace = space;

    // A spectral reading hides the channel rows and shows the spectrum instead; the row names keep
    // whatever the previous space gave them.
    if (space == kVR_Color_sigNamed) {
        showOriginalColumn(false);
        lblSpectrum.show();
        wgtSpectrum.show();
        return;
    }
    lblSpectrum.hide();
    wgtSpectrum.hide();
    showOriginalColumn(true);

    nameRows(orgNames, componentNames(space),
             tr("Ch%1:", "component of multi channel original color"));
}

void kVR_Tarvel_DensitometerReadout::setOutputColorSpace(int colorSpace)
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

void kVR_Tarvel_DensitometerReadout::setVisibleOriginalChannels(int channels)
{
    // 0 becomes 3 and 12 becomes 8; a negative count is kept, so showRows hides every row.
    const int n = channels == 0 ? 3 : std::min(channels, channelRows);
    if (n == visibleOriginalChannels)
        return;
    visibleOriginalChannels = n;
    // A spectrum replaces the channel rows: they stay hidden until another
    // colour space is set.
    showRows(orgNames, orgValues, orgSpace != kVR_Color_sigNamed ? n : 0);
}

void kVR_Tarvel_DensitometerReadout::setVisibleOutputChannels(int channels)
{
    // Unlike the original column, 0 here hides all output rows, and rows show only while
    // allowOutputChs is set.
    const int n = std::min(channels, channelRows);
    if (n == visibleOutputChannels)
        return;
    visibleOutputChannels = n;
    showRows(outNames, outValues, allowOutputChs ? n : 0);
}

void kVR_Tarvel_DensitometerReadout::setWorkDeltaE(double deltaE)
{
    // A negative ΔE means none: the text is cleared and hidden. The work ΔE also needs
    // allowWorkLab, whereas the output ΔE below shows whenever it is valid.
    const bool valid = deltaE >= 0.0;
    stxWrkDE.setText(valid ? shown(deltaE) : QString());
    lblWrkDE.setVisible(valid && allowWorkLab);
    stxWrkDE.setVisible(valid && allowWorkLab);
}

void kVR_Tarvel_DensitometerReadout::setOutputDeltaE(double deltaE)
{
    const bool valid = deltaE >= 0.0;
    stxOutDE.setText(valid ? shown(deltaE) : QString());
    lblOutDE.setVisible(valid);
    stxOutDE.setVisible(valid);
}

void kVR_Tarvel_DensitometerReadout::setCustomDeltaE(double deltaE)
{
    // A missing custom ΔE shows a placeholder rather than an empty field.
    stxCmpDE.setText(deltaE >= 0.0 ? shown(deltaE) : QStringLiteral("---"));
}

void kVR_Tarvel_DensitometerReadout::setCustomLab(double lab_L, double lab_a, double lab_b)
{
    // An L* below zero clears all three entries.
    if (lab_L >= 0.0) {
        cmpEntries[0].setText(shown(lab_L));
        cmpEntries[1].setText(shown(lab_a));
        cmpEntries[2].setText(shown(lab_b));
    } else {
        for (Field &entry : cmpEntries)
            entry.clear();
    }
    // The bump makes the widget's next apply write these values into its line edits.
    ++customSerial;
}

void kVR_Tarvel_DensitometerReadout::takeTypedCustomLab(const QString &lab_L,
                                                        const QString &lab_a,
                                                        const QString &lab_b)
{
    // No serial bump here: the line edits already hold this text, and rewriting them would disturb
    // the user's typing.
    cmpEntries[0].setText(lab_L);
    cmpEntries[1].setText(lab_a);
    cmpEntries[2].setText(lab_b);
}

void kVR_Tarvel_DensitometerReadout::setVisibleCustomColumn(bool isVisible)
{
    sepOutCmp.setVisible(isVisible);
    lblCustom.setVisible(isVisible);
    for (int i = 0; i < 3; ++i) {
        cmpNames[i].setVisible(isVisible);
        cmpEntries[i].setVisible(isVisible);
    }
    lblCmpDE.setVisible(isVisible);
    stxCmpDE.setVisible(isVisible);
}

// A whole reading.

void kVR_Tarvel_DensitometerReadout::showOriginalValues(std::uint32_t space,
                                                        const QVector<double> &pixel)
{
    // A spectral pixel only stores its samples and bumps the serial so the widget redraws the
    // spectrum. lastSpectrumValues changes only when some sample is above zero, so an empty or
    // all-zero reading leaves the previous spectrum for lastSpectrum.
    if (space == kVR_Color_sigNamed) {
        spectrumPixel = pixel;
        ++spectrumSerial;
        if (std::any_of(pixel.cbegin(), pixel.cend(), [](double v) { return v > 0.0; }))
            lastSpectrumValues = pixel;
        return;
    }
    if (space == kVR_Color_sig1Clr) {
        // Only the first sample is shown, as a percentage: 0.25 gives "25.0". The other rows are
        // left untouched.
        orgValues[0].setText(pixel.isEmpty() ? QString() : shown(100.0 * pixel[0]));
        return;
    }
    if (space == kVR_Color_sigGray) {
        // Shown as a K percentage.
        orgValues[0].setText(pixel.isEmpty() ? QString() : shown(100.0 * (1.0 - pixel[0])));
        return;
    }
    showChannelValues(orgValues, space, pixel);
}

void kVR_Tarvel_DensitometerReadout::setImagePixel(
    const QPoint &imagePos, int orgSpace, const QVector<double> &orgPixel,
    const kVR_ColorimetryIF::LabColor &orgLab, int workSpace,
    const kVR_ColorimetryIF::rgbColor &wrkRGB, const kVR_ColorimetryIF::LabColor &wrkLab,
    int outSpace, const QVector<double> &outPixel, const kVR_ColorimetryIF::LabColor &outLab)
{
    // 1. Position.
    if (imagePos.x() < 0 || imagePos.y() < 0) {
        // A negative coordinate blanks both position fields.
        stxPosX.clear();
        stxPosY.clear();
    } else {
        stxPosX.setText(QString::number(imagePos.x()));
        stxPosY.setText(QString::number(imagePos.y()));
    }

    // 2. Original rows and their names.
    setVisibleOriginalChannels(orgPixel.size());
    setOriginalColorSpace(orgSpace);

    // 3. Work channel names.
    if (std::uint32_t(workSpace) == kVR_Color_sigLab) {
        // Work names are rewritten on every reading because workSpace can change between readings.
        wrkNames[0].setText(tr("L*:", "component of L*a*b*"));
        wrkNames[1].setText(tr("a*:", "component of L*a*b*"));
        wrkNames[2].setText(tr("b*:", "component of L*a*b*"));
    } else {
        wrkNames[0].setText(tr("R:", "component of RGB"));
        wrkNames[1].setText(tr("G:", "component of RGB"));
        wrkNames[2].setText(tr("B:", "component of RGB"));
    }

    // 4. Original values.
    showOriginalValues(std::uint32_t(orgSpace), orgPixel);

    // 5. Original L*a*b*.
    const bool orgShown = isValid(orgLab) && allowOriginalLab;
    showLab(stxOrgL, stxOrgA, stxOrgB, orgLab, orgShown);
    showOriginalLab(orgShown);

    // 6. Working space.
    const bool wrkChannels = wrkRGB.r >= 0.0;
    const bool wrkLabShown = isValid(wrkLab) && allowWorkLab;
    showWorkColumn(wrkChannels, wrkLabShown);
    if (wrkChannels) {
        if (std::uint32_t(workSpace) == kVR_Color_sigLab) {
            // In a Lab working space the channel rows show wrkLab, not wrkRGB.
            showLab(wrkValues[0], wrkValues[1], wrkValues[2], wrkLab, true);
        } else {
            // For example 0.5 shows as "127.5".
            wrkValues[0].setText(shown(wrkRGB.r * 255.0));
            wrkValues[1].setText(shown(wrkRGB.g * 255.0));
            wrkValues[2].setText(shown(wrkRGB.b * 255.0));
        }
    } else {
        for (Field &value : wrkValues)
            value.clear();
    }
    showLab(stxWrkL, stxWrkA, stxWrkB, wrkLab, wrkLabShown);

    // 7. The L*a*b* of the output column: the last valid one of the chain
    // that has no column of its own.
    kVR_ColorimetryIF::LabColor outputLab = outLab;
    // Trace: with allowWorkLab off, an invalid outLab and a valid wrkLab, the output column shows
    // wrkLab. With both flags off and both later colours invalid, it shows orgLab. With
    // allowWorkLab on, an invalid outLab stays invalid and its fields hide.
    if (!isValid(outputLab) && !allowWorkLab) {
        outputLab = wrkLab;
        if (!isValid(outputLab) && !allowOriginalLab)
            outputLab = orgLab;
    }

    // 8. Output column.
    const bool outChannels = !outPixel.isEmpty() && allowOutputChs;
    // The count is stored before showOutputColumn, which reads it back; an empty output pixel
    // gives zero rows.
    setVisibleOutputChannels(outPixel.size());
    setOutputColorSpace(outSpace);
    showOutputColumn(outChannels, isValid(outputLab));

    // 9. Output values.
    showChannelValues(outValues, std::uint32_t(outSpace), outPixel);

    // 10. Output L*a*b*.
    showLab(stxOutL, stxOutA, stxOutB, outputLab, isValid(outputLab));
}

// --- The widget ---

kVR_Tarvel_DensitometerWidget::kVR_Tarvel_DensitometerWidget(QWidget *parent,
                                                             Qt::WindowFlags flags)
    : QWidget(parent, flags),
      form(new Ui::kVR_Tarvel_DensitometerWidget)
{
    // The form's widgets must exist before any of them are bound below.
    form->setupUi(this);

    // Bindings store addresses of this readout's fields; showReadout assigns into the same member,
    // so the addresses stay valid for the widget's life.
    const kVR_Tarvel_DensitometerReadout &r = readout;
    QLabel *const orgN[] = {form->lblOrg01, form->lblOrg02, form->lblOrg03, form->lblOrg04,
                            form->lblOrg05, form->lblOrg06, form->lblOrg07, form->lblOrg08};
    QLabel *const orgV[] = {form->stxOrg01, form->stxOrg02, form->stxOrg03, form->stxOrg04,
                            form->stxOrg05, form->stxOrg06, form->stxOrg07, form->stxOrg08};
    QLabel *const outN[] = {form->lblOut01, form->lblOut02, form->lblOut03, form->lblOut04,
                            form->lblOut05, form->lblOut06, form->lblOut07, form->lblOut08};
    QLabel *const outV[] = {form->stxOut01, form->stxOut02, form->stxOut03, form->stxOut04,
                            form->stxOut05, form->stxOut06, form->stxOut07, form->stxOut08};
    QLabel *const wrkN[] = {form->lblWrk0, form->lblWrk1, form->lblWrk2};
    QLabel *const wrkV[] = {form->stxWrk0, form->stxWrk1, form->stxWrk2};
    QLabel *const cmpN[] = {form->lblCmpL, form->lblCmpA, form->lblCmpB};
    cmpEntries[0] = form->ledCmpL;
    cmpEntries[1] = form->ledCmpA;
    cmpEntries[2] = form->ledCmpB;

    // A text binding copies both text and visibility; a shownOnly binding copies visibility alone,
    // as for separators, the spectrum and the line edits.
    const auto text = [this](const Field &field, QLabel *label) {
        bindings.push_back({&field, label, label});
    };
    const auto shownOnly = [this](const Field &field, QWidget *widget) {
        bindings.push_back({&field, widget, nullptr});
    };
    // 82 bindings are pushed below, so a single reservation of 100 avoids reallocating.
    bindings.reserve(100);
    for (int i = 0; i < kVR_Tarvel_DensitometerReadout::channelRows; ++i) {
        text(r.orgNames[i], orgN[i]);
        text(r.orgValues[i], orgV[i]);
        text(r.outNames[i], outN[i]);
        text(r.outValues[i], outV[i]);
    }
    for (int i = 0; i < 3; ++i) {
        text(r.wrkNames[i], wrkN[i]);
        text(r.wrkValues[i], wrkV[i]);
        shownOnly(r.cmpNames[i], cmpN[i]);
        // Entry text is not bound: apply writes it only on a customSerial change, so ordinary
        // applies leave what the user typed.
        shownOnly(r.cmpEntries[i], cmpEntries[i]);
    }
    using Shown = std::pair<const Field *, QWidget *>;
    const Shown headingsAndLines[] = {
        {&r.lblOriginal, form->lblOriginal}, {&r.lblSpectrum, form->lblSpectrum},
        {&r.wgtSpectrum, form->wgtSpectrum}, {&r.lblOrgL, form->lblOrgL},
        {&r.lblOrgA, form->lblOrgA},         {&r.lblOrgB, form->lblOrgB},
        {&r.lblWork, form->lblWork},         {&r.lblWrkL, form->lblWrkL},
        {&r.lblWrkA, form->lblWrkA},         {&r.lblWrkB, form->lblWrkB},
        {&r.lblWrkDE, form->lblWrkDE},       {&r.lblOutput, form->lblOutput},
        {&r.lblOutL, form->lblOutL},         {&r.lblOutA, form->lblOutA},
        {&r.lblOutB, form->lblOutB},         {&r.lblOutDE, form->lblOutDE},
        {&r.lblCustom, form->lblCustom},     {&r.lblCmpDE, form->lblCmpDE},
        {&r.sepOrgLab, form->sepOrgLab},     {&r.sepOrgWrk, form->sepOrgWrk},
        {&r.sepWrkLab, form->sepWrkLab},     {&r.sepWrkOut, form->sepWrkOut},
        {&r.sepOutLab, form->sepOutLab},     {&r.sepOutCmp, form->sepOutCmp}};
    for (const Shown &s : headingsAndLines)
        shownOnly(*s.first, s.second);
    using Value = std::pair<const Field *, QLabel *>;
    const Value values[] = {
        {&r.stxPosX, form->stxPosX},   {&r.stxPosY, form->stxPosY},
        {&r.stxOrgL, form->stxOrgL},   {&r.stxOrgA, form->stxOrgA},
        {&r.stxOrgB, form->stxOrgB},   {&r.stxWrkL, form->stxWrkL},
        {&r.stxWrkA, form->stxWrkA},   {&r.stxWrkB, form->stxWrkB},
        {&r.stxWrkDE, form->stxWrkDE}, {&r.stxOutL, form->stxOutL},
        {&r.stxOutA, form->stxOutA},   {&r.stxOutB, form->stxOutB},
        {&r.stxOutDE, form->stxOutDE}, {&r.stxCmpDE, form->stxCmpDE}};
    for (const Value &v : values)
        text(*v.first, v.second);

    // textEdited fires only on user edits, so programmatic setText in apply does not loop back
    // here.
    for (QLineEdit *entry : cmpEntries)
        connect(entry, &QLineEdit::textEdited, this,
                &kVR_Tarvel_DensitometerWidget::catchCustomLabEdited);

    // Pushes the constructor's readout state, three RGB rows and everything else hidden, onto the
    // form.
    apply();
}

kVR_Tarvel_DensitometerWidget::~kVR_Tarvel_DensitometerWidget()
{
    delete form;
}

const QVector<double> &kVR_Tarvel_DensitometerWidget::lastSpectrum() const
{
    return readout.lastSpectrum();
}

void kVR_Tarvel_DensitometerWidget::showReadout(const kVR_Tarvel_DensitometerReadout &shownReadout)
{
    readout = shownReadout;
    // Whatever the widget showed before, the readout's spectrum and entries
    // are shown now.
    shownSpectrumSerial = readout.spectrumSerial - 1;
    // For example, a readout serial of 5 sets the shown serial to 4; apply then sees a difference
    // and pushes the readout's spectrum and entries.
    shownCustomSerial = readout.customSerial - 1;
    apply();
}

void kVR_Tarvel_DensitometerWidget::prepareLabels()
{
    for (kVR_Tarvel_ReadoutLabel *label : findChildren<kVR_Tarvel_ReadoutLabel *>()) {
        // isVisibleTo skips labels that would stay hidden even when this widget is shown.
        if (label->isVisibleTo(this))
            label->prepareLayout();
    }
}

void kVR_Tarvel_DensitometerWidget::apply()
{
    for (const Binding &b : bindings) {
        // Text is copied only for fields that were set and differ, so untouched form labels keep
        // their designed text and unchanged ones are not rewritten.
        if (b.label && b.field->textSet && b.label->text() != b.field->text)
            b.label->setText(b.field->text);
        // A field never hidden leaves its widget as the form made it.
        const bool hidden = b.widget->isHidden()
                            && b.widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
        if (hidden != b.field->hidden)
            b.widget->setVisible(!b.field->hidden);
    }
    // The spectrum is redrawn only when the samples changed since the last push.
    if (shownSpectrumSerial != readout.spectrumSerial) {
        shownSpectrumSerial = readout.spectrumSerial;
        form->wgtSpectrum->setImagePixel(readout.spectrumPixel);
    }
    if (shownCustomSerial != readout.customSerial) {
        shownCustomSerial = readout.customSerial;
        // setText emits no textEdited, so this reports nothing back.
        for (int i = 0; i < 3; ++i)
            cmpEntries[i]->setText(readout.cmpEntries[i].text);
    }
}

// --- Slots ---

void kVR_Tarvel_DensitometerWidget::setAllowOriginalLab(bool allow)
{
    // Each slot updates the readout first and then applies it; reversing the two would leave the
    // form one step behind.
    readout.setAllowOriginalLab(allow);
    apply();
}

void kVR_Tarvel_DensitometerWidget::setAllowWorkLab(bool allow)
{
    readout.setAllowWorkLab(allow);
    apply();
}

void kVR_Tarvel_DensitometerWidget::setAllowOutputChs(bool allow)
{
    readout.setAllowOutputChs(allow);
    apply();
}

void kVR_Tarvel_DensitometerWidget::setOriginalColorSpace(int colorSpace)
{
    readout.setOriginalColorSpace(colorSpace);
    apply();
}

void kVR_Tarvel_DensitometerWidget::setOutputColorSpace(int colorSpace)
{
    readout.setOutputColorSpace(colorSpace);
    apply();
}

void kVR_Tarvel_DensitometerWidget::setVisibleOriginalChannels(int channels)
{
    readout.setVisibleOriginalChannels(channels);
    apply();
}

void kVR_Tarvel_DensitometerWidget::setVisibleOutputChannels(int channels)
{
    readout.setVisibleOutputChannels(channels);
    apply();
}

void kVR_Tarvel_DensitometerWidget::setWorkDeltaE(double deltaE)
{
    readout.setWorkDeltaE(deltaE);
    apply();
}

void kVR_Tarvel_DensitometerWidget::setOutputDeltaE(double deltaE)
{
    readout.setOutputDeltaE(deltaE);
    apply();
}

void kVR_Tarvel_DensitometerWidget::setCustomDeltaE(double deltaE)
{
    readout.setCustomDeltaE(deltaE);
    apply();
}

void kVR_Tarvel_DensitometerWidget::setCustomLab(double lab_L, double lab_a, double lab_b)
{
    readout.setCustomLab(lab_L, lab_a, lab_b);
    apply();
}

void kVR_Tarvel_DensitometerWidget::setVisibleCustomColumn(bool isVisible)
{
    readout.setVisibleCustomColumn(isVisible);
    apply();
}

void kVR_Tarvel_DensitometerWidget::setImagePixel(
    const QPoint &imagePos, int orgSpace, const QVector<double> &orgPixel,
    const kVR_ColorimetryIF::LabColor &orgLab, int workSpace,
    const kVR_ColorimetryIF::rgbColor &wrkRGB, const kVR_ColorimetryIF::LabColor &wrkLab,
    int outSpace, const QVector<double> &outPixel, const kVR_ColorimetryIF::LabColor &outLab)
{
    readout.setImagePixel(imagePos, orgSpace, orgPixel, orgLab, workSpace, wrkRGB, wrkLab,
                          outSpace, outPixel, outLab);
    apply();
}

void kVR_Tarvel_DensitometerWidget::catchCustomLabEdited()
{
    // The typed text goes into the readout first, so copies made for showReadout carry it.
    readout.takeTypedCustomLab(cmpEntries[0]->text(), cmpEntries[1]->text(),
                               cmpEntries[2]->text());
    // An L* of -1 is the "no colour" value the signal reports for an incomplete entry.
    double values[3] = {-1.0, 0.0, 0.0};
    bool complete = true;
    // The loop stops at the first bad entry: "50", "", "3" fails at the second entry and emits
    // (-1, 0, 0).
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
