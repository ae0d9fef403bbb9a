#!/usr/bin/env bash
# Configures and builds tarvel. Usage: build.sh [normal|asan]
#   normal: build/      (optimised, with debug information)
#   asan:   build-asan/ (AddressSanitizer and UndefinedBehaviorSanitizer)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
flavour=${1:-normal}
jobs=${TARVEL_BUILD_JOBS:-$(nproc)}

# A compiler cache, where the machine has one, makes rebuilds of other
# checkouts cheap; the build does not need it.
launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# Qt's code generators do not notice a header or form that a reconfigure has
# just added to a target; let them look at every target again (they only
# regenerate what changed).
forget_autogen_stamps() {
    if [ -d "$1" ]; then
        find "$1" -path '*_autogen/timestamp' -delete
    fi
}

case "$flavour" in
    normal)
        forget_autogen_stamps "$root/build"
        cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
        cmake --build "$root/build" -j "$jobs"
        ;;
    asan)
        forget_autogen_stamps "$root/build-asan"
        cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
              -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DTARVEL_SANITIZE=ON -DTARVEL_BUILD_BENCH=OFF "${launcher[@]}"
        cmake --build "$root/build-asan" -j "$jobs"
        ;;
    *)
        echo "usage: $0 [normal|asan]" >&2
        exit 2
        ;;
esac
