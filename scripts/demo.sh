#!/usr/bin/env bash
# Runs VESTRA on a scratch copy of the sample board (demo/, which git ignores) and shows
# what the run did: the final screen, what changed in each listing, and the lines the run
# added to VESTRA.LOG and VESTRA.ERR. The board's files are code page 437 with CR LF; they
# are shown here as UTF-8.
set -euo pipefail
vestra=$(realpath "$1")
top=$(cd "$(dirname "$0")/.." && pwd)
demo="$top/demo"

rm -rf "$demo"
cp -r "$top/examples/board" "$demo"
cd "$demo"
read -r -a args < "$top/examples/command-line"

as_text() { iconv -f CP437 -t UTF-8 "$1" | tr -d '\r'; }
if [ -t 1 ]; then bold=$'\033[1m' plain=$'\033[0m'; else bold="" plain=""; fi
heading() { printf '\n%s== %s%s\n' "$bold" "$1" "$plain"; }
size_of() { if [ -f "$1" ]; then stat -c %s "$1"; else echo 0; fi; }

log_before=$(size_of VESTRA.LOG)
err_before=$(size_of VESTRA.ERR)
status=0
VESTRA_DRIVE_C="$demo/c" "$vestra" "${args[@]}" > screen.txt || status=$?

heading "vestra ${args[*]}   (in $demo, drive C: is $demo/c; exit status $status)"
cat screen.txt

heading "What changed in each listing"
find . -type d -name '$vestra' | sort | while read -r folder; do
  for copy in "$folder"/*; do
    source="$(dirname "$folder")/$(basename "$copy")"
    diff -u --label "${source#./}" --label "${copy#./}" <(as_text "$source") <(as_text "$copy") ||
      true
  done
done

heading "Lines this run added to VESTRA.LOG"
tail -c +"$((log_before + 1))" VESTRA.LOG | iconv -f CP437 -t UTF-8 | tr -d '\r'
heading "Lines this run added to VESTRA.ERR"
if [ "$(size_of VESTRA.ERR)" -gt "$err_before" ]; then
  tail -c +"$((err_before + 1))" VESTRA.ERR | iconv -f CP437 -t UTF-8 | tr -d '\r'
else
  echo "(none)"
fi
