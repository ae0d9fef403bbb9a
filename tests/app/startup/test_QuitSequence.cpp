// How the program ends: "&Quit", closing the last window with or without
// images, closing one of several windows.
#include "StartUpFixture.h"

#include "common/Watchdog.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace {

// Answers every message box that opens while it lives with the given button
// and records the boxes' titles and texts.
class BoxAnswerer : public QObject
{
public:
    explicit BoxAnswerer(QMessageBox::StandardButton button) : m_answer(button)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this]() { answer(); });
        m_timer.start();
    }

    QStringList titles;
    QStringList texts;

private:
    void answer()
    {
        QMessageBox *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        titles.append(box->windowTitle());
        texts.append(box->text());
        if (QAbstractButton *button = box->button(m_answer))
            button->click();
        else
            box->reject();
    }

    QMessageBox::StandardButton m_answer;
    QTimer m_timer;
};

// Runs the event loop until the program ends it; false when it does not
// within a minute (the loop is then ended here).
bool runUntilQuit(QCoreApplication *a)
{
    bool ended = true;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&ended, a]() {
        ended = false;
        a->exit(99);
    });
    guard.start(60000);
    const int result = a->exec();
    return ended && result == 0;
}

} // namespace

TEST_F(StartUp, QuitStoresEveryWindowAndOnlyThose)
{
    // A previous run stored five collections.
    store().setValue("collectionList/size", 5);
    for (int i = 0; i < 5; ++i)
        storeEntry(i, QStringLiteral("old %1").arg(i), QRect(), {"/old.tif"});

    kVR_Tarvel_MainApplication *a = start();
    ASSERT_EQ(a->collectionWindows().size(), 5);
    // Close three of them (they hold images: each asks, answered No).
    {
        BoxAnswerer no(QMessageBox::No);
        for (int i = 0; i < 3; ++i) {
            a->collectionWindows().at(1)->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_EQ(no.titles.size(), 3);
    }
    ASSERT_EQ(a->collectionWindows().size(), 2);
    kVR_Tarvel_CollectionWindow *first = a->collectionWindows().at(0);
    kVR_Tarvel_CollectionWindow *last = a->collectionWindows().at(1);
    // A title that begins with the default title's stem is stored as no name.
    first->setWindowTitle(QStringLiteral("Sammlung der Roten"));
    last->setWindowTitle(QStringLiteral("Blau"));
    last->setImageList({QStringLiteral("/images/blue.tif")});
    last->setFixedDensiPtsList({{QPointF(1, 2)}});
    last->setWantSyncParameter(false);

    QAction *quit = menuEntry(first, QStringLiteral("&Beenden"));
    ASSERT_NE(quit, nullptr);
    QTimer::singleShot(0, quit, &QAction::trigger);
    ASSERT_TRUE(runUntilQuit(a));
    EXPECT_TRUE(a->isQuitting());
    // The windows stay open until the application object goes.
    EXPECT_EQ(a->collectionWindows().size(), 2);

    store().beginGroup("collectionList");
    EXPECT_EQ(store().childGroups(), QStringList({"1", "2"}));
    store().endGroup();
    EXPECT_EQ(store().value("collectionList/size").toInt(), 2);
    EXPECT_FALSE(store().contains("collectionList/1/name"));
    EXPECT_EQ(store().value("collectionList/1/imageList/size").toInt(), 1);
    EXPECT_EQ(store().value("collectionList/2/name").toString(), QStringLiteral("Blau"));
    // The restored image, then the one added after it.
    EXPECT_EQ(store().value("collectionList/2/imageList/size").toInt(), 2);
    EXPECT_EQ(store().value("collectionList/2/imageList/2/path").toString(),
              QStringLiteral("/images/blue.tif"));
    EXPECT_EQ(store().value("collectionList/2/currentImageIndex").toInt(), 1);
    EXPECT_EQ(store().value("collectionList/2/fixedDensiPtsList/1/fixedDensiPts/1/pt_y").toDouble(),
              2.0);
    EXPECT_FALSE(store().value("collectionList/2/wantSyncParameter").toBool());
    const QRect g = last->geometry();
    EXPECT_EQ(store().value("collectionList/2/windowGeometry/x").toInt(), g.x());
    EXPECT_EQ(store().value("collectionList/2/windowGeometry/h").toInt(), g.height());

    // On disk already when the loop has ended.
    const QByteArray onDisk = readFile(store().fileName());
    EXPECT_TRUE(onDisk.contains("name=Blau")) << onDisk.constData();
    EXPECT_FALSE(onDisk.contains("old 0"));

    // Closing a window after the quit sequence stores and asks nothing.
    {
        BoxAnswerer no(QMessageBox::No);
        last->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(no.titles.isEmpty());
    }
    EXPECT_EQ(store().value("collectionList/size").toInt(), 2);
}

TEST_F(StartUp, ClosingTheLastWindowWithImagesStoresAndQuits)
{
    kVR_Tarvel_MainApplication *a = start();
    kVR_Tarvel_CollectionWindow *w = a->collectionWindows().first();
    w->setImageList({QStringLiteral("/images/a.tif")});
    BoxAnswerer answerer(QMessageBox::Yes);
    QTimer::singleShot(0, w, &QWidget::close);
    ASSERT_TRUE(runUntilQuit(a));
    EXPECT_TRUE(answerer.titles.isEmpty()); // no question
    EXPECT_EQ(store().value("collectionList/size").toInt(), 1);
    EXPECT_EQ(store().value("collectionList/1/imageList/1/path").toString(),
              QStringLiteral("/images/a.tif"));
    EXPECT_EQ(store().value("collectionList/1/windowGeometry/x").toInt(), 70);
    EXPECT_TRUE(readFile(store().fileName()).contains("a.tif"));
}

TEST_F(StartUp, ClosingTheLastEmptyWindowStoresNothing)
{
    store().setValue("collectionList/size", 2);
    storeEntry(0, QStringLiteral("A"), QRect());
    storeEntry(1, QStringLiteral("B"), QRect());
    store().sync();
    const QByteArray before = readFile(store().fileName());

    kVR_Tarvel_MainApplication *a = start();
    ASSERT_EQ(a->collectionWindows().size(), 2);
    // A tool window that is open does not keep the program running.
    QWidget tool(nullptr, Qt::Tool);
    tool.show();
    BoxAnswerer answerer(QMessageBox::Yes);
    QPointer<kVR_Tarvel_CollectionWindow> first = a->collectionWindows().at(0);
    QPointer<kVR_Tarvel_CollectionWindow> second = a->collectionWindows().at(1);
    QTimer::singleShot(0, first, &QWidget::close);
    QTimer::singleShot(0, second, &QWidget::close);
    ASSERT_TRUE(runUntilQuit(a));
    EXPECT_TRUE(answerer.titles.isEmpty());
    EXPECT_FALSE(a->isQuitting());

    EXPECT_EQ(store().value("collectionList/size").toInt(), 2);
    EXPECT_EQ(store().value("collectionList/1/name").toString(), QStringLiteral("A"));
    EXPECT_EQ(store().value("collectionList/2/name").toString(), QStringLiteral("B"));
    app.reset();
    // Nothing of the collections was rewritten, not even at the end.
    const QByteArray after = readFile(store().fileName());
    EXPECT_EQ(after.mid(after.indexOf("[collectionList]")),
              before.mid(before.indexOf("[collectionList]")));
}

TEST_F(StartUp, ClosingOneOfSeveralWindowsWithImagesAsks)
{
    kVR_Tarvel_MainApplication *a = start();
    QMetaObject::invokeMethod(a, "catchActionNew");
    ASSERT_EQ(a->collectionWindows().size(), 2);
    QPointer<kVR_Tarvel_CollectionWindow> second = a->collectionWindows().at(1);
    second->setImageList({QStringLiteral("/images/a.tif")});

    BoxAnswerer no(QMessageBox::No);
    EXPECT_TRUE(second->close()); // the question offers no way to keep it open
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(no.titles.size(), 1);
    EXPECT_EQ(no.titles.first(), QStringLiteral("Sammlung schließen"));
    EXPECT_EQ(no.texts.first(), QStringLiteral("Möchten Sie die Sammlung 'Sammlung 2' speichern?"));
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(a->collectionWindows().size(), 1);
    EXPECT_FALSE(a->isQuitting());
    // No quit sequence: the store written after the change holds the window
    // that stays, and the closed one no longer.
    ASSERT_TRUE(tarvel_test::waitUntil([a] { return !a->hasPendingStore(); }));
    EXPECT_EQ(store().value("collectionList/size", 0).toInt(), 1);
    EXPECT_FALSE(store().contains(QStringLiteral("collectionList/2/imageList/1/path")));

    // A new window takes the next number: numbers are not reused.
    QMetaObject::invokeMethod(a, "catchActionNew");
    EXPECT_EQ(a->collectionWindows().last()->windowTitle(), defaultTitle(3));
    EXPECT_EQ(a->collectionWindows().last()->geometry().topLeft(), QPoint(110, 110));
}

// A settings store that cannot be written (a folder stands where its file
// should be, which stops root too): Quit says so, and the user may stay or
// quit anyway.
TEST_F(StartUp, QuitWithAStoreThatCannotBeWrittenAsks)
{
    kVR_Tarvel_MainApplication *a = start();
    ASSERT_EQ(a->collectionWindows().size(), 1);
    kVR_Tarvel_CollectionWindow *w = a->collectionWindows().at(0);
    w->setImageList({QStringLiteral("/images/kept.tif")});
    const QString storeFile = store().fileName();
    ASSERT_TRUE(QFile::remove(storeFile) || !QFile::exists(storeFile));
    ASSERT_TRUE(QDir().mkpath(storeFile));

    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "quit anyway" : "stay");
        BoxAnswerer answerer(answer);
        QAction *quit = menuEntry(w, QStringLiteral("&Beenden"));
        ASSERT_NE(quit, nullptr);
        if (answer == QMessageBox::No) {
            quit->trigger();
            EXPECT_FALSE(a->isQuitting());
            EXPECT_EQ(a->collectionWindows().size(), 1);
        } else {
            QTimer::singleShot(0, quit, &QAction::trigger);
            ASSERT_TRUE(runUntilQuit(a));
            EXPECT_TRUE(a->isQuitting());
        }
        ASSERT_EQ(answerer.titles.size(), 1);
        EXPECT_TRUE(answerer.texts.first().contains(QDir::toNativeSeparators(storeFile)))
            << qPrintable(answerer.texts.first());
    }
    QDir(storeFile).removeRecursively();
}
