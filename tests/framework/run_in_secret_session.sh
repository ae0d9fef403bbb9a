#!/bin/sh
# Runs a test program inside a private D-Bus session that holds an unlocked
# keyring of its own (the Secret Service), in a temporary home folder that is
# removed afterwards. Usage: run_in_secret_session.sh <program> [arguments...]
set -eu
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/runtime"
chmod 700 "$home/runtime"
export HOME="$home"
export XDG_RUNTIME_DIR="$home/runtime"
export XDG_DATA_HOME="$home/.local/share"
export XDG_CONFIG_HOME="$home/.config"
export XDG_CACHE_HOME="$home/.cache"
export TARVEL_TEST_SECRET_SERVICE=1
status=0
dbus-run-session -- sh -c '
    printf x | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 1
    exec "$@"' sh "$@" || status=$?
exit "$status"
