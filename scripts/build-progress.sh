#!/usr/bin/env bash
# Builds the programs in the given build folder and shows how far the build has come (on a
# fresh clone it takes a minute or two), without the compiler's command lines: on a
# terminal as one line that counts up, otherwise a line for each tenth. Errors and warnings
# still reach stderr; the status is the build's.
#   scripts/build-progress.sh BUILD JOBS
set -euo pipefail
build=$1
jobs=$2
if [ -t 1 ]; then ending=$'\r'; else ending=$'\n'; fi
printf 'Building VESTRA in %s/ ...%s' "$build" "$ending"
cmake --build "$build" -j "$jobs" | awk -v ending="$ending" -v build="$build" '
  /^\[ *[0-9]+%\]/ {
    percent = substr($0, 2, index($0, "%") - 2) + 0
    step = (ending == "\n") ? int(percent / 10) * 10 : percent
    if (step != shown) {
      printf "Building VESTRA in %s/ ... %3d%%%s", build, step, ending
      shown = step
      fflush()
    }
  }'
[ -t 1 ] && printf '\n'
exit 0
