#!/bin/sh
# Runs the bundled reservoir example: sh run_reservoir_example.sh [path/to/tidewell]
. "$(cd "$(dirname "$0")" && pwd)/common.sh"
run_scenario reservoir valley
awk 'NR > 1 { if ($7 + 0 > qin) qin = $7 + 0 } END { printf "Peak inflow of the river: %.1f m3/s\n", qin }' results/valley.mass
awk 'NR > 1 { q = $7 / $2; if (q > out) { out = q; at = $1 } if ($6 > level) level = $6 }
     END { printf "Peak release of the dam: %.1f m3/s at t = %.0f s; highest reservoir level: %.2f m (crest 50 m)\n", out, at, level }' results/valley.dam
echo "Results are in $here/reservoir/results (console output in $here/reservoir/valley.console):"
echo "  valley.dam (reservoir volume, inflow, level, release, spill and operation release per mass time),"
echo "  valley.mass (mass balance, the reservoir's storage included), valley.stage (above, at and below the dam),"
echo "  valley-NNNN.wd / .elev (hourly depths and water surface), valley.max (end of run)"
