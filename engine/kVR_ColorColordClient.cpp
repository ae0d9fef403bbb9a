/*
 * Resolves a display output name to the file of its colord profile through three chained D-Bus
 * calls on one connection: FindDeviceByProperty on the manager, a profile lookup on the device,
 * then the profile's Filename property. kVR_Color_colordProfilePathOn creates one QDeadlineTimer
 * and passes it down to every helper, so each blocking call gets only what remains of the shared
 * budget. Any call error, expired deadline or reply of an unexpected type becomes an empty string,
 * and each step ends the chain as soon as its result is empty.
 */
#include "engine/kVR_ColorColordClient.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QList>
#include <QStringList>
#include <QVariant>

namespace {

const char kService[] = "org.freedesktop.ColorManager";
const char kManagerPath[] = "/org/freedesktop/ColorManager";
const char kManagerInterface[] = "org.freedesktop.ColorManager";
const char kDeviceInterface[] = "org.freedesktop.ColorManager.Device";
const char kProfileInterface[] = "org.freedesktop.ColorManager.Profile";
const char kPropertiesInterface[] = "org.freedesktop.DBus.Properties";

// One blocking call that waits no longer than the deadline allows; an
// empty list when the call failed or the time is up.
QList<QVariant> callWithin(const QDBusConnection &bus, QDBusMessage message,
                           const QDeadlineTimer &deadline)
{
    const qint64 remaining = deadline.remainingTime();
    if (remaining <= 0)
        return {};
    // The remaining milliseconds become this call's own timeout; int() cannot lose range because
    // the remaining time never exceeds the original int timeout.
    const QDBusMessage reply = bus.call(message, QDBus::Block, int(remaining));
    // Errors and timeouts come back as an ErrorMessage, so only a real reply yields arguments.
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {};
    return reply.arguments();
}

// The value of a D-Bus property of an object, unwrapped from its variant.
QVariant propertyValue(const QDBusConnection &bus, const QString &path, const char *interface,
                       const char *name, const QDeadlineTimer &deadline)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QLatin1String(kService), path, QLatin1String(kPropertiesInterface), QStringLiteral("Get"));
    // Properties.Get takes the interface name first, then the property name.
    message << QString::fromLatin1(interface) << QString::fromLatin1(name);
    const QList<QVariant> arguments = callWithin(bus, message, deadline);
    if (arguments.isEmpty())
        return QVariant();
    const QVariant value = arguments.first();
    // Get returns the value wrapped in a D-Bus variant; a value that is already unwrapped is
    // passed through as it is.
    if (value.canConvert<QDBusVariant>())
        return value.value<QDBusVariant>().variant();
    return value;
}

// The object path in the first reply argument, or an empty string when there is no argument or it
// is not a path.
QString objectPathOf(const QList<QVariant> &arguments)
{
    if (arguments.isEmpty() || !arguments.first().canConvert<QDBusObjectPath>())
        return QString();
    return arguments.first().value<QDBusObjectPath>().path();
}

QString findDevice(const QDBusConnection &bus, const QString &outputName,
                   const QDeadlineTimer &deadline)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kManagerPath),
                                       QLatin1String(kManagerInterface),
                                       QStringLiteral("FindDeviceByProperty"));
    // colord matches the device whose XRANDR_name property equals the output name.
    message << QStringLiteral("XRANDR_name") << outputName;
    return objectPathOf(callWithin(bus, message, deadline));
}

QString profileOfDevice(const QDBusConnection &bus, const QString &devicePath,
                        const QDeadlineTimer &deadline)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QLatin1String(kService), devicePath, QLatin1String(kDeviceInterface),
        QStringLiteral("GetProfileForQualifiers"));
    // A single "*" qualifier asks for a profile that matches any qualifier.
    message << QStringList{QStringLiteral("*")};
    const QString profile = objectPathOf(callWithin(bus, message, deadline));
    if (!profile.isEmpty())
        return profile;

    // Profiles without qualifiers do not match any; the device's default
    // profile is the first of its Profiles property.
    const QVariant profiles = propertyValue(bus, devicePath, kDeviceInterface, "Profiles", deadline);
    // The Profiles array is read only when it arrives as a QDBusArgument holding an array; any
    // other form gives no profile.
    if (!profiles.canConvert<QDBusArgument>())
        return QString();
    const QDBusArgument argument = profiles.value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::ArrayType)
        return QString();
    const QList<QDBusObjectPath> paths = qdbus_cast<QList<QDBusObjectPath>>(argument);
    return paths.isEmpty() ? QString() : paths.first().path();
}

} // namespace

QString kVR_Color_colordProfilePath(const QString &outputName, int timeoutMs)
{
    // Checked here too, so an empty name or a non-positive timeout never opens the system bus.
    if (outputName.isEmpty() || timeoutMs <= 0)
        return QString();
    return kVR_Color_colordProfilePathOn(QDBusConnection::systemBus(), outputName, timeoutMs);
}

QString kVR_Color_colordProfilePathOn(const QDBusConnection &bus, const QString &outputName,
                                      int timeoutMs)
{
    // A disconnected bus gives an empty string at once instead of three failing calls.
    if (outputName.isEmpty() || timeoutMs <= 0 || !bus.isConnected())
        return QString();
    // One deadline for all three calls: if finding the device takes 400 of 500 ms, the profile
    // lookup and the Filename read share the last 100 ms.
    const QDeadlineTimer deadline(timeoutMs);

    const QString device = findDevice(bus, outputName, deadline);
    if (device.isEmpty())
        return QString();
    const QString profile = profileOfDevice(bus, device, deadline);
    if (profile.isEmpty())
        return QString();
    const QVariant fileName = propertyValue(bus, profile, kProfileInterface, "Filename", deadline);
    // Only a genuine string is accepted; a missing or differently typed Filename gives an empty
    // string.
    if (fileName.userType() != QMetaType::QString)
        return QString();
    return fileName.toString();
}
