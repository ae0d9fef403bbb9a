#ifndef KVR_TARVEL_READOUTLABEL_H
#define KVR_TARVEL_READOUTLABEL_H

#include <QFont>
#include <QLabel>
#include <QString>
#include <QTextLine>

#include <memory>

class QTextLayout;

// A label of a densitometer reading. A single line of plain text is laid
// out once per text and font and drawn from that layout at each paint, with
// the same pixels as a label draws; a window of many readings shown again
// paints them without shaping every text anew. Any other label (rich text,
// word wrap, several lines, a shortcut, a frame or indent, a style sheet,
// disabled) paints as a label does.
class kVR_Tarvel_ReadoutLabel : public QLabel
{
    Q_OBJECT

public:
    explicit kVR_Tarvel_ReadoutLabel(QWidget *parent = nullptr,
                                     Qt::WindowFlags flags = Qt::WindowFlags());
    ~kVR_Tarvel_ReadoutLabel() override;

    // How many times a text was laid out for painting (not taken from the
    // layout of an earlier paint).
    int layouts() const { return layoutCount; }

    // Lays out the text now as its next paint would: a label shown for the
    // first time then draws it at once.
    void prepareLayout();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Whether the text is drawn from the cached layout.
    bool drawsOwnLayout() const;
    // The line of the text laid out in that font at that resolution, from
    // the layout of an earlier paint when it is the same.
    QTextLine layoutFor(const QFont &shownFont, int dpi);

    std::unique_ptr<QTextLayout> layout;
    QString layoutText;
    QFont layoutFont;
    int layoutDpi = 0;
    int layoutCount = 0;
};

#endif
