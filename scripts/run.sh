#!/usr/bin/env bash
# Builds the wizard and runs it in a real window on the display; without a
# display the wizard says so and ends (ORV_BACKEND=headless runs it unseen).
# Arguments are passed to the wizard.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"

# Built with gcc, Debian's default compiler, as scripts/test.sh builds the
# optimised tests (a build left by another compiler starts again: cmake keeps
# the first it found).
build="$root/build/release"
if [[ -f "$build/CMakeCache.txt" ]] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*/g++$' "$build/CMakeCache.txt"; then
  rm -rf "$build"
fi
# Configured once: later the build itself runs cmake again when a CMakeLists
# changes. A build made with other settings than these is configured anew.
settings=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_TESTS=OFF)
stamp="$build/run-settings.txt"
if [[ ! -f "$build/build.ninja" || "$(cat "$stamp" 2>/dev/null)" != "${settings[*]}" ]]; then
  CC=gcc CXX=g++ cmake -S "$root" -B "$build" "${settings[@]}" >/dev/null
  echo "${settings[*]}" >"$stamp"
fi
# Ninja itself: it finds nothing to do at once when nothing changed.
ninja -C "$build" -j "$(nproc)" ovkonfig
exec "$build/wizard/ovkonfig" "$@"
