# Shared by the example scripts, which source it with the program's path as
# their first argument (default: the build folder's tidewell).
# run_scenario FOLDER NAME runs NAME.par in FOLDER, console to NAME.console.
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

run_scenario() {
  cd "$here/$1"
  rm -rf results
  # Idle threads sleep instead of spinning, so the small examples also run
  # quickly on a busy machine (results do not depend on it).
  OMP_WAIT_POLICY=${OMP_WAIT_POLICY:-passive}
  export OMP_WAIT_POLICY
  "$bin" "$2.par" > "$2.console"
}
