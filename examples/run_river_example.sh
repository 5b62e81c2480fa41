#!/bin/sh
# Runs the bundled river example: sh run_river_example.sh [path/to/tidewell]
. "$(cd "$(dirname "$0")" && pwd)/common.sh"
run_scenario river river
tail -n 1 results/river.mass | awk '{printf "Finished at t = %s s after %s steps; water in the valley: %s m3\n", $1, $4, $6}'
echo "Results are in $here/river/results (console output in $here/river/river.console):"
echo "  river.mass (mass balance), river-NNNN.wd / .elev (hourly depths),"
echo "  river-river0-NNNN.profile (hourly long profiles of the river and its tributary),"
echo "  river.max, river.mxe, river.maxtm, river.inittm, river.totaltm (end of run)"
