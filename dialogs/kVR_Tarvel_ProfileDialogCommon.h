#pragma once

// What every profile dialog (image, work, output, monitor) shares: the
// maker-profiles-only rule of their profile lists and the rendering-intent
// items of their intent combos.

#include <QString>

class QBoxLayout;
class QComboBox;
class QDialog;
class QDialogButtonBox;

// The folder whose profiles pass while a collection window shows the maker's
// profiles only.
extern const char kVR_Tarvel_makerProfileFolder[];

// True when `path`, with native separators turned into "/", contains the
// maker's profile folder with a "/" on each side, in any letter case.
bool kVR_Tarvel_isMakerProfilePath(const QString &path);

// True when both paths name one existing file, reached through links or
// not (their canonical paths agree).
bool kVR_Tarvel_isSameProfileFile(const QString &a, const QString &b);

// The item of `combo` whose data (user role) is `path`: the one of exactly
// that path (case-sensitive), else the first naming the same file; -1 when
// none does or the path is empty.
int kVR_Tarvel_findProfileItem(const QComboBox *combo, const QString &path);

// The disambiguation of the intent item texts.
extern const char kVR_Tarvel_intentDisambiguation[];

// Appends the five rendering-intent items in the order Perceptual (0),
// Relative Colorimetric (1), Rel. Colorimetric with Blackcomp. (4),
// Saturation (2), Absolute Colorimetric (3), each with its code as item data
// (user role). `context` is the translation context of the calling dialog
// (its class name); the texts are marked for the profile dialogs' contexts
// in kVR_Tarvel_ProfileDialogCommon.cpp, where a new profile dialog adds its
// own.
void kVR_Tarvel_fillIntentCombo(QComboBox *combo, const char *context);

// Makes the item whose data equals `intent` current; when none does, the
// current item stays as it is. Returns whether an item matched.
bool kVR_Tarvel_selectIntent(QComboBox *combo, int intent);

// Form building: gives a widget its object name and returns it.
template <class Widget>
Widget *kVR_Tarvel_named(Widget *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Appends the dialog's horizontal OK and Cancel box "buttonBox" to layout,
// wired to accept() and reject().
QDialogButtonBox *kVR_Tarvel_addOkCancelBox(QDialog *dialog, QBoxLayout *layout);
