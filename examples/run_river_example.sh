#!/bin/sh
# Runs the bundled river example: sh run_river_example.sh [path/to/tidewell]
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
cd "$here/river"
rm -rf results
# Idle threads sleep instead of spinning, so the small example also runs
# quickly on a busy machine (results do not depend on it).
OMP_WAIT_POLICY=${OMP_WAIT_POLICY:-passive}
export OMP_WAIT_POLICY
"$bin" river.par > river.console
tail -n 1 results/river.mass | awk '{printf "Finished at t = %s s after %s steps; water in the valley: %s m3\n", $1, $4, $6}'
echo "Results are in $here/river/results (console output in $here/river/river.console):"
echo "  river.mass (mass balance), river-NNNN.wd / .elev (hourly depths),"
echo "  river-river0-NNNN.profile (hourly long profiles of the river and its tributary),"
echo "  river.max, river.mxe, river.maxtm, river.inittm, river.totaltm (end of run)"
