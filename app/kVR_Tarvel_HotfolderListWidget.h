#ifndef KVR_TARVEL_HOTFOLDERLISTWIDGET_H
#define KVR_TARVEL_HOTFOLDERLISTWIDGET_H

#include <QFrame>
#include <QMap>
#include <QString>
#include <QWidget>

class QCheckBox;
class QCloseEvent;
class QLabel;
class QProgressBar;
class QScrollArea;
class QSignalMapper;
class QToolButton;
class QVBoxLayout;
class kVR_Tarvel_ElidedLabel;
class kVR_Tarvel_HotfolderList;

// One row of the "Hot Folders" window: the activation switch, the folder's
// name and location, the last status, the delete button and the progress.
class kVR_Tarvel_HotfolderItemWidget : public QFrame
{
    Q_OBJECT

public:
    explicit kVR_Tarvel_HotfolderItemWidget(QWidget *parent = nullptr,
                                            Qt::WindowFlags flags = Qt::WindowFlags());
    ~kVR_Tarvel_HotfolderItemWidget() override;

    bool isActiveChecked() const;
    // Sets the switch without emitting isActiveClicked.
    void setActiveChecked(bool checked);
    // A white background and a disabled delete button for an active hot
    // folder; the switch follows.
    void setActiveLook(bool active);

signals:
    void isActiveClicked(bool checked);
    void deleteClicked();

public slots:
    void setName(const QString &name);
    void setPath(const QString &path);
    void setProgress(double progressFraction);
    void setStatus(const QString &status);

private:
    QCheckBox *cbxIsActive;
    QLabel *lblName;
    QLabel *stxName;
    QLabel *lblPath;
    kVR_Tarvel_ElidedLabel *stxPath;
    QLabel *lblStatus;
    kVR_Tarvel_ElidedLabel *stxStatus;
    QToolButton *tbnDelete;
    QProgressBar *progressBar;
};

// The "Hot Folders" tool window: one row per hot folder of the list, kept
// current by the list's signals; the user's clicks go back to the list.
// Closing the window hides it and emits isClosing().
class kVR_Tarvel_HotfolderListWidget : public QWidget
{
    Q_OBJECT

public:
    kVR_Tarvel_HotfolderListWidget(kVR_Tarvel_HotfolderList *list, QWidget *parent = nullptr,
                                   Qt::WindowFlags flags = Qt::WindowFlags());
    ~kVR_Tarvel_HotfolderListWidget() override;

    // The row of an item id, or null.
    kVR_Tarvel_HotfolderItemWidget *row(int itemId) const { return rows.value(itemId, nullptr); }
    // The rows in the order they stand in the window.
    QList<kVR_Tarvel_HotfolderItemWidget *> rowsInOrder() const;

signals:
    void isClosing();

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void catchItemActiveClicked(int itemId);
    void catchItemDeleteClicked(int itemId);
    void catchItemAdded(int itemId);
    void catchItemRemoved(int itemId);
    void catchItemActiveChanged(int itemId, bool isActive);
    void catchItemProgressChanged(int itemId, double progressFraction);
    void catchItemStatusChanged(int itemId, const QString &status);

private:
    kVR_Tarvel_HotfolderList *list;
    QMap<int, kVR_Tarvel_HotfolderItemWidget *> rows;
    QSignalMapper *activeClickMapper;
    QSignalMapper *deleteClickMapper;
    QScrollArea *scrollArea;
    QVBoxLayout *vly;
};

#endif
