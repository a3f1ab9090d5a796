#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test four times:
# g++ RelWithDebInfo (with the benchmarks built); g++ Debug with address and
# undefined-behaviour sanitizers and libstdc++'s assertions; clang++
# RelWithDebInfo, so that the suite holds under a second compiler; clang++
# RelWithDebInfo with the thread sanitizer (every test binary that can link
# there: not those that replace the global operator new, which the
# sanitizer's runtime defines). That last build links a oneTBB built with the
# thread sanitizer into build-tsan-tbb (scripts/build-tsan-tbb.sh, once):
# the sanitizer sees no synchronisation inside Debian's uninstrumented libtbb
# and reports races in every parallel loop. The other builds use Debian's.
# After the first build it also installs the tree and checks the package
# (scripts/check-package.sh). First of all it checks that ARCHITECTURE.md
# names only what the tree holds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/check-architecture.sh
scripts/install-deps.sh
jobs=$(nproc)

run_suite() {
  local dir=$1
  shift
  local start=$SECONDS
  cmake -S . -B "$dir" -DVADREL_WERROR=ON "$@"
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && ctest --output-on-failure -j"$jobs")
  timings+=("$(printf '%-14s %4d s' "$dir" $((SECONDS - start)))")
}

timings=()
run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVADREL_BUILD_BENCHMARKS=ON
scripts/check-package.sh build
run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DVADREL_SANITIZE=ON -DCMAKE_CXX_FLAGS=-D_GLIBCXX_ASSERTIONS
run_suite build-clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
start=$SECONDS
tsan_tbb=$PWD/build-tsan-tbb
scripts/build-tsan-tbb.sh "$tsan_tbb"
timings+=("$(printf '%-14s %4d s' build-tsan-tbb $((SECONDS - start)))")
run_suite build-tsan -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVADREL_TSAN=ON \
  -DTBB_DIR="$tsan_tbb/lib/cmake/TBB"
# The test binaries must load that oneTBB, not Debian's, when they run.
if ! ldd build-tsan/tests/CallbackPoolThreadsTest | grep -qF "libtbb.so.12 => $tsan_tbb/lib/"; then
  echo "build-tsan/tests/CallbackPoolThreadsTest does not load the instrumented oneTBB of $tsan_tbb:" >&2
  ldd build-tsan/tests/CallbackPoolThreadsTest | grep libtbb >&2
  exit 1
fi
printf 'build and test time on %s cores:\n' "$jobs"
printf '  %s\n' "${timings[@]}"
