#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test four times:
# g++ RelWithDebInfo (with the benchmarks built); g++ Debug with address and
# undefined-behaviour sanitizers and libstdc++'s assertions; clang++
# RelWithDebInfo, so that the suite holds under a second compiler; clang++
# RelWithDebInfo with the thread sanitizer (every test binary that can link
# there: not those that replace the global operator new, which the
# sanitizer's runtime defines). After the first build it also installs the
# tree and checks the package (scripts/check-package.sh). First of all it
# checks that ARCHITECTURE.md names only what the tree holds.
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
  timings+=("$(printf '%-11s %4d s' "$dir" $((SECONDS - start)))")
}

timings=()
run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVADREL_BUILD_BENCHMARKS=ON
scripts/check-package.sh build
run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DVADREL_SANITIZE=ON -DCMAKE_CXX_FLAGS=-D_GLIBCXX_ASSERTIONS
run_suite build-clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_suite build-tsan -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVADREL_TSAN=ON
printf 'build and test time on %s cores:\n' "$jobs"
printf '  %s\n' "${timings[@]}"
