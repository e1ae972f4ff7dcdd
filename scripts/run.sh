#!/usr/bin/env bash
# Builds the wizard and runs it in a real window on the display; without a
# display the wizard says so and ends (ORV_BACKEND=headless runs it unseen).
# Arguments are passed to the wizard.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"

build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target ovkonfig
exec "$build/wizard/ovkonfig" "$@"
