#!/bin/sh
# Fails when a source file includes a header of a layer above its own.
# Layers, bottom to top: core < input, output < classic, subgrid < run.
# Usage: check_layers.sh SRC_DIR
src=${1:-src}
status=0
check() {  # folder, pattern of folders it must not include
  for f in "$src/$1"/*; do
    [ -f "$f" ] || continue
    bad=$(grep -n -E "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"(\.\./)*($2)/" "$f")
    if [ -n "$bad" ]; then
      echo "$f includes a header of a higher layer:"
      echo "$bad"
      status=1
    fi
  done
}
check core 'input|output|classic|subgrid|run'
check input 'output|classic|subgrid|run'
check output 'input|classic|subgrid|run'
check classic 'subgrid|run'
check subgrid 'classic|run'
exit $status
