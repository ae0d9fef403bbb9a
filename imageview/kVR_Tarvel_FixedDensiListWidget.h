#ifndef KVR_TARVEL_FIXEDDENSILISTWIDGET_H
#define KVR_TARVEL_FIXEDDENSILISTWIDGET_H

#include "kVR_Tarvel_DensitometerWidget.h"

#include "engine/kVR_ColorimetryIF.h"

#include <QPoint>
#include <QString>
#include <QVector>
#include <QWidget>

#include <optional>
#include <vector>

class QTimer;

namespace Ui {
class kVR_Tarvel_FixedDensiListWidget;
}

// The "Infos" tool window of one image view: one densitometer widget per
// fixed measuring point, in point order, each in an untitled group box inside
// a scroll area. Row i belongs to the view's fixed point i. A custom L*a*b*
// typed into a row is reported with the row's index; after the readings the
// spectra of all rows are written to the spectral CSV.
//
// A row is its reading as data until the window is shown: a view that is not
// the current tab, or a window nobody opened, holds no widgets for its points.
// Showing the window builds each row's widget from its reading, so it shows
// exactly what a widget that had taken every call would show. A window
// about to be shown may have that done ahead (prepareShowing).
class kVR_Tarvel_FixedDensiListWidget : public QWidget
{
    Q_OBJECT

public:
    explicit kVR_Tarvel_FixedDensiListWidget(QWidget *parent = nullptr,
                                             Qt::WindowFlags flags = Qt::WindowFlags());
    ~kVR_Tarvel_FixedDensiListWidget() override;

    // The spectral CSV: "Ombrix_Colors.csv" in the application-local data
    // folder; empty when the system names no such folder.
    static QString exportFilePath();

signals:
    void itemCustomLabEdited(int index, double lab_L, double lab_a, double lab_b);

public slots:
    void catchItemAdded(int imageColorSpace, int imageChannels);
    void catchItemRemoved(int index);
    void catchCustomLabEdited(double lab_L, double lab_a, double lab_b);
    void catchItemCustomDeltaE(int index, double deltaE);
    void catchItemOutputDeltaE(int index, double deltaE);
    void catchItemWorkDeltaE(int index, double deltaE);
    void catchItemPixel(int index, const QPoint &imagePos, int orgSpace,
                        const QVector<double> &orgPixel,
                        const kVR_ColorimetryIF::LabColor &orgLab, int workSpace,
                        const kVR_ColorimetryIF::rgbColor &wrkRGB,
                        const kVR_ColorimetryIF::LabColor &wrkLab, int outSpace,
                        const QVector<double> &outPixel,
                        const kVR_ColorimetryIF::LabColor &outLab);
    void catchSelectItem(int index);
    // Writes the spectral CSV now; a file that cannot be written is skipped
    // silently, one that holds the same bytes already is left untouched.
    void exportItems();

public:
    // How many times this window has written the spectral CSV (or tried to,
    // without a data folder or with one it cannot write to, or found the
    // file holding the same bytes already).
    int exportCount() const;
    // How many times the spectral CSV file was written anew by any window.
    static int fileWrites();

    void setVisible(bool visible) override;

    // While hidden: gives every row its widget, polishes the window, lays
    // it out and makes its native window (not mapped), as its showing
    // would; the showing then finds that done and shows the same.
    void prepareShowing();

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void catchScrollDownToEnd();

private:
    struct Row
    {
        // The reading while the row has no widget.
        std::optional<kVR_Tarvel_DensitometerReadout> readout;
        kVR_Tarvel_DensitometerWidget *widget = nullptr;
    };

    bool isRow(int index) const;
    // The widget of the row, or else its readout, takes the call.
    template <typename Call>
    void toRow(int index, Call call);
    // Gives every row its widget, in row order.
    void buildRows();
    void buildRow(int index);
    void setRowFlat(int index, bool flat);
    // Writes the CSV of the window that took the last reading once the
    // readings now queued are taken: a restore of many points writes it once.
    void exportSoon();

    Ui::kVR_Tarvel_FixedDensiListWidget *form;
    std::vector<Row> rows;
    // The rows that have their widget: always the first ones, so a built
    // row's index is also its place in the layout.
    int built = 0;
    // The row whose group box is flat (the selected one); -1 for none.
    int flatRow = -1;
    int exports = 0;
    QTimer *scrollTimer;
};

#endif
