#!/usr/bin/env bash
# The wizard's memory at start-up: the main form shown and the program idle.
# Starts the program of the build users run (RelWithDebInfo) several times on
# each back end (headless, and SDL on a private Xvfb), waits until it has used
# no processor time for a second, and reads /proc/<pid>/smaps_rollup and
# /proc/<pid>/status. Prints per back end the median of the rounds, with the
# lowest and highest, of VmRSS, Pss and the peak resident set (VmHWM), in MB,
# and the number of shared libraries mapped. With --mappings it also lists the
# largest mappings of the last round (resident kB, proportional kB, file).
#
# Usage: bench/startup_memory.sh [--mappings] [rounds] [build dir]
#        (defaults: 5 rounds, build/rel, where scripts/run.sh and scripts/test.sh
#        build the wizard)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mappings=0
if [[ "${1:-}" == "--mappings" ]]; then
  mappings=1
  shift
fi
rounds="${1:-5}"
build="${2:-$root/build/rel}"
program="$build/wizard/ovkonfig"
[[ -x "$program" ]] || { echo "build the wizard first: $program is missing" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "Xvfb is needed for the SDL back end" >&2; exit 1; }

work="$(mktemp -d)"
xvfb=""
cleanup() {
  [[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A private X server on a free display number, 1280x1024 as the tests use.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
display=":$(head -n1 "$work/display")"

# Processor ticks the process has used so far.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo gone; }

# One start: prints "rss pss hwm libraries" in kB (libraries: a count).
measure() {
  local backend=$1 pid last now quiet=0 waited=0
  rm -rf "$work/m" "$work/r"
  if [[ "$backend" == headless ]]; then
    env -u DISPLAY -u WAYLAND_DISPLAY ORV_BACKEND=headless ORV_MACHINE_DIR="$work/m" ORV_REGISTRY_DIR="$work/r" \
      ORV_WEB_SERVER=http://127.0.0.1:9 "$program" >/dev/null 2>&1 &
  else
    env -u WAYLAND_DISPLAY -u ORV_BACKEND DISPLAY="$display" SDL_VIDEODRIVER=x11 ORV_MACHINE_DIR="$work/m" \
      ORV_REGISTRY_DIR="$work/r" ORV_WEB_SERVER=http://127.0.0.1:9 "$program" >/dev/null 2>&1 &
  fi
  pid=$!
  last=$(ticks "$pid")
  # Idle: ten readings a tenth of a second apart without a tick used.
  while ((quiet < 10 && waited < 600)); do
    sleep 0.1
    now=$(ticks "$pid")
    [[ "$now" == gone ]] && { echo "the wizard ended before it was measured" >&2; exit 1; }
    if [[ "$now" == "$last" ]]; then quiet=$((quiet + 1)); else quiet=0; fi
    last=$now
    waited=$((waited + 1))
  done
  local rss pss hwm libs
  rss=$(awk '/^Rss:/{print $2}' "/proc/$pid/smaps_rollup")
  pss=$(awk '/^Pss:/{print $2}' "/proc/$pid/smaps_rollup")
  hwm=$(awk '/^VmHWM:/{print $2}' "/proc/$pid/status")
  libs=$(awk '$6 ~ /\.so/ {print $6}' "/proc/$pid/maps" | sort -u | wc -l)
  if ((mappings)); then
    awk '/^[0-9a-f]+-[0-9a-f]+ / {name = (NF >= 6 ? $6 : "[anonymous]")} /^Rss:/ {rss[name] += $2} /^Pss:/ {pss[name] += $2}
         END {for (n in rss) printf "%8d %8d %s\n", rss[n], pss[n], n}' "/proc/$pid/smaps" |
      sort -rn | head -n 25 >"$work/mappings.$backend"
  fi
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  echo "$rss $pss $hwm $libs"
}

# "median (lowest-highest)" in MB of the numbers in kB on standard input.
summary() {
  sort -n | awk '{v[NR] = $1} END {printf "%.1f (%.1f-%.1f)", v[int((NR + 1) / 2)] / 1024, v[1] / 1024, v[NR] / 1024}'
}

for backend in headless sdl; do
  : >"$work/runs"
  for _ in $(seq "$rounds"); do measure "$backend" >>"$work/runs"; done
  printf '%-8s  VmRSS %s MB  Pss %s MB  peak %s MB  libraries %s  (%s rounds)\n' "$backend" \
    "$(cut -d' ' -f1 "$work/runs" | summary)" "$(cut -d' ' -f2 "$work/runs" | summary)" \
    "$(cut -d' ' -f3 "$work/runs" | summary)" "$(cut -d' ' -f4 "$work/runs" | sort -n | sed -n "$(((rounds + 1) / 2))p")" \
    "$rounds"
  if ((mappings)); then
    echo "  largest mappings (resident kB, proportional kB):"
    sed 's/^/  /' "$work/mappings.$backend"
  fi
done
