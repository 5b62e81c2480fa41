#!/bin/sh
# Runs the bundled example with the given tidewell binary.
set -e
BIN=${1:-../build/tidewell}
"$BIN" -version
