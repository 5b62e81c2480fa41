#!/bin/sh
# Runs the bundled valley example: sh run_example.sh [path/to/tidewell]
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
cd "$here/valley"
rm -rf results
# Idle threads sleep instead of spinning, so the small example also runs
# quickly on a busy machine (results do not depend on it).
OMP_WAIT_POLICY=${OMP_WAIT_POLICY:-passive}
export OMP_WAIT_POLICY
"$bin" valley.par > valley.console
tail -n 1 results/valley.mass | awk '{printf "Finished at t = %s s after %s steps; water on the floodplain: %s m3\n", $1, $4, $6}'
echo "Results are in $here/valley/results (console output in $here/valley/valley.console):"
echo "  valley.mass (mass balance), valley.stage / valley.velocity (stage points),"
echo "  valley.discharge (gauge lines), valley-NNNN.wd / .elev (hourly depths),"
echo "  valley.max, valley.mxe, valley.maxtm, valley.inittm, valley.totaltm, valley.maxHaz (end of run)"
