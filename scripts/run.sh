#!/usr/bin/env bash
# Installs what is missing, builds tarvel and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" normal

if [[ -x "$root/build/app/tarvel" ]]; then
    exec "$root/build/app/tarvel" "$@"
fi
echo "The tarvel program is not built yet: this checkout builds the colour"
echo "engine library only (build/engine). Run scripts/test.sh to exercise it."
