#!/usr/bin/env bash
# Times whole processes, alternately: the rich edit's document reading 10 MB
# of rich text and writing its plain text (rich_text_to_text) against
# unrtf --text on the same file. Prints for each side the median wall time and
# peak memory with their lowest and highest, and the ratios ours / theirs
# (median of the rounds, lowest-highest).
#
# Usage: bench/rich_text.sh [rounds]   (default 5; needs build/bench, see README)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ours="$(bench_program rich_text_to_text)"
rounds="${1:-5}"
command -v unrtf >/dev/null || { echo "unrtf is not installed" >&2; exit 1; }

python3 - "$work/data.rtf" <<'PY'
import sys
parts = ["{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Times New Roman;}}{\\colortbl;\\red200\\green0\\blue0;}\\f0\\fs20 "]
size, n = len(parts[0]), 0
while size < 10 * 1024 * 1024:
    p = ("Ein Absatz mit {\\b fetten} W\\'f6rtern, {\\i schr\\'e4gen} und {\\cf1\\f1\\fs24 roten} Nummer %d,"
         " \\u8364? und ein Tabulator\\tdanach.\\par\n" % n)
    parts.append(p)
    size += len(p)
    n += 1
parts.append("}")
open(sys.argv[1], "w").write("".join(parts))
PY

measure() {
  local out
  out=$( { /usr/bin/time -f "%e %M" "$@" >/dev/null; } 2>&1 | tail -n 1)
  awk '{printf "%s %.0f\n", $1, $2 / 1024}' <<<"$out"
}

compare() {
  local label="$1" ourcmd="$2" theircmd="$3" a=() b=() r=() ma=() mb=() mr=() ta tb am bm
  for ((i = 0; i < rounds; i++)); do
    if ((i % 2 == 0)); then
      read -r ta am < <(measure bash -c "$ourcmd")
      read -r tb bm < <(measure bash -c "$theircmd")
    else
      read -r tb bm < <(measure bash -c "$theircmd")
      read -r ta am < <(measure bash -c "$ourcmd")
    fi
    a+=("$ta") b+=("$tb") r+=("$(echo "$ta / $tb" | bc -l)")
    ma+=("$am") mb+=("$bm") mr+=("$(echo "$am / $bm" | bc -l)")
  done
  printf '%s\n  time:        ours %s s   theirs %s s   ratio %s\n' "$label" "$(spread %.2f "${a[@]}")" \
    "$(spread %.2f "${b[@]}")" "$(spread %.2f "${r[@]}")"
  printf '  peak memory: ours %s MB   theirs %s MB   ratio %s\n' "$(spread %.2f "${ma[@]}")" "$(spread %.2f "${mb[@]}")" \
    "$(spread %.2f "${mr[@]}")"
}

compare "10 MB of rich text to plain text" "'$ours' '$work/data.rtf' > '$work/ours.txt'" \
  "unrtf --text '$work/data.rtf' > '$work/theirs.txt'"
