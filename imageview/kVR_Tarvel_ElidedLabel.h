#ifndef KVR_TARVEL_ELIDEDLABEL_H
#define KVR_TARVEL_ELIDEDLABEL_H

#include <QLabel>
#include <QString>

// A label that shows its full text shortened with an ellipsis to the label's
// current width, and shows more of it again when it grows.
class kVR_Tarvel_ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    // Elides at the right; shows nothing until a full text is set.
    explicit kVR_Tarvel_ElidedLabel(QWidget *parent = nullptr,
                                    Qt::WindowFlags flags = Qt::WindowFlags());
    ~kVR_Tarvel_ElidedLabel() override;

    // Where the ellipsis goes; re-elides the text.
    void setElideMode(Qt::TextElideMode elideMode);
    // The complete text; shown elided to the current width.
    void setFullText(const QString &fullText);
    // The complete text, as set.
    QString completeText() const { return fullText; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();

    Qt::TextElideMode elideMode;
    QString fullText;
};

#endif
