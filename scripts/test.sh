#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test, then builds
# again with address and undefined-behaviour sanitizers and runs them again.
# After the first build it also installs the tree into a temporary prefix,
# checks the exported symbols and builds the consumer host against it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

run_suite() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DVADREL_WERROR=ON "$@"
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && ctest --output-on-failure -j"$jobs")
}

run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVADREL_BUILD_BENCHMARKS=ON
scripts/check-package.sh build
run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DVADREL_SANITIZE=ON
