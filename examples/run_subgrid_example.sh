#!/bin/sh
# Runs the bundled sub-grid example: sh run_subgrid_example.sh [path/to/tidewell]
set -e
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-"$here/../build/tidewell"}
case "$bin" in
  /*) ;;
  *) bin="$(pwd)/$bin" ;;
esac
if [ ! -x "$bin" ]; then
  echo "ERROR: tidewell program not found at $bin (build it with make)" >&2
  exit 1
fi
cd "$here/subgrid"
rm -rf results
# Idle threads sleep instead of spinning, so the small example also runs
# quickly on a busy machine (results do not depend on it).
OMP_WAIT_POLICY=${OMP_WAIT_POLICY:-passive}
export OMP_WAIT_POLICY
"$bin" catchment.par > catchment.console
tail -n 1 results/catchment.mass | awk '{printf "Finished at t = %s s after %s steps; water in the catchment: %s m3, flowing out: %s m3/s\n", $1, $4, $6, $9}'
echo "Results are in $here/subgrid/results (console output in $here/subgrid/catchment.console):"
echo "  catchment.mass (mass balance), catchment.stage (stage points),"
echo "  catchment-NNNN.wd / .wdfp / .elev (hourly depths: from the channel bed, above the banks, water surface),"
echo "  catchment.max, catchment.mxe, catchment.maxtm, catchment.inittm, catchment.totaltm (end of run)"
