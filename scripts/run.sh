#!/usr/bin/env bash
# Builds the wizard and runs it in a real window on the display; without a
# display the wizard says so and ends (ORV_BACKEND=headless runs it unseen).
# Arguments are passed to the wizard.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"

# The optimised build of scripts/test.sh (build/rel: gcc, RelWithDebInfo), so
# that after the tests the wizard is built already, and the other way round.
source "$root/scripts/builds.sh"
build="${orv_build_dir[rel]}"
# Configured where it is not yet, or was with other settings; later the build
# itself runs cmake again when a CMakeLists changes.
orv_configured rel || orv_configure rel
# Ninja itself: it finds nothing to do at once when nothing changed.
ninja -C "$build" -j "$(nproc)" ovkonfig
exec "$build/wizard/ovkonfig" "$@"
