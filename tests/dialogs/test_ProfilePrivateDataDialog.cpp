// The private-data viewer: blocks from the NUL-separated elements, their
// layout, the proposed file names and the saved bytes.
#include "dialogs/kVR_Tarvel_ProfilePrivateDataDialog.h"

#include "ScriptedDialogs.h"

#include "app/core/kVR_Tarvel_Application.h"

#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds the buffer the dialog parses: one NUL byte goes between neighbours and none at either
// end. So {"a", "b"} gives the three bytes a, NUL, b, and an empty list gives an empty array.
QByteArray joined(const QList<QByteArray> &elements)
{
    QByteArray out;
    for (int i = 0; i < elements.size(); ++i) {
        if (i)
            out.append('\0');
        out.append(elements.at(i));
    }
    return out;
}

// Reads the text of a QLabel in column 0 of each even grid row, where the tag labels sit. Items
// that are not labels, such as the OK box, are skipped, so the list holds only the tags in the
// order shown.
QStringList labels(QWidget &d)
{
    QStringList list;
    QGridLayout *grid = d.findChild<QGridLayout *>("gridLayout");
    for (int row = 0; row < grid->rowCount(); row += 2) {
        QLayoutItem *item = grid->itemAtPosition(row, 0);
        if (QLabel *label = item ? qobject_cast<QLabel *>(item->widget()) : nullptr)
            list.append(label->text());
    }
    return list;
}

TEST(ProfilePrivateDataDialog, BlocksStretchesAndNames)
{
    // Three bytes holding a control byte and 0xff: content that is not text, which the cases below
    // expect to be proposed as a .txt file.
    const QByteArray binary("a\x01\xff", 3);
    // The first element must be exactly "Corvane", so "corvane" gives no blocks. After it,
    // elements pair as tag and content, and a tag with no content is dropped. Names are "Camera -
    // " plus the tag plus .xml or .txt, with '/', '\\' and the newline each turned into '_':
    // "../up\\x\n" gives ".._up_x_".
    const struct
    {
        const char *what;
        QList<QByteArray> elements;
        QStringList tags;
        QList<int> stretches;
        QStringList names;
    } cases[] = {
        {"empty", {}, {}, {}, {}},
        {"marker only", {"Corvane"}, {}, {}, {}},
        {"other case", {"corvane", "Exif", "<x/>"}, {}, {}, {}},
        {"dangling tag", {"Corvane", "Exif", "<x/>", "wofl"}, {"Exif"}, {1, 1}, {"Exif.xml"}},
        {"three blocks",
         {"Corvane", "Exif", "<x/>", "wofl", "<w/>", "targ", binary},
         {"Exif", "wofl", "targ"},
         {1, 1, 2, 2, 2, 2},
         {"Exif.xml", "wofl.xml", "targ.txt"}},
        {"lower-case tag", {"Corvane", "exif", "x"}, {"exif"}, {2, 2}, {"exif.txt"}},
        {"unsafe tag", {"Corvane", "../up\\x\n", "x"}, {"../up\\x\n"}, {2, 2}, {".._up_x_.txt"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        kVR_Tarvel_ProfilePrivateDataDialog d(QStringLiteral("Camera"), joined(c.elements));
        EXPECT_EQ(d.objectName(), QStringLiteral("kVR_Tarvel_ProfilePrivateDataDialog"));
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Profile Private Data"));
        EXPECT_EQ(d.shownBlockCount(), c.tags.size());
        EXPECT_EQ(labels(d), c.tags);
        QGridLayout *grid = d.findChild<QGridLayout *>("gridLayout");
        // Each block takes two grid rows, its label on the even one, so the stretch list runs two
        // entries per block.
        for (int row = 0; row < c.stretches.size(); ++row)
            EXPECT_EQ(grid->rowStretch(row), c.stretches.at(row)) << row;
        for (int k = 0; k < c.names.size(); ++k)
            EXPECT_EQ(d.proposedFilePath(k),
                      kVR_Tarvel_Application::desktopPath() + "/Camera - " + c.names.at(k));
        // One index past the last block gives an empty path, including index 0 when no block is
        // shown.
        EXPECT_TRUE(d.proposedFilePath(c.names.size()).isEmpty());
        EXPECT_EQ(d.findChildren<QPushButton *>().size(), c.tags.size() + 1); // Save buttons + OK
        // The OK box closes the grid.
        QLayoutItem *ok = grid->itemAtPosition(2 * c.tags.size(), 0);
        // The OK box sits in the row after the last block's pair, which is row 0 when no block is
        // shown.
        ASSERT_TRUE(ok);
        EXPECT_EQ(ok->widget()->objectName(), QStringLiteral("buttonBox"));
        // Plain text keeps content such as "<x/>", and odd tags, from being read as markup.
        for (QLabel *label : d.findChildren<QLabel *>())
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
}

TEST(ProfilePrivateDataDialog, ManyBlocksAreCut)
{
    QList<QByteArray> elements = {"Corvane"};
    // Each pass adds a tag and its content, so 100 blocks follow the marker, more than the dialog
    // shows; the rest are counted as omitted and named in lblOmittedBlocks.
    for (int i = 0; i < 100; ++i)
        elements << "tag" + QByteArray::number(i) << "content";
    kVR_Tarvel_ProfilePrivateDataDialog d(QStringLiteral("Big"), joined(elements));
    EXPECT_EQ(d.shownBlockCount(), kVR_Tarvel_ProfilePrivateDataDialog::maxShownBlocks);
    EXPECT_EQ(d.omittedBlockCount(), 36);
    QLabel *more = d.findChild<QLabel *>("lblOmittedBlocks");
    ASSERT_TRUE(more);
    EXPECT_TRUE(more->text().contains("36"));
}

TEST(ProfilePrivateDataDialog, SaveWritesTheElementUnchanged)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Twelve bytes with CR LF, non-ASCII bytes and a control byte, so any newline or encoding
    // change made on save would show in the comparison.
    const QByteArray content("<x>\r\n\xc3\xa4\x01</x>", 12);
    kVR_Tarvel_ProfilePrivateDataDialog d(QStringLiteral("Camera"),
                                          joined({"Corvane", "Exif", content, "targ", "t"}));
    ScriptedDialogs scripted;
    // While scope lives, the file and message dialogs are answered from scripted and recorded
    // there; with no file answer queued, the save is cancelled.
    ScopedDialogs scope(&scripted);

    // Cancelled: nothing written.
    d.findChildren<QPushButton *>().value(0)->click();
    ASSERT_EQ(scripted.count("save"), 1);
    EXPECT_EQ(scripted.last("save")->caption, QStringLiteral("Save 'Exif' tag into Text File"));
    EXPECT_EQ(scripted.last("save")->where, d.proposedFilePath(0));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    // Chosen: the bytes exactly, over an existing file.
    const QString target = dir.filePath("exif.xml");
    // An older, longer file is placed at the target: if saving did not truncate it, its tail would
    // remain after the new bytes.
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("a much longer old content than the new one");
    old.close();
    scripted.fileAnswers.enqueue(target);
    d.findChildren<QPushButton *>().value(0)->click();
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), content);
    EXPECT_EQ(scripted.count("showWarning"), 0);

    // A file that cannot be written is reported.
    scripted.fileAnswers.enqueue(dir.filePath("missing/folder/t.txt"));
    // Button 1 saves the targ block; the missing folder makes the write fail, which must raise
    // exactly one warning.
    d.findChildren<QPushButton *>().value(1)->click();
    EXPECT_EQ(scripted.count("showWarning"), 1);
    EXPECT_EQ(scripted.last("showWarning")->caption, QStringLiteral("Error"));
}

} // namespace
