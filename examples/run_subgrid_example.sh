#!/bin/sh
# Runs the bundled sub-grid example: sh run_subgrid_example.sh [path/to/tidewell]
. "$(cd "$(dirname "$0")" && pwd)/common.sh"
run_scenario subgrid catchment
tail -n 1 results/catchment.mass | awk '{printf "Finished at t = %s s after %s steps; water in the catchment: %s m3, flowing out: %s m3/s\n", $1, $4, $6, $9}'
echo "Results are in $here/subgrid/results (console output in $here/subgrid/catchment.console):"
echo "  catchment.mass (mass balance), catchment.stage (stage points),"
echo "  catchment-NNNN.wd / .wdfp / .elev (hourly depths: from the channel bed, above the banks, water surface),"
echo "  catchment.max, catchment.mxe, catchment.maxtm, catchment.inittm, catchment.totaltm (end of run)"
