// The "Hot Folders" window in English and German; with TARVEL_SCREENSHOT_DIR
// set, a picture of each.
#include "HotfolderTestSupport.h"

#include "app/kVR_Tarvel_HotfolderList.h"
#include "app/kVR_Tarvel_HotfolderListWidget.h"
#include "imageview/kVR_Tarvel_ElidedLabel.h"

#include <QApplication>
#include <QLabel>
#include <QToolButton>
#include <QTranslator>

#include <cstdlib>

using hot_test::Folders;

class HotfolderWindowLanguage : public ::testing::TestWithParam<const char *>
{
protected:
    void SetUp() override { hot_test::setUpProfiles(f.root); }
    void TearDown() override { kVR_Tarvel_Settings::destroyInstance(); }
    Folders f;
};

TEST_P(HotfolderWindowLanguage, RowsShowTheirTextsInTheLanguage)
{
    const QString language = QString::fromLatin1(GetParam());
    QTranslator translator;
    if (language != QLatin1String("en")) {
        ASSERT_TRUE(translator.load(QStringLiteral(TARVEL_RESOURCES_DIR "/tarvel_") + language));
        QApplication::installTranslator(&translator);
    }
    struct Expected
    {
        const char *path, *deleteText, *notPrepared;
    };
    const Expected expected = language == QLatin1String("de")
                                  ? Expected{"Pfad:", "Löschen", "Fehler: nicht vorbereitet"}
                                  : Expected{"Path:", "Delete", "Error: not prepared"};
    {
        kVR_Tarvel_HotfolderList list(nullptr);
        Folders broken;
        QDir(broken.done).removeRecursively();
        list.append(kVR_Tarvel_ImageParameter(), f.in, f.processed, f.done, f.error, "Hot");
        list.append(kVR_Tarvel_ImageParameter(), broken.in, broken.processed, broken.done,
                    broken.error, "Hot");
        kVR_Tarvel_HotfolderListWidget window(&list, nullptr, Qt::Tool);
        window.setMinimumSize(500, 300);
        window.setWindowTitle(QStringLiteral("Hot Folders"));
        window.show();
        list.setItemIsActive(2, false);
        list.setItemIsActive(2, true);
        kVR_Tarvel_HotfolderItemWidget *row = window.row(2);
        EXPECT_EQ(row->findChild<QLabel *>("lblPath")->text(), QString::fromUtf8(expected.path));
        EXPECT_EQ(row->findChild<QToolButton *>("tbnDelete")->text(),
                  QString::fromUtf8(expected.deleteText));
        EXPECT_EQ(row->findChild<kVR_Tarvel_ElidedLabel *>("stxStatus")->completeText(),
                  QString::fromUtf8(expected.notPrepared));
        window.row(1)->setActiveLook(true);
        window.row(1)->setProgress(0.42);
        window.row(1)->setStatus(QStringLiteral("Processing 'photo.jpg' ..."));
        QCoreApplication::processEvents();
        if (const char *shots = std::getenv("TARVEL_SCREENSHOT_DIR"))
            window.grab().save(QString::fromLocal8Bit(shots) + "/hotfolders-" + language + ".png");
    }
    QApplication::removeTranslator(&translator);
}

INSTANTIATE_TEST_SUITE_P(Languages, HotfolderWindowLanguage, ::testing::Values("en", "de"));
