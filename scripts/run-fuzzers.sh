#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (the whole tree instrumented, with
# address and undefined-behaviour sanitizers) into build-fuzz and runs each
# target for the given number of seconds (default 30) over a copy of its seed
# corpus in the build directory; the committed corpus in fuzz/corpus is never
# written. Fails when any target finds a crash; prints the executions per target.
#
# Usage: scripts/run-fuzzers.sh [seconds-per-target]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
if [[ ! $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [seconds-per-target]" >&2
  exit 2
fi

scripts/install-deps.sh

build=$PWD/build-fuzz
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DVADREL_BUILD_FUZZERS=ON \
  -DVADREL_BUILD_TESTS=OFF -DVADREL_BUILD_EXAMPLES=OFF -DVADREL_WERROR=ON
cmake --build "$build" -j"$(nproc)"

targets=(ObjectPathFuzzer ParameterPathFuzzer TargetedInvocationFuzzer EditHistoryFuzzer)
declare -A executions
failed=()

for target in "${targets[@]}"; do
  run=$build/fuzz/runs/$target
  rm -rf "$run"
  mkdir -p "$run/corpus"
  cp fuzz/corpus/"$target"/* "$run/corpus/"
  echo "== $target: ${seconds} s"
  # -timeout only stops an input that hangs; it is far above any normal input.
  status=0
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=60 -print_final_stats=1 \
    -artifact_prefix="$run/" "$run/corpus" >"$run/log.txt" 2>&1 || status=$?
  executions[$target]=$(sed -n 's/^stat::number_of_executed_units: *//p' "$run/log.txt" | tail -n 1)
  if [ "$status" -ne 0 ]; then
    failed+=("$target")
    echo "$target failed (exit status $status); the end of $run/log.txt:" >&2
    tail -n 40 "$run/log.txt" >&2
    for artifact in "$run"/crash-* "$run"/leak-* "$run"/timeout-* "$run"/oom-*; do
      [ -e "$artifact" ] || continue
      echo "input that failed: $artifact" >&2
      od -A d -c "$artifact" >&2
    done
  fi
done

echo
echo "executions per target (${seconds} s each):"
for target in "${targets[@]}"; do
  printf '  %-26s %s\n' "$target" "${executions[$target]:-unknown}"
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
echo "no target found a crash"
