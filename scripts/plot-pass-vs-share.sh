#!/usr/bin/env bash
# Draws the first pass after an edit, the repeated pass, the rescan and the
# full comparison of the scaled-up host building against the share of walls
# changed (log-log) from the data that bench/summarize.py writes:
# scripts/plot-pass-vs-share.sh DATA SVG.
# Needs gnuplot (Debian package gnuplot-nox).
set -euo pipefail
[ $# -eq 2 ] || {
  echo "usage: $0 pass-vs-share.dat output.svg" >&2
  exit 2
}
data=$1
output=$2

gnuplot <<EOF
set terminal svg size 800,600 font "sans,13" background rgb "white"
set output "$output"
set title "Host's building, 50,105 objects: finding what changed after new Areas on some walls"
set logscale xy
set format x "%g"
set format y "%g"
set xlabel "walls changed (% of the 10,000 walls)"
set ylabel "time (ms, median; first pass: wall clock, others: CPU time)"
set grid xtics ytics mxtics mytics lc rgb "#dddddd"
set key below box Left reverse maxcols 1
plot "$data" using 2:(\$3 * 1e3) with linespoints lw 2 pt 7 title "first pass after an edit, old state dropped: compareTrees, 6 agents, their calls", \
     "$data" using 2:(\$4 * 1e3) with linespoints lw 1 dt 2 pt 6 title "the same pass repeated over the same two states", \
     "$data" using 2:(\$5 * 1e3) with linespoints lw 2 pt 5 title "rescan: look every wall up in the old state", \
     "$data" using 2:(\$6 * 1e3) with linespoints lw 2 pt 9 title "full comparison of every object"
EOF
