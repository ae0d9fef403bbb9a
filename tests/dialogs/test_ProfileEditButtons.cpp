// Edit in the image and the work profile dialog: both enable it by the one
// rule of the tone-curve editor, so the button is on exactly when the editor
// would have curves to apply.
#include "InstalledProfilesFixture.h"

#include "dialogs/kVR_Tarvel_EditProfileDialog.h"
#include "dialogs/kVR_Tarvel_ImageProfileDialog.h"
#include "dialogs/kVR_Tarvel_WorkProfileDialog.h"

#include "engine/kVR_ColorSignatures.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

namespace {

struct EditableCase
{
    const char *what;
    const char *file;    // below the temporary folder; "@name" is installed
    QByteArray contents; // written unless empty
    bool editable;
};

void PrintTo(const EditableCase &c, std::ostream *os)
{
    *os << c.what;
}

QByteArray flatCameraProfile()
{
    DcpTestBuilder flat;
    flat.ascii(DcpTag::UniqueCameraModel, "Flat Camera")
        .matrix(DcpTag::ColorMatrix1, DcpSample::matrix1)
        .inlineShort(DcpTag::CalibrationIlluminant1, 21);
    return flat.build();
}

const EditableCase editableCases[] = {
    {"missing file", "camera/missing.dcp", QByteArray(), false},
    {"unreadable file", "camera/junk.icc", QByteArray(300, 'x'), false},
    {"truncated camera profile", "camera/cut.dcp",
     editor_test::dcpWithToneCurve({{0, 0}, {1, 1}}).left(24), false},
    // This program edits no ICC curves.
    {"valid ICC profile", "@alpha-rgb.icc", QByteArray(), false},
    {"camera profile without tone curve", "camera/flat.dcp", flatCameraProfile(), false},
    {"camera profile with tone curve", "camera/tone.dcp",
     editor_test::dcpWithToneCurve({{0, 0}, {0.5f, 0.6f}, {1, 1}}), true},
};

class ProfileEditButtons : public InstalledProfilesTest,
                           public ::testing::WithParamInterface<EditableCase>
{
protected:
    QString casePath()
    {
        const EditableCase &c = GetParam();
        if (*c.file == '@')
            return installed(c.file + 1);
        const QString file = path(QString::fromLatin1(c.file));
        if (!c.contents.isEmpty())
            EXPECT_TRUE(dialogfixtures::writeFile(file, c.contents));
        return file;
    }

    static bool editEnabled(QWidget *dialog)
    {
        auto *edit = dialog->findChild<QPushButton *>(QStringLiteral("pbnEditProfile"));
        EXPECT_NE(edit, nullptr);
        return edit && edit->isEnabled();
    }

    bool makerOnly = false;
    QByteArray bytes;
};

TEST_P(ProfileEditButtons, BothDialogsFollowTheEditorsRule)
{
    const QString file = casePath();
    const bool expected = GetParam().editable;
    EXPECT_EQ(kVR_Tarvel_EditProfileDialog::canEdit(file), expected);

    kVR_Tarvel_WorkProfileDialog work(&makerOnly, &bytes, file, 0, 0, nullptr);
    EXPECT_EQ(editEnabled(&work), expected) << "work profile dialog";

    // As a camera profile of an RGB image and as an RGB working space.
    for (const int type : {2, 3}) {
        kVR_Tarvel_ImageProfileDialog image(&makerOnly, kVR_Color_sigRgb, type, 5000.0, 0,
                                            QString(), 1, QString(), 3, &bytes, file);
        EXPECT_EQ(editEnabled(&image), expected) << "image profile dialog, type " << type;
    }
    EXPECT_TRUE(bytes.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileEditButtons, ::testing::ValuesIn(editableCases));

} // namespace
