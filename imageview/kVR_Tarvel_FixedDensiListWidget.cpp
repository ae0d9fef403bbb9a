#include "kVR_Tarvel_FixedDensiListWidget.h"

#include "ui_kVR_Tarvel_FixedDensiListWidget.h"

#include "kVR_Tarvel_DensitometerWidget.h"
#include "kVR_Tarvel_StylePictures.h"

#include "app/core/kVR_Tarvel_Application.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLayout>
#include <QLayoutItem>
#include <QMoveEvent>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QPointer>
#include <QResizeEvent>
#include <QSaveFile>
#include <QScrollBar>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTimer>

#include <algorithm>
#include <cmath>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The CSV describes 39 values from 360 to 740 nm in 10 nm steps; the
// spectra are taken as 31 bands from 400 to 700 nm, the ends repeated.
constexpr int csvFirstNm = 360;
constexpr int csvLastNm = 740;
constexpr int csvStepNm = 10;
constexpr int csvCells = 39;

QByteArray emptyCells(int count)
{
    return QByteArray(count, ';');
}

// Sample index of a wavelength of the CSV.
int bandOf(int nm)
{
    if (nm <= 400)
        return 0;
    if (nm >= 700)
        return 30;
    return (nm - 400) / 10;
}

// Whether the file at path is a regular file that holds exactly text. It is
// opened without following a link and without waiting for a writer (a FIFO
// in its place is no match), and read only when its size is the text's.
bool holdsAlready(const QString &path, const QByteArray &text)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    bool same = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)
                && info.st_size == off_t(text.size());
    QByteArray held;
    if (same) {
        held.resize(text.size());
        qint64 done = 0;
        while (done < held.size()) {
            const ssize_t n = ::read(fd, held.data() + done, std::size_t(held.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        same = done == held.size() && held == text;
    }
    ::close(fd);
    return same;
#else
    Q_UNUSED(path)
    Q_UNUSED(text)
    return false;
#endif
}

// The window that took the last reading, and whether its write is on its way.
struct PendingExport
{
    QPointer<kVR_Tarvel_FixedDensiListWidget> window;
    // The application object the write was posted to: a write posted to one
    // that has gone since (the program quit before its turn) is not on its
    // way.
    QPointer<QCoreApplication> postedTo;
    bool posted() const { return postedTo && postedTo == QCoreApplication::instance(); }
};

int csvFileWrites = 0;

// The group box of a row. Its frame is the style's picture of an untitled
// box stretched over the whole box (for Fusion, a scaled border pixmap,
// costly per pixel): drawn once per look into a picture shared by all rows
// of that size, and copied from there at each paint - a window shown again
// paints its rows with every pixel as the style draws them.
class RowBox : public QGroupBox
{
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStyleOptionGroupBox option;
        initStyleOption(&option);
        QPainter painter(this);
        const qreal ratio = devicePixelRatioF();
        const QSize pixels = size() * ratio;
        if (!kVR_Tarvel_pictureFits(painter, this, pixels)) {
            style()->drawComplexControl(QStyle::CC_GroupBox, &option, &painter, this);
            return;
        }
        // Everything the style reads to draw the box.
        const QString key = QStringLiteral("tarvel-rowbox:%1:%2:%3x%4:%5:%6:%7:%8:%9")
                                .arg(kVR_Tarvel_styleSerial(style()))
                                .arg(ratio)
                                .arg(width())
                                .arg(height())
                                .arg(int(option.state))
                                .arg(int(option.features) | int(option.subControls) << 8
                                     | int(option.direction) << 16)
                                .arg(option.palette.cacheKey())
                                .arg(font().key(), option.text);
        QPixmap frame;
        if (!QPixmapCache::find(key, &frame)) {
            frame = QPixmap(pixels);
            frame.setDevicePixelRatio(ratio);
            frame.fill(Qt::transparent);
            QPainter drawn(&frame);
            drawn.setPen(palette().color(foregroundRole()));
            drawn.setFont(font());
            style()->drawComplexControl(QStyle::CC_GroupBox, &option, &drawn, this);
            drawn.end();
            QPixmapCache::insert(key, frame);
        }
        painter.drawPixmap(0, 0, frame);
    }
};

// Does for a hidden widget, and for every widget its showing would show,
// what Qt does first when it shows them, in the same order: activates the
// widget's layout (a hidden widget's layout waits for its showing), sends
// the move and resize events held back while it was hidden, then shows its
// children. A widget that has these done already is left as it is. Whether
// any event was sent.
bool settleAsShown(QWidget *widget)
{
    if (QLayout *layout = widget->layout())
        layout->activate();
    bool sent = false;
    if (widget->testAttribute(Qt::WA_PendingMoveEvent)) {
        QMoveEvent move(widget->geometry().topLeft(), widget->geometry().topLeft());
        QCoreApplication::sendEvent(widget, &move);
        widget->setAttribute(Qt::WA_PendingMoveEvent, false);
        sent = true;
    }
    if (widget->testAttribute(Qt::WA_PendingResizeEvent)) {
        QResizeEvent resize(widget->size(), QSize());
        QCoreApplication::sendEvent(widget, &resize);
        widget->setAttribute(Qt::WA_PendingResizeEvent, false);
        sent = true;
    }
    for (QObject *object : widget->children()) {
        QWidget *child = qobject_cast<QWidget *>(object);
        if (!child || child->isWindow() || child->isHidden())
            continue;
        // A child never shown or hidden by a call is shown by the first
        // showing as by show(); called while its parent is hidden, show()
        // only does what needs no screen (polishes it, makes it beside a
        // made parent), and every showing then finds it shown already.
        if (!child->testAttribute(Qt::WA_WState_ExplicitShowHide))
            child->show();
        sent = settleAsShown(child) || sent;
    }
    return sent;
}

PendingExport &pendingExport()
{
    static PendingExport pending;
    return pending;
}

} // namespace

kVR_Tarvel_FixedDensiListWidget::kVR_Tarvel_FixedDensiListWidget(QWidget *parent,
                                                                 Qt::WindowFlags flags)
    : QWidget(parent, flags),
      form(new Ui::kVR_Tarvel_FixedDensiListWidget),
      scrollTimer(new QTimer(this))
{
    form->setupUi(this);
    scrollTimer->setSingleShot(true);
    scrollTimer->setInterval(100);
    connect(scrollTimer, &QTimer::timeout, this,
            &kVR_Tarvel_FixedDensiListWidget::catchScrollDownToEnd);
}

kVR_Tarvel_FixedDensiListWidget::~kVR_Tarvel_FixedDensiListWidget()
{
    // The last reading was this window's: its spectra are written before it
    // goes.
    PendingExport &pending = pendingExport();
    if (pending.posted() && pending.window == this) {
        pending.window = nullptr;
        exportItems();
    }
    delete form;
}

QString kVR_Tarvel_FixedDensiListWidget::exportFilePath()
{
    const QString folder = kVR_Tarvel_Application::appLocalDataPath();
    if (folder.isEmpty())
        return QString();
    return folder + QStringLiteral("/Ombrix_Colors.csv");
}

bool kVR_Tarvel_FixedDensiListWidget::isRow(int index) const
{
    return index >= 0 && index < int(rows.size());
}

template <typename Call>
void kVR_Tarvel_FixedDensiListWidget::toRow(int index, Call call)
{
    if (!isRow(index))
        return;
    Row &row = rows[std::size_t(index)];
    if (row.widget)
        call(*row.widget);
    else
        call(*row.readout);
}

int kVR_Tarvel_FixedDensiListWidget::exportCount() const
{
    return exports;
}

void kVR_Tarvel_FixedDensiListWidget::setVisible(bool visible)
{
    // The rows get their widgets before the window shows them.
    if (visible)
        buildRows();
    QWidget::setVisible(visible);
}

void kVR_Tarvel_FixedDensiListWidget::showEvent(QShowEvent *event)
{
    // Shown with a parent rather than by itself.
    buildRows();
    QWidget::showEvent(event);
}

void kVR_Tarvel_FixedDensiListWidget::prepareShowing()
{
    if (isVisible())
        return;
    buildRows();
    ensurePolished();
    // A window of its own gets its native window now, unmapped: the first
    // showing then only maps it. A window shown once keeps its native window.
    // It is made only beside a window that has its own already, so that the
    // window it belongs to gets none earlier for it.
    const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (isWindow() && !testAttribute(Qt::WA_WState_Created)
        && (!owner || owner->testAttribute(Qt::WA_WState_Created)))
        create();
    // The rows are placed and their texts laid out as the showing would. A
    // widget's answer may place another anew (the scroll area places its
    // contents again when they are resized, and shows or hides its scroll
    // bars for the new ranges by a call it queued to itself, taken here):
    // until all have their places, a few rounds at most.
    bool unsettled = settleAsShown(this);
    for (int round = 0; round < 3 && unsettled; ++round) {
        QCoreApplication::sendPostedEvents(form->scrollArea, QEvent::MetaCall);
        unsettled = settleAsShown(this);
    }
    for (const Row &row : rows)
        row.widget->prepareLabels();
}

void kVR_Tarvel_FixedDensiListWidget::buildRows()
{
    while (built < int(rows.size()))
        buildRow(built++);
}

void kVR_Tarvel_FixedDensiListWidget::catchItemAdded(int imageColorSpace, int imageChannels)
{
    Row row;
    row.readout.emplace();
    kVR_Tarvel_DensitometerReadout &readout = *row.readout;
    readout.setAllowOriginalLab(true);
    readout.setAllowWorkLab(true);
    readout.setAllowOutputChs(true);
    readout.setVisibleOriginalChannels(imageChannels);
    readout.setOriginalColorSpace(imageColorSpace);
    readout.setVisibleCustomColumn(true);
    rows.push_back(std::move(row));
    if (isVisible())
        buildRows();

    scrollTimer->start();
}

void kVR_Tarvel_FixedDensiListWidget::buildRow(int index)
{
    Row &row = rows[std::size_t(index)];
    auto *widget = new kVR_Tarvel_DensitometerWidget(this);
    widget->showReadout(*row.readout);
    row.readout.reset();
    connect(widget, &kVR_Tarvel_DensitometerWidget::customLabEdited, this,
            &kVR_Tarvel_FixedDensiListWidget::catchCustomLabEdited);
    row.widget = widget;

    auto *box = new RowBox(form->scrollAreaWidgetContents);
    box->setFlat(index == flatRow);
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(6, 6, 6, 6);
    line->addWidget(widget);
    line->addItem(new QSpacerItem(0, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // Before the trailing spacer.
    form->vly->insertWidget(index, box);
}

void kVR_Tarvel_FixedDensiListWidget::catchItemRemoved(int index)
{
    if (!isRow(index))
        return;
    rows.erase(rows.begin() + index);
    if (index < built) {
        --built;
        QLayoutItem *item = form->vly->takeAt(index);
        if (item) {
            delete item->widget();
            delete item;
        }
    }
    if (flatRow == index)
        flatRow = -1;
    else if (flatRow > index)
        --flatRow;
}

void kVR_Tarvel_FixedDensiListWidget::catchCustomLabEdited(double lab_L, double lab_a,
                                                           double lab_b)
{
    auto *widget = qobject_cast<kVR_Tarvel_DensitometerWidget *>(sender());
    if (!widget)
        return;
    const auto found = std::find_if(rows.cbegin(), rows.cend(),
                                    [widget](const Row &row) { return row.widget == widget; });
    if (found != rows.cend())
        emit itemCustomLabEdited(int(found - rows.cbegin()), lab_L, lab_a, lab_b);
}

void kVR_Tarvel_FixedDensiListWidget::catchItemCustomDeltaE(int index, double deltaE)
{
    toRow(index, [deltaE](auto &row) { row.setCustomDeltaE(deltaE); });
}

void kVR_Tarvel_FixedDensiListWidget::catchItemOutputDeltaE(int index, double deltaE)
{
    toRow(index, [deltaE](auto &row) { row.setOutputDeltaE(deltaE); });
}

void kVR_Tarvel_FixedDensiListWidget::catchItemWorkDeltaE(int index, double deltaE)
{
    toRow(index, [deltaE](auto &row) { row.setWorkDeltaE(deltaE); });
}

void kVR_Tarvel_FixedDensiListWidget::catchItemPixel(
    int index, const QPoint &imagePos, int orgSpace, const QVector<double> &orgPixel,
    const kVR_ColorimetryIF::LabColor &orgLab, int workSpace,
    const kVR_ColorimetryIF::rgbColor &wrkRGB, const kVR_ColorimetryIF::LabColor &wrkLab,
    int outSpace, const QVector<double> &outPixel, const kVR_ColorimetryIF::LabColor &outLab)
{
    toRow(index, [&](auto &row) {
        row.setImagePixel(imagePos, orgSpace, orgPixel, orgLab, workSpace, wrkRGB, wrkLab,
                          outSpace, outPixel, outLab);
    });
    exportSoon();
}

void kVR_Tarvel_FixedDensiListWidget::setRowFlat(int index, bool flat)
{
    if (!isRow(index))
        return;
    if (kVR_Tarvel_DensitometerWidget *widget = rows[std::size_t(index)].widget) {
        if (auto *box = qobject_cast<QGroupBox *>(widget->parentWidget()))
            box->setFlat(flat);
    }
}

void kVR_Tarvel_FixedDensiListWidget::catchSelectItem(int index)
{
    // At most one box is flat: only that one and the new one change.
    setRowFlat(flatRow, false);
    flatRow = isRow(index) ? index : -1;
    setRowFlat(flatRow, true);
    if (!isRow(index))
        return;
    const int count = int(rows.size());
    QScrollBar *bar = form->scrollArea->verticalScrollBar();
    if (count == 1)
        bar->setValue(0);
    else
        bar->setValue(qRound(double(bar->maximum()) * index / (count - 1)));
}

void kVR_Tarvel_FixedDensiListWidget::catchScrollDownToEnd()
{
    QScrollBar *bar = form->scrollArea->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void kVR_Tarvel_FixedDensiListWidget::exportSoon()
{
    PendingExport &pending = pendingExport();
    pending.window = this;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        exportItems();
        return;
    }
    if (pending.posted())
        return;
    pending.postedTo = app;
    QMetaObject::invokeMethod(
        app,
        [] {
            PendingExport &p = pendingExport();
            p.postedTo = nullptr;
            if (p.window)
                p.window->exportItems();
            p.window = nullptr;
        },
        Qt::QueuedConnection);
}

void kVR_Tarvel_FixedDensiListWidget::exportItems()
{
    QByteArray text;
    // Header: reflectance in percent, 360 to 740 nm in 10 nm steps, 39 values.
    for (const char *head : {"100", "REF", "360", "740", "10", "39", "1"})
        text += QByteArray(head) + emptyCells(csvCells - 1) + '\n';
    text += QByteArray::number(int(rows.size())) + emptyCells(csvCells - 1) + '\n';

    for (const Row &row : rows) {
        const QVector<double> &spectrum =
            row.widget ? row.widget->lastSpectrum() : row.readout->lastSpectrum();
        if (spectrum.isEmpty())
            continue;
        for (int nm = csvFirstNm; nm <= csvLastNm; nm += csvStepNm) {
            const int band = bandOf(nm);
            // A spectrum of fewer than 31 bands, or a value that is not a
            // number, leaves its cell empty.
            if (band < spectrum.size() && std::isfinite(spectrum.at(band)))
                text += QString::asprintf("%10.6f;", 100.0 * spectrum.at(band)).toLatin1();
            else
                text += ';';
        }
        text += '\n';
    }

    ++exports;
    const QString path = exportFilePath();
    if (path.isEmpty())
        return;
    // A restore of many images reads points of the same kinds over and
    // over: a file that holds these bytes already is left as it is.
    if (holdsAlready(path, text))
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(text);
    if (file.commit())
        ++csvFileWrites;
}

int kVR_Tarvel_FixedDensiListWidget::fileWrites()
{
    return csvFileWrites;
}
