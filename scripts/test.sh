#!/usr/bin/env bash
# Installs what is missing, builds tarvel twice (normal, and with the address
# and undefined-behaviour sanitizers) and runs the whole test suite in both
# builds inside one virtual X server.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" normal
"$root/scripts/build.sh" asan

jobs=$(nproc)
export QT_QPA_PLATFORM=xcb
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" bash -c "
    set -e
    echo '== Sanitizer build =='
    ctest --test-dir '$root/build-asan' --output-on-failure -j $jobs
    echo '== Normal build =='
    ctest --test-dir '$root/build' --output-on-failure -j $jobs
"
