#ifndef KVR_TARVEL_TABWIDGET_H
#define KVR_TARVEL_TABWIDGET_H

#include <QList>
#include <QTabWidget>
#include <QUrl>

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;

// The tab widget of a collection window's image tabs. It accepts drags that
// carry URLs and reports a drop's URLs, in the order the drag source gives
// them, through dropped(); the window opens one image tab per local file.
//
// A layout that ran inside a page asks the tab widget to lay out again, and
// QTabWidget then repaints itself whole: its tab bar, its frame and the page
// once more. Where the tab bar, the pages and the corner widgets keep their
// places, the request only passes the size hint on to the window's layout;
// what moved inside the page repaints itself.
//
// A page shown anew (its tab switched to) asks for the whole page area
// again, and the tab bar for its own. The frame round the pages is painted
// for each part of what is asked apart, so that the lines of the frame that
// lie outside every part cost nothing; every pixel is as one paint of the
// whole frame would leave it.
class kVR_Tarvel_TabWidget : public QTabWidget
{
    Q_OBJECT

public:
    explicit kVR_Tarvel_TabWidget(QWidget *parent = nullptr);

signals:
    void dropped(const QList<QUrl> &urls);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Whether the tab bar, the pages and the corner widgets stand where a
    // new layout would put them.
    bool keepsLayout() const;
};

#endif
