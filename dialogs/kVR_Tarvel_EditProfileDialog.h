#ifndef KVR_TARVEL_EDITPROFILEDIALOG_H
#define KVR_TARVEL_EDITPROFILEDIALOG_H

#include "aaAaaCurves.h"

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

namespace Ui {
class kVR_Tarvel_EditProfileDialogClass;
}
class SplineDisplayerWidget;

// Where the editable curves lie in a profile's bytes: tables as byte offsets
// (-1 = none), so that a rename that resizes the bytes cannot leave them
// pointing into released storage.
struct kVR_Tarvel_CurveLayout
{
    int channels = 0;
    int count = 0;   // table entries, or point pairs of a tone curve
    int bits = 0;    // 16 or 32
    bool byteSwap = false;
    qint64 tables[3] = {-1, -1, -1};
};

enum class kVR_Tarvel_ApplyResult {
    NotApplied, // the layout does not fit the bytes or the records
    Applied,
    Stopped     // a curve could not be evaluated; the entries before it are written
};

// Applies the first record to a DNG tone curve (pairs of 32-bit floats x, y
// in 0..1): every y of live becomes the initial y scaled by
// S(255 x) / (255 x), limited to 0..1; the x values stay.
kVR_Tarvel_ApplyResult kVR_Tarvel_applyToneCurve(const QVector<aaAaa::aaCurveRecord> &records,
                                                 const QByteArray &initial,
                                                 const kVR_Tarvel_CurveLayout &initialLayout,
                                                 QByteArray *live,
                                                 const kVR_Tarvel_CurveLayout &liveLayout);

// Applies the master record and the three channel records to three 16-bit
// tables: each entry v of the initial tables becomes 256 C(M(v / 256)).
kVR_Tarvel_ApplyResult kVR_Tarvel_applyChannelTables(const QVector<aaAaa::aaCurveRecord> &records,
                                                     const QByteArray &initial,
                                                     const kVR_Tarvel_CurveLayout &initialLayout,
                                                     QByteArray *live,
                                                     const kVR_Tarvel_CurveLayout &liveLayout);

// The names the editor's curve choice shows for its records: the master
// curve by the colour space's name ("RGB", "CMYK", "Lab"), then one per
// channel, by the letters of that name when it has one for each ("R", "G",
// "B"; "L", "a", "b"), else numbered. Signatures that are no text count as
// RGB.
QStringList kVR_Tarvel_curveChoiceNames(std::uint32_t colorSpace, int records);

// The tone-curve editor of a profile: a master curve ("RGB") and, for
// three-channel curve sets, one curve per channel, shaped on a spline
// canvas. Every change rewrites the caller's profile bytes at once
// (signalChanged), always computed from the curves as they were when the
// editor opened; OK saves the edited profile under a new name.
class kVR_Tarvel_EditProfileDialog : public QDialog
{
    Q_OBJECT

public:
    // bytes (not owned) are the caller's profile bytes, shared for the
    // editor's lifetime. The editor is ready only when the curves of a valid
    // profile could be read; callers show it only then.
    kVR_Tarvel_EditProfileDialog(const QString &path, QByteArray *bytes, QWidget *parent = nullptr,
                                 Qt::WindowFlags flags = Qt::WindowFlags());
    ~kVR_Tarvel_EditProfileDialog() override;

    bool isReady() const { return ready; }
    // Whether the file at path is a valid profile whose curves the editor
    // reads (a camera profile's tone curve, an ICC profile's 'A2B0' input
    // curves): the one rule by which the profile dialogs enable Edit.
    static bool canEdit(const QString &path);
    // The path given, or after a successful save the saved file.
    QString savedProfilePath() const;

    // For the curve-file slots and tests.
    QVector<aaAaa::aaCurveRecord> &curveRecords() { return curves; }
    SplineDisplayerWidget *splineCanvas() const { return canvas; }
    const kVR_Tarvel_CurveLayout &liveLayout() const { return liveCurves; }
    // Lists the "*.curv" files of the curves folder.
    void refreshCurveFiles();

signals:
    void signalChanged();
    void signalSplineChanged();

public slots:
    void accept() override;
    void slotCurveSelectChanged(int index);
    void slotDisplayCurrentValue(float t, float v);
    void slotSplineChanged();
    void slotReset(bool resetAll);
    void slotReset();
    void on_ged_saveCurve_PBN_clicked();
    void on_ged_loadCurve_PBN_clicked();
    void on_ged_menuCurve_PBN_activated(const QString &text);
    void on_ged_deleteCurve_PBN_clicked();

private:
    // Points the canvas at the record the curve choice names, should it
    // point anywhere else (the list was reallocated after being shared).
    void keepCanvasOnCurrentRecord();

    Ui::kVR_Tarvel_EditProfileDialogClass *ui;
    SplineDisplayerWidget *canvas = nullptr;
    QVector<aaAaa::aaCurveRecord> curves;
    QString profilePath;
    bool isDcp = false;
    bool validProfile = false;
    QByteArray *liveBytes;
    QByteArray initialBytes;
    kVR_Tarvel_CurveLayout liveCurves;
    kVR_Tarvel_CurveLayout initialCurves;
    bool ready = false;
};

#endif
