#!/usr/bin/env bash
# The targets scripts/run builds bring in everything the program needs at run
# time: the help viewer and the help archive, not only the main program. Reads
# the commands a configured Ninja tree would run from clean.
# Usage: run_targets.sh <build dir> <source dir>
set -euo pipefail
build=$1
src=$2
command -v ninja > /dev/null && [ -f "$build/build.ninja" ] || { echo "needs a Ninja build tree"; exit 77; }
line=$(grep -E '^targets=\(' "$src/scripts/run") || { echo "scripts/run names no targets"; exit 1; }
read -r -a targets <<< "$(sed -E 's/^targets=\((.*)\)$/\1/' <<< "$line")"
# The commands a clean tree runs for those targets.
commands=$(ninja -C "$build" -t commands "${targets[@]}")
status=0
grep -q "ostrel\.rhf" <<< "$commands" || { echo "scripts/run (${targets[*]}) does not pack the help archive"; status=1; }
grep -q -- "-o bin/rynhelp " <<< "$commands" || { echo "scripts/run (${targets[*]}) does not build rynhelp"; status=1; }
# Building the program alone brings the help along as well.
alone=$(ninja -C "$build" -t commands ostrel)
grep -q "ostrel\.rhf" <<< "$alone" && grep -q -- "-o bin/rynhelp " <<< "$alone" || { echo "ostrel does not bring the help viewer and archive"; status=1; }
[ $status -eq 0 ] && echo ok
exit $status
