# What the bench scripts share; each sources it after `set -euo pipefail`.
#   root                     the checkout
#   work                     a scratch folder, removed when the script ends
#   bench_program NAME       the path of the bench program NAME in the build
#                            ORV_BENCH_BUILD names (default build/bench); the
#                            script ends when it is not built
#   spread FORMAT VALUE...   "median (lowest-highest)" of the values, each in
#                            the printf format FORMAT
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

bench_program() {
  local p="${ORV_BENCH_BUILD:-$root/build/bench}/bench/$1"
  [[ -x "$p" ]] || { echo "build the benchmarks first (README): $p is missing" >&2; exit 1; }
  printf '%s\n' "$p"
}

spread() {
  local format="$1"
  shift
  printf '%s\n' "$@" | sort -g | awk -v f="$format" '{a[NR]=$1} END {printf f " (" f "-" f ")", a[int((NR+1)/2)], a[1], a[NR]}'
}
