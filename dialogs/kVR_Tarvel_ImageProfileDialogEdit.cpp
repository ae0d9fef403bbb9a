// Edit: the tone curve of the chosen profile, with live preview.
#include "kVR_Tarvel_ImageProfileDialog.h"

#include "kVR_Tarvel_Dialogs.h"
#include "kVR_Tarvel_EditProfileDialog.h"

#include "engine/kVR_ColorProfileFile.h"

void kVR_Tarvel_ImageProfileDialog::catchClickedEditProfile()
{
    QByteArray scratch;
    QByteArray *bytes = profileBytes ? profileBytes : &scratch;
    // Bounded like every profile read: a pipe or an oversized file named in
    // a collection cannot stall the dialog.
    kVR_Color_readProfileFile(m_imageProfilePath, *bytes);

    int result = QDialog::Rejected;
    QString savedPath;
    {
        kVR_Tarvel_EditProfileDialog editor(m_imageProfilePath, bytes, this);
        if (editor.isReady()) {
            // Every edit rewrites the bytes and is passed on, so the
            // collection renders with the edited profile while the editor
            // is open.
            connect(&editor, &kVR_Tarvel_EditProfileDialog::signalChanged, this,
                    &kVR_Tarvel_ImageProfileDialog::catchEditedProfile);
            result = kVR_Tarvel_Dialogs::instance()->exec(&editor);
            disconnect(&editor, &kVR_Tarvel_EditProfileDialog::signalChanged, this,
                       &kVR_Tarvel_ImageProfileDialog::catchEditedProfile);
            savedPath = editor.savedProfilePath();
        }
    }
    bytes->clear();

    if (result == QDialog::Accepted) {
        m_imageProfilePath = savedPath;
        updateProfileList();
        updatePrivateDataButton();
    }
    emit signalChanged();
}

void kVR_Tarvel_ImageProfileDialog::catchEditedProfile()
{
    if (qobject_cast<kVR_Tarvel_EditProfileDialog *>(sender()))
        emit signalChanged();
}
