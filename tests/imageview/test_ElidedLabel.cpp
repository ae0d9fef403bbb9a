/*
 * Checks the eliding label: setFullText stores a text, and text() shows it shortened with an
 * ellipsis to fit the label's width, at the place the elide mode says. The shortened text is
 * worked out again on each resize and mode change, always from the stored full text. The fixture
 * puts the label in a shown parent so resizes reach it at once, and widths are measured with the
 * label's own font metrics.
 */
#include "imageview/kVR_Tarvel_ElidedLabel.h"

#include <QFontMetrics>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Long enough that half its width forces eliding; "/home" and "4711.tif" tell which end of it
// survived.
const QString longPath = QStringLiteral("/home/user/Pictures/2024 spring shoot/raw/IMG_4711.tif");

// The label lives in a shown parent, so that a resize reaches it at once.
class ElidedLabelTest : public ::testing::Test
{
protected:
    // The parent is shown before the label is sized, so that the label's resize takes effect; the
    // label is deleted with the parent when the fixture ends.
    void SetUp() override
    {
        parent = std::make_unique<QWidget>();
        parent->resize(1200, 100);
        label = new kVR_Tarvel_ElidedLabel(parent.get());
        parent->show();
        label->resize(1000, 20);
    }

    int fullWidth() const { return QFontMetrics(label->font()).horizontalAdvance(longPath); }
    int shownWidth() const { return QFontMetrics(label->font()).horizontalAdvance(label->text()); }

    std::unique_ptr<QWidget> parent;
    kVR_Tarvel_ElidedLabel *label = nullptr; // owned by parent
};

TEST_F(ElidedLabelTest, NewLabelShowsNothing)
{
    EXPECT_TRUE(label->text().isEmpty());
    label->resize(300, 20);
    EXPECT_TRUE(label->text().isEmpty());
}

TEST_F(ElidedLabelTest, TextThatFitsIsShownUnchanged)
{
    // Guards against a font so wide that the whole path exceeds the 1000 px the label starts at.
    ASSERT_LT(fullWidth() + 10, 1000);
    label->resize(fullWidth() + 10, 20);
    label->setFullText(longPath);
    EXPECT_EQ(label->text(), longPath);
}

struct ElideCase
{
    Qt::TextElideMode mode;
    bool keepsStart;
    bool keepsEnd;
};

TEST_F(ElidedLabelTest, NarrowLabelElidesAtTheModesPlace)
{
    const ElideCase cases[] = {
        {Qt::ElideRight, true, false},
        {Qt::ElideLeft, false, true},
        {Qt::ElideMiddle, true, true},
    };
    label->setFullText(longPath);
    label->resize(fullWidth() / 2, 20);
    for (const ElideCase &c : cases) {
        SCOPED_TRACE(int(c.mode));
        label->setElideMode(c.mode);
        const QString shown = label->text();
        EXPECT_NE(shown, longPath);
        EXPECT_LT(shown.size(), longPath.size());
        EXPECT_LE(shownWidth(), label->width());
        // Accepts either the one-character ellipsis U+2026 or three dots.
        EXPECT_TRUE(shown.contains(QChar(0x2026)) || shown.contains(QLatin1String("...")));
        EXPECT_EQ(shown.startsWith(QLatin1String("/home")), c.keepsStart);
        EXPECT_EQ(shown.endsWith(QLatin1String("4711.tif")), c.keepsEnd);
    }
}

TEST_F(ElidedLabelTest, ResizingReElidesAndKeepsTheFullText)
{
    label->setFullText(longPath);
    EXPECT_EQ(label->text(), longPath);

    // Shrinking in steps shortens the text each time.
    label->resize(fullWidth() * 2 / 3, 20);
    const QString twoThirds = label->text();
    EXPECT_NE(twoThirds, longPath);
    EXPECT_LE(shownWidth(), label->width());
    label->resize(fullWidth() / 3, 20);
    EXPECT_LT(label->text().size(), twoThirds.size());
    EXPECT_LE(shownWidth(), label->width());

    // Widening shows more again, and at full width the complete text.
    label->resize(fullWidth() * 2 / 3, 20);
    // Widening back to the same width gives the same text as before, so eliding works from the
    // kept full text and not from the shortened one.
    EXPECT_EQ(label->text(), twoThirds);
    label->resize(fullWidth() + 10, 20);
    EXPECT_EQ(label->text(), longPath);
}

TEST_F(ElidedLabelTest, ModeChangeKeepsBothEndsOfALongPath)
{
    label->setFullText(longPath);
    label->resize(fullWidth() / 2, 20);
    // The default mode cuts the end of the path.
    EXPECT_FALSE(label->text().endsWith(QLatin1String("4711.tif")));
    label->setElideMode(Qt::ElideMiddle);
    EXPECT_TRUE(label->text().startsWith(QLatin1String("/home")));
    EXPECT_TRUE(label->text().endsWith(QLatin1String("4711.tif")));
}

TEST_F(ElidedLabelTest, NewFullTextReplacesTheOld)
{
    label->setFullText(longPath);
    label->setFullText(QStringLiteral("short"));
    EXPECT_EQ(label->text(), QStringLiteral("short"));
    // An empty QString clears the label.
    label->setFullText(QString());
    EXPECT_TRUE(label->text().isEmpty());
}

} // namespace
