// Images whose file names hold characters a collection file treats apart (a
// carriage return, control characters, blanks, backslashes) are saved in a
// collection, the window closed and the file opened again: every image comes
// back under its own name, read as before, and the collection saves again.
#include "app/kVR_Tarvel_CollectionFiles.h"
#include "app/kVR_Tarvel_CollectionWindow.h"

#include "SrgbScreenTest.h"

#include "app/ViewSettled.h"
#include "imageview/kVR_Tarvel_ImageMatcher.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

namespace {

using tarvel_test::settled;

class CollectionFileNames : public SrgbScreenTest
{
protected:
    static bool allSettled(const kVR_Tarvel_CollectionWindow &w)
    {
        for (kVR_Tarvel_ImageMatcher *view : w.imageViews()) {
            if (!settled(view))
                return false;
        }
        return true;
    }
    // The settings library keeps the keys of a file it has written and reads
    // the file again only once its size or time has changed: the time goes
    // back a minute, so the next open reads the file itself, as a new run
    // does.
    static bool readAnew(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly)
               && file.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                                   QFileDevice::FileModificationTime);
    }
};

TEST_F(CollectionFileNames, ImagesComeBackUnderTheirOwnNames)
{
    const std::initializer_list<const char *> names = {
        "plain.tif",        "carriage\rreturn.tif", "line\r\nend.tif",  "control\x01.tif",
        "\x1f\\u0001\\.tif", " blanks \t.tif",       "\x0b\x0c\x7f.tif",
    };
    writeGradientTiffs(names);
    if (HasFatalFailure())
        return;
    QStringList paths;
    for (const char *name : names)
        paths << dir.filePath(QString::fromUtf8(name));
    const QString file = dir.filePath(QStringLiteral("collection.xml"));
    kVR_Tarvel_CollectionFiles *files = kVR_Tarvel_CollectionFiles::instance();

    QVector<QImage> images;
    {
        auto w = std::make_unique<kVR_Tarvel_CollectionWindow>();
        for (const QString &path : paths)
            ASSERT_TRUE(QMetaObject::invokeMethod(w.get(), "catchAddTab", Q_ARG(QString, path),
                                                  Q_ARG(bool, true)));
        ASSERT_TRUE(allSettled(*w));
        ASSERT_EQ(w->storedTabs().paths, paths);
        for (kVR_Tarvel_ImageMatcher *view : w->imageViews())
            images << view->resultImage();
        QString error;
        ASSERT_TRUE(files->write(*w, file, &error)) << error.toStdString();
        w->close();
    }

    for (int reopen = 1; reopen <= 2; ++reopen) {
        SCOPED_TRACE(reopen);
        ASSERT_TRUE(readAnew(file));
        kVR_Tarvel_CollectionWindow back;
        QString error;
        ASSERT_TRUE(files->read(file, &back, &error)) << error.toStdString();
        QStringList opened;
        for (kVR_Tarvel_ImageMatcher *view : back.imageViews())
            opened << view->imagePath();
        ASSERT_EQ(opened, paths);
        ASSERT_TRUE(allSettled(back));
        EXPECT_EQ(back.storedTabs().paths, paths);
        for (int i = 0; i < images.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(back.imageViews().at(i)->resultImage(), images.at(i));
        }
        // Saved again over the file it came from, for the second opening.
        ASSERT_TRUE(files->write(back, file, &error)) << error.toStdString();
    }
}

} // namespace
