#include "imageview/kVR_Tarvel_SpectrumWidget.h"
#include "imageview/kVR_Tarvel_WavelengthColor.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QWindow>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();
const double dblMax = std::numeric_limits<double>::max();

// A widget of 313 x 103 with the scale 0..2 puts every coordinate on whole
// pixels: x(t) = 310 t + 1, y(v) = 101 - 50 v. With 31 samples each bar is
// 10 pixels wide (bar i covers x = 1 + 10 i .. 11 + 10 i) and a value of 0.5
// reaches up to y = 76; the 1.0 line lies on row 51, the base line on row 101.
const int W = 313;
const int H = 103;
const int baseRow = 101;
const int oneRow = 51;
const int barTopRow = 76;
const int fillRow = 85; // inside every bar of value 0.5, above every tick

const QRgb white = qRgb(255, 255, 255);
const QRgb black = qRgb(0, 0, 0);
const QRgb grey = QColor(Qt::gray).rgb();

QRgb rgbOf(int r, int g, int b)
{
    return qRgb(r, g, b);
}

QImage renderWidget(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(white);
    widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

std::unique_ptr<kVR_Tarvel_SpectrumWidget> makeWidget(int width = W, int height = H)
{
    auto widget = std::make_unique<kVR_Tarvel_SpectrumWidget>();
    widget->resize(width, height);
    widget->setMaxValue(2.0);
    return widget;
}

QVector<double> samples(int count, double value)
{
    return QVector<double>(count, value);
}

int countInRow(const QImage &image, int row, int fromX, int toX, QRgb color)
{
    int count = 0;
    for (int x = fromX; x <= toX; ++x)
        count += image.pixel(x, row) == color ? 1 : 0;
    return count;
}

TEST(SpectrumWidget, EmptyWidgetDrawsOnlyOutlineFrameAndOneLine)
{
    auto widget = makeWidget();
    const QImage image = renderWidget(*widget);

    // Frame on the left, right and bottom.
    for (int y = 2; y < baseRow; ++y) {
        EXPECT_EQ(image.pixel(1, y), grey) << y;
        EXPECT_EQ(image.pixel(W - 2, y), grey) << y;
    }
    EXPECT_EQ(countInRow(image, baseRow, 1, W - 2, grey), W - 2);

    // The dotted 1.0 line: some pixels of its row, not all.
    const int dots = countInRow(image, oneRow, 2, W - 3, grey);
    EXPECT_GT(dots, 50);
    EXPECT_LT(dots, W - 4);

    // Nothing else inside the plot: no bars, no ticks.
    for (int y = 2; y < baseRow; ++y) {
        if (y == oneRow)
            continue;
        EXPECT_EQ(countInRow(image, y, 2, W - 3, white), W - 4) << y;
    }
}

TEST(SpectrumWidget, BarsTakeTheColourOfTheirWavelength)
{
    auto widget = makeWidget();
    widget->setImagePixel(samples(31, 0.5));
    const QImage image = renderWidget(*widget);

    for (int i = 0; i < 31; ++i) {
        const QRgb expected = kVR_Tarvel_wavelengthColor(400.0 + 10.0 * i).rgb();
        EXPECT_EQ(image.pixel(4 + 10 * i, fillRow), expected) << i;
        EXPECT_EQ(image.pixel(4 + 10 * i, barTopRow - 3), white) << i;
    }
    // A few fixed points of the colour scale.
    EXPECT_EQ(image.pixel(4, fillRow), rgbOf(131, 0, 181));        // 400 nm
    EXPECT_EQ(image.pixel(4 + 150, fillRow), rgbOf(163, 255, 0));  // 550 nm
    EXPECT_EQ(image.pixel(4 + 300, fillRow), rgbOf(255, 0, 0));    // 700 nm

    // Black outline along the bar tops; the frame drawn over its sides.
    EXPECT_EQ(countInRow(image, barTopRow, 2, W - 3, black), W - 4);
    EXPECT_EQ(image.pixel(1, fillRow), grey);
    EXPECT_EQ(image.pixel(W - 2, fillRow), grey);
    EXPECT_EQ(image.pixel(150, baseRow), grey);
}

struct TickCase
{
    int lambda;
    int length; // pixels above the base line (10, 5 or 2 % of 100)
};

TEST(SpectrumWidget, TicksSitAtBarCentresWithThreeLengths)
{
    const TickCase ticks[] = {
        {400, 10}, {410, 2}, {450, 5}, {500, 10}, {540, 2}, {550, 5}, {600, 10}, {650, 5}, {700, 10},
    };
    auto widget = makeWidget();
    widget->setImagePixel(samples(31, 0.5));
    const QImage image = renderWidget(*widget);

    for (const TickCase &tick : ticks) {
        SCOPED_TRACE(tick.lambda);
        // The centre of the bar lies on a pixel edge: allow one pixel either way.
        const int centre = 6 + (tick.lambda - 400);
        int x = -1;
        for (int candidate = centre - 1; candidate <= centre + 1; ++candidate)
            if (image.pixel(candidate, baseRow - 1) == grey)
                x = candidate;
        ASSERT_NE(x, -1);
        const QRgb barColor = kVR_Tarvel_wavelengthColor(tick.lambda).rgb();
        EXPECT_EQ(image.pixel(x, baseRow - tick.length + 1), grey);
        EXPECT_EQ(image.pixel(x, baseRow - tick.length - 2), barColor);
        // Beside the tick the bar colour reaches down to the base line.
        EXPECT_EQ(image.pixel(centre + 3, baseRow - 1), barColor);
        EXPECT_EQ(image.pixel(centre - 3, baseRow - 1), barColor);
    }
    // Only the 31 ticks reach into the bars' bottom row.
    EXPECT_EQ(countInRow(image, baseRow - 1, 2, W - 3, grey), 31);
}

TEST(SpectrumWidget, ScaleMovesBarsAndTheOneLine)
{
    auto widget = makeWidget();
    widget->setImagePixel(samples(31, 0.5));
    widget->setMaxValue(1.0); // now y(v) = 101 - 100 v
    const QImage image = renderWidget(*widget);

    EXPECT_EQ(countInRow(image, 51, 2, W - 3, black), W - 4);           // bar tops at 0.5
    EXPECT_GT(countInRow(image, 1, 2, W - 3, grey), 50);                // 1.0 at the very top
    EXPECT_EQ(image.pixel(4, 60), kVR_Tarvel_wavelengthColor(400).rgb());
    EXPECT_EQ(image.pixel(4, 45), white);
}

struct SingleSampleCase
{
    double minLambda, maxLambda;
    QRgb expected; // the colour of the middle wavelength
};

TEST(SpectrumWidget, SingleSampleTakesTheMiddleWavelength)
{
    const SingleSampleCase cases[] = {
        {400.0, 700.0, rgbOf(163, 255, 0)},  // 550 nm
        {380.0, 780.0, rgbOf(255, 255, 0)},  // 580 nm
        {420.0, 460.0, rgbOf(0, 0, 255)},    // 440 nm
        {500.0, 500.0, rgbOf(0, 255, 146)},  // 500 nm, an empty range
        {700.0, 400.0, rgbOf(163, 255, 0)},  // reversed range, still 550 nm
    };
    for (const SingleSampleCase &c : cases) {
        SCOPED_TRACE(c.minLambda);
        auto widget = makeWidget();
        widget->setLambdaRange(c.minLambda, c.maxLambda);
        widget->setImagePixel(samples(1, 0.5));
        const QImage image = renderWidget(*widget);
        // One bar across the whole plot.
        EXPECT_EQ(image.pixel(3, fillRow), c.expected);
        EXPECT_EQ(image.pixel(W / 2, fillRow), c.expected);
        EXPECT_EQ(image.pixel(W - 4, fillRow), c.expected);
        EXPECT_EQ(countInRow(image, barTopRow, 2, W - 3, black), W - 4);
    }
}

TEST(SpectrumWidget, NewWavelengthRangeRecoloursTheBars)
{
    auto widget = makeWidget();
    widget->setImagePixel(samples(2, 0.5));
    QImage image = renderWidget(*widget);
    EXPECT_EQ(image.pixel(50, fillRow), rgbOf(131, 0, 181)); // 400 nm
    EXPECT_EQ(image.pixel(250, fillRow), rgbOf(255, 0, 0));  // 700 nm

    // Same number of samples, other wavelengths.
    widget->setLambdaRange(380.0, 740.0);
    image = renderWidget(*widget);
    EXPECT_EQ(image.pixel(50, fillRow), rgbOf(97, 0, 97));   // 380 nm
    EXPECT_EQ(image.pixel(250, fillRow), rgbOf(181, 0, 0));  // 740 nm
}

TEST(SpectrumWidget, ValuesOutsideThePlot)
{
    auto widget = makeWidget();
    widget->setImagePixel({3.0, -0.5, nan, inf, -inf, 0.5});
    const QImage image = renderWidget(*widget);
    // Six bars over 310 pixels: bar i covers about 1 + 51.7 i .. 1 + 51.7 (i + 1).
    const int centres[] = {27, 79, 130, 182, 234, 285};

    // Above the top: coloured up to the frame's top.
    EXPECT_NE(image.pixel(centres[0], 3), white);
    EXPECT_NE(image.pixel(centres[3], 3), white);
    // Negative and not-a-number: nothing above the base line.
    for (int i : {1, 2, 4})
        EXPECT_EQ(image.pixel(centres[i], fillRow), white) << i;
    // Negative: the bar hangs below the base line (row 102 is the last one).
    EXPECT_NE(image.pixel(centres[1], baseRow + 1), white);
    // An ordinary bar beside them.
    EXPECT_NE(image.pixel(centres[5], fillRow), white);
    EXPECT_EQ(image.pixel(centres[5], barTopRow - 3), white);
}

TEST(SpectrumWidget, UnusableScaleDrawsNoBars)
{
    for (double maxValue : {0.0, -1.0, nan, inf, -inf}) {
        SCOPED_TRACE(maxValue);
        auto widget = makeWidget();
        widget->setImagePixel(samples(31, 0.5));
        widget->setMaxValue(maxValue);
        const QImage image = renderWidget(*widget);
        EXPECT_EQ(image.pixel(4, fillRow), white);
        EXPECT_EQ(image.pixel(1, fillRow), grey);
        EXPECT_EQ(countInRow(image, baseRow, 1, W - 2, grey), W - 2);
        // The ticks still mark the wavelengths.
        EXPECT_EQ(image.pixel(6, baseRow - 5), grey);
    }
}

struct HostileCase
{
    const char *name;
    QVector<double> samples;
    double minLambda, maxLambda, maxValue;
    int width, height;
};

// Whatever arrives from an image or an illuminant file, painting finishes
// and the frame is there.
TEST(SpectrumWidget, HostileInputsPaintSafely)
{
    QVector<double> many(100000);
    for (int i = 0; i < many.size(); ++i)
        many[i] = (i % 7) * 0.2;
    const QVector<double> extremes = {dblMax, -dblMax, 1e-310, -0.0, inf, nan, -inf, 1e300};

    const HostileCase cases[] = {
        {"many samples", many, 400.0, 700.0, 2.0, W, H},
        {"extreme values", extremes, 400.0, 700.0, 2.0, W, H},
        {"tiny scale", samples(31, 0.5), 400.0, 700.0, 1e-300, W, H},
        {"huge scale", samples(31, 0.5), 400.0, 700.0, dblMax, W, H},
        {"zero range", samples(31, 0.5), 0.0, 0.0, 2.0, W, H},
        {"reversed range", samples(31, 0.5), 700.0, 400.0, 2.0, W, H},
        {"NaN range", samples(31, 0.5), nan, nan, 2.0, W, H},
        {"infinite range", samples(31, 0.5), 1.0, inf, 2.0, W, H},
        {"endless ticks", samples(31, 0.5), 1e-300, 1e300, 2.0, W, H},
        {"largest range", samples(31, 0.5), 1.0, dblMax, 2.0, W, H},
        {"far wavelengths", samples(31, 0.5), 1e300, 1e300 * (1 + 1e-15), 2.0, W, H},
        {"ticks of one range", samples(3, 0.5), 1e20, 1e20 + 20000.0, 2.0, W, H},
        {"sub-nm range", samples(31, 0.5), 400.0, 400.0 + 1e-9, 2.0, W, H},
        {"many samples, narrow", many, 400.0, 700.0, 2.0, 4, H},
    };
    for (const HostileCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto widget = makeWidget(c.width, c.height);
        widget->setLambdaRange(c.minLambda, c.maxLambda);
        widget->setMaxValue(c.maxValue);
        widget->setImagePixel(c.samples);
        const QImage image = renderWidget(*widget);
        EXPECT_EQ(image.pixel(1, H / 2), grey);
        EXPECT_EQ(image.pixel(c.width - 2, H / 2), grey);
    }

    // Tiny widgets.
    for (int size : {1, 2, 3, 4}) {
        auto widget = makeWidget(size, size);
        widget->setImagePixel(samples(31, 0.5));
        const QImage image = renderWidget(*widget);
        EXPECT_EQ(image.size(), QSize(size, size));
    }
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

class SpectrumRepaintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        widget = makeWidget();
        widget->installEventFilter(&counter);
        widget->show();
        flush();
        ASSERT_TRUE(widget->windowHandle() && widget->windowHandle()->isExposed());
        ASSERT_GT(counter.paints, 0);
        counter.paints = 0;
    }

    void TearDown() override { widget->removeEventFilter(&counter); }

    // Delivers pending update requests and returns the paints they caused.
    int paintsAfter()
    {
        flush();
        const int paints = counter.paints;
        counter.paints = 0;
        return paints;
    }

    static void flush()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    PaintCounter counter;
    std::unique_ptr<kVR_Tarvel_SpectrumWidget> widget;
};

TEST_F(SpectrumRepaintTest, RepaintsOnlyOnChange)
{
    const QVector<double> spectrum = samples(31, 0.5);
    widget->setImagePixel(spectrum);
    EXPECT_GT(paintsAfter(), 0);
    widget->setImagePixel(spectrum);          // the same data
    EXPECT_EQ(paintsAfter(), 0);
    widget->setImagePixel(samples(31, 0.5));  // equal values
    EXPECT_EQ(paintsAfter(), 0);
    widget->setImagePixel(samples(30, 0.5));  // another length
    EXPECT_GT(paintsAfter(), 0);

    QVector<double> withNan = samples(31, 0.5);
    withNan[3] = nan;
    widget->setImagePixel(withNan);
    EXPECT_GT(paintsAfter(), 0);
    QVector<double> otherNan = withNan;
    otherNan.detach();                        // equal text, own data: NaN never equals
    widget->setImagePixel(otherNan);
    EXPECT_GT(paintsAfter(), 0);

    widget->setMaxValue(2.0);
    EXPECT_EQ(paintsAfter(), 0);
    widget->setMaxValue(3.0);
    EXPECT_GT(paintsAfter(), 0);

    widget->setLambdaRange(400.0, 700.0);
    EXPECT_EQ(paintsAfter(), 0);
    widget->setLambdaRange(400.0, 710.0);
    EXPECT_GT(paintsAfter(), 0);
}

} // namespace
