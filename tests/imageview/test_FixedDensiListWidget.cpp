#include "common/IsolatedHome.h"
#include "common/Watchdog.h"

#include "imageview/kVR_Tarvel_DensitometerWidget.h"
#include "imageview/kVR_Tarvel_FixedDensiListWidget.h"

#include "engine/kVR_ColorSignatures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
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

QByteArray readCsv()
{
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
