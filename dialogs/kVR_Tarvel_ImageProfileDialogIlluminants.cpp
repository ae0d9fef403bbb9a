// The illuminant group of the image profile dialog: observer and illuminant
// choices for spectral data and the graph of the chosen illuminant.
#include "kVR_Tarvel_ImageProfileDialog.h"

#include "ui_kVR_Tarvel_ImageProfileDialog.h"

#include "kVR_Tarvel_ProfileDialogCommon.h"

#include "app/core/kVR_Tarvel_Application.h"
#include "app/core/kVR_Tarvel_ProfileChoiceCodes.h"
#include "app/core/kVR_Tarvel_Settings.h"
#include "engine/kVR_ColorIlluminants.h"
#include "imagefiles/ChartConverters.h"
#include "imagefiles/SpectralColorimetry.h"
#include "imageview/kVR_Tarvel_SpectralPixel.h"
#include "imageview/kVR_Tarvel_WorkerSource.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// The values a spectrum record holds; empty for an invalid record (interval
// 0, an end before the start or more values than the record has room for).
QVector<double> spectrumValues(const SpectrumData *spectrum)
{
    // Takes the count from spectrumValueCount, so an invalid record gives a count of 0 and an
    // empty vector; reserving first avoids regrowth while appending.
    QVector<double> values;
    const int count = spectrumValueCount(spectrum);
    values.reserve(count);
    for (int i = 0; i < count; ++i)
        values.append(spectrum->values[i]);
    return values;
}

// The built-in illuminants of the combo, in order; 0 stands for a separator.
const int illuminantItems[] = {1, 17, 3, 18, 0, 2, 19, 20, 16, 0};

} // namespace

// Copies the table that kVR_Tarvel_SpectralPixel::lightTableOf picks for the code into a
// zero-initialised SpectrumData on the stack and returns its values, so nothing needs freeing.
QVector<double> kVR_Tarvel_ImageProfileDialog::builtinIlluminantSpectrum(int illuminant)
{
    // The light the rendering uses for the code, so that the graph shows it
    // also for a code without a table of its own.
    SpectrumData spectrum{};
    copySpectralTable(spectralIlluminants[kVR_Tarvel_SpectralPixel::lightTableOf(illuminant)],
                      &spectrum);
    return spectrumValues(&spectrum);
}

QVector<double> kVR_Tarvel_ImageProfileDialog::readIlluminantFile(const char *utf8Path)
{
    // A null path gives an empty vector without touching the file system.
    if (!utf8Path)
        return QVector<double>();
    // The UTF-8 path is converted to the local 8-bit file name encoding, which readFirstSpectrum
    // takes as a C string.
    const QByteArray localPath = QFile::encodeName(QString::fromUtf8(utf8Path));
    // The returned record is owned here and deleted once its values are copied; delete on a null
    // pointer does nothing.
    SpectrumData *spectrum = readFirstSpectrum(localPath.constData());
    const QVector<double> values = spectrumValues(spectrum);
    delete spectrum;
    return values;
}

// --- Getters ---

int kVR_Tarvel_ImageProfileDialog::imageObserver() const
{
    // Outside spectral images the observer is 0. For a spectral image an item's code 0, 1 or 2 is
    // returned as is; an item without integer data, or a code outside 0..2, gives 3, which
    // fillObservers treats as no code and matches by name.
    if (imageType() != kVR_Tarvel_ImageType::spectral)
        return 0;
    bool isInt = false;
    const int code = form->cbbObserver->currentData(Qt::UserRole).toInt(&isInt);
    return isInt && code >= 0 && code <= 2 ? code : 3;
}

QString kVR_Tarvel_ImageProfileDialog::imageObserverName() const
{
    // Gives the current text only for an item that carries no code, and an empty string for coded
    // items or non-spectral images, so a stored selection is held either as a code or as a name.
    if (imageType() != kVR_Tarvel_ImageType::spectral
        || form->cbbObserver->currentData(Qt::UserRole).isValid())
        return QString();
    return form->cbbObserver->currentText();
}

int kVR_Tarvel_ImageProfileDialog::imageIlluminant() const
{
    if (imageType() != kVR_Tarvel_ImageType::spectral)
        return 0;
    bool isInt = false;
    const int code = form->cbbIlluminant->currentData(Qt::UserRole).toInt(&isInt);
    // Codes 1..41 are kept; the file items, added without data, and any other value give 0, which
    // updateIlluminantSpectrum reads as "look up by name".
    return isInt && code >= 1 && code <= 41 ? code : 0;
}

QString kVR_Tarvel_ImageProfileDialog::imageIlluminantName() const
{
    if (imageType() != kVR_Tarvel_ImageType::spectral
        || form->cbbIlluminant->currentData(Qt::UserRole).isValid())
        return QString();
    return form->cbbIlluminant->currentText();
}

// --- Fills ---

void kVR_Tarvel_ImageProfileDialog::fillObservers()
{
    // isFilling makes catchChangedObserver ignore the index changes that clear() and addItem()
    // cause, which would otherwise overwrite m_imageObserver with 3 before findData reads it and
    // emit signalChanged mid-fill.
    isFilling = true;
    QComboBox *combo = form->cbbObserver;
    combo->clear();
    for (int code : {0, 1})
        combo->addItem(kVR_Color_observerName(code), code);
    combo->setEnabled(combo->count() > 0);
    int index = -1;
    // The stored code is matched first, and the name only when the code is 3 or not listed; when
    // neither matches, the first item, which became current when it was added to the emptied
    // combo, stays selected.
    if (m_imageObserver != 3)
        index = combo->findData(m_imageObserver, Qt::UserRole, Qt::MatchExactly);
    if (index < 0 && !m_imageObserverName.isEmpty())
        index = combo->findText(m_imageObserverName, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        combo->setCurrentIndex(index);
    isFilling = false;
}

void kVR_Tarvel_ImageProfileDialog::fillIlluminants()
{
    isFilling = true;
    QComboBox *combo = form->cbbIlluminant;
    combo->clear();
    // Each 0 in illuminantItems becomes a separator at the current end, so the built-ins show as
    // two runs of four, each followed by a separator.
    for (int code : illuminantItems) {
        if (code == 0)
            combo->insertSeparator(combo->count());
        else
            combo->addItem(kVR_Color_illuminantName(code), code);
    }
    // User illuminants are the readable *.txt files of the illuminants folder, sorted by name,
    // each listed by its complete base name ("a.b.txt" shows as "a.b") and without data, so
    // imageIlluminant returns 0 for them and they are found again by name.
    const QFileInfoList files =
        QDir(kVR_Tarvel_Application::illuminantsPath())
            .entryInfoList(QStringList() << QStringLiteral("*.txt"),
                           QDir::Files | QDir::Readable, QDir::Name);
    // The separator is added only when at least one file follows it.
    if (!files.isEmpty())
        combo->insertSeparator(combo->count());
    for (const QFileInfo &file : files)
        combo->addItem(file.completeBaseName());
    combo->setEnabled(combo->count() > 0);

    int index = -1;
    if (m_imageIlluminant != 0)
        index = combo->findData(m_imageIlluminant, Qt::UserRole, Qt::MatchExactly);
    if (index < 0 && !m_imageIlluminantName.isEmpty())
        index = combo->findText(m_imageIlluminantName, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        combo->setCurrentIndex(index);
    isFilling = false;
}

void kVR_Tarvel_ImageProfileDialog::selectRenderIntent()
{
    kVR_Tarvel_selectIntent(form->cbbIlluRendering, m_imageIlluRenderIntent);
}

void kVR_Tarvel_ImageProfileDialog::updateIlluminantSpectrum()
{
    // A code from 1..41 draws the built-in table; code 0 looks the name up with
    // kVR_Tarvel_findUserIlluminant, and when nothing is found m_illuminantSpectrum keeps its
    // previous values.
    if (m_imageIlluminant != 0) {
        m_illuminantSpectrum = builtinIlluminantSpectrum(m_imageIlluminant);
    } else {
        // Found as the renderings find it, so the graph shows what they use.
        const kVR_Tarvel_SpectrumPtr spectrum = kVR_Tarvel_findUserIlluminant(m_imageIlluminantName);
        if (spectrum)
            m_illuminantSpectrum = spectrumValues(spectrum.get());
    }
    form->wgtSpectrum->setLambdaRange(minLambda, maxLambda);
    // The vertical scale follows the largest value; for an empty or all-zero curve the maximum
    // stays 0.0 and the graph keeps its previous maximum.
    double maximum = 0.0;
    for (double value : qAsConst(m_illuminantSpectrum))
        maximum = std::max(maximum, value);
    if (maximum > 0.0)
        form->wgtSpectrum->setMaxValue(maximum);
    form->wgtSpectrum->setImagePixel(m_illuminantSpectrum);
}

// --- Slots ---

void kVR_Tarvel_ImageProfileDialog::catchChangedObserver(int index)
{
    if (isFilling)
        return;
    m_imageObserver = imageObserver();
    m_imageObserverName = imageObserverName();
    // The combo index, not the observer code, is stored as the default; with the two items of
    // fillObservers they coincide (index 0 holds code 0, index 1 holds code 1).
    kVR_Tarvel_Settings::instance()->setDefaultObserver(index);
    emit signalChanged();
}

void kVR_Tarvel_ImageProfileDialog::catchChangedIlluminant(int index)
{
    Q_UNUSED(index)
    if (isFilling)
        return;
    // Code and name are read back together, so at most one of them identifies the selection, and
    // the graph is redrawn before listeners hear of the change.
    m_imageIlluminant = imageIlluminant();
    m_imageIlluminantName = imageIlluminantName();
    updateIlluminantSpectrum();
    emit signalChanged();
}
