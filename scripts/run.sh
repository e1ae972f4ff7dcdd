#!/usr/bin/env bash
# Builds the wizard and runs it: a real window where there is a display,
# the headless back end otherwise. Arguments are passed to the wizard.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"

build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target ovkonfig
exec "$build/wizard/ovkonfig" "$@"
