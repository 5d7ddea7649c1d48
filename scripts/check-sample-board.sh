#!/usr/bin/env bash
# Runs the sample board of an examples folder (as a package installs it) on a scratch copy
# with the given program, its emulator first where it needs one, and compares the exit
# status, the screen and every file the run leaves with the sample-board scenario of
# tests/scenarios: the run's dates and times are masked in VESTRA.LOG and VESTRA.ERR, as
# there, and every other file of the board must be as it was.
#
#   scripts/check-sample-board.sh EXAMPLES PROGRAM...
set -euo pipefail
if [ $# -lt 2 ]; then
  sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
fail() {
  echo "sample board: $1" >&2
  exit 1
}
examples=$(realpath "$1")
shift
# The command runs in the board's copy, with no PATH: each of its words that names a file
# by a relative path (the program, or the program after its emulator) is made absolute,
# and a first word without a slash is looked up on this PATH.
command=("$@")
for i in "${!command[@]}"; do
  if [[ ${command[i]} == */* ]] && [ -e "${command[i]}" ]; then
    command[i]=$(realpath -s "${command[i]}")
  fi
done
if [[ ${command[0]} != */* ]]; then
  found=$(command -v "${command[0]}") || fail "no program ${command[0]} on PATH"
  command[0]=$found
fi
scenario="$(cd "$(dirname "$0")/.." && pwd)/tests/scenarios/sample-board"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp -r "$examples/board" "$work/board"
read -r -a args < "$examples/command-line"
status=0
# The environment is the drive setting alone, as in the scenarios.
(cd "$work/board" && exec env -i VESTRA_DRIVE_C=c "${command[@]}" "${args[@]}") > "$work/screen" ||
  status=$?

[ "$status" = "$(cat "$scenario/status")" ] || fail "exit status $status, not $(cat "$scenario/status")"
if ! cmp -s "$scenario/screen" "$work/screen"; then
  diff "$scenario/screen" "$work/screen" >&2 || true
  fail "the screen is not the expected one"
fi

masked() {
  case "${1,,}" in
    */vestra.log | */vestra.err)
      LC_ALL=C sed -E 's/[0-9]{2}-[0-9]{2}-[0-9]{4}/99-99-9999/g; s/[0-9]{2}:[0-9]{2}:[0-9]{2}/99:99:99/g' "$1"
      ;;
    *) cat "$1" ;;
  esac
}
while IFS= read -r path; do
  [ -f "$work/board/$path" ] || fail "$path is missing"
  cmp -s <(masked "$scenario/expected/$path") <(masked "$work/board/$path") ||
    fail "$path is not the expected one"
done < <(cd "$scenario/expected" && find . -type f ! -name .keep)
while IFS= read -r path; do
  [ -f "$scenario/expected/$path" ] && continue
  [ -f "$examples/board/$path" ] || fail "$path was made, and no expected file names it"
  cmp -s "$examples/board/$path" "$work/board/$path" || fail "$path was changed"
done < <(cd "$work/board" && find . -type f)
while IFS= read -r path; do
  [ -f "$work/board/$path" ] || fail "$path of the board is gone"
done < <(cd "$examples/board" && find . -type f)
echo "the sample board gives the expected screen and files"
