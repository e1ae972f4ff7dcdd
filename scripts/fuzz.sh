#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs them: each target first replays the
# inputs in fuzz/regressions/<target>/, then fuzzes for a number of
# executions, starting from its seed corpus fuzz/corpus/<target>/.
#
# Usage: scripts/fuzz.sh [-runs N] [target...]
#   -runs N    executions per target (default 2000, a short run)
#   target     the targets to run (default: all); scripts/fuzz.sh -list names them
# Environment:
#   ORV_FUZZ_JOBS=N             build jobs and targets run at once (default: the
#                               number of cores)
#   ORV_FUZZ_BUILD=DIR          a build configured with ORV_FUZZ=ON to take the
#                               targets from (scripts/test.sh passes its sanitizer
#                               build); default: build/fuzz, configured here
#   ORV_FUZZ_SKIP_REGRESSIONS=1 do not replay fuzz/regressions (to look for new
#                               faults while known ones are still open)
#   ORV_FUZZ_ARGS="..."         more libFuzzer options for the fuzzing runs; to go
#                               on past failures and collect them all:
#                               "-fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1"
#
# Inputs the fuzzing adds are kept in build/fuzz/corpus/<target>/ (the seeds
# stay as committed); a failing input is written to build/fuzz/artifacts/<target>/.
# The exit status is non-zero when a replay or a run failed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ORV_FUZZ_BUILD:-$root/build/fuzz}"

runs=2000
list=0
targets=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    -runs) runs="$2"; shift 2 ;;
    -runs=*) runs="${1#-runs=}"; shift ;;
    -list) list=1; shift ;;
    -h|--help) sed -n '2,/^set -/p' "${BASH_SOURCE[0]}" | grep '^#' | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "unknown option: $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done

mapfile -t all < <(sed -n 's/^orv_fuzz_target(\([a-z0-9_]*\) .*/\1/p' "$root/fuzz/CMakeLists.txt")
if [[ $list -eq 1 ]]; then
  printf '%s\n' "${all[@]}"
  exit 0
fi
[[ ${#targets[@]} -eq 0 ]] && targets=("${all[@]}")
for t in "${targets[@]}"; do
  [[ " ${all[*]} " == *" $t "* ]] || { echo "no fuzz target named $t (scripts/fuzz.sh -list)" >&2; exit 2; }
done

"$root/scripts/install-deps.sh"

# Same cache as the test build; clang's results are kept apart by the compiler's name.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
jobs="${ORV_FUZZ_JOBS:-$(nproc)}"
# -O1 keeps the executions fast; assertions stay on.
if [[ -z "${ORV_FUZZ_BUILD:-}" ]]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORV_FUZZ=ON -DORV_TESTS=OFF \
    -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" >/dev/null
fi
cmake --build "$build" -j "$jobs" --target "${targets[@]/#/fuzz_}" >"$build/build.log" 2>&1 ||
  { tail -n 50 "$build/build.log"; echo "fuzz build failed (log: $build/build.log)" >&2; exit 1; }

# Slow inputs and runaway memory end as failures, not as a stalled run; a
# single allocation of a gigabyte from a small input is a failure too.
limits=(-rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=10)
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=0:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export ORV_BACKEND=headless
# Each target makes its own temp folder below this one (a crashed target
# leaves it behind). In memory where possible: the code under test syncs every
# file it writes, which on a disk costs more than the parsing.
tmp_base=/dev/shm
[[ -d "$tmp_base" && -w "$tmp_base" ]] || tmp_base="$build"
export TMPDIR="$tmp_base/orv-fuzz.$$"
mkdir -p "$TMPDIR"
trap 'rm -rf "$TMPDIR"' EXIT

# One target: replay its regression inputs, then fuzz. Prints a line per
# result and writes the failures to $log/failed.
run_target() {
  local t="$1" exe="$build/fuzz/$1" log="$build/logs/$1"
  mkdir -p "$log" "$build/corpus/$t" "$build/artifacts/$t"
  # A temp folder of its own (this runs in a subshell): targets that check
  # what appears beside their files see no other target's.
  export TMPDIR="$TMPDIR/$t"
  mkdir -p "$TMPDIR"
  rm -f "$log/failed"

  local regressions="$root/fuzz/regressions/$t" input inputs=()
  if [[ "${ORV_FUZZ_SKIP_REGRESSIONS:-0}" != 1 && -d "$regressions" ]]; then
    for input in "$regressions"/*; do
      [[ -f "$input" && "$(basename "$input")" != README.md ]] && inputs+=("$input")
    done
  fi
  # One process replays them all (a sanitizer process is slow to start); only
  # when that fails does each input get a process of its own, so that every
  # failing one is named.
  if [[ ${#inputs[@]} -gt 0 ]] && ! "$exe" "${limits[@]}" "${inputs[@]}" >"$log/replay.log" 2>&1; then
    local named=0
    for input in "${inputs[@]}"; do
      if ! "$exe" "${limits[@]}" "$input" >"$log/replay-${input##*/}.log" 2>&1; then
        echo "$t: regression input fails: ${input#"$root"/} (log: $log/replay-${input##*/}.log)"
        echo "$t:${input##*/}" >>"$log/failed"
        named=1
      fi
    done
    # Each passes alone, but not after one another: state kept from one input
    # spoils the next, which fuzzing would run into as well.
    if [[ $named -eq 0 ]]; then
      echo "$t: the regression inputs fail when replayed together (log: $log/replay.log)"
      echo "$t:replay" >>"$log/failed"
    fi
  fi

  local seeds="$root/fuzz/corpus/$t"
  # A target without seeds starts from nothing (libFuzzer stops at a folder that is not there).
  [[ -d "$seeds" ]] || seeds=""
  # One process fuzzes each target, so nothing else adds to its corpus:
  # -reload=0 spares the rescan of the corpus folder libFuzzer makes every
  # second for other processes' finds (a tenth of a long run's time once the
  # folder holds thousands of inputs).
  # shellcheck disable=SC2086
  if "$exe" "${limits[@]}" -runs="$runs" -reload=0 -artifact_prefix="$build/artifacts/$t/" -print_final_stats=1 \
      ${ORV_FUZZ_ARGS:-} "$build/corpus/$t" ${seeds:+"$seeds"} >"$log/fuzz.log" 2>&1; then
    local done_line
    done_line=$(grep -E '^Done [0-9]+ runs' "$log/fuzz.log" | tail -n 1 || true)
    echo "$t: ${done_line:-done}"
  else
    { echo "$t: fuzzing found a failure (log: $log/fuzz.log, input in $build/artifacts/$t/)"
      grep -E 'ERROR|SUMMARY' "$log/fuzz.log" | head -n 3 | sed 's/^/  /' || true; } | flock "$build/logs" cat
    echo "$t" >>"$log/failed"
  fi
}

# The targets run $jobs at a time; each prints its lines whole.
mkdir -p "$build/logs"
running=0
for t in "${targets[@]}"; do
  if (( running >= jobs )); then wait -n || true; running=$((running - 1)); fi
  run_target "$t" &
  running=$((running + 1))
done
wait

failed=()
for t in "${targets[@]}"; do
  [[ -f "$build/logs/$t/failed" ]] && mapfile -t -O "${#failed[@]}" failed <"$build/logs/$t/failed"
done
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "fuzzing failed: ${failed[*]}" >&2
  exit 1
fi
