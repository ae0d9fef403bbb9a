/*
 * Helpers shared by the profile dialogs: they recognise profiles in the maker's folder, compare
 * and find profile files by path, fill and select a rendering-intent combo, and add an OK/Cancel
 * button box. Profile combos carry file paths as item data and intent combos carry intent codes,
 * so lookups go by data rather than by the translated text. An intent combo must be filled with
 * kVR_Tarvel_fillIntentCombo before kVR_Tarvel_selectIntent can find a code in it.
 */
#include "kVR_Tarvel_ProfileDialogCommon.h"

#include <QComboBox>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>

const char kVR_Tarvel_makerProfileFolder[] = "Corvane Profiles";
const char kVR_Tarvel_intentDisambiguation[] = "Rendering Intent in dialog";

bool kVR_Tarvel_isMakerProfilePath(const QString &path)
{
    // The folder must appear as a whole path segment between slashes, in any case, after native
    // separators are converted; e.g. C:\x\corvane profiles\a.icc matches.
    static const QString folder =
        QLatin1Char('/') + QLatin1String(kVR_Tarvel_makerProfileFolder) + QLatin1Char('/');
    return QDir::fromNativeSeparators(path).contains(folder, Qt::CaseInsensitive);
}

bool kVR_Tarvel_isSameProfileFile(const QString &a, const QString &b)
{
    // Empty names never match, nor do files that do not exist, since canonicalFilePath is empty
    // for them; links resolve, so a link and its target compare equal.
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

int kVR_Tarvel_findProfileItem(const QComboBox *combo, const QString &path)
{
    if (path.isEmpty())
        return -1;
    // The fast path is an exact, case-sensitive match on the stored path.
    const int index =
        combo->findData(path, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        return index;
    // The program's own profiles are listed below the maker's folder through
    // links to the files that the default paths name.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // A path that names no existing file cannot be matched through links.
    if (canonical.isEmpty())
        return -1;
    // Each item's path is resolved in turn, which costs one file-system lookup per item.
    for (int i = 0; i < combo->count(); ++i) {
        const QString item = combo->itemData(i, Qt::UserRole).toString();
        if (!item.isEmpty() && QFileInfo(item).canonicalFilePath() == canonical)
            return i;
    }
    return -1;
}

namespace {

// text is the untranslated item text and code the intent value stored as item data; the order
// below is the listing order, not code order, so code 4 is third.
struct IntentItem
{
    const char *text;
    int code;
};

// Listing order with the intent codes.
const IntentItem intentItems[] = {
    {"Perceptual", 0},
    {"Relative Colorimetric", 1},
    {"Rel. Colorimetric with Blackcomp.", 4},
    {"Saturation", 2},
    {"Absolute Colorimetric", 3},
};

// The item texts are translated in each dialog's own context; these marks
// put them into the translation files under every profile dialog's context.
[[maybe_unused]] const char *const intentTextMarks[][2] = {
    QT_TRANSLATE_NOOP3("kVR_Tarvel_ImageProfileDialog", "Perceptual", "Rendering Intent in dialog"),
    QT_TRANSLATE_NOOP3("kVR_Tarvel_ImageProfileDialog", "Relative Colorimetric", "Rendering Intent in dialog"),
    QT_TRANSLATE_NOOP3("kVR_Tarvel_ImageProfileDialog", "Rel. Colorimetric with Blackcomp.", "Rendering Intent in dialog"),
    QT_TRANSLATE_NOOP3("kVR_Tarvel_ImageProfileDialog", "Saturation", "Rendering Intent in dialog"),
    QT_TRANSLATE_NOOP3("kVR_Tarvel_ImageProfileDialog", "Absolute Colorimetric", "Rendering Intent in dialog"),
    QT_TRANSLATE_NOOP3("kVR_Tarvel_WorkProfileDialog", "Perceptual", "Rendering Intent in dialog"),
    QT_TRANSLATE_NOOP3("kVR_Tarvel_WorkProfileDialog", "Relative Colorimetric", "Rendering Intent in dialog"),
    QT_TRANSLATE_NOOP3("kVR_Tarvel_WorkProfileDialog", "Rel. Colorimetric with Blackcomp.", "Rendering Intent in dialog"),
    QT_TRANSLATE_NOOP3("kVR_Tarvel_WorkProfileDialog", "Saturation", "Rendering Intent in dialog"),
    QT_TRANSLATE_NOOP3("kVR_Tarvel_WorkProfileDialog", "Absolute Colorimetric", "Rendering Intent in dialog"),
    QT_TRANSLATE_NOOP3("kVR_Tarvel_OutputProfileDialog", "Perceptual", "Rendering Intent in dialog"),
    QT_TRANSLATE_NOOP3("kVR_Tarvel_OutputProfileDialog", "Relative Colorimetric", "Rendering Intent in dialog"),
    QT_TRANSLATE_NOOP3("kVR_Tarvel_OutputProfileDialog", "Rel. Colorimetric with Blackcomp.", "Rendering Intent in dialog"),
    QT_TRANSLATE_NOOP3("kVR_Tarvel_OutputProfileDialog", "Saturation", "Rendering Intent in dialog"),
    QT_TRANSLATE_NOOP3("kVR_Tarvel_OutputProfileDialog", "Absolute Colorimetric", "Rendering Intent in dialog"),
    QT_TRANSLATE_NOOP3("kVR_Tarvel_MonitorProfileDialog", "Perceptual", "Rendering Intent in dialog"),
    QT_TRANSLATE_NOOP3("kVR_Tarvel_MonitorProfileDialog", "Relative Colorimetric", "Rendering Intent in dialog"),
    QT_TRANSLATE_NOOP3("kVR_Tarvel_MonitorProfileDialog", "Rel. Colorimetric with Blackcomp.", "Rendering Intent in dialog"),
    QT_TRANSLATE_NOOP3("kVR_Tarvel_MonitorProfileDialog", "Saturation", "Rendering Intent in dialog"),
    QT_TRANSLATE_NOOP3("kVR_Tarvel_MonitorProfileDialog", "Absolute Colorimetric", "Rendering Intent in dialog"),
};

} // namespace

void kVR_Tarvel_fillIntentCombo(QComboBox *combo, const char *context)
{
    // Texts are translated under the caller's context with the shared disambiguation, which must
    // match the marks above for a translation to be found.
    for (const IntentItem &item : intentItems)
        combo->addItem(QCoreApplication::translate(context, item.text,
                                                   kVR_Tarvel_intentDisambiguation),
                       item.code);
}

bool kVR_Tarvel_selectIntent(QComboBox *combo, int intent)
{
    // The search goes by data, so it works in any language; an unknown code leaves the selection
    // unchanged and returns false.
    const int index = combo->findData(intent, Qt::UserRole, Qt::MatchExactly);
    if (index < 0)
        return false;
    combo->setCurrentIndex(index);
    return true;
}

QDialogButtonBox *kVR_Tarvel_addOkCancelBox(QDialog *dialog, QBoxLayout *layout)
{
    auto *box = kVR_Tarvel_named(new QDialogButtonBox(dialog), "buttonBox");
    box->setOrientation(Qt::Horizontal);
    box->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(box);
    // accepted and rejected close the dialog through accept and reject, so callers need no
    // connections of their own.
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}
