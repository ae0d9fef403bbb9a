/*
 * Turns the update service's proxy keys in a settings store into a QNetworkProxy, and converts the
 * proxy password to and from the scrambled form kept in the fallback file or in a ppassword key
 * left in a settings store. Scrambling XORs each byte with a repeating key and then applies
 * Base64, so unscramble undoes the two steps in reverse order.
 */
#include "kVRProxySettings.h"

#include <QSettings>

namespace {

// Obscures the password in the fallback file; it is no protection by itself
// (the file's mode is).
const unsigned char kScrambleKey[8] = {0x5a, 0xc3, 0x17, 0x8e, 0x21, 0xf4, 0x6b, 0x9d};

// XOR is its own inverse, so this one function serves both scramble and unscramble; the key byte
// depends only on the position, e.g. byte 9 uses key byte 1.
QByteArray xorWithKey(QByteArray bytes)
{
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(static_cast<unsigned char>(bytes[i]) ^ kScrambleKey[i % 8]);
    return bytes;
}

} // namespace

QByteArray kVRProxy::scramble(const QString &password)
{
    // Encoding to UTF-8 first keeps non-ASCII passwords intact through the byte-wise XOR.
    return xorWithKey(password.toUtf8()).toBase64();
}

QString kVRProxy::unscramble(const QByteArray &stored)
{
    return QString::fromUtf8(xorWithKey(QByteArray::fromBase64(stored)));
}

bool kVRProxy::needsPassword(const QSettings &store)
{
    return store.value(QStringLiteral("puseproxy")).toBool()
           && store.value(QStringLiteral("plogin")).toBool();
}

QNetworkProxy kVRProxy::proxyFromStore(const QSettings &store, const QString &password)
{
    QNetworkProxy proxy;
    const QString host = store.value(QStringLiteral("phost")).toString();
    if (!host.isEmpty())
        proxy.setHostName(host);
    const QString port = store.value(QStringLiteral("pport")).toString();
    // A port text that is not a whole number from 0 to 65535 becomes 0 through toUShort.
    if (!port.isEmpty())
        proxy.setPort(port.toUShort());
    // A stored user and the given password take effect only while plogin is set; with login off,
    // both are ignored.
    if (store.value(QStringLiteral("plogin")).toBool()) {
        const QString user = store.value(QStringLiteral("puser")).toString();
        if (!user.isEmpty())
            proxy.setUser(user);
        if (!password.isEmpty())
            proxy.setPassword(password);
    }
    // A missing ptype or any other text, including a lower-case "socks5", gives an HTTP proxy.
    proxy.setType(store.value(QStringLiteral("ptype")).toString() == QLatin1String("SOCKS5")
                      ? QNetworkProxy::Socks5Proxy
                      : QNetworkProxy::HttpProxy);
    return proxy;
}
