/*
 * Implements a curve editor over the bytes of an ICC or DCP profile. It keeps a copy of the bytes
 * as they were at opening and reads the layout of the curve tables from both that copy and the
 * live bytes. It offers a master record plus, for three-channel tables, three channel records; a
 * combo box picks the record and a SplineDisplayerWidget canvas draws it. Each spline change
 * recomputes the live tables from the unchanged copy, then emits signalChanged. Single 32-bit tone
 * curves go through kVR_Tarvel_applyToneCurve, and 16-bit channel tables go through the master
 * curve and then the channel curve. accept asks for a path through kVR_Tarvel_Dialogs, names the
 * profile after the file and writes the live bytes.
 */
#include "kVR_Tarvel_EditProfileDialog.h"

#include "SplineDisplayerWidget.h"
#include "kVR_Tarvel_Dialogs.h"
#include "ui_kVR_Tarvel_EditProfileDialog.h"

#include "engine/kVR_ColorBackendEntryPoints.h"
#include "engine/kVR_ColorDcpBytes.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorProfileFile.h"
#include "engine/kVR_ColorProfileFolders.h"
#include "engine/kVR_ColorProfileIF.h"
#include "engine/kVR_ColorProfileName.h"
#include "engine/kVR_ColorSignatures.h"

#include <QDebug>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Written to debug output when a curve cannot be built or evaluated.
const char failedEvaluation[] = "wupps, tried to use curves before initialization";

// Clamping is on and both axes span 0..255. The colour components are stored as given; the points
// are set separately by setDefaultPoints.
aaAaa::aaCurveRecord newRecord(const char *name, float red, float green, float blue)
{
    aaAaa::aaCurveRecord r;
    r.type = 0;
    r.name = name;
    r.clamp = true;
    r.xMin = 0;
    r.yMax = 255;
    r.xMax = 255;
    r.yMin = 0;
    r.red = red;
    r.green = green;
    r.blue = blue;
    return r;
}

void setDefaultPoints(aaAaa::aaCurveRecord &record)
{
    // Three points on the line y = x over 0..255.
    record.points = {qMakePair(0.0f, 0.0f), qMakePair(128.0f, 128.0f), qMakePair(255.0f, 255.0f)};
}

// Whether tables 0..tableCount-1 of the layout, each count entries of
// entryBytes bytes, lie inside bytes.
bool tablesInside(const QByteArray &bytes, const kVR_Tarvel_CurveLayout &layout, int tableCount,
                  qint64 entryBytes)
{
    // A zero or negative count means there are no usable tables.
    if (layout.count <= 0)
        return false;
    // qint64 keeps count times entry size from overflowing. The test below is written as length >
    // size - at, so at + length is never formed.
    const qint64 length = qint64(layout.count) * entryBytes;
    for (int i = 0; i < tableCount; ++i) {
        const qint64 at = layout.tables[i];
        // Example: with 100 bytes, count 10 and 8-byte entries, a table at 20 fits (80 bytes left)
        // and one at 30 does not (70 left).
        if (at < 0 || at > bytes.size() || length > bytes.size() - at)
            return false;
    }
    return true;
}

// The offsets of reader positions inside bytes; -1 for none.
void takeOffsets(const QByteArray &bytes, char *const tables[3], kVR_Tarvel_CurveLayout *layout)
{
    // A pointer is kept only when it lies within bytes, end included. As an offset it stays usable
    // on the copied or reallocated array.
    for (int i = 0; i < 3; ++i) {
        layout->tables[i] = -1;
        if (tables[i] && tables[i] >= bytes.constData()
            && tables[i] <= bytes.constData() + bytes.size())
            layout->tables[i] = tables[i] - bytes.constData();
    }
}

// Asks the engine for the DCP tone curve, or for the A2B0 tag's LUT curves. It fills layout with
// the channel count, entry count, bit depth, byte order and table offsets; on failure layout is
// left as it was.
bool readCurves(QByteArray *bytes, bool dcp, kVR_Tarvel_CurveLayout *layout)
{
    char *tables[3] = {nullptr, nullptr, nullptr};
    int channels = 0, count = 0, bits = 0;
    bool swap = false;
    const bool ok = dcp ? kVR_Color_readDcpToneCurve(bytes, &channels, &count, &bits, &swap,
                                                     &tables[0], &tables[1], &tables[2])
                        : kVR_Color_readLutCurves(bytes, kVR_Color_tagA2B0, &channels, &count, &bits,
                                                  &swap, &tables[0], &tables[1], &tables[2]);
    if (!ok)
        return false;
    layout->channels = channels;
    layout->count = count;
    layout->bits = bits;
    layout->byteSwap = swap;
    takeOffsets(*bytes, tables, layout);
    return true;
}

// The name of a colour space as its signature spells it ("RGB", "CMYK",
// "Lab"); empty for a signature that is no readable text.
QString colorSpaceName(std::uint32_t colorSpace)
{
    QString name;
    // Takes the four signature bytes from the highest down. Example: 0x52474220 gives
    // 'R','G','B',' ', and trimming leaves 'RGB'. Any byte outside printable ASCII makes the whole
    // name empty.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((colorSpace >> shift) & 0xFF);
        if (c < ' ' || c > '~')
            return QString();
        name += QLatin1Char(c);
    }
    return name.trimmed();
}

// The readouts' text of a value the canvas reports: six significant digits.
QString readoutText(float value)
{
    // Plain %1 formats with the C locale, so the decimal point is always '.', and width 0 adds no
    // padding.
    return QString("%1").arg(double(value), 0, 'g', -1);
}

// The least width at which field shows every readoutText whole: the widest
// such texts (a sign, six significant digits and four leading zeros or a
// float's exponent of two digits), each digit the font's widest, plus what a
// line edit keeps around its text: the style's frame, the text and contents
// margins, its own 2 pixels on each side and the cursor's pixel.
int readoutWidth(const QLineEdit *field)
{
    const QFontMetrics metrics = field->fontMetrics();
    QChar widestDigit = QLatin1Char('0');
    // Picks the digit the font draws widest, so a text with every digit replaced by it is at least
    // as wide as any real readout.
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widestDigit))
            widestDigit = QLatin1Char(digit);
    }
    int text = 0;
    // Samples of the longest readouts: a negative value with four leading zeros, and negative
    // values with two-digit exponents of either sign.
    for (float value : {-0.000123457f, -1.23457e-12f, -1.23457e+12f}) {
        QString widest = readoutText(value);
        for (QChar &c : widest) {
            if (c.isDigit())
                c = widestDigit;
        }
        text = qMax(text, metrics.horizontalAdvance(widest));
    }
    QStyleOptionFrame option;
    option.initFrom(field);
    // The frame is the width the style's contents rectangle loses from this wide test rectangle,
    // whatever the style draws.
    option.rect = QRect(0, 0, 1000, metrics.height());
    option.lineWidth = field->hasFrame()
                           ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field)
                           : 0;
    option.midLineWidth = 0;
    option.features = QStyleOptionFrame::None;
    const int frame = option.rect.width()
                      - field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field).width();
    const QMargins textMargins = field->textMargins();
    const QMargins contentsMargins = field->contentsMargins();
    // 1 pixel for the cursor and 2 per side that QLineEdit keeps around its text, added to the
    // font width, margins and frame.
    return text + 1 + 2 * 2 + textMargins.left() + textMargins.right() + contentsMargins.left()
           + contentsMargins.right() + frame;
}

} // namespace

// The first name is the colour space's, or RGB when it is unreadable. Later entries take one
// letter each when the name has one letter per channel record, and numbers otherwise. Example:
// 'RGB' with 4 records gives RGB, R, G, B; 'CMYK' with 4 gives CMYK, 1, 2, 3.
QStringList kVR_Tarvel_curveChoiceNames(std::uint32_t colorSpace, int records)
{
    QString master = colorSpaceName(colorSpace);
    if (master.isEmpty())
        master = QStringLiteral("RGB");
    QStringList names{master};
    for (int i = 1; i < records; ++i)
        names << (master.size() == records - 1 ? QString(master.at(i - 1)) : QString::number(i));
    return names;
}

kVR_Tarvel_ApplyResult kVR_Tarvel_applyToneCurve(const QVector<aaAaa::aaCurveRecord> &records,
                                                 const QByteArray &initial,
                                                 const kVR_Tarvel_CurveLayout &initialLayout,
                                                 QByteArray *live,
                                                 const kVR_Tarvel_CurveLayout &liveLayout)
{
    // Both layouts need the same count and a first table of count 8-byte entries inside their own
    // bytes. Otherwise nothing is written and NotApplied is returned.
    if (!live || records.isEmpty() || liveLayout.count != initialLayout.count
        || !tablesInside(initial, initialLayout, 1, 8) || !tablesInside(*live, liveLayout, 1, 8))
        return kVR_Tarvel_ApplyResult::NotApplied;
    std::unique_ptr<aaAaa::aaCurve> curve = aaAaa::createCurve(records[0]);
    if (!curve) {
        qDebug() << failedEvaluation;
        return kVR_Tarvel_ApplyResult::Stopped;
    }
    // Each entry is two native-order floats, x then y. Only the live entry's y is rewritten,
    // always from the initial entry, so repeated edits never build on each other.
    const char *from = initial.constData() + initialLayout.tables[0];
    char *to = live->data() + liveLayout.tables[0];
    for (int j = 0; j < liveLayout.count; ++j) {
        float x = 0, y = 0;
        std::memcpy(&x, from + 8 * qint64(j), 4);
        std::memcpy(&y, from + 8 * qint64(j) + 4, 4);
        // d is the initial x/y ratio, or 1 where y is 0. The curve's result on 0..255 is scaled
        // back to 0..1 and divided by d. Example: x 0.5 and y 0.25 give d 2; a curve value of
        // 127.5 gives e 0.25, the initial y.
        const double d = y == 0.0f ? 1.0 : double(x) / double(y);
        double at = double(x) * 255.0;
        double value = 0;
        // Stopping here leaves the entries before j already rewritten.
        if (!curve->evaluate(at, value, true)) {
            qDebug() << failedEvaluation;
            return kVR_Tarvel_ApplyResult::Stopped;
        }
        double e = value / 255.0 / d;
        // When x is 0, d is 0 and e is NaN (value 0) or infinite. NaN becomes 1, and infinity is
        // clamped to 1 below.
        if (std::isnan(e))
            e = 1.0;
        e = e < 0.0 ? 0.0 : (e > 1.0 ? 1.0 : e);
        const float written = float(e);
        std::memcpy(to + 8 * qint64(j) + 4, &written, 4);
    }
    return kVR_Tarvel_ApplyResult::Applied;
}

kVR_Tarvel_ApplyResult kVR_Tarvel_applyChannelTables(const QVector<aaAaa::aaCurveRecord> &records,
                                                     const QByteArray &initial,
                                                     const kVR_Tarvel_CurveLayout &initialLayout,
                                                     QByteArray *live,
                                                     const kVR_Tarvel_CurveLayout &liveLayout)
{
    // Needs the master record and three channel records, plus three tables of count 2-byte entries
    // in both byte arrays.
    if (!live || records.size() < 4 || liveLayout.count != initialLayout.count
        || !tablesInside(initial, initialLayout, 3, 2) || !tablesInside(*live, liveLayout, 3, 2))
        return kVR_Tarvel_ApplyResult::NotApplied;
    // A master that failed to build is caught at the first entry, together with the channel curve.
    std::unique_ptr<aaAaa::aaCurve> master = aaAaa::createCurve(records[0]);
    char *liveData = live->data();
    for (int i = 1; i <= 3; ++i) {
        std::unique_ptr<aaAaa::aaCurve> channel = aaAaa::createCurve(records[i]);
        const auto *from
            = reinterpret_cast<const unsigned char *>(initial.constData() + initialLayout.tables[i - 1]);
        auto *to = reinterpret_cast<unsigned char *>(liveData + liveLayout.tables[i - 1]);
        for (int j = 0; j < liveLayout.count; ++j) {
            const unsigned char *e = from + 2 * qint64(j);
            // Entries are read little-endian, or big-endian when the initial layout's byteSwap is
            // set.
            const unsigned v = initialLayout.byteSwap ? (unsigned(e[0]) << 8 | e[1])
                                                      : (unsigned(e[1]) << 8 | e[0]);
            // Maps 0..65535 onto the curve's 0..255 range; e.g. 32768 gives 128.
            double x = v * 256.0 / 65536.0;
            double y1 = 0, y2 = 0;
            // The value passes through the master curve first, then through the channel's own
            // curve.
            if (!master || !channel || !master->evaluate(x, y1, true)
                || !channel->evaluate(y1, y2, true)) {
                qDebug() << failedEvaluation;
                return kVR_Tarvel_ApplyResult::Stopped;
            }
            // Back to 16 bits by truncating y2 times 256 and clamping. Example: 128 gives 32768,
            // and 256 would give 65536, clamped to 65535.
            double scaled = std::trunc(y2 * 256.0);
            scaled = scaled < 0.0 ? 0.0 : (scaled > 65535.0 ? 65535.0 : scaled);
            const unsigned w = unsigned(scaled);
            unsigned char *out = to + 2 * qint64(j);
            // Written in the live layout's byte order, which may differ from the initial one.
            if (liveLayout.byteSwap) {
                out[0] = static_cast<unsigned char>(w >> 8);
                out[1] = static_cast<unsigned char>(w & 0xFF);
            } else {
                out[0] = static_cast<unsigned char>(w & 0xFF);
                out[1] = static_cast<unsigned char>(w >> 8);
            }
        }
    }
    return kVR_Tarvel_ApplyResult::Applied;
}

// For a valid profile whose live or initial layout cannot be read, this returns before the canvas,
// the records and the connections exist. ready is set only at the very end.
kVR_Tarvel_EditProfileDialog::kVR_Tarvel_EditProfileDialog(const QString &path, QByteArray *bytes,
                                                           QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), ui(new Ui::kVR_Tarvel_EditProfileDialogClass), profilePath(path),
      liveBytes(bytes)
{
    ui->setupUi(this);
    for (QLineEdit *field : {ui->lineEdit_input, ui->lineEdit_output})
        field->setFixedWidth(readoutWidth(field));
    // Every apply reads from this copy, so the live tables are always recomputed from their state
    // at opening.
    if (liveBytes)
        initialBytes = *liveBytes;

    std::unique_ptr<kVR_ColorProfileIF> profile(
        liveBytes ? kVR_Color_profileFromData(*liveBytes) : nullptr);
    // A camera profile's tone curve is for RGB camera data.
    std::uint32_t colorSpace = kVR_Color_sigRgb;
    if (profile && profile->isValid()) {
        validProfile = true;
        isDcp = profile->isDcp();
        if (!isDcp)
            colorSpace = profile->colorSpace();
        // Each array gets its own layout, because each apply checks a layout only against its own
        // bytes.
        const bool liveRead = readCurves(liveBytes, isDcp, &liveCurves);
        const bool initialRead = readCurves(&initialBytes, isDcp, &initialCurves);
        if (!initialRead || !liveRead)
            return;
    }

    canvas = new SplineDisplayerWidget(1.0, ui->frame_spline);
    QVBoxLayout *layout = new QVBoxLayout(ui->frame_spline);
    layout->addWidget(canvas);

    curves.append(newRecord("RGB", 0, 0, 0));
    // Three channel records only for three-channel tables; otherwise the master record is the only
    // one.
    if (liveCurves.channels == 3) {
        curves.append(newRecord("R", 1, 0, 0));
        curves.append(newRecord("G", 0, 1, 0));
        curves.append(newRecord("B", 0, 0, 1));
    }
    // The records keep their names, which the curve files use; the choice
    // names the channels of the profile's colour space.
    ui->comboBox_item->clear();
    const QStringList names = kVR_Tarvel_curveChoiceNames(colorSpace, curves.size());
    for (int i = 0; i < curves.size(); ++i) {
        curves[i].type = 0;
        ui->comboBox_item->addItem(names.value(i));
    }
    if (!curves.isEmpty())
        canvas->setCurve(&curves[0]);
    // The reset's signalSplineChanged goes out before the connections below exist, so this first
    // reset neither redraws through them nor writes to the bytes.
    slotReset(true);

    refreshCurveFiles();

    connect(ui->comboBox_item, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &kVR_Tarvel_EditProfileDialog::slotCurveSelectChanged);
    connect(canvas, &SplineDisplayerWidget::signalDisplayCurrentValue, this,
            &kVR_Tarvel_EditProfileDialog::slotDisplayCurrentValue);
    connect(canvas, &SplineDisplayerWidget::signalSplineChanged, this,
            &kVR_Tarvel_EditProfileDialog::slotSplineChanged);
    connect(ui->ged_ok_PBN, &QPushButton::clicked, this, &kVR_Tarvel_EditProfileDialog::accept);
    connect(ui->ged_cancel_PBN, &QPushButton::clicked, this, &kVR_Tarvel_EditProfileDialog::reject);
    connect(ui->ged_reset_PBN, &QPushButton::clicked, this,
            QOverload<>::of(&kVR_Tarvel_EditProfileDialog::slotReset));
    connect(this, &kVR_Tarvel_EditProfileDialog::signalSplineChanged, canvas,
            &SplineDisplayerWidget::slotSplineChanged);

    ready = true;
}

bool kVR_Tarvel_EditProfileDialog::canEdit(const QString &path)
{
    // Read with the profile readers' limits: a pipe or an oversized file
    // gives no bytes.
    QByteArray bytes;
    // A file that cannot be read leaves bytes empty, and an empty array gives no valid profile.
    kVR_Color_readProfileFile(path, bytes);
    const std::unique_ptr<kVR_ColorProfileIF> profile(kVR_Color_profileFromData(bytes));
    if (!profile || !profile->isValid())
        return false;
    kVR_Tarvel_CurveLayout layout;
    // The layout is discarded; only whether the curve tables can be found matters.
    return readCurves(&bytes, profile->isDcp(), &layout);
}

kVR_Tarvel_EditProfileDialog::~kVR_Tarvel_EditProfileDialog()
{
    // canvas is null after an early constructor return, and deleting null does nothing.
    delete canvas;
    delete ui;
}

QString kVR_Tarvel_EditProfileDialog::savedProfilePath() const
{
    return profilePath;
}

void kVR_Tarvel_EditProfileDialog::slotCurveSelectChanged(int index)
{
    // A cleared combo box reports -1.
    if (index != -1 && canvas && index < curves.size())
        canvas->setCurve(&curves[index]);
}

// Points the canvas again at the chosen record, or at record 0 when there is no valid choice,
// whenever its pointer no longer matches the record's storage.
void kVR_Tarvel_EditProfileDialog::keepCanvasOnCurrentRecord()
{
    if (!canvas || curves.isEmpty())
        return;
    const int choice = ui->comboBox_item->currentIndex();
    const int index = choice >= 0 && choice < curves.size() ? choice : 0;
    // data() gives the list its own storage first when it is shared.
    aaAaa::aaCurveRecord *current = curves.data() + index;
    if (canvas->model().curve() != current)
        canvas->setCurve(current);
}

void kVR_Tarvel_EditProfileDialog::slotDisplayCurrentValue(float t, float v)
{
    ui->lineEdit_input->setText(readoutText(t));
    ui->lineEdit_output->setText(readoutText(v));
}

void kVR_Tarvel_EditProfileDialog::slotSplineChanged()
{
    // Nothing to apply without live bytes or a located first table.
    if (!liveBytes || liveCurves.count <= 0 || liveCurves.tables[0] < 0)
        return;
    kVR_Tarvel_ApplyResult result = kVR_Tarvel_ApplyResult::NotApplied;
    // Three 16-bit tables go through applyChannelTables and one 32-bit table through
    // applyToneCurve; any other layout is left as it is. Stopped still emits, because entries may
    // already have changed.
    if (liveCurves.channels == 3 && liveCurves.bits == 16 && liveCurves.tables[1] >= 0
        && liveCurves.tables[2] >= 0)
        result = kVR_Tarvel_applyChannelTables(curves, initialBytes, initialCurves, liveBytes,
                                               liveCurves);
    else if (liveCurves.channels == 1 && liveCurves.bits == 32)
        result = kVR_Tarvel_applyToneCurve(curves, initialBytes, initialCurves, liveBytes,
                                           liveCurves);
    if (result != kVR_Tarvel_ApplyResult::NotApplied)
        emit signalChanged();
}

void kVR_Tarvel_EditProfileDialog::slotReset(bool resetAll)
{
    if (resetAll) {
        for (aaAaa::aaCurveRecord &record : curves)
            setDefaultPoints(record);
    } else {
        const int index = ui->comboBox_item->currentIndex();
        if (index >= 0 && index < curves.size())
            setDefaultPoints(curves[index]);
    }
    // Writing through a shared list gives it new storage, so the canvas pointer is checked before
    // the redraw signal.
    keepCanvasOnCurrentRecord();
    emit signalSplineChanged();
}

void kVR_Tarvel_EditProfileDialog::slotReset()
{
    slotReset(false);
}

void kVR_Tarvel_EditProfileDialog::on_ged_menuCurve_PBN_activated(const QString &)
{
}

void kVR_Tarvel_EditProfileDialog::accept()
{
    // The default folder and caption depend on the profile kind. Cancelling or declining to
    // replace leaves the dialog open.
    const QString folder = isDcp ? kVR_Color_cameraProfileFolder() : kVR_Color_systemColorFolder();
    const QString caption = isDcp ? tr("Save DCP Profile", "Save dialog caption")
                                  : tr("Save ICC Profile", "Save dialog caption");
    kVR_Tarvel_Dialogs *dialogs = kVR_Tarvel_Dialogs::instance();
    const QString chosen = dialogs->saveFileName(this, caption, folder, QString());
    if (chosen.isEmpty())
        return;
    QString path = chosen;
    // The DCP suffix is matched case-sensitively and the ICC suffixes case-insensitively. Example:
    // 'x.ICM' is kept, and 'x' becomes 'x.icc'.
    if (isDcp) {
        if (!path.endsWith(".dcp"))
            path += ".dcp";
    } else {
        const QString lower = path.toLower();
        if (!lower.endsWith(".icc") && !lower.endsWith(".icm"))
            path += ".icc";
    }
    // Asks again only when the added suffix changed the name and a file exists at the completed
    // path.
    if (!dialogs->confirmReplacing(this, caption, chosen, path))
        return;

    // Bytes that make no valid profile are never saved as one.
    bool saved = false;
    if (validProfile && liveBytes && !liveBytes->isEmpty()) {
        // The profile's internal name becomes the file's base name; e.g. 'warm.v2' for
        // 'warm.v2.icc'.
        kVR_Color_setProfileName(liveBytes, QFileInfo(path).completeBaseName());
        saved = kVR_Color_writeFileReplacing(path, *liveBytes);
    }
    // Only a successful write records the path for savedProfilePath and closes the dialog.
    if (saved) {
        profilePath = path;
        QDialog::accept();
        return;
    }
    const QString text = isDcp ? tr("Could not save DCP profile '%1'!", "Error message dialog text")
                               : tr("Could not save ICC profile '%1'!", "Error message dialog text");
    // A non-modal warning, so the dialog stays open for another try.
    dialogs->showWarning(this, tr("Error", "Error message dialog title"),
                         text.arg(QFileInfo(path).fileName()));
}
