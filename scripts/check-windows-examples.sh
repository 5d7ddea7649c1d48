#!/usr/bin/env bash
# The README's Windows examples, typed as written into cmd under Wine: each on a fresh copy
# of the sample board on drive D: (D:\dosbox\c, as the examples keep it), with the zip
# unpacked to C:\vestra as the README says (make windows-zip makes it first). An example of several lines is run as a batch file of those
# lines, each line's failure ending it with its status; a batch file the README shows
# whole is run as it stands. Registering a task with the Task Scheduler (schtasks) is
# the one example not run: it changes the machine, not the board.
#
#   scripts/check-windows-examples.sh [WINDOWS_BUILD]
#
# WINEPREFIX names the Windows that Wine keeps (default: WINDOWS_BUILD/wine).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-build-windows}")
export WINEPREFIX=${WINEPREFIX:-$build/wine} WINEDEBUG=-all

version=$(sed -n 's/^project(vestra VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
zip="$build/vestra-$version-win64.zip"
[ -f "$zip" ] || { echo "check-windows-examples: no $zip (make windows-zip)" >&2; exit 2; }

drive="$WINEPREFIX/dosdevices/d:"
programs="$WINEPREFIX/drive_c/vestra"
[ ! -e "$drive" ] || { echo "check-windows-examples: drive D: is taken in $WINEPREFIX" >&2; exit 2; }
[ ! -e "$programs" ] || { echo "check-windows-examples: C:\\vestra is taken in $WINEPREFIX" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/vestra-windows-examples-XXXXXX")
cleanup() {
  rm -f "$drive"
  rm -rf "$work" "$programs"
}
trap cleanup EXIT
unzip -q "$zip" -d "$work/unpacked"
mv "$work/unpacked/vestra-$version-win64" "$programs"
ln -s "$work" "$drive"

# The fenced blocks of the README's Windows part, one file each, as CR LF batch lines.
awk -v out="$work/example" '
  /^## / { windows = ($0 ~ /^## Windows/) }
  windows && /^```/ { if (inside) { inside = 0 } else { inside = 1; n++ } ; next }
  windows && inside { print > (out "-" n ".txt") }
' "$top/README.md"

fresh_board() {
  rm -rf "$work/dosbox"
  mkdir -p "$work/dosbox/c"
  cp -r "$top/examples/board/c/." "$work/dosbox/c/"
  cp -r "$top/examples/board/upload" "$work/dosbox/c/pcb/main/"
}

ran=0
failed=0
for example in "$work"/example-*.txt; do
  [ -e "$example" ] || continue
  grep -qiE '(^|[\\ ])(vestra|vestra-nightly|vestra-bulletins)\.exe' "$example" || continue
  if grep -qi '^schtasks ' "$example"; then
    echo "not run (it registers a task with the Task Scheduler): $(head -n 1 "$example")"
    continue
  fi
  fresh_board
  if head -n 1 "$example" | grep -qi '^@echo off'; then
    sed 's/$/\r/' "$example" > "$work/example.bat"
  else
    while IFS= read -r line; do
      printf '%s\r\n@if errorlevel 1 exit /b %%errorlevel%%\r\n' "$line"
    done < "$example" > "$work/example.bat"
  fi
  status=0
  wine cmd /c 'D:\example.bat' > "$work/output" 2>&1 || status=$?
  ran=$((ran + 1))
  if [ "$status" -ne 0 ]; then
    failed=$((failed + 1))
    echo "the README's Windows example ended $status:" >&2
    sed 's/^/    /' "$example" >&2
    tail -n 5 "$work/output" | sed 's/^/  > /' >&2
  fi
done
wineserver -w || true

[ "$ran" -gt 0 ] || { echo "check-windows-examples: the README shows no Windows example" >&2; exit 1; }
echo "the README's Windows examples: $ran run, $failed failed"
[ "$failed" -eq 0 ]
