// The monitor profile dialog: the profile's name and the intent choice.
#include "dialogs/kVR_Tarvel_MonitorProfileDialog.h"

#include "ProfileFixtures.h"

#include <QComboBox>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

using profile_fixtures::Counter;

TEST(MonitorProfileDialog, IntentChoice)
{
    const struct
    {
        const char *description;
        int intent;
        int currentIndex;
        const char *label;
    } cases[] = {
        {"Office Screen", 4, 2, "Office Screen"},
        {"", 1, 1, "Monitor Profile is empty"},
        {"<b>Screen</b>", 7, 0, "<b>Screen</b>"},
        {"x", -1, 0, "x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.intent);
        kVR_Tarvel_MonitorProfileDialog d(QString::fromUtf8(c.description), c.intent);
        QComboBox *combo = d.findChild<QComboBox *>("cbbRendering");
        QLabel *label = d.findChild<QLabel *>("lblProfile");
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Monitor Profile"));
        ASSERT_EQ(combo->count(), 5);
        EXPECT_EQ(combo->currentIndex(), c.currentIndex);
        EXPECT_EQ(label->text(), QString::fromUtf8(c.label));
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        // Until the user picks, the given intent stands.
        EXPECT_EQ(d.monitorRenderIntent(), c.intent);
    }
}

TEST(MonitorProfileDialog, PickingAnotherIntentReportsOnce)
{
    kVR_Tarvel_MonitorProfileDialog d(QStringLiteral("Screen"), 4);
    Counter changed(&d, &kVR_Tarvel_MonitorProfileDialog::signalChanged);
    QComboBox *combo = d.findChild<QComboBox *>("cbbRendering");
    combo->setCurrentIndex(combo->findText("Saturation"));
    EXPECT_EQ(d.monitorRenderIntent(), 2);
    EXPECT_EQ(changed.count, 1);
    // The item of the stored intent again: nothing to report.
    combo->setCurrentIndex(combo->findText("Saturation"));
    EXPECT_EQ(changed.count, 1);

    // An intent no item carries: the first pick of Perceptual needs a change
    // of index, which a different item gives.
    kVR_Tarvel_MonitorProfileDialog odd(QStringLiteral("Screen"), 7);
    Counter oddChanged(&odd, &kVR_Tarvel_MonitorProfileDialog::signalChanged);
    QComboBox *oddCombo = odd.findChild<QComboBox *>("cbbRendering");
    oddCombo->setCurrentIndex(1);
    EXPECT_EQ(odd.monitorRenderIntent(), 1);
    oddCombo->setCurrentIndex(0);
    EXPECT_EQ(odd.monitorRenderIntent(), 0);
    EXPECT_EQ(oddChanged.count, 2);
}

} // namespace
