#!/usr/bin/env bash
# Runs the test suite the way scripts/test.sh does, but with one busy loop
# per processor running beside it, so that a test whose outcome depends on
# how fast one thread runs against another (or against the clock) shows up.
#
# Usage: test-busy.sh [--no-build] [normal|asan|both] [ctest arguments...]
#   --no-build  use the builds as they are (else both are built first, with
#               nothing busy beside the build)
#   normal|asan|both
#               which build's suite runs (default both: sanitizer, then normal)
#   ctest arguments, e.g. -R UpdateCheck or --repeat until-fail:3
# TARVEL_TEST_JOBS sets ctest's -j (default: the number of processors),
# TARVEL_BUSY_LOOPS the number of busy loops (default: the number of processors).
#
# The busy loops end when this script ends, on success, failure or Ctrl-C;
# each loop also ends on its own once the script is gone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

build=1
if [ "${1:-}" = "--no-build" ]; then
    build=0
    shift
fi
which=both
case "${1:-}" in
    normal|asan|both)
        which=$1
        shift
        ;;
esac

if [ "$build" = 1 ]; then
    "$root/scripts/install-deps.sh"
    if [ "$which" != asan ]; then "$root/scripts/build.sh" normal; fi
    if [ "$which" != normal ]; then "$root/scripts/build.sh" asan; fi
fi

dirs=()
if [ "$which" != normal ]; then dirs+=("$root/build-asan"); fi
if [ "$which" != asan ]; then dirs+=("$root/build"); fi
for dir in "${dirs[@]}"; do
    if [ ! -f "$dir/CTestTestfile.cmake" ]; then
        echo "no build in $dir (run without --no-build)" >&2
        exit 2
    fi
done

jobs=${TARVEL_TEST_JOBS:-$(nproc)}
loops=${TARVEL_BUSY_LOOPS:-$(nproc)}

busy=()
stop_busy() {
    local pid
    for pid in "${busy[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${busy[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    busy=()
}
trap stop_busy EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

script_pid=$$
for ((i = 0; i < loops; ++i)); do
    # Spins; looks every few million turns whether the script is still there.
    (
        while kill -0 "$script_pid" 2>/dev/null; do
            for ((n = 0; n < 2000000; ++n)); do :; done
        done
    ) &
    busy+=("$!")
done
echo "== $loops busy loops running beside the tests =="

export QT_QPA_PLATFORM=xcb
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The ctest arguments go to the inner shell as its positional parameters, so
# none of them is read as shell text.
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" bash -c '
    set -e
    jobs=$1
    shift
    count=$1
    shift
    dirs=("${@:1:$count}")
    shift "$count"
    for dir in "${dirs[@]}"; do
        echo "== $dir =="
        ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@"
    done
' busy-tests "$jobs" "${#dirs[@]}" "${dirs[@]}" "$@"
