#!/bin/sh
# Runs the bundled valley example: sh run_example.sh [path/to/tidewell]
. "$(cd "$(dirname "$0")" && pwd)/common.sh"
run_scenario valley valley
tail -n 1 results/valley.mass | awk '{printf "Finished at t = %s s after %s steps; water on the floodplain: %s m3\n", $1, $4, $6}'
echo "Results are in $here/valley/results (console output in $here/valley/valley.console):"
echo "  valley.mass (mass balance), valley.stage / valley.velocity (stage points),"
echo "  valley.discharge (gauge lines), valley-NNNN.wd / .elev (hourly depths),"
echo "  valley.max, valley.mxe, valley.maxtm, valley.inittm, valley.totaltm, valley.maxHaz (end of run)"
