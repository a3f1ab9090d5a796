#!/usr/bin/env bash
# Builds the benchmark programs (Release, -O2) in build-bench, runs every one
# with Google Benchmark's JSON kept in build-bench/results/, then the rows of
# the thread goals pinned to 4 cores (taskset -c 0-3, results/Threads4-*.json),
# and prints the table of figures and goal ratios (also kept as
# build-bench/results/summary.md).
# Then draws the first and the repeated pass, the rescan and the full
# comparison against the share of changed walls into
# build-bench/results/pass-vs-share.svg and copies it to docs/pass-vs-share.svg
# (needs gnuplot, installed like the other packages; left out when it cannot be).
# Arguments are passed to every benchmark program, e.g. --benchmark_repetitions=1.
set -euo pipefail
"$(dirname "$0")/install-deps.sh"
cd "$(dirname "$0")/.."
plot=yes
scripts/install-deps.sh gnuplot-nox || {
  echo "Without gnuplot the plot of the pass against the share of changed walls is left out." >&2
  plot=no
}
build=build-bench
results=$build/results
cores=$(nproc)
jobs=$((cores < 4 ? cores : 4))

command -v python3 >/dev/null || {
  echo "python3 is needed to print the table: apt-get install -y python3" >&2
  exit 1
}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DVADREL_BUILD_BENCHMARKS=ON -DVADREL_BUILD_TESTS=OFF -DVADREL_BUILD_EXAMPLES=OFF -DVADREL_WERROR=ON >/dev/null
cmake --build "$build" -j"$jobs"

# Five short repetitions per benchmark, run in random order so that a busy
# moment of the machine spreads over all figures; the table shows the medians.
# run NAME COMMAND... runs a benchmark program (COMMAND, which may start with
# taskset and end with flags of its own) with these flags and the script's
# arguments, its JSON kept as results/NAME.json and its console output as
# results/NAME.txt (shown when the program fails).
mkdir -p "$results"
arguments=("$@")
run() {
  local name=$1
  shift
  echo "Running $name ..."
  "$@" --benchmark_min_time=0.2 --benchmark_repetitions=5 \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/$name.json" --benchmark_out_format=json "${arguments[@]}" \
    </dev/null >"$results/$name.txt" 2>&1 || {
    cat "$results/$name.txt" >&2
    exit 1
  }
}
for program in StateBench AgentBench BuildingBench HostBench; do
  run "$program" "$build/bench/$program"
done

# The rows of the thread goals again, pinned to cores 0-3 so that oneTBB sees
# 4 CPUs: each program with a filter of its rows, into results/Threads4-<program>.json
# (those of an earlier run removed first, so that the table never shows them).
rm -f "$results"/Threads4-*.json
if [ "$cores" -ge 4 ] && command -v taskset >/dev/null; then
  while read -r program rows; do
    run "Threads4-$program" taskset -c 0-3 "$build/bench/$program" --benchmark_filter="$rows"
  done <<'ROWS'
StateBench ^pass/balanced/1000000/first-pass
BuildingBench ^building/pass/changed/[0-9]+/first-pass/threads:[14]/
HostBench ^host/pass/200/first-pass/threads:
ROWS
else
  echo "Fewer than 4 cores or no taskset: the thread goals, measured on 4 cores, are left out." >&2
fi
echo
rm -f "$results/pass-vs-share.dat"
python3 bench/summarize.py "$results" "$cores" | tee "$results/summary.md"

# summarize.py writes the plot's data when the run holds the share figures.
if [ "$plot" = yes ] && [ -f "$results/pass-vs-share.dat" ]; then
  scripts/plot-pass-vs-share.sh "$results/pass-vs-share.dat" "$results/pass-vs-share.svg"
  mkdir -p docs
  cp "$results/pass-vs-share.svg" docs/pass-vs-share.svg
  echo "Plot: $results/pass-vs-share.svg, copied to docs/pass-vs-share.svg"
fi
