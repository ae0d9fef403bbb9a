#ifndef KVRPROXYSETTINGS_H
#define KVRPROXYSETTINGS_H

#include <QByteArray>
#include <QNetworkProxy>
#include <QString>

class QSettings;

// The stored proxy of the update service: the keys of the framework-scope
// store (puseproxy, phost, pport, ptype, plogin, puser) and the scrambled form
// of the password. The password itself lives in the desktop's secret store
// (kVRProxyPassword); the scrambled form is only ever written to the private
// file that stands in for a missing secret store, and read from a ppassword
// key that another installation left in a settings store.
namespace kVRProxy {

// UTF-8 bytes, each XORed with a byte of the program's 8-byte key, in Base64.
QByteArray scramble(const QString &password);
// The reverse of scramble(); invalid Base64 gives what it decodes to.
QString unscramble(const QByteArray &stored);

// True when the store asks for a proxy with a login (puseproxy and plogin).
bool needsPassword(const QSettings &store);

// The proxy the store's keys describe: phost when not empty, pport as an
// unsigned 16-bit number when not empty, with plogin puser and the given
// password when not empty; SOCKS5 only for ptype "SOCKS5", else HTTP.
QNetworkProxy proxyFromStore(const QSettings &store, const QString &password);

} // namespace kVRProxy

#endif
