// Edit: the tone-curve editor run on the chosen work profile.

#include "kVR_Tarvel_WorkProfileDialog.h"

#include "kVR_Tarvel_Dialogs.h"
#include "kVR_Tarvel_EditProfileDialog.h"

#include "engine/kVR_ColorProfileFile.h"

void kVR_Tarvel_WorkProfileDialog::catchClickedEditProfile()
{
    // The editor works on the window's buffer for as long as it runs. A file
    // that cannot be read leaves the buffer empty: the editor then opens on
    // no profile and refuses to save one.
    QByteArray ownBuffer;
    QByteArray *buffer = profileBytes ? profileBytes : &ownBuffer;
    kVR_Color_readProfileFile(m_workProfilePath, *buffer);

    kVR_Tarvel_EditProfileDialog editor(m_workProfilePath, buffer, this);
    bool accepted = false;
    if (editor.isReady()) {
        connect(&editor, &kVR_Tarvel_EditProfileDialog::signalChanged, this,
                &kVR_Tarvel_WorkProfileDialog::catchEditedProfile);
        accepted = kVR_Tarvel_Dialogs::instance()->exec(&editor) == QDialog::Accepted;
        disconnect(&editor, &kVR_Tarvel_EditProfileDialog::signalChanged, this,
                   &kVR_Tarvel_WorkProfileDialog::catchEditedProfile);
    }
    buffer->clear();

    if (accepted) {
        m_workProfilePath = editor.savedProfilePath();
        updateProfileList();
    }
    emit signalChanged();
}

void kVR_Tarvel_WorkProfileDialog::catchEditedProfile()
{
    if (qobject_cast<kVR_Tarvel_EditProfileDialog *>(sender()))
        emit signalChanged();
}
