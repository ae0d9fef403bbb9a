#ifndef KVR_TARVEL_PREFERENCESDIALOG_H
#define KVR_TARVEL_PREFERENCESDIALOG_H

#include <QDialog>
#include <QString>
#include <QStringList>

namespace Ui {
class kVR_Tarvel_PreferencesDialog;
}

// The application-wide preferences: default image profiles per kind of
// image, language, picker area, the maker's input application, the
// gamut-warning colour, the maker-profiles-only default and the
// raw-conversion cache. Every control writes its setting as soon as the user
// acts; OK only closes the dialog.
class kVR_Tarvel_PreferencesDialog : public QDialog
{
    Q_OBJECT

public:
    explicit kVR_Tarvel_PreferencesDialog(QWidget *parent = nullptr,
                                          Qt::WindowFlags flags = Qt::WindowFlags());
    ~kVR_Tarvel_PreferencesDialog() override;

    // The language codes of the "tarvel_<code>.qm" files of folder that the
    // dialog offers, in the folder's own order.
    static QStringList languageCodes(const QString &folder);
    // The translated name of a language code; empty for a code not offered.
    static QString languageName(const QString &code);
    // The restart notice shown after choosing a language; empty for a code
    // without one.
    static QString restartNotice(const QString &code);

    // Fills the language choice from the translations of folder (the
    // constructor uses the Resources folder).
    void fillLanguages(const QString &folder);
    // Shows the cache use on the cleanup button.
    void refreshCacheButton();

private slots:
    void catchActivatedLanguage(int index);
    void catchActivatedDefaultDCP(int index);
    void catchActivatedDefaultImgRGB(int index);
    void catchActivatedDefaultImgCMYK(int index);
    void catchActivatedDefaultImgMultiCh(int index);
    void catchActivatedPickerRadius(int index);
    void catchChooseAppPathKVRInput();
    void catchChooseGamutWarnColor();
    void catchChooseSpotList();
    void catchClickedCleanupRawConvCache();
    void catchClickedClearRawConvCache();
    void catchClickedUseKVRProfilesOnly(bool isChecked);

private:
    void fillDefaultProfiles();
    void fillPickerRadius();
    void paintGamutButton();
    void showAppPath();
    void showSpotListName();

    Ui::kVR_Tarvel_PreferencesDialog *ui;
    QString cleanupButtonText;
};

#endif
