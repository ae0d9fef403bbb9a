#ifndef KVR_TARVEL_COLUMNFIT_H
#define KVR_TARVEL_COLUMNFIT_H

#include <QObject>

class QScrollArea;
class QWidget;

// Keeps a vertically scrolling column as wide as its contents need: at
// least its designed width, wider where a language's texts or a reading's
// extra columns ask for more, so nothing of the column is cut off to the
// right (the column has no horizontal scroll bar).
class kVR_Tarvel_ColumnFit : public QObject
{
public:
    // Follows area's contents from now on; owned by area.
    static void keep(QScrollArea *area, int designedWidth);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    kVR_Tarvel_ColumnFit(QScrollArea *area, int designedWidth);
    void fit();

    QWidget *m_contents;
    int m_designedWidth;
};

#endif
