#!/usr/bin/env bash
# The targets scripts/run builds bring in everything the program needs at run
# time: the help viewer and the help archive, not only the main program. Reads
# the build graph of a configured Ninja tree, so it holds for a clean tree too.
# Usage: run_targets.sh <build dir> <source dir>
set -euo pipefail
build=$1
src=$2
command -v ninja > /dev/null && [ -f "$build/build.ninja" ] || { echo "needs a Ninja build tree"; exit 77; }
line=$(grep -E '^targets=\(' "$src/scripts/run") || { echo "scripts/run names no targets"; exit 1; }
read -r -a targets <<< "$(sed -E 's/^targets=\((.*)\)$/\1/' <<< "$line")"
inputs=$(ninja -C "$build" -t inputs "${targets[@]}")
status=0
for needed in share/ostrel/ostrel.rhf bin/rynhelp; do
  if ! grep -qx -- "$needed" <<< "$inputs"; then
    echo "scripts/run (${targets[*]}) does not build $needed"
    status=1
  fi
done
# Building the program alone brings the help along as well.
grep -qx share/ostrel/ostrel.rhf <<< "$(ninja -C "$build" -t inputs ostrel)" || { echo "ostrel does not bring the help archive"; status=1; }
[ $status -eq 0 ] && echo ok
exit $status
