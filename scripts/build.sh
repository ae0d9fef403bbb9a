#!/usr/bin/env bash
# Configures and builds tarvel. Usage: build.sh [normal|asan]
#   normal: build/      (optimised, with debug information)
#   asan:   build-asan/ (AddressSanitizer and UndefinedBehaviorSanitizer)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
flavour=${1:-normal}
jobs=$(nproc)

case "$flavour" in
    normal)
        cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
        cmake --build "$root/build" -j "$jobs"
        ;;
    asan)
        cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
              -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DTARVEL_SANITIZE=ON -DTARVEL_BUILD_BENCH=OFF
        cmake --build "$root/build-asan" -j "$jobs"
        ;;
    *)
        echo "usage: $0 [normal|asan]" >&2
        exit 2
        ;;
esac
