#!/usr/bin/env bash
# Times whole processes, alternately: our HTML parser (klx_html_parse) against
# the reference HTML parser libgumbo (gumbo_html_parse) on the same bytes, for
# a 1 MB document as editors write it (the one bench_klx_html parses), the
# biggest HTML manual under /usr/share/doc, and 100,000 nested
# <table><tr><td> (and 10,000) around a last word, left open or closed, and
# 100,000 nested <ul><li>, open or closed. Prints for each side the median wall time, processor time
# (user and system) and peak memory, each with its lowest and highest, and the
# ratios ours / theirs (median of the rounds, lowest-highest). The nested
# tables are also timed alternately against libxml2's HTML parser
# (`xmllint --html`, which stops reading at a depth of 256 and so drops the
# last word, and with --huge, which reads it all), and the last word ours
# shows is printed.
#
# Usage: bench/html_parsers.sh [rounds] [manual.html]   (default 5 rounds;
#        needs build/bench with libgumbo installed, see README)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ours="$(bench_program klx_html_parse)"
theirs="$(bench_program gumbo_html_parse)"
rounds="${1:-5}"
manual="${2:-$(find /usr/share/doc -iname '*.htm*' -type f -printf '%s %p\n' 2>/dev/null | sort -n | tail -n 1 |
  cut -d' ' -f2-)}"

python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
parts = ["<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\n<html>\n<head>\n"
         "<title>Bench</title>\n</head>\n<body>\n"]
size, i = len(parts[0]), 0
while size < 1 << 20:
    n = str(i)
    s = "<h2>Section " + n + "</h2>\n"
    s += ("<p>Paragraph " + n + " holds <b>bold</b> and <i>italic</i> words, a <a href=\"page" + n +
          ".html\">link</a>, <font color=\"#336699\" size=\"+1\">coloured text</font> &amp; an entity "
          "or two &lt;like these&gt;. The rest is plain running text that wraps over several lines.</p>\n")
    s += "<ul>\n<li>first item " + n + "</li>\n<li>second <em>item</em></li>\n</ul>\n"
    if i % 4 == 0:
        s += "<table border=\"1\" width=\"100%\">\n"
        for r in range(3):
            s += "<tr>\n<td>cell " + str(r) + "a</td>\n<td>cell <b>" + str(r) + "b</b></td>\n</tr>\n"
        s += "</table>\n"
    parts.append(s)
    size += len(s)
    i += 1
parts.append("</body>\n</html>\n")
open(work + "/doc1m.html", "w").write("".join(parts))
for n, name in ((100000, "nested.html"), (10000, "nested10k.html")):
    open(work + "/" + name, "w").write("<table><tr><td>" * n + "innermost")
n = 100000
open(work + "/nested-closed.html", "w").write("<table><tr><td>" * n + "innermost" + "</td></tr></table>" * n)
open(work + "/lists.html", "w").write("<ul><li>" * n + "innermost")
open(work + "/lists-closed.html", "w").write("<ul><li>" * n + "innermost" + "</li></ul>" * n)
PY

# Wall time in seconds, processor time in seconds and peak memory in MB of a
# command, on one line.
measure() {
  local out
  # A parser that reports errors (xmllint on the nested tables) still counts.
  out=$( { /usr/bin/time -f "%e %U %S %M" "$@" >/dev/null; } 2>&1 | tail -n 1) || true
  awk '{printf "%s %.2f %.0f\n", $1, $2 + $3, $4 / 1024}' <<<"$out"
}


# Runs both sides alternately (A B, then B A), rounds times.
compare() {
  local label="$1" file="$2" a=() b=() r=() ca=() cb=() cr=() ma=() mb=() mr=() ta tb xa xb am bm
  for ((i = 0; i < rounds; i++)); do
    if ((i % 2 == 0)); then
      read -r ta xa am < <(measure "$ours" "$file")
      read -r tb xb bm < <(measure "$theirs" "$file")
    else
      read -r tb xb bm < <(measure "$theirs" "$file")
      read -r ta xa am < <(measure "$ours" "$file")
    fi
    a+=("$ta") b+=("$tb") r+=("$(echo "$ta / $tb" | bc -l)")
    ca+=("$xa") cb+=("$xb") cr+=("$(echo "$xa / ($xb + 0.005)" | bc -l)")
    ma+=("$am") mb+=("$bm") mr+=("$(echo "$am / $bm" | bc -l)")
  done
  printf '%s\n  wall time:   ours %s s   theirs %s s   ratio %s\n' "$label" "$(spread %.2f "${a[@]}")" \
    "$(spread %.2f "${b[@]}")" "$(spread %.2f "${r[@]}")"
  printf '  cpu time:    ours %s s   theirs %s s   ratio %s\n' "$(spread %.2f "${ca[@]}")" "$(spread %.2f "${cb[@]}")" \
    "$(spread %.2f "${cr[@]}")"
  printf '  peak memory: ours %s MB   theirs %s MB   ratio %s\n' "$(spread %.2f "${ma[@]}")" "$(spread %.2f "${mb[@]}")" \
    "$(spread %.2f "${mr[@]}")"
}

compare "1 MB document" "$work/doc1m.html"
[[ -n "$manual" && -f "$manual" ]] && compare "manual $(basename "$manual") ($(($(stat -c %s "$manual") / 1024)) KB)" "$manual"
# libgumbo's time and memory grow with the square of the nesting (10,000
# levels: 30 s and 3 GB); it runs once, within 4 GB and 60 s, so that it
# cannot take the shared machine's memory. xmllint runs alternately with ours.
nested() {
  local file="$1" label="$2" a=() ma=() b=() mb=() r=() c=() mc=() rc=() rm=() t x m tb mm tc mh
  for ((i = 0; i < rounds; i++)); do
    read -r t x m < <(measure "$ours" "$file")
    read -r tb x mm < <(measure xmllint --html --noout "$file")
    read -r tc x mh < <(measure xmllint --html --huge --noout "$file")
    a+=("$t") ma+=("$m") b+=("$tb") mb+=("$mm") c+=("$tc") mc+=("$mh")
    r+=("$(echo "$t / ($tb + 0.005)" | bc -l)") rc+=("$(echo "$t / ($tc + 0.005)" | bc -l)")
    rm+=("$(echo "$m / $mh" | bc -l)")
  done
  printf '%s\n  ours: wall time %s s, peak memory %s MB, %s\n' "$label" "$(spread %.2f "${a[@]}")" "$(spread %.2f "${ma[@]}")" \
    "$("$ours" "$file" | sed 's/.*, //')"
  printf '  xmllint --html: wall time %s s, peak memory %s MB, ratio %s\n' "$(spread %.2f "${b[@]}")" \
    "$(spread %.2f "${mb[@]}")" "$(spread %.2f "${r[@]}")"
  printf '  xmllint --html --huge: wall time %s s, peak memory %s MB, ratio %s, memory ratio %s\n' \
    "$(spread %.2f "${c[@]}")" "$(spread %.2f "${mc[@]}")" "$(spread %.2f "${rc[@]}")" "$(spread %.2f "${rm[@]}")"
  if out=$( { ulimit -v 4194304; /usr/bin/time -f "%e %M" timeout 60 "$theirs" "$file" >/dev/null; } 2>&1 | tail -n 1) &&
      [[ "$out" =~ ^[0-9.]+\ [0-9]+$ ]]; then
    awk '{printf "  theirs (once): wall time %s s, peak memory %.0f MB\n", $1, $2 / 1024}' <<<"$out"
  else
    echo "  theirs (once): did not finish within 60 s and 4 GB"
  fi
}
nested "$work/nested10k.html" "10,000 nested <table><tr><td>"
nested "$work/nested.html" "100,000 nested <table><tr><td>"
nested "$work/nested-closed.html" "100,000 nested <table><tr><td> ... </td></tr></table>"
nested "$work/lists.html" "100,000 nested <ul><li>"
nested "$work/lists-closed.html" "100,000 nested <ul><li> ... </li></ul>"
