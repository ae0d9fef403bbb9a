#include "kVR_Tarvel_SpectrumWidget.h"
#include "kVR_Tarvel_WavelengthColor.h"

#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace {

// More tick marks than this (a range of some 100 µm) are not drawn at all:
// they would fill the axis and only cost time.
const double maxTickCount = 10000.0;

// Maps plot fractions to widget coordinates: x runs from 1 to W - 2, y from
// H - 2 (fraction 0) up to 1 (fraction 1). Coordinates far outside the widget
// are pulled in to just beyond its border, where nothing of them shows, so
// that huge or infinite sample values reach the painter as sane numbers.
class PlotGeometry
{
public:
    PlotGeometry(int width, int height)
        : width(width), height(height)
    {
    }

    double x(double t) const { return clamp((width - 3) * t + 1.0, width); }
    double y(double fraction) const { return clamp(height - 2 - (height - 3) * fraction, height); }

private:
    static double clamp(double v, int extent)
    {
        return std::max(-2.0, std::min(v, double(extent) + 1.0));
    }

    int width;
    int height;
};

QPen linePen(Qt::GlobalColor color, Qt::PenStyle style)
{
    return QPen(QBrush(color), 1.0, style, Qt::SquareCap, Qt::BevelJoin);
}

// The tick's share of the plot height: long at every 100 nm, middle-sized at
// every 50 nm, short elsewhere.
double tickLength(double lambda)
{
    if (std::fabs(lambda - std::round(lambda / 100.0) * 100.0) <= 0.01)
        return 0.1;
    if (std::fabs(lambda - std::round(lambda / 50.0) * 50.0) <= 0.01)
        return 0.05;
    return 0.02;
}

} // namespace

kVR_Tarvel_SpectrumWidget::kVR_Tarvel_SpectrumWidget(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags),
      minLambda(400.0),
      maxLambda(700.0),
      maxValue(1.1111)
{
}

kVR_Tarvel_SpectrumWidget::~kVR_Tarvel_SpectrumWidget() = default;

void kVR_Tarvel_SpectrumWidget::setImagePixel(const QVector<double> &rawPixel)
{
    // QVector's comparison: shared data, or equal length and elements.
    if (this->rawPixel == rawPixel)
        return;
    this->rawPixel = rawPixel;
    update();
}

void kVR_Tarvel_SpectrumWidget::setLambdaRange(double minLambda, double maxLambda)
{
    if (this->minLambda == minLambda && this->maxLambda == maxLambda)
        return;
    this->minLambda = minLambda;
    this->maxLambda = maxLambda;
    // The bar colours belong to the old wavelengths: build them anew.
    barColors.clear();
    update();
}

void kVR_Tarvel_SpectrumWidget::setMaxValue(double maxValue)
{
    if (this->maxValue == maxValue)
        return;
    this->maxValue = maxValue;
    update();
}

void kVR_Tarvel_SpectrumWidget::updateBarColors()
{
    const int n = rawPixel.size();
    if (barColors.size() == n)
        return;
    barColors.clear();
    barColors.reserve(n);
    if (n == 1) {
        // A single sample stands for the middle of the range.
        barColors.append(kVR_Tarvel_wavelengthColor(minLambda + (maxLambda - minLambda) * 0.5));
        return;
    }
    for (int i = 0; i < n; ++i)
        barColors.append(
            kVR_Tarvel_wavelengthColor(double(i) / (n - 1) * (maxLambda - minLambda) + minLambda));
}

void kVR_Tarvel_SpectrumWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const PlotGeometry plot(width(), height());
    const int n = rawPixel.size();
    const bool hasScale = std::isfinite(maxValue) && maxValue > 0.0;

    // Bars and their outline. Without a usable scale the outline stays on
    // the base line; a sample that is not a number has no bar.
    QPolygonF outline;
    outline.reserve(2 * n + 2);
    outline.append(QPointF(plot.x(0.0), plot.y(0.0)));
    if (n > 0 && hasScale) {
        updateBarColors();
        for (int i = 0; i < n; ++i) {
            const double value = rawPixel.at(i);
            const double top = std::isnan(value) ? plot.y(0.0) : plot.y(value / maxValue);
            const double left = plot.x(double(i) / n);
            const double right = plot.x(double(i + 1) / n);
            outline.append(QPointF(left, top));
            outline.append(QPointF(right, top));
            if (i < barColors.size())
                painter.fillRect(QRectF(QPointF(left, top), QPointF(right, plot.y(0.0))).normalized(),
                                 barColors.at(i));
        }
    }
    outline.append(QPointF(plot.x(1.0), plot.y(0.0)));
    painter.setPen(linePen(Qt::black, Qt::SolidLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(outline, Qt::OddEvenFill);

    // Ticks every 10 nm, each at the centre of the bar of its wavelength.
    if (minLambda > 0.0 && minLambda < maxLambda && std::isfinite(maxLambda) && n > 1) {
        const double halfStep = (maxLambda - minLambda) / (n - 1) * 0.5;
        const double a = minLambda - halfStep;
        const double b = maxLambda + halfStep;
        const double first = std::ceil(minLambda / 10.0) * 10.0;
        const double count = std::floor((maxLambda - first) / 10.0) + 1.0;
        if (count > 0.0 && count <= maxTickCount) {
            painter.setPen(linePen(Qt::gray, Qt::SolidLine));
            for (int k = 0; k < int(count); ++k) {
                const double lambda = first + 10.0 * k;
                if (lambda > maxLambda)
                    break;
                const double m = (lambda - a) / (b - a);
                painter.drawLine(QLineF(plot.x(m), plot.y(0.0), plot.x(m), plot.y(tickLength(lambda))));
            }
        }
    }

    // Frame: left, right and bottom.
    painter.setPen(linePen(Qt::gray, Qt::SolidLine));
    painter.drawLine(QLineF(plot.x(0.0), plot.y(0.0), plot.x(0.0), plot.y(1.0)));
    painter.drawLine(QLineF(plot.x(1.0), plot.y(0.0), plot.x(1.0), plot.y(1.0)));
    painter.drawLine(QLineF(plot.x(0.0), plot.y(0.0), plot.x(1.0), plot.y(0.0)));

    // The value 1.0 (100 %).
    if (hasScale) {
        painter.setPen(linePen(Qt::gray, Qt::DotLine));
        painter.drawLine(QLineF(plot.x(0.0), plot.y(1.0 / maxValue), plot.x(1.0), plot.y(1.0 / maxValue)));
    }
}
