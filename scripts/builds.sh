# The project's two builds, configured in one place. Sourced by scripts/test.sh,
# which builds and tests both, and by scripts/run.sh, which builds the wizard in
# the optimised one: after the tests have run, the wizard is built already.
# Needs $root, the checkout's folder.
#
#   asan  build/test: clang, AddressSanitizer and UndefinedBehaviorSanitizer,
#         -O1, with libFuzzer's coverage so that the fuzz targets come from the
#         same build
#   rel   build/rel: gcc, Debian's default compiler, RelWithDebInfo, no
#         sanitizers: the program as users build and run it

# Compiler results are cached across checkouts: paths are taken relative to the
# checkout so that a fresh clone in another folder still hits the cache.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"

declare -A orv_build_dir=([asan]="$root/build/test" [rel]="$root/build/rel")
declare -A orv_build_cxx=([asan]=clang++ [rel]=g++)

# orv_configure BUILD: configures the build's folder (again: cmake keeps what is
# the same), and notes with which settings (orv_configured).
orv_configure() {
  local b=$1 dir=${orv_build_dir[$1]}
  # A build configured by an older version of these scripts with another
  # compiler starts again (cmake keeps the first compiler it found).
  if [[ -f "$dir/CMakeCache.txt" ]] && ! grep -q "^CMAKE_CXX_COMPILER:[A-Z]*=.*/${orv_build_cxx[$b]}\$" "$dir/CMakeCache.txt"; then
    rm -rf "$dir"
  fi
  case "$b" in
    # One clang build serves the tests and the fuzz targets: the libraries
    # are compiled once, and -O1 keeps the fuzzing fast.
    asan) CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
            -DORV_SANITIZE=ON -DORV_TESTS=ON -DORV_FUZZ=ON \
            -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" >/dev/null ;;
    # Line tables only (-g1), as the other build: debug information does not
    # change the code, and less of it builds faster. The benchmarks are
    # compiled here too (never run), so that one that no longer builds is seen;
    # the tests' switches change no library, so the wizard scripts/run.sh
    # builds here is the one users run.
    rel) CC=gcc CXX=g++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_SANITIZE=OFF \
           -DORV_TESTS=ON -DORV_BENCH=ON -DORV_TEST_PREFIX=rel: -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
           -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null ;;
    *) echo "unknown build \"$b\" (asan, rel)" >&2; return 2 ;;
  esac
  declare -f orv_configure >"$dir/configure-settings.txt"
}

# orv_configured BUILD: whether the build's folder is configured, with the
# settings orv_configure gives it now.
orv_configured() {
  local dir=${orv_build_dir[$1]}
  [[ -f "$dir/build.ninja" && "$(cat "$dir/configure-settings.txt" 2>/dev/null)" == "$(declare -f orv_configure)" ]]
}
