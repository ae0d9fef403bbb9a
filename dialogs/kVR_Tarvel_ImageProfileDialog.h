#ifndef KVR_TARVEL_IMAGEPROFILEDIALOG_H
#define KVR_TARVEL_IMAGEPROFILEDIALOG_H

#include "engine/kVR_ColorProfileList.h"

#include <QByteArray>
#include <QDialog>
#include <QMap>
#include <QString>
#include <QTimer>
#include <QVector>

#include <cstdint>

class QAction;
class QActionGroup;
class QMenu;

namespace Ui {
class kVR_Tarvel_ImageProfileDialog;
}

// How the pixels of a collection's images are understood: the image type
// (kVR_Tarvel_ImageType codes 0 to 8), the image profile or DNG camera
// profile, the colour temperature of a camera profile, and for spectral data
// the observer and illuminant.
//
// The collection window builds the dialog on its stack with its recipe's
// values, reads the getters after every signalChanged() (live preview) and
// restores its recipe itself when the dialog is rejected.
//
// Two values live outside the dialog: the window's maker-profiles-only flag
// (read when a profile list is filled, written by the check box) and the
// recipe's edited-profile bytes (written while the curve editor runs).
//
// Camera profiles are chosen from a menu on the DCP page's button, with one
// submenu per camera model; a hidden combo box holds every entry of the list
// and is the choice the getters read. Menu actions reach the dialog through
// queued connections, after the menu has closed; each carries its path.
class kVR_Tarvel_ImageProfileDialog : public QDialog
{
    Q_OBJECT

public:
    kVR_Tarvel_ImageProfileDialog(bool *showKVRProfilesOnly, std::uint32_t imageColorSpace,
                                  int imageType, double imageColorTemp, int imageObserver,
                                  const QString &imageObserverName, int imageIlluminant,
                                  const QString &imageIlluminantName, int imageIlluRenderIntent,
                                  QByteArray *profileBytes, const QString &imageProfilePath,
                                  QWidget *parent = nullptr,
                                  Qt::WindowFlags flags = Qt::WindowFlags());
    ~kVR_Tarvel_ImageProfileDialog() override;

    // The checked type, tested in the order 2, 8, 1, 3, 4, 5, 7, 6; 0 when
    // none of these is checked.
    int imageType() const;
    // The chosen profile for types 1 to 5 and 8, else empty.
    QString imageProfilePath() const;
    // For type 2 with a camera profile chosen: the slider's temperature,
    // 2000 K to 8000 K; else 0.
    double imageColorTemp() const;
    // Spectral data only (type 7), else 0 / empty: the observer code (3 for
    // an observer known by name), its name when it has no code, the
    // illuminant code 1 to 41 (0 for a user illuminant file) and the name of
    // such a file.
    int imageObserver() const;
    QString imageObserverName() const;
    int imageIlluminant() const;
    QString imageIlluminantName() const;
    // The illuminant intent given at construction.
    int imageIlluRenderIntent() const;

    // The spectrum shown for the chosen illuminant.
    const QVector<double> &illuminantSpectrum() const { return m_illuminantSpectrum; }

    // The free functions of the illuminant group. The values of a built-in
    // illuminant by code, as the rendering lights spectral pixels with it
    // (codes without a table of their own give D50; 16 is the equal-energy
    // illuminant).
    static QVector<double> builtinIlluminantSpectrum(int illuminant);
    // The first patch's spectrum of a measurement file; empty when it cannot
    // be read or holds no valid spectrum.
    static QVector<double> readIlluminantFile(const char *utf8Path);

signals:
    void signalChanged();

private slots:
    void catchClickedImageType();
    void catchPressedColorTemp();
    void catchMovedColorTemp(int value);
    void catchReleasedColorTemp();
    void catchTimeoutColorTemp();
    void catchChangedObserver(int index);
    void catchChangedIlluminant(int index);
    void catchChangedIlluRendering(int index);
    void catchClickedKVRonly(bool isChecked);
    void catchClickedEditProfile();
    void catchClickedPrivateData();
    void catchInitEmptyProfile();
    void catchChangedProfile(int index);
    void catchEditedProfile();
    // A camera-profile menu entry was chosen; path is the entry's own.
    void catchProfileTriggered(const QString &path);

private:
    void updateTypeButtons();
    void updateTypeControls();
    void updateProfileList();
    void fillProfileCombo();
    void fillCameraProfiles(int type);
    void fillIccProfiles(int type);
    // A menu action that reports its path to catchProfileTriggered.
    QAction *addProfileAction(QMenu *menu, const QString &text, const QString &path);
    void setSliderFromColorTemp();
    // The temperature the slider stands for at sliderValue (see imageColorTemp).
    double colorTempAt(int sliderValue) const;
    void updateColorTempLabel();
    void updateEditButton();
    void updatePrivateDataButton();
    QString currentProfileItemPath() const;
    bool makerOnly() const;

    // The illuminant group.
    void fillObservers();
    void fillIlluminants();
    void selectRenderIntent();
    void updateIlluminantSpectrum();

    Ui::kVR_Tarvel_ImageProfileDialog *form = nullptr;
    bool isFilling = false;
    QTimer colorTempTimer;
    std::uint32_t imageColorSpace;
    bool *showKVRProfilesOnly;
    QActionGroup *profileActionGroup = nullptr;
    QMenu *profileMenu = nullptr;
    QMap<QString, QMenu *> cameraModelMenus;
    kVR_ColorProfileList cameraProfiles;
    kVR_ColorProfileList iccProfiles;
    double m_imageColorTemp;
    int m_imageObserver;
    QString m_imageObserverName;
    int m_imageIlluminant;
    QString m_imageIlluminantName;
    int m_imageIlluRenderIntent;
    double minLambda = 400.0;
    double maxLambda = 700.0;
    QVector<double> m_illuminantSpectrum;
    QByteArray *profileBytes;
    QString m_imageProfilePath;
};

#endif
