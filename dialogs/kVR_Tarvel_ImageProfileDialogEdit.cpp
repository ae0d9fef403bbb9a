// Edit: the tone curve of the chosen profile, with live preview.
#include "kVR_Tarvel_ImageProfileDialog.h"

#include "engine/kVR_ColorProfileFile.h"

void kVR_Tarvel_ImageProfileDialog::catchClickedEditProfile()
{
    if (profileBytes) {
        // Bounded like every profile read: a pipe or oversized file named
        // in a collection cannot stall the dialog.
        kVR_Color_readProfileFile(m_imageProfilePath, *profileBytes);
        profileBytes->clear();
    }
    emit signalChanged();
}

void kVR_Tarvel_ImageProfileDialog::catchEditedProfile()
{
}
