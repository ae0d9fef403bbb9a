/*
 * Keeps owned copies of up to three 16-bit lookup tables and plots them in paintEvent as polylines
 * across the contents rectangle. setLut copies a table and resolves a zero range to the table's
 * largest entry, and clearLut frees a table; both request a repaint. The accessors only report
 * what each channel holds.
 */
#include "kVR_Tarvel_CurveEditor.h"

#include <QPainter>

#include <algorithm>
#include <cstdint>

kVR_Tarvel_CurveEditor::kVR_Tarvel_CurveEditor(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
}

kVR_Tarvel_CurveEditor::~kVR_Tarvel_CurveEditor()
{
    clearLuts();
}

const quint16 *kVR_Tarvel_CurveEditor::lut(int channel) const
{
    return isChannel(channel) ? channels[channel].lut.get() : nullptr;
}

std::size_t kVR_Tarvel_CurveEditor::lutSize(int channel) const
{
    return isChannel(channel) ? channels[channel].size : 0;
}

std::size_t kVR_Tarvel_CurveEditor::lutRange(int channel) const
{
    return isChannel(channel) ? channels[channel].range : 0;
}

void kVR_Tarvel_CurveEditor::clearLut(int channel)
{
    if (!isChannel(channel))
        return;
    Channel &c = channels[channel];
    c.lut.reset();
    c.size = 0;
    c.range = 0;
    update();
}

void kVR_Tarvel_CurveEditor::clearLuts()
{
    for (int channel = 0; channel < channelCount; ++channel)
        clearLut(channel);
}

void kVR_Tarvel_CurveEditor::setLut(int channel, const quint16 *lut, std::size_t lutSize,
                                    std::size_t lutRange)
{
    if (!isChannel(channel))
        return;
    // Nothing to copy from: the channel is left empty rather than reading
    // through a null table.
    if (!lut && lutSize > 0) {
        clearLut(channel);
        return;
    }
    // Example: entries 0, 500 and 1200 with range 0 give range 1200, so the largest entry reaches
    // the top row. An empty table keeps range 0, and paintEvent skips it.
    if (lutRange == 0 && lutSize > 0)
        lutRange = *std::max_element(lut, lut + lutSize);

    Channel &c = channels[channel];
    // At least one entry is allocated, so lut() is non-null even for an empty table.
    c.lut.reset(new quint16[lutSize > 0 ? lutSize : 1]);
    if (lutSize > 0)
        std::copy(lut, lut + lutSize, c.lut.get());
    c.size = lutSize;
    c.range = lutRange;
    update();
}

void kVR_Tarvel_CurveEditor::setLut(int channel, const quint16 *lut, std::size_t lutSize)
{
    setLut(channel, lut, lutSize, 0);
}

void kVR_Tarvel_CurveEditor::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    // w and h are the last pixel column and row, so x runs from 0 to w inclusive and value 0 lands
    // on row h.
    const int w = contentsRect().width() - 1;
    const int h = contentsRect().height() - 1;
    if (w < 1)
        return;
    for (const Channel &c : channels) {
        if (!c.lut || c.size == 0 || c.range == 0)
            continue;
        const double step = double(c.size - 1);
        const double range = double(c.range);
        auto yAt = [&](int x) {
            // Example: 256 entries over w = 510 map pixel 100 to entry 100 * 255 / 510 = 50; with
            // h = 100, range 65535 and entry 32768, the row is 100 - 50 = 50. The 64-bit product
            // keeps h times a 16-bit value from overflowing int, and min keeps k inside the table.
            const std::size_t k = std::size_t(qRound64(x * step / w));
            const std::int64_t product = std::int64_t(h) * c.lut[std::min(k, c.size - 1)];
            return h - qRound(double(product) / range);
        };
        int previous = yAt(0);
        for (int x = 1; x <= w; ++x) {
            const int y = yAt(x);
            painter.drawLine(x - 1, previous, x, y);
            previous = y;
        }
    }
}
