#!/usr/bin/env bash
# Builds every test twice, through ccache: once with clang, AddressSanitizer
# and UndefinedBehaviorSanitizer (build/test, -O1, with libFuzzer's coverage so
# that the fuzz targets come from the same build), and once as users build the
# program (build/rel: gcc, Debian's default compiler, RelWithDebInfo as
# scripts/run.sh builds it, no sanitizers). Two compilers see different faults:
# what one happens to hide, the other shows. Starts the services the tests talk to and runs all tests of
# both builds. A full run (no arguments) ends with a short run of every fuzz
# target (scripts/fuzz.sh).
# Usage: scripts/test.sh [ctest arguments...]   (given to both runs)
# Environment:
#   ORV_JOBS=N          build jobs and parallel tests (default: the number of cores)
#   ORV_TEST_BUILDS     the builds to test: "asan rel" (default), "asan" or "rel"
#   ORV_FUZZ_RUNS=N     executions per fuzz target (default 3000); 0 skips fuzzing
#   CI=true             a test whose service is missing fails instead of skipping
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"

jobs="${ORV_JOBS:-$(nproc)}"
builds="${ORV_TEST_BUILDS:-asan rel}"
for b in $builds; do
  [[ "$b" == asan || "$b" == rel ]] || { echo "ORV_TEST_BUILDS: unknown build \"$b\" (asan, rel)" >&2; exit 2; }
done

source "$root/scripts/builds.sh"

for b in $builds; do
  orv_configure "$b"
  cmake --build "${orv_build_dir[$b]}" -j "$jobs"
done

# Services (database, SMB) the tests need, stopped again on exit.
source "$root/scripts/services.sh"
orv_services_start
trap orv_services_stop EXIT

# The leak check does not follow the thread-local blocks of libraries opened
# at run time (intercept_tls_get_addr=0): after the ODBC drivers and their
# TLS libraries come and go, the range it kept for one is garbage and the
# check itself crashes ("Tracer caught signal 11"). Our own thread-local data
# is in the program's static block, which it still scans.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0
export LSAN_OPTIONS="print_suppressions=0:suppressions=$root/scripts/lsan.supp"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ORV_BACKEND=headless
# One ctest runs the tests of both builds, so that its jobs stay busy until
# the last test of either ends; the optimised build's tests are named "rel:...".
tests="$root/build/tests"
mkdir -p "$tests"
{
  echo "# The tests of the builds scripts/test.sh made (written by it)."
  for b in $builds; do echo "subdirs(\"${orv_build_dir[$b]}\")"; done
} >"$tests/CTestTestfile.cmake"
# ctest runs the longest tests first once it has measured them; until then it
# takes the times committed in tests/test-times.txt.
if [[ ! -f "$tests/Testing/Temporary/CTestCostData.txt" ]]; then
  mkdir -p "$tests/Testing/Temporary"
  grep -v '^#' "$root/tests/test-times.txt" >"$tests/Testing/Temporary/CTestCostData.txt"
fi
# ctest lists the cases of each test program, one program after another,
# before it starts the first test; listed here side by side beforehand, the
# lists are up to date when it looks (a list not made here ctest makes itself).
for b in $builds; do find "${orv_build_dir[$b]}/tests" -name '*_suites_include.cmake'; done |
  xargs -r -P "$jobs" -n 1 cmake -P || true
ctest --test-dir "$tests" -j "$jobs" --output-on-failure --timeout "${ORV_TEST_TIMEOUT:-900}" "$@"

# The parsers of untrusted input, built with clang and libFuzzer: the
# regression inputs are replayed and each target runs a few thousand inputs.
fuzz_runs="${ORV_FUZZ_RUNS:-3000}"
if [[ $# -eq 0 && "$fuzz_runs" != 0 ]]; then
  fuzz_build=""
  [[ " $builds " == *" asan "* ]] && fuzz_build="${orv_build_dir[asan]}"
  ORV_FUZZ_BUILD="$fuzz_build" ORV_FUZZ_JOBS="${ORV_FUZZ_JOBS:-$jobs}" "$root/scripts/fuzz.sh" -runs "$fuzz_runs"
fi
