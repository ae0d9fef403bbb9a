// The framework tests never reach the desktop's secret store: unless a test
// run has its own private session bus with a keyring (the secret-service
// cases, started through run_in_secret_session.sh), the session bus address
// points at a socket that does not exist, so every keychain job fails at
// once and the private password file is used. Set before main, so that no
// library sees the real address (or autolaunches a bus on the display).
#include <QByteArray>
#include <QtGlobal>

namespace {

const bool secretStoreIsolated = [] {
    if (qEnvironmentVariableIsEmpty("TARVEL_TEST_SECRET_SERVICE"))
        qputenv("DBUS_SESSION_BUS_ADDRESS",
                QByteArray("unix:path=/nonexistent/tarvel-tests/no-bus"));
    return true;
}();

} // namespace
