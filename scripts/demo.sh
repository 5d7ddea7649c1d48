#!/usr/bin/env bash
# Runs VESTRA on the sample board in a scratch copy (demo/), so the repository stays clean,
# and shows what it produced.
set -euo pipefail
vestra=$(realpath "$1")
top=$(cd "$(dirname "$0")/.." && pwd)
demo="$top/demo"

rm -rf "$demo"
cp -r "$top/examples/board" "$demo"
cd "$demo"
read -r -a args < "$top/examples/command-line"

echo "== Sample board copied to $demo"
echo "== Running: vestra ${args[*]}   (drive C: is $demo/c)"
echo
status=0
VESTRA_DRIVE_C="$demo/c" "$vestra" "${args[@]}" || status=$?
echo
echo "== Exit status: $status"
show() {
  echo
  echo "== $1"
  # Listings are code page 437 with CR LF; show them as the board would.
  iconv -f CP437 -t UTF-8 "$1" 2>/dev/null | tr -d '\r' || tr -d '\r' < "$1"
}
for file in outfile.dat VESTRA.LOG VESTRA.ERR; do
  [ -f "$file" ] && show "$file"
done
find . -path '*$vestra/*' -type f | sort | while read -r listing; do
  show "$listing"
done
exit 0
