#!/usr/bin/env bash
# Builds every test once, with AddressSanitizer and UndefinedBehaviorSanitizer,
# through ccache, starts the services the tests talk to, and runs all tests.
# A full run (no arguments) ends with a short run of every fuzz target
# (scripts/fuzz.sh); ORV_FUZZ_RUNS sets its executions per target, 0 skips it.
# Usage: scripts/test.sh [ctest arguments...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"

build="$root/build/test"
# Compiler results are cached across checkouts: paths are taken relative to the
# checkout so that a fresh clone in another folder still hits the cache.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
jobs=$(nproc)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORV_SANITIZE=ON -DORV_TESTS=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" >/dev/null
cmake --build "$build" -j "$jobs"

# Services (database, HTTP) the tests need, stopped again on exit.
source "$root/scripts/services.sh"
orv_services_start
trap orv_services_stop EXIT

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS="print_suppressions=0:suppressions=$root/scripts/lsan.supp"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ORV_BACKEND=headless
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 300 "$@"

# The parsers of untrusted input, built with clang and libFuzzer: the
# regression inputs are replayed and each target runs a few thousand inputs.
fuzz_runs="${ORV_FUZZ_RUNS:-3000}"
if [[ $# -eq 0 && "$fuzz_runs" != 0 ]]; then
  "$root/scripts/fuzz.sh" -runs "$fuzz_runs"
fi
