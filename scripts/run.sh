#!/usr/bin/env bash
# Installs what is missing, builds tarvel and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" normal
exec "$root/build/app/${TARVEL_PROGRAM:-tarvel}" "$@"
