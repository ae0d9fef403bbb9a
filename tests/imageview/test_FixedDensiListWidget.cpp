#include "common/IsolatedHome.h"
#include "common/PaintCount.h"
#include "common/Watchdog.h"

#include "imageview/kVR_Tarvel_DensitometerWidget.h"
#include "imageview/kVR_Tarvel_FixedDensiListWidget.h"
#include "imageview/kVR_Tarvel_ReadoutLabel.h"

#include "engine/kVR_ColorSignatures.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPixmapCache>
#include <QPainter>
#include <QPlatformSurfaceEvent>
#include <QProxyStyle>
#include <QStyleOptionComplex>
#include <QStyleFactory>
#include <QWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <new>
#include <tuple>
#include <vector>

namespace {

using Lab = kVR_ColorimetryIF::LabColor;
using Rgb = kVR_ColorimetryIF::rgbColor;

const int rgb = int(kVR_Color_sigRgb);
const int named = int(kVR_Color_sigNamed);

const QByteArray semis38(38, ';');

QByteArray header(int rows)
{
    QByteArray h;
    for (const char *line : {"100", "REF", "360", "740", "10", "39", "1"})
        h += QByteArray(line) + semis38 + '\n';
    return h + QByteArray::number(rows) + semis38 + '\n';
}

// The CSV as written once the queued readings are taken.
QByteArray readCsv()
{
    QCoreApplication::sendPostedEvents();
    QFile file(kVR_Tarvel_FixedDensiListWidget::exportFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

void removeCsv()
{
    QFile::remove(kVR_Tarvel_FixedDensiListWidget::exportFilePath());
}

void sendPixel(kVR_Tarvel_FixedDensiListWidget &list, int index, int space,
               const QVector<double> &pixel, QPoint pos = QPoint(1, 1))
{
    list.catchItemPixel(index, pos, space, pixel, Lab{50, 0, 0}, rgb, Rgb{}, Lab{}, rgb,
                        QVector<double>(), Lab{});
}

// The rows' group boxes and densitometer widgets in layout order.
std::vector<QGroupBox *> boxes(const kVR_Tarvel_FixedDensiListWidget &list)
{
    std::vector<QGroupBox *> result;
    QLayout *vly = list.findChild<QLayout *>(QStringLiteral("vly"));
    EXPECT_NE(vly, nullptr);
    for (int i = 0; vly && i < vly->count(); ++i) {
        if (auto *box = qobject_cast<QGroupBox *>(vly->itemAt(i)->widget()))
            result.push_back(box);
    }
    return result;
}

kVR_Tarvel_DensitometerWidget *rowWidget(const kVR_Tarvel_FixedDensiListWidget &list, int row)
{
    const auto all = boxes(list);
    if (row < 0 || row >= int(all.size()))
        return nullptr;
    return all[row]->findChild<kVR_Tarvel_DensitometerWidget *>();
}

QString rowText(const kVR_Tarvel_FixedDensiListWidget &list, int row, const char *name)
{
    auto *w = rowWidget(list, row);
    if (!w)
        return QStringLiteral("<no row>");
    auto *label = w->findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<no label>");
}

QScrollBar *scrollBar(const kVR_Tarvel_FixedDensiListWidget &list)
{
    auto *area = list.findChild<QScrollArea *>(QStringLiteral("scrollArea"));
    EXPECT_NE(area, nullptr);
    return area ? area->verticalScrollBar() : nullptr;
}

TEST(FixedDensiListWidget, FormAndFirstRow)
{
    kVR_Tarvel_FixedDensiListWidget list;
    EXPECT_EQ(list.objectName(), QStringLiteral("kVR_Tarvel_FixedDensiListWidget"));
    EXPECT_EQ(list.size(), QSize(650, 330));
    list.show();
    QLayout *vly = list.findChild<QLayout *>(QStringLiteral("vly"));
    ASSERT_NE(vly, nullptr);
    ASSERT_EQ(vly->count(), 1);
    EXPECT_NE(vly->itemAt(0)->spacerItem(), nullptr);

    list.catchItemAdded(rgb, 3);
    const auto rows = boxes(list);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0]->title().isEmpty());
    ASSERT_EQ(vly->count(), 2);
    EXPECT_NE(vly->itemAt(1)->spacerItem(), nullptr); // the spacer stays last
    auto *w = rowWidget(list, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->findChild<QLineEdit *>(QStringLiteral("ledCmpL"))->isVisibleTo(w));
    int shownRows = 0;
    for (const char *name : {"lblOrg01", "lblOrg02", "lblOrg03", "lblOrg04"})
        shownRows += w->findChild<QLabel *>(QString::fromLatin1(name))->isVisibleTo(w) ? 1 : 0;
    EXPECT_EQ(shownRows, 3);
}

TEST(FixedDensiListWidget, ScrollsToTheEndAfterAdding)
{
    kVR_Tarvel_FixedDensiListWidget list;
    list.resize(650, 200);
    list.show();
    for (int i = 0; i < 6; ++i)
        list.catchItemAdded(rgb, 3);
    // The scroll timer belongs to the window.
    EXPECT_FALSE(list.findChildren<QTimer *>().isEmpty());
    QScrollBar *bar = scrollBar(list);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(tarvel_test::waitUntil(
        [&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }))
        << bar->value() << " of " << bar->maximum();
}

TEST(FixedDensiListWidget, SelectingARowFlattensItAndScrolls)
{
    struct Case
    {
        int rows;
        int select;
        int value;
    };
    const Case cases[] = {{5, 2, 200}, {5, 4, 400}, {5, 0, 0}, {1, 0, 0}, {4, 1, 133}};
    for (const Case &c : cases) {
        kVR_Tarvel_FixedDensiListWidget list;
        list.show();
        for (int i = 0; i < c.rows; ++i)
            list.catchItemAdded(rgb, 3);
        QScrollBar *bar = scrollBar(list);
        bar->setRange(0, 400);
        bar->setValue(77);
        list.catchSelectItem(c.select);
        EXPECT_EQ(bar->value(), c.value) << c.rows << "/" << c.select;
        const auto all = boxes(list);
        for (int i = 0; i < int(all.size()); ++i)
            EXPECT_EQ(all[i]->isFlat(), i == c.select) << c.rows << "/" << c.select << " " << i;
    }

    // Outside the rows: nothing flat, the scroll bar stays.
    kVR_Tarvel_FixedDensiListWidget list;
    list.show();
    for (int i = 0; i < 3; ++i)
        list.catchItemAdded(rgb, 3);
    list.catchSelectItem(1);
    QScrollBar *bar = scrollBar(list);
    bar->setRange(0, 400);
    bar->setValue(77);
    list.catchSelectItem(3);
    EXPECT_EQ(bar->value(), 77);
    for (QGroupBox *box : boxes(list))
        EXPECT_FALSE(box->isFlat());
}

TEST(FixedDensiListWidget, RemovingARowShiftsTheOthers)
{
    kVR_Tarvel_FixedDensiListWidget list;
    list.show();
    for (int i = 0; i < 3; ++i)
        list.catchItemAdded(rgb, 3);
    for (int i = 0; i < 3; ++i)
        sendPixel(list, i, rgb, {0.5, 0.5, 0.5}, QPoint(10 + i, 0));
    kVR_Tarvel_DensitometerWidget *former1 = rowWidget(list, 1);

    list.catchItemRemoved(-1);
    list.catchItemRemoved(3);
    EXPECT_EQ(boxes(list).size(), 3u);

    list.catchItemRemoved(0);
    ASSERT_EQ(boxes(list).size(), 2u);
    EXPECT_EQ(rowWidget(list, 0), former1);
    EXPECT_EQ(rowText(list, 0, "stxPosX"), QStringLiteral("11"));
    EXPECT_EQ(rowText(list, 1, "stxPosX"), QStringLiteral("12"));

    // The next reading for row 0 goes to the former row 1.
    sendPixel(list, 0, rgb, {0.5, 0.5, 0.5}, QPoint(99, 0));
    EXPECT_EQ(rowText(list, 0, "stxPosX"), QStringLiteral("99"));
    EXPECT_EQ(rowText(list, 1, "stxPosX"), QStringLiteral("12"));
    list.catchItemWorkDeltaE(1, 1.0);
    list.catchItemOutputDeltaE(1, 2.0);
    list.catchItemCustomDeltaE(1, 3.0);
    EXPECT_EQ(rowText(list, 1, "stxOutDE"), QStringLiteral("2.0"));
    EXPECT_EQ(rowText(list, 1, "stxCmpDE"), QStringLiteral("3.0"));
    EXPECT_EQ(rowText(list, 0, "stxCmpDE"), QString());
    // Indexes outside the rows are ignored.
    list.catchItemCustomDeltaE(2, 4.0);
    list.catchItemCustomDeltaE(-1, 4.0);
}

TEST(FixedDensiListWidget, TypedCustomLabReportsTheRow)
{
    kVR_Tarvel_FixedDensiListWidget list;
    list.show();
    for (int i = 0; i < 3; ++i)
        list.catchItemAdded(rgb, 3);
    std::vector<std::tuple<int, double, double, double>> reports;
    QObject::connect(&list, &kVR_Tarvel_FixedDensiListWidget::itemCustomLabEdited,
                     [&](int i, double L, double a, double b) { reports.emplace_back(i, L, a, b); });

    auto *w = rowWidget(list, 2);
    const char *typed[] = {"50", "1", "2"};
    const char *names[] = {"ledCmpL", "ledCmpA", "ledCmpB"};
    for (int e = 0; e < 3; ++e) {
        QLineEdit *edit = w->findChild<QLineEdit *>(QString::fromLatin1(names[e]));
        for (const char *c = typed[e]; *c; ++c) {
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar::fromLatin1(*c)));
            QCoreApplication::sendEvent(edit, &key);
        }
    }
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), std::make_tuple(2, 50.0, 1.0, 2.0));
    EXPECT_EQ(std::get<0>(reports.front()), 2);

    // A caller that is not a row's widget is ignored.
    const size_t before = reports.size();
    list.catchCustomLabEdited(1.0, 2.0, 3.0);
    EXPECT_EQ(reports.size(), before);
}

// --- Rows of a window nobody looks at ---

// One call to a list, as the image view makes them.
using ListCall = std::function<void(kVR_Tarvel_FixedDensiListWidget &)>;

ListCall added(int space, int channels)
{
    return [=](kVR_Tarvel_FixedDensiListWidget &l) { l.catchItemAdded(space, channels); };
}

ListCall reading(int row, QPoint pos, int orgSpace, QVector<double> orgPixel, Lab orgLab,
                 int workSpace, Rgb wrkRGB, Lab wrkLab, int outSpace, QVector<double> outPixel,
                 Lab outLab)
{
    return [=](kVR_Tarvel_FixedDensiListWidget &l) {
        l.catchItemPixel(row, pos, orgSpace, orgPixel, orgLab, workSpace, wrkRGB, wrkLab, outSpace,
                         outPixel, outLab);
    };
}

ListCall differences(int row, double work, double output, double custom)
{
    return [=](kVR_Tarvel_FixedDensiListWidget &l) {
        l.catchItemWorkDeltaE(row, work);
        l.catchItemOutputDeltaE(row, output);
        l.catchItemCustomDeltaE(row, custom);
    };
}

ListCall outputDifference(int row, double deltaE)
{
    return [=](kVR_Tarvel_FixedDensiListWidget &l) { l.catchItemOutputDeltaE(row, deltaE); };
}

ListCall selected(int row)
{
    return [=](kVR_Tarvel_FixedDensiListWidget &l) { l.catchSelectItem(row); };
}

ListCall removed(int row)
{
    return [=](kVR_Tarvel_FixedDensiListWidget &l) { l.catchItemRemoved(row); };
}

int densitometerWidgets(const QWidget &w)
{
    return w.findChildren<kVR_Tarvel_DensitometerWidget *>().size();
}

// Everything a row shows: each field's text and whether it is shown, and the
// row drawn.
struct RowLook
{
    QStringList fields;
    bool flat = false;
    QImage drawn;
};

RowLook lookOf(const kVR_Tarvel_FixedDensiListWidget &list, int row)
{
    RowLook look;
    kVR_Tarvel_DensitometerWidget *w = rowWidget(list, row);
    if (!w)
        return look;
    for (QWidget *child : w->findChildren<QWidget *>()) {
        QString text;
        if (auto *label = qobject_cast<QLabel *>(child))
            text = label->text();
        else if (auto *entry = qobject_cast<QLineEdit *>(child))
            text = entry->text();
        look.fields << QStringLiteral("%1 %2 %3")
                           .arg(child->objectName(), child->isVisibleTo(w) ? "shown" : "hidden",
                                text);
    }
    look.flat = boxes(list)[std::size_t(row)]->isFlat();
    look.drawn = w->grab().toImage();
    return look;
}

TEST(FixedDensiListWidget, HiddenWindowBuildsItsRowsWhenShownAsTheyWouldLook)
{
    const Lab lab1{40.0, 1.0, 2.0};
    const Lab lab2{41.0, 3.0, 4.0};
    const Lab lab3{42.0, 5.0, 6.0};
    const Lab noLab{-1.0, 0.0, 0.0};
    const Rgb rgbValue{0.2, 0.4, 0.6};
    const Rgb noRgb{-1.0, -1.0, -1.0};
    const int cmyk = int(kVR_Color_sigCmyk);
    const int gray = int(kVR_Color_sigGray);
    const int lab = int(kVR_Color_sigLab);
    const int eight = int(kVR_Color_sig('8', 'C', 'L', 'R'));
    QVector<double> light(31);
    for (int i = 0; i < 31; ++i)
        light[i] = 0.1 + 0.8 * i / 30.0;
    const QVector<double> dark(31, 0.0);

    struct Case
    {
        const char *name;
        std::vector<ListCall> calls;
    };
    const Case cases[] = {
        {"readings and colour differences, the second row selected",
         {added(rgb, 3), added(rgb, 3),
          reading(0, {3, 4}, rgb, {0.2, 0.4, 0.6}, lab1, rgb, rgbValue, lab2, cmyk,
                  {0.1, 0.2, 0.3, 0.4}, lab3),
          differences(0, 1.5, 2.5, -1.0),
          reading(1, {-1, -1}, rgb, {}, noLab, rgb, noRgb, noLab, rgb, {}, noLab),
          differences(1, -1.0, 0.5, 3.25), selected(0), selected(1)}},
        {"an output difference hidden by a reading without output L*a*b*",
         {added(cmyk, 4), outputDifference(0, 3.0),
          reading(0, {1, 1}, cmyk, {0.1, 0.2, 0.3, 0.4}, lab1, rgb, rgbValue, lab2, cmyk,
                  {0.1, 0.2, 0.3, 0.4}, noLab),
          reading(0, {1, 2}, cmyk, {0.1, 0.2, 0.3, 0.5}, lab1, rgb, rgbValue, lab2, cmyk,
                  {0.1, 0.2, 0.3, 0.5}, lab3)}},
        {"a light spectrum, then a dark one, then RGB and back",
         {added(named, 31), added(rgb, 3),
          reading(0, {5, 5}, named, light, lab1, rgb, rgbValue, lab2, cmyk, {0.1, 0.2, 0.3, 0.4},
                  lab3),
          reading(0, {5, 6}, named, dark, lab1, rgb, rgbValue, lab2, cmyk, {0.1, 0.2, 0.3, 0.4},
                  lab3),
          reading(1, {7, 7}, named, light, noLab, rgb, noRgb, noLab, rgb, {}, noLab),
          reading(1, {7, 8}, rgb, {0.5, 0.5, 0.5}, lab1, rgb, rgbValue, lab2, rgb,
                  {0.5, 0.5, 0.5}, lab3),
          selected(0)}},
        {"eight channels, grey and L*a*b* rows, one removed",
         {added(eight, 8), added(gray, 1), added(lab, 3),
          reading(0, {0, 0}, eight, QVector<double>(8, 0.25), lab1, lab, rgbValue, lab2, cmyk,
                  {0.1, 0.2, 0.3, 0.4}, lab3),
          reading(1, {1, 0}, gray, {0.75}, lab1, rgb, rgbValue, lab2, gray, {0.5}, lab3),
          reading(2, {2, 0}, lab, {0.5, 0.5, 0.5}, lab1, lab, rgbValue, lab2, lab,
                  {0.5, 0.5, 0.5}, lab3),
          differences(2, 0.0, 0.0, 0.0), selected(2), removed(1), selected(5)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Shown all along: every row has had its widget from the start.
        kVR_Tarvel_FixedDensiListWidget shown;
        // Never shown until the end.
        kVR_Tarvel_FixedDensiListWidget hidden;
        // Shown, then hidden halfway (as when another tab becomes current).
        kVR_Tarvel_FixedDensiListWidget later;
        for (QWidget *list : {static_cast<QWidget *>(&shown), static_cast<QWidget *>(&hidden),
                              static_cast<QWidget *>(&later)})
            list->resize(650, 600);
        shown.show();
        later.show();
        for (std::size_t i = 0; i < c.calls.size(); ++i) {
            if (i == c.calls.size() / 2)
                later.hide();
            c.calls[i](shown);
            c.calls[i](hidden);
            c.calls[i](later);
        }
        const int rows = int(boxes(shown).size());
        ASSERT_GT(rows, 0);
        EXPECT_EQ(densitometerWidgets(shown), rows);
        EXPECT_EQ(densitometerWidgets(hidden), 0);

        hidden.show();
        later.show();
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents();
        }
        for (const kVR_Tarvel_FixedDensiListWidget *built : {&hidden, &later}) {
            SCOPED_TRACE(built == &hidden ? "built when shown" : "shown, hidden and shown");
            ASSERT_EQ(densitometerWidgets(*built), rows);
            ASSERT_EQ(int(boxes(*built).size()), rows);
            for (int row = 0; row < rows; ++row) {
                SCOPED_TRACE(row);
                const RowLook expected = lookOf(shown, row);
                const RowLook look = lookOf(*built, row);
                EXPECT_EQ(look.fields, expected.fields);
                EXPECT_EQ(look.flat, expected.flat);
                EXPECT_FALSE(look.drawn.isNull());
                EXPECT_TRUE(look.drawn == expected.drawn)
                    << look.drawn.width() << "x" << look.drawn.height() << " vs "
                    << expected.drawn.width() << "x" << expected.drawn.height();
            }
        }

        // Once built, the rows take the calls as before.
        shown.catchItemOutputDeltaE(0, 7.5);
        hidden.catchItemOutputDeltaE(0, 7.5);
        EXPECT_EQ(rowText(hidden, 0, "stxOutDE"), QStringLiteral("7.5"));
        EXPECT_EQ(lookOf(hidden, 0).fields, lookOf(shown, 0).fields);
    }
}

// Waits until a shown window is exposed; false when it never is.
bool exposed(QWidget &window)
{
    return tarvel_test::waitUntil(
        [&window] { return window.windowHandle() && window.windowHandle()->isExposed(); });
}

// Shows a window for the lists to belong to, and waits until it is exposed.
bool showParent(QWidget &parent)
{
    parent.setGeometry(100, 100, 300, 200);
    parent.show();
    return exposed(parent);
}

// Counts the native windows made for a widget while it lives.
class NativeWindowsMade : public QObject
{
public:
    explicit NativeWindowsMade(QWidget *widget) { widget->installEventFilter(this); }
    int made = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::PlatformSurface
            && static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType()
                   == QPlatformSurfaceEvent::SurfaceCreated)
            ++made;
        return false;
    }
};

// A window whose showing was prepared has its native window before it is
// shown, unmapped, and shows as one that was not prepared: same place, same
// size, same pixels; its showing makes no native window.
TEST(FixedDensiListWidget, APreparedWindowIsMadeAheadUnmappedAndShowsTheSame)
{
    QWidget parent;
    ASSERT_TRUE(showParent(parent));
    struct Shown
    {
        QRect geometry;
        QImage pixels;
    };
    std::vector<Shown> shown;
    for (bool prepared : {false, true}) {
        SCOPED_TRACE(prepared ? "prepared" : "not prepared");
        kVR_Tarvel_FixedDensiListWidget list(&parent, Qt::Tool);
        list.setMinimumSize(500, 300);
        for (int i = 0; i < 2; ++i) {
            list.catchItemAdded(rgb, 3);
            sendPixel(list, i, rgb, {0.1, 0.2, 0.3});
        }
        NativeWindowsMade windows(&list);
        if (prepared) {
            list.prepareShowing();
            EXPECT_EQ(windows.made, 1);
            ASSERT_NE(list.windowHandle(), nullptr);
            EXPECT_FALSE(list.windowHandle()->isVisible());
            EXPECT_FALSE(list.windowHandle()->isExposed());
            EXPECT_FALSE(list.isVisible());
            windows.made = 0;
        }
        list.show();
        ASSERT_TRUE(exposed(list));
        EXPECT_EQ(windows.made, prepared ? 0 : 1);
        shown.push_back({list.geometry(), list.grab().toImage()});
    }
    EXPECT_EQ(shown[1].geometry, shown[0].geometry);
    EXPECT_TRUE(shown[1].pixels == shown[0].pixels);

    // Beside a window that has no native window yet, it makes none, and
    // none for that window either.
    QWidget unshown;
    kVR_Tarvel_FixedDensiListWidget list(&unshown, Qt::Tool);
    list.catchItemAdded(rgb, 3);
    list.prepareShowing();
    EXPECT_FALSE(unshown.testAttribute(Qt::WA_WState_Created));
    EXPECT_FALSE(list.testAttribute(Qt::WA_WState_Created));
}

// Whether two widgets of one size have the same pixels over their parents'
// background.
bool looksAlike(QWidget *drawn, QWidget *expected)
{
    QImage a(drawn->size(), QImage::Format_RGB32);
    QImage b(expected->size(), QImage::Format_RGB32);
    drawn->render(&a, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    expected->render(&b, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return a == b;
}

// Counts the paints of a set of widgets, so that a test waits until each of
// them has painted again instead of for a fixed time (on a busy machine a
// paint may come later than any such time, and a count of what it drew then
// read 0 for the wrong reason).
class PaintsOf
{
public:
    template <typename Widgets>
    explicit PaintsOf(const Widgets &widgets)
    {
        for (QWidget *widget : widgets)
            m_counts.push_back(std::make_unique<tarvel_test::PaintCount>(widget));
        mark();
    }

    void mark()
    {
        m_marks.clear();
        for (const auto &count : m_counts)
            m_marks.push_back(count->paints);
    }

    // Waits until every widget painted since the last mark; false when one
    // never did.
    bool waitForAll()
    {
        const bool all = tarvel_test::waitUntil([this] {
            for (std::size_t i = 0; i < m_counts.size(); ++i) {
                if (m_counts[i]->paints <= m_marks[i])
                    return false;
            }
            return true;
        });
        mark();
        return all;
    }

private:
    std::vector<std::unique_ptr<tarvel_test::PaintCount>> m_counts;
    std::vector<int> m_marks;
};

// Counts what the widgets of a window are sent, from its making on: moves,
// resizes, first showings by a call (shown to their parent) and paints.
class PlacingEvents : public QObject
{
public:
    explicit PlacingEvents(QWidget *window) : window(window)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~PlacingEvents() override { QCoreApplication::instance()->removeEventFilter(this); }
    int moves = 0;
    int resizes = 0;
    int shownToParent = 0;
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == window) {
            moves += event->type() == QEvent::Move ? 1 : 0;
            resizes += event->type() == QEvent::Resize ? 1 : 0;
            shownToParent += event->type() == QEvent::ShowToParent ? 1 : 0;
            paints += event->type() == QEvent::Paint ? 1 : 0;
        }
        return false;
    }

private:
    QWidget *window;
};

// The sum of the text layouts of a window's readout labels.
int textLayouts(const QWidget &window)
{
    int sum = 0;
    for (const kVR_Tarvel_ReadoutLabel *label : window.findChildren<kVR_Tarvel_ReadoutLabel *>())
        sum += label->layouts();
    return sum;
}

// A window whose showing was prepared has its rows placed and their texts
// laid out already: its first showing shows none of its widgets for the
// first time but the window itself, sends them no move or resize, lays out
// none of its texts and shows what a window not prepared shows. Preparing
// itself shows nothing.
TEST(FixedDensiListWidget, APreparedWindowIsPlacedAndLaidOutBeforeItsShowing)
{
    QWidget parent;
    ASSERT_TRUE(showParent(parent));
    // Two rows, and six, for which the list shows a scroll bar.
    for (const int count : {2, 6}) {
        SCOPED_TRACE(count);
        std::vector<QImage> shown;
        std::vector<int> scrolled;
        for (bool prepared : {false, true}) {
            SCOPED_TRACE(prepared ? "prepared" : "not prepared");
            kVR_Tarvel_FixedDensiListWidget list(&parent, Qt::Tool);
            list.resize(650, 330);
            for (int i = 0; i < count; ++i) {
                list.catchItemAdded(rgb, 3);
                sendPixel(list, i, rgb, {0.1, 0.2 + 0.1 * i, 0.3});
                list.catchItemWorkDeltaE(i, 1.25 + i);
            }
            tarvel_test::runEventsFor(150);
            list.catchSelectItem(count == 2 ? 1 : 3);
            if (prepared) {
                list.prepareShowing();
                tarvel_test::runEventsFor(50);
            }
            const int layoutsBefore = textLayouts(list);
            PlacingEvents placing(&list);
            list.show();
            ASSERT_TRUE(exposed(list));
            ASSERT_TRUE(tarvel_test::waitUntil([&placing] { return placing.paints > 40; }));
            tarvel_test::runEventsFor(50);
            if (prepared) {
                EXPECT_EQ(placing.moves, 0);
                EXPECT_EQ(placing.resizes, 0);
                EXPECT_EQ(placing.shownToParent, 1);
                EXPECT_EQ(textLayouts(list) - layoutsBefore, 0);
            } else {
                EXPECT_GT(placing.moves, 40);
                EXPECT_GT(placing.shownToParent, 40);
                EXPECT_GT(textLayouts(list) - layoutsBefore, 40);
            }
            EXPECT_EQ(scrollBar(list)->isVisible(), count == 6);
            shown.push_back(list.grab().toImage());
            scrolled.push_back(scrollBar(list)->value());
        }
        EXPECT_TRUE(shown[1] == shown[0]);
        EXPECT_EQ(scrolled[1], scrolled[0]);
    }

    // Preparing shows nothing: a list inside another widget, or hidden by a
    // call, stays as it was, and so does a part of a row hidden by a call.
    struct Case
    {
        const char *name;
        bool parentShown;
        bool hiddenByCall;
    };
    const Case cases[] = {
        {"inside a hidden widget", false, false},
        {"hidden, inside a hidden widget", false, true},
        {"hidden, inside a shown widget", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget other;
        other.resize(650, 330);
        kVR_Tarvel_FixedDensiListWidget list(&other);
        list.resize(650, 330);
        list.catchItemAdded(rgb, 3);
        sendPixel(list, 0, rgb, {0.1, 0.2, 0.3});
        if (c.hiddenByCall)
            list.hide();
        if (c.parentShown) {
            other.show();
            ASSERT_TRUE(exposed(other));
        }
        list.prepareShowing();
        EXPECT_FALSE(list.isVisible());
        EXPECT_EQ(list.isHidden(), c.hiddenByCall);
        EXPECT_EQ(list.testAttribute(Qt::WA_WState_ExplicitShowHide), c.hiddenByCall);
        // The spectrum of an RGB reading stays hidden.
        kVR_Tarvel_DensitometerWidget *row = rowWidget(list, 0);
        ASSERT_NE(row, nullptr);
        QWidget *spectrum = row->findChild<QWidget *>(QStringLiteral("wgtSpectrum"));
        ASSERT_NE(spectrum, nullptr);
        EXPECT_TRUE(spectrum->isHidden());
    }
}

// Counts the group boxes the style draws.
class BoxCountingStyle : public QProxyStyle
{
public:
    explicit BoxCountingStyle(QStyle *base) : QProxyStyle(base) {}
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget) const override
    {
        if (control == CC_GroupBox)
            ++boxes;
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
    mutable int boxes = 0;
};

// A list window shown again (its tab switched to) draws no row frame anew:
// the rows' frames come from a picture drawn once per look, with the same
// pixels as a group box drawn by the style, flat (selected) or not.
TEST(FixedDensiListWidget, RowFramesAreDrawnOncePerLookAndLookAsTheStyleDrawsThem)
{
    QPixmapCache::clear();
    BoxCountingStyle style(QStyleFactory::create(QApplication::style()->objectName()));
    kVR_Tarvel_FixedDensiListWidget list(nullptr, Qt::Tool);
    for (int i = 0; i < 3; ++i) {
        list.catchItemAdded(rgb, 3);
        sendPixel(list, i, rgb, {0.1, 0.2, 0.3});
    }
    list.catchSelectItem(1);
    list.prepareShowing();
    ASSERT_EQ(boxes(list).size(), 3u);
    for (QGroupBox *box : boxes(list))
        box->setStyle(&style);
    PaintsOf paints(boxes(list));
    list.show();
    ASSERT_TRUE(paints.waitForAll());
    // The flat box and the others: two looks of one size.
    EXPECT_EQ(style.boxes, 2);

    style.boxes = 0;
    for (int round = 0; round < 3; ++round) {
        list.hide();
        list.show();
        ASSERT_TRUE(paints.waitForAll()) << "round " << round;
    }
    EXPECT_EQ(style.boxes, 0);

    for (QGroupBox *row : boxes(list)) {
        SCOPED_TRACE(row->isFlat() ? "flat" : "framed");
        QGroupBox plain(row->parentWidget());
        plain.setStyle(&style);
        plain.setFlat(row->isFlat());
        plain.setGeometry(row->geometry());
        EXPECT_TRUE(looksAlike(row, &plain));
    }
}

// A style that fills every group box with one colour.
class TintStyle : public QProxyStyle
{
public:
    explicit TintStyle(QColor tint)
        : QProxyStyle(QStyleFactory::create(QApplication::style()->objectName())), tint(tint)
    {
    }
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget) const override
    {
        if (control == CC_GroupBox) {
            painter->fillRect(option->rect.adjusted(2, 2, -2, -2), tint);}
        else
            QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
    QColor tint;
};

// A row box looks as a group box drawn by its style whatever changed since
// its last paint: a style made where another one was, a style sheet, or a
// device of another ratio drawn into.
TEST(FixedDensiListWidget, RowFramesShowEachChangeOfTheirLook)
{
    QPixmapCache::clear();
    kVR_Tarvel_FixedDensiListWidget list(nullptr, Qt::Tool);
    list.catchItemAdded(rgb, 3);
    list.prepareShowing();
    ASSERT_EQ(boxes(list).size(), 1u);
    QGroupBox *row = boxes(list)[0];
    QGroupBox plain(row->parentWidget());
    // Rendered into an image of the given device pixel ratio, or by a
    // painter that scales by the given factor.
    const auto alike = [&](qreal ratio, qreal scale = 1.0) {
        // The row as the layout places it once a rendering has set it up.
        row->grab();
        QCoreApplication::sendPostedEvents();
        plain.setGeometry(row->geometry());
        QImage drawn[2];
        QWidget *boxes[2] = {row, &plain};
        for (int i = 0; i < 2; ++i) {
            drawn[i] = QImage(row->size() * ratio * scale, QImage::Format_RGB32);
            drawn[i].setDevicePixelRatio(ratio);
            QPainter painter(&drawn[i]);
            painter.scale(scale, scale);
            boxes[i]->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        }
        return drawn[0] == drawn[1];
    };

    // Two styles, one after the other at the same address.
    alignas(TintStyle) unsigned char place[sizeof(TintStyle)];
    for (const QColor &tint : {QColor(Qt::red), QColor(Qt::blue)}) {
        SCOPED_TRACE(tint.name().toStdString());
        auto *style = new (place) TintStyle(tint);
        row->setStyle(style);
        plain.setStyle(style);
        EXPECT_TRUE(alike(1.0));
        EXPECT_TRUE(alike(1.0));
        row->setStyle(nullptr);
        plain.setStyle(nullptr);
        style->~TintStyle();
    }

    struct Change
    {
        const char *name;
        std::function<void(QGroupBox &)> change;
    };
    std::unique_ptr<QStyle> windows(QStyleFactory::create(QStringLiteral("Windows")));
    ASSERT_NE(windows, nullptr);
    const Change changes[] = {
        {"the application's style", [](QGroupBox &) {}},
        {"another style", [&windows](QGroupBox &b) { b.setStyle(windows.get()); }},
        {"flat", [](QGroupBox &b) { b.setFlat(true); }},
        {"taller", [](QGroupBox &b) { b.resize(b.width(), b.height() + 9); }},
        {"a style sheet",
         [](QGroupBox &b) {
             b.setStyleSheet(QStringLiteral("QGroupBox { border: 2px solid red; }"));
         }},
        {"another style sheet",
         [](QGroupBox &b) {
             b.setStyleSheet(QStringLiteral("QGroupBox { border: 3px dashed blue; }"));
         }},
        {"no style sheet", [](QGroupBox &b) { b.setStyleSheet(QString()); }},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.name);
        c.change(*row);
        c.change(plain);
        for (const qreal ratio : {1.0, 2.0, 1.0})
            EXPECT_TRUE(alike(ratio)) << ratio;
        EXPECT_TRUE(alike(1.0, 2.0));
        EXPECT_TRUE(alike(1.0, 1.5));
    }
    row->setStyle(nullptr);
    plain.setStyle(nullptr);
}

// A row too large for a fair share of the picture cache is drawn by the style
// at each paint: it does not push the pictures of other widgets out.
TEST(FixedDensiListWidget, AHugeRowDoesNotFillThePictureCache)
{
    const int limit = QPixmapCache::cacheLimit();
    QPixmapCache::clear();
    QPixmapCache::setCacheLimit(1024);
    QPixmap other(400, 400);
    other.fill(Qt::green);
    ASSERT_TRUE(QPixmapCache::insert(QStringLiteral("another widget's picture"), other));
    BoxCountingStyle style(QStyleFactory::create(QApplication::style()->objectName()));
    kVR_Tarvel_FixedDensiListWidget list(nullptr, Qt::Tool);
    list.catchItemAdded(rgb, 3);
    list.prepareShowing();
    ASSERT_EQ(boxes(list).size(), 1u);
    QGroupBox *row = boxes(list)[0];
    row->setStyle(&style);
    // A window as wide as a large screen: a row of about 600 kB as a picture.
    list.resize(1500, 400);
    row->grab();
    QCoreApplication::sendPostedEvents();
    ASSERT_GE(row->width(), 1400);
    style.boxes = 0;
    QGroupBox plain(row->parentWidget());
    plain.setStyle(&style);
    plain.setGeometry(row->geometry());
    for (int round = 0; round < 2; ++round)
        EXPECT_TRUE(looksAlike(row, &plain)) << round;
    // Drawn by the style at each paint, beside the plain box's.
    EXPECT_EQ(style.boxes, 4);
    QPixmap found;
    EXPECT_TRUE(QPixmapCache::find(QStringLiteral("another widget's picture"), &found));
    row->setStyle(nullptr);
    QPixmapCache::clear();
    QPixmapCache::setCacheLimit(limit);
}

// Counts the texts the style draws.
class TextCountingStyle : public QProxyStyle
{
public:
    explicit TextCountingStyle(QStyle *base) : QProxyStyle(base) {}
    void drawItemText(QPainter *painter, const QRect &rect, int flags, const QPalette &pal,
                      bool enabled, const QString &text,
                      QPalette::ColorRole textRole) const override
    {
        ++texts;
        QProxyStyle::drawItemText(painter, rect, flags, pal, enabled, text, textRole);
    }
    mutable int texts = 0;
};

// A list window shown again (its tab switched to) lays out none of its rows'
// texts anew: each label draws the layout of its earlier paint, with the same
// pixels as a label of the same text, font, alignment and place.
TEST(FixedDensiListWidget, RowTextsAreLaidOutOnceAndLookAsLabelsDrawThem)
{
    TextCountingStyle style(QStyleFactory::create(QApplication::style()->objectName()));
    kVR_Tarvel_FixedDensiListWidget list(nullptr, Qt::Tool);
    list.resize(650, 560);
    for (int i = 0; i < 2; ++i) {
        list.catchItemAdded(rgb, 3);
        sendPixel(list, i, rgb, {0.1, 0.2 + 0.1 * i, 0.3});
        list.catchItemWorkDeltaE(i, 1.25 + i);
    }
    list.prepareShowing();
    QList<QLabel *> labels;
    for (QLabel *label : list.findChildren<QLabel *>()) {
        label->setStyle(&style);
        if (!label->text().isEmpty() && label->isVisibleTo(&list))
            labels.append(label);
    }
    ASSERT_GT(labels.size(), 40);
    PaintsOf paints(labels);
    list.show();
    ASSERT_TRUE(paints.waitForAll());

    // Shown again: the labels paint, but no text goes through a new layout.
    style.texts = 0;
    for (int round = 0; round < 3; ++round) {
        list.hide();
        list.show();
        ASSERT_TRUE(paints.waitForAll()) << "round " << round;
    }
    EXPECT_EQ(style.texts, 0);

    // Every label looks as a label of its text, font, alignment and size.
    int compared = 0;
    for (QLabel *label : labels) {
        SCOPED_TRACE(label->objectName().toStdString() + " \"" + label->text().toStdString()
                     + "\"");
        QLabel plain(label->text(), label->parentWidget());
        plain.setFont(label->font());
        plain.setAlignment(label->alignment());
        plain.setMargin(label->margin());
        plain.setGeometry(label->geometry());
        EXPECT_TRUE(looksAlike(label, &plain));
        ++compared;
    }
    EXPECT_EQ(compared, labels.size());
}

// Pictures of a list whose rows were built when it was shown, in English and
// German, into TARVEL_SCREENSHOT_DIR when it is set.
TEST(FixedDensiListWidget, Screenshots)
{
    const QString folder = qEnvironmentVariable("TARVEL_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "TARVEL_SCREENSHOT_DIR is not set";
    const Lab lab1{40.0, 1.0, 2.0};
    const Lab lab2{41.0, 3.0, 4.0};
    const Lab lab3{42.0, 5.0, 6.0};
    const int cmyk = int(kVR_Color_sigCmyk);
    QVector<double> light(31);
    for (int i = 0; i < 31; ++i)
        light[i] = 0.1 + 0.8 * i / 30.0;
    for (const char *language : {"en", "de"}) {
        QTranslator translator;
        if (QLatin1String(language) == QLatin1String("de")) {
            ASSERT_TRUE(translator.load(QStringLiteral(TARVEL_RESOURCES_DIR "/tarvel_de")));
            QCoreApplication::installTranslator(&translator);
        }
        // Built when shown, and prepared before it was shown.
        QImage pictures[2];
        for (const bool prepared : {false, true}) {
            kVR_Tarvel_FixedDensiListWidget list;
            list.setWindowTitle(QStringLiteral("Infos"));
            list.resize(650, 560);
            list.catchItemAdded(cmyk, 4);
            list.catchItemAdded(named, 31);
            reading(0, {12, 7}, cmyk, {0.1, 0.2, 0.3, 0.4}, lab1, rgb, {0.2, 0.4, 0.6}, lab2,
                    cmyk, {0.1, 0.2, 0.3, 0.4}, lab3)(list);
            differences(0, 1.5, 2.5, -1.0)(list);
            reading(1, {30, 20}, named, light, lab1, rgb, {0.2, 0.4, 0.6}, lab2, cmyk,
                    {0.15, 0.25, 0.35, 0.45}, lab3)(list);
            list.catchSelectItem(1);
            if (prepared)
                list.prepareShowing();
            list.show();
            tarvel_test::runEventsFor(500);
            pictures[prepared ? 1 : 0] = list.grab().toImage();
            EXPECT_TRUE(pictures[prepared ? 1 : 0].save(
                folder
                + QStringLiteral("/fixed_point_list_%1%2.png")
                      .arg(QLatin1String(prepared ? "prepared_" : ""), QLatin1String(language))));
        }
        EXPECT_TRUE(pictures[1] == pictures[0]);
        QCoreApplication::removeTranslator(&translator);
    }
}

// A view restored with many points makes many readings at once: the CSV is
// written once for them, with the spectra of every row.
TEST(FixedDensiListWidget, ManyReadingsAtOnceWriteTheCsvOnce)
{
    removeCsv();
    const int points = 200;
    kVR_Tarvel_FixedDensiListWidget list;
    for (int i = 0; i < points; ++i)
        list.catchItemAdded(named, 31);
    for (int i = 0; i < points; ++i)
        sendPixel(list, i, named, QVector<double>(31, 0.5));
    const QByteArray line = QByteArray(" 50.000000;").repeated(39) + '\n';
    EXPECT_EQ(readCsv(), header(points) + line.repeated(points));
    EXPECT_EQ(list.exportCount(), 1);

    // A reading after that writes again.
    sendPixel(list, 0, named, QVector<double>(31, 0.25));
    readCsv();
    EXPECT_EQ(list.exportCount(), 2);
}

// A restore reads the points of many images, of the same kinds one after
// the other: a CSV that holds these bytes already is not written again.
// One that was changed, removed or replaced by something else is.
TEST(FixedDensiListWidget, TheSameCsvIsNotWrittenAgain)
{
    removeCsv();
    const QString path = kVR_Tarvel_FixedDensiListWidget::exportFilePath();
    const int writes = kVR_Tarvel_FixedDensiListWidget::fileWrites();
    std::vector<std::unique_ptr<kVR_Tarvel_FixedDensiListWidget>> tabs;
    for (int t = 0; t < 20; ++t) {
        tabs.push_back(std::make_unique<kVR_Tarvel_FixedDensiListWidget>());
        tabs.back()->catchItemAdded(rgb, 3);
        tabs.back()->catchItemAdded(rgb, 3);
        sendPixel(*tabs.back(), 0, rgb, {0.1 * (t % 10), 0.2, 0.3});
        sendPixel(*tabs.back(), 1, rgb, {0.4, 0.5, 0.6});
        EXPECT_EQ(readCsv(), header(2));
        EXPECT_EQ(tabs.back()->exportCount(), 1);
    }
    EXPECT_EQ(kVR_Tarvel_FixedDensiListWidget::fileWrites() - writes, 1);

    const auto readingWrites = [&](const std::function<void()> &change) {
        change();
        const int before = kVR_Tarvel_FixedDensiListWidget::fileWrites();
        sendPixel(*tabs.front(), 0, rgb, {0.5, 0.5, 0.5});
        const QByteArray csv = readCsv();
        EXPECT_EQ(csv, header(2));
        return kVR_Tarvel_FixedDensiListWidget::fileWrites() - before;
    };
    // Nothing changed: not written.
    EXPECT_EQ(readingWrites([] {}), 0);
    // Removed, or of other bytes of the same length, or longer: written.
    EXPECT_EQ(readingWrites([&] { QFile::remove(path); }), 1);
    EXPECT_EQ(readingWrites([&] {
                  QFile file(path);
                  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                  file.write(QByteArray(header(2)).replace("REF", "XYZ"));
              }),
              1);
    EXPECT_EQ(readingWrites([&] {
                  QFile file(path);
                  ASSERT_TRUE(file.open(QIODevice::Append));
                  file.write("1;2;3\n");
              }),
              1);
    // A link to a file of these bytes is no file of its own: written.
    const QString elsewhere = path + QStringLiteral(".elsewhere");
    EXPECT_EQ(readingWrites([&] {
                  QFile::remove(elsewhere);
                  ASSERT_TRUE(QFile::copy(path, elsewhere));
                  QFile::remove(path);
                  ASSERT_TRUE(QFile::link(elsewhere, path));
              }),
              1);
    QFile::remove(elsewhere);
    // A FIFO in its place is neither waited for nor taken as the file.
    EXPECT_EQ(readingWrites([&] {
                  QFile::remove(path);
                  ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
              }),
              1);
    EXPECT_TRUE(QFileInfo(path).isFile());
    removeCsv();
}

// Of two windows, the one with the last reading writes the CSV; one that
// goes before its write comes still writes it.
TEST(FixedDensiListWidget, TheLastReadingsWindowWritesTheCsv)
{
    removeCsv();
    kVR_Tarvel_FixedDensiListWidget first;
    first.catchItemAdded(named, 31);
    auto second = std::make_unique<kVR_Tarvel_FixedDensiListWidget>();
    second->catchItemAdded(named, 31);
    second->catchItemAdded(named, 31);
    sendPixel(*second, 0, named, QVector<double>(31, 0.5));
    sendPixel(first, 0, named, QVector<double>(31, 0.25));
    const QByteArray quarter = QByteArray(" 25.000000;").repeated(39) + '\n';
    EXPECT_EQ(readCsv(), header(1) + quarter);
    EXPECT_EQ(first.exportCount(), 1);
    EXPECT_EQ(second->exportCount(), 0);

    sendPixel(*second, 1, named, QVector<double>(31, 0.5));
    second.reset();
    const QByteArray half = QByteArray(" 50.000000;").repeated(39) + '\n';
    EXPECT_EQ(readCsv(), header(2) + half + half);
    EXPECT_EQ(first.exportCount(), 1);
}

// --- The spectral CSV ---

TEST(FixedDensiListWidget, CsvOfRgbPointsHasOnlyTheHeader)
{
    removeCsv();
    kVR_Tarvel_FixedDensiListWidget list;
    list.catchItemAdded(rgb, 3);
    list.catchItemAdded(rgb, 3);
    EXPECT_EQ(readCsv(), QByteArray("<missing>")); // adding does not write
    sendPixel(list, 1, rgb, {0.2, 0.4, 0.6});
    EXPECT_EQ(readCsv(), header(2));
}

TEST(FixedDensiListWidget, CsvOf31BandPoint)
{
    removeCsv();
    kVR_Tarvel_FixedDensiListWidget list;
    list.catchItemAdded(named, 31);
    sendPixel(list, 0, named, QVector<double>(31, 0.5));
    const QByteArray line = QByteArray(" 50.000000;").repeated(39);
    EXPECT_EQ(readCsv(), header(1) + line + '\n');
}

TEST(FixedDensiListWidget, CsvRepeatsTheEndBands)
{
    removeCsv();
    kVR_Tarvel_FixedDensiListWidget list;
    list.catchItemAdded(named, 31);
    list.catchItemAdded(rgb, 3);
    QVector<double> rising(31);
    for (int i = 0; i < 31; ++i)
        rising[i] = 0.1 + 0.8 * i / 30.0;
    sendPixel(list, 0, named, rising);
    const QList<QByteArray> lines = readCsv().split('\n');
    ASSERT_EQ(lines.size(), 8 + 1 + 1); // header, one data line, the empty rest
    EXPECT_EQ(lines[7], QByteArray("2") + semis38); // the RGB row is counted
    const QList<QByteArray> cells = lines[8].split(';');
    ASSERT_EQ(cells.size(), 40);
    EXPECT_TRUE(cells[39].isEmpty());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(cells[i], QByteArray(" 10.000000")) << i;      // 360 .. 400 nm
        EXPECT_EQ(cells[34 + i], QByteArray(" 90.000000")) << i; // 700 .. 740 nm
    }
    EXPECT_EQ(cells[5], QByteArray::number(100.0 * rising[1], 'f', 6).rightJustified(10, ' '));
    EXPECT_EQ(cells[33], QByteArray::number(100.0 * rising[29], 'f', 6).rightJustified(10, ' '));
}

TEST(FixedDensiListWidget, CsvOfShortSpectrumLeavesCellsEmpty)
{
    removeCsv();
    kVR_Tarvel_FixedDensiListWidget list;
    list.catchItemAdded(named, 3);
    sendPixel(list, 0, named, {0.25, 0.5, 0.75});
    // Bands 0..2 cover 360 .. 420 nm; from 430 nm on there is no sample.
    QByteArray line = QByteArray(" 25.000000;").repeated(5);
    line += " 50.000000;";
    line += " 75.000000;";
    line += QByteArray(39 - 7, ';');
    EXPECT_EQ(readCsv(), header(1) + line + '\n');
}

TEST(FixedDensiListWidget, CsvIgnoresTheUserLocaleAndReplacesTheFile)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    {
        QFile old(kVR_Tarvel_FixedDensiListWidget::exportFilePath());
        QDir().mkpath(QFileInfo(old).absolutePath());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(10000, 'x'));
    }
    kVR_Tarvel_FixedDensiListWidget list;
    list.catchItemAdded(named, 31);
    sendPixel(list, 0, named, QVector<double>(31, 0.123456789));
    const QByteArray line = QByteArray(" 12.345679;").repeated(39);
    EXPECT_EQ(readCsv(), header(1) + line + '\n');
    QLocale::setDefault(before);
}

TEST(FixedDensiListWidget, ReadingOfUnknownRowStillExports)
{
    removeCsv();
    kVR_Tarvel_FixedDensiListWidget list;
    sendPixel(list, 5, named, QVector<double>(31, 0.5));
    EXPECT_EQ(readCsv(), header(0));
}

TEST(FixedDensiListWidget, UnwritableCsvIsSkipped)
{
    removeCsv();
    const QString path = kVR_Tarvel_FixedDensiListWidget::exportFilePath();
    ASSERT_TRUE(QDir().mkpath(path)); // a folder where the file should be
    kVR_Tarvel_FixedDensiListWidget list;
    list.catchItemAdded(named, 31);
    sendPixel(list, 0, named, QVector<double>(31, 0.5));
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_TRUE(QDir(path).removeRecursively());
}

} // namespace
