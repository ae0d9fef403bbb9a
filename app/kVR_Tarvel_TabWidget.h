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
class kVR_Tarvel_TabWidget : public QTabWidget
{
    Q_OBJECT

public:
    explicit kVR_Tarvel_TabWidget(QWidget *parent = nullptr);

signals:
    void dropped(const QList<QUrl> &urls);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};

#endif
