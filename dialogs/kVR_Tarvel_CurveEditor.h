#ifndef KVR_TARVEL_CURVEEDITOR_H
#define KVR_TARVEL_CURVEEDITOR_H

#include <QWidget>

#include <cstddef>
#include <memory>

class QPaintEvent;

// A read-only view of up to three 16-bit lookup tables, drawn as polylines
// over the widget's contents: entry 0 at the left edge, the last entry at the
// right edge, value 0 on the bottom row and the channel's range on the top
// row. All curves use the painter's default pen; nothing else is drawn.
//
// The widget keeps its own copy of every table it is given.
class kVR_Tarvel_CurveEditor : public QWidget
{
    Q_OBJECT

public:
    static constexpr int channelCount = 3;

    explicit kVR_Tarvel_CurveEditor(QWidget *parent = nullptr,
                                    Qt::WindowFlags flags = Qt::WindowFlags());
    ~kVR_Tarvel_CurveEditor() override;

    // What channel holds: its copy (null when empty), entries and range.
    const quint16 *lut(int channel) const;
    std::size_t lutSize(int channel) const;
    std::size_t lutRange(int channel) const;

public slots:
    // Empties channel (0 to 2; others are ignored) and repaints.
    void clearLut(int channel);
    void clearLuts();
    // Copies lutSize entries of lut into channel (0 to 2; others are
    // ignored). A range of 0 stands for the table's largest value. A null
    // table with entries empties the channel.
    void setLut(int channel, const quint16 *lut, std::size_t lutSize, std::size_t lutRange);
    void setLut(int channel, const quint16 *lut, std::size_t lutSize);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Channel
    {
        std::unique_ptr<quint16[]> lut;
        std::size_t size = 0;
        std::size_t range = 0;
    };
    static bool isChannel(int channel) { return channel >= 0 && channel < channelCount; }

    Channel channels[channelCount];
};

#endif
