// The transfer-curve viewer: what it keeps of the tables it is given and the
// polylines it draws.
#include "dialogs/kVR_Tarvel_CurveEditor.h"

#include <QColor>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The widget drawn onto a white image of its size; pixels of the curves are
// those darker than mid grey.
QImage drawn(kVR_Tarvel_CurveEditor &editor)
{
    QImage image(editor.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    editor.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

bool inked(const QImage &image, int x, int y)
{
    return qGray(image.pixel(x, y)) < 128;
}

int inkedCount(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += inked(image, x, y) ? 1 : 0;
    return n;
}

// The rows inked in column x.
std::vector<int> inkedRows(const QImage &image, int x)
{
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y)
        if (inked(image, x, y))
            rows.push_back(y);
    return rows;
}

std::vector<quint16> ramp(int entries, int top)
{
    std::vector<quint16> t(static_cast<std::size_t>(entries));
    for (int k = 0; k < entries; ++k)
        t[std::size_t(k)] = quint16(qRound(double(top) * k / (entries - 1)));
    return t;
}

class CurveEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editor.resize(101, 51); // W = 100, H = 50
        editor.setAutoFillBackground(false);
    }
    kVR_Tarvel_CurveEditor editor;
};

} // namespace

TEST_F(CurveEditor, ARampRunsFromTheBottomLeftToTheTopRightCorner)
{
    const std::vector<quint16> t = ramp(256, 65535);
    editor.setLut(0, t.data(), t.size());
    EXPECT_EQ(editor.lutRange(0), 65535u);
    const QImage image = drawn(editor);
    EXPECT_TRUE(inked(image, 0, 50));
    EXPECT_TRUE(inked(image, 100, 0));
    EXPECT_TRUE(inked(image, 50, 25));
    EXPECT_FALSE(inked(image, 0, 0));
    EXPECT_FALSE(inked(image, 100, 50));
}

TEST_F(CurveEditor, OneEntryDrawsAHorizontalLine)
{
    const quint16 one = 30000;
    editor.setLut(1, &one, 1, 60000);
    const QImage image = drawn(editor);
    for (int x : {0, 37, 100}) {
        EXPECT_EQ(inkedRows(image, x), std::vector<int>({25})) << x;
    }
}

TEST_F(CurveEditor, TheRangeDecidesTheTop)
{
    const struct
    {
        int range;
        int rowOfTheEnd; // the last entry, 40000, in the last column
    } cases[] = {{80000, 25}, {40000, 0}, {0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.range);
        const std::vector<quint16> t = ramp(16, 40000);
        editor.setLut(0, t.data(), t.size(), std::size_t(c.range));
        const QImage image = drawn(editor);
        EXPECT_EQ(inkedRows(image, 100), std::vector<int>({c.rowOfTheEnd}));
    }
    // A smaller range runs past the top edge: the last columns draw nothing.
    const std::vector<quint16> t = ramp(16, 40000);
    editor.setLut(0, t.data(), t.size(), 20000);
    EXPECT_TRUE(inkedRows(drawn(editor), 100).empty());
}

TEST_F(CurveEditor, ClearingRemovesOnlyItsChannel)
{
    const quint16 low = 10000, mid = 30000, high = 50000;
    editor.setLut(0, &low, 1, 50000);
    editor.setLut(1, &mid, 1, 50000);
    editor.setLut(2, &high, 1, 50000);
    EXPECT_EQ(inkedRows(drawn(editor), 60), std::vector<int>({0, 20, 40}));
    editor.clearLut(1);
    EXPECT_EQ(editor.lut(1), nullptr);
    EXPECT_EQ(editor.lutSize(1), 0u);
    EXPECT_EQ(inkedRows(drawn(editor), 60), std::vector<int>({0, 40}));
    editor.clearLuts();
    EXPECT_EQ(inkedCount(drawn(editor)), 0);
}

TEST_F(CurveEditor, ChannelsOutsideTheThreeAndEmptyTablesChangeNothing)
{
    const quint16 v = 1000;
    for (int channel : {3, -1}) {
        editor.setLut(channel, &v, 1);
        editor.clearLut(channel);
        EXPECT_EQ(editor.lut(channel), nullptr);
    }
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_EQ(editor.lut(channel), nullptr);
    EXPECT_EQ(inkedCount(drawn(editor)), 0);

    // An all-zero table is kept with range 0 and not drawn.
    const quint16 zeros[4] = {0, 0, 0, 0};
    editor.setLut(0, zeros, 4);
    EXPECT_EQ(editor.lutSize(0), 4u);
    EXPECT_EQ(editor.lutRange(0), 0u);
    EXPECT_EQ(inkedCount(drawn(editor)), 0);

    // A null table with entries empties the channel instead of reading it.
    editor.setLut(0, &v, 1);
    editor.setLut(0, nullptr, 1000);
    EXPECT_EQ(editor.lut(0), nullptr);
    EXPECT_EQ(editor.lutSize(0), 0u);
}

TEST_F(CurveEditor, TheTableIsCopied)
{
    std::vector<quint16> t = ramp(8, 7000);
    editor.setLut(2, t.data(), t.size());
    t.assign(t.size(), 0);
    EXPECT_EQ(editor.lut(2)[7], 7000);
}

TEST_F(CurveEditor, NarrowWidgetsDrawNothing)
{
    const std::vector<quint16> t = ramp(4, 100);
    editor.setLut(0, t.data(), t.size());
    editor.resize(1, 51);
    EXPECT_EQ(inkedCount(drawn(editor)), 0);
    editor.resize(2, 51); // one step wide
    EXPECT_GT(inkedCount(drawn(editor)), 0);
}
