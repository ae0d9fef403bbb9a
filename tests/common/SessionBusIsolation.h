#ifndef TARVEL_TESTS_SESSIONBUSISOLATION_H
#define TARVEL_TESTS_SESSIONBUSISOLATION_H

// The tests never reach a desktop's session bus. Unless a test run has its
// own private session bus with a keyring (the secret-service cases, started
// through run_in_secret_session.sh), the session bus address points at a
// socket that does not exist: every keychain job fails at once (and the
// private password file is used), and no library autolaunches a bus. An
// autolaunch forks the test from the D-Bus thread, and the child, which
// allocates before it runs anything, can wait for good on an allocator lock
// that another thread held at the fork (as the sanitizer's allocator does).
// Called first in main, before any library looks at the address.
#include <QByteArray>
#include <QtGlobal>

inline void isolateFromSessionBus()
{
    if (qEnvironmentVariableIsEmpty("TARVEL_TEST_SECRET_SERVICE"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=/nonexistent/tarvel-tests/no-bus"));
}

#endif
