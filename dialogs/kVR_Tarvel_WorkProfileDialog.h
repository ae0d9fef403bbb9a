#ifndef KVR_TARVEL_WORKPROFILEDIALOG_H
#define KVR_TARVEL_WORKPROFILEDIALOG_H

#include "engine/kVR_ColorProfileList.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

namespace Ui {
class kVR_Tarvel_WorkProfileDialog;
}

// The modal dialog in which a collection window chooses the working-space
// side of its recipe: the kind of working space (monitor, RGB or L*a*b*), its
// profile, the work intent and the wanted data depth (0 automatic, 8 or 16).
// Edit opens the tone-curve editor on the chosen profile. The dialog works
// on copies of the window's values and emits signalChanged() after every
// change; it writes nothing outside itself but the window's
// maker-profiles-only flag and, while the editor runs, the byte buffer the
// window handed in.
class kVR_Tarvel_WorkProfileDialog : public QDialog
{
    Q_OBJECT

public:
    kVR_Tarvel_WorkProfileDialog(bool *showKVRProfilesOnly, QByteArray *profileBytes,
                                 const QString &workProfilePath, int workRenderIntent,
                                 int wantBitDepth, QWidget *parent = nullptr,
                                 Qt::WindowFlags flags = Qt::WindowFlags());
    ~kVR_Tarvel_WorkProfileDialog() override;

    // The current profile item's path whatever the work type; empty when the
    // list is empty.
    QString workProfilePath() const;
    int workRenderIntent() const;
    int wantBitDepth() const;

signals:
    void signalChanged();

private slots:
    void catchClickedWorkType();
    void catchClickedKVRonly(bool isChecked);
    void catchClickedEditProfile();
    void catchChangedProfile(int index);
    void catchChangedRendering(int index);
    void catchEditedProfile();
    void catchClickedWantAutoBit();
    void catchClickedWant8Bit();
    void catchClickedWant16Bit();
    void catchClickedWantBitDepth(int bitDepth);

private:
    enum WorkType { Monitor = 0, RgbSpace = 1, LabSpace = 2 };

    WorkType workType() const;
    void checkWorkType(const QString &path);
    void checkBitDepth();
    void updateTypeControls();
    void updateProfileList();
    void fillProfileCombo();
    void updateEditButton();

    Ui::kVR_Tarvel_WorkProfileDialog *ui;
    bool isFilling = false;
    bool *showKVRProfilesOnly;
    kVR_ColorProfileList profileList;
    QByteArray *profileBytes;
    QString m_workProfilePath;
    int m_workRenderIntent;
    int m_wantBitDepth;
};

#endif
