#ifndef TARVEL_TESTS_DIALOGS_PROFILEFIXTURES_H
#define TARVEL_TESTS_DIALOGS_PROFILEFIXTURES_H

// Profiles for the profile-choice tests, made here under the private home:
// ICC profiles in the user's XDG colour folder and DNG camera profiles in
// the camera-profile folder.

#include "InstalledProfilesFixture.h"
#include "common/Watchdog.h"
#include "engine/dcpTestBuilder.h"

#include "engine/kVR_ColorSignatures.h"

#include <QByteArray>
#include <QDir>
#include <QObject>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>


namespace profile_fixtures {

// Counts the emissions of one signal.
struct Counter
{
    int count = 0;
    template <class Sender, class Signal>
    Counter(Sender *sender, Signal signal)
    {
        QObject::connect(sender, signal, [this]() { ++count; });
    }
};

inline void pump(int ms)
{
    tarvel_test::runEventsFor(ms);
}

using dialogfixtures::makeProfile;
using dialogfixtures::writeFile;

// The user's ICC folder of the private home.
inline QString iccFolder()
{
    return QDir::homePath() + QStringLiteral("/data/color/icc");
}

// The camera-profile folder of the private home.
inline QString cameraFolder()
{
    return QDir::homePath() + QStringLiteral("/data/Adobe/CameraRaw/CameraProfiles");
}

struct Dcp
{
    QByteArray name;
    QByteArray model;       // empty: none
    QByteArray privateData; // empty: none
    bool toneCurve = false;
    bool dual = false;
    bool monochrome = false;
};

inline QByteArray dcpBytes(const Dcp &d)
{
    const double matrix[9] = {0.7, -0.1, -0.05, -0.3, 1.2, 0.1, -0.05, 0.2, 0.6};
    DcpTestBuilder b;
    if (!d.monochrome)
        b.matrix(50721, matrix);
    b.inlineShort(50778, 17);
    if (d.dual)
        b.matrix(50722, matrix).inlineShort(50779, 21);
    if (!d.model.isEmpty())
        b.ascii(50708, d.model);
    if (!d.privateData.isEmpty())
        b.bytes(50740, d.privateData);
    b.ascii(50936, d.name);
    if (d.toneCurve)
        b.floats(50940, {0.0f, 0.0f, 0.5f, 0.6f, 1.0f, 1.0f});
    // Padding: the engine wants values to end before the last byte.
    b.bytes(50941, QByteArray(4, '\0'));
    return b.build();
}

} // namespace profile_fixtures

#endif
