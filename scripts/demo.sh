#!/usr/bin/env bash
# Runs VESTRA on a scratch copy of the sample board (demo/, which git ignores) and shows
# what the run did: the final screen, what changed in each listing, and the lines the run
# added to VESTRA.LOG and VESTRA.ERR. Then two nights of vestra-nightly on another copy
# (demo/nights/): the first on a log of more than 500 records, the second on the next
# night's log. The board's files are code page 437 with CR LF; they are shown here as
# UTF-8.
set -euo pipefail
vestra=$(realpath "$1")
nightly=$(realpath "${2:-$(dirname "$1")/vestra-nightly}")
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
# The conflict lines stay on the last rows of a run that ended well; they read like a
# failure, and are none.
if grep -q '^Error, dir file has an U/L' screen.txt; then
  cat <<'TEXT'

(The last three lines are no failure: the run went on to its end. They stand for the
last conflict of the run: an entry of a listing already names its uploader and the log
names an uploader for it as well, so nothing was posted to that entry, not even its
downloads. Each conflict has its record in VESTRA.ERR, shown below: set those entries
right by hand.)
TEXT
fi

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

# Two nights on a fresh copy of the board: each night's log is put where the board writes
# it, as the board would have during the day.
nights="$demo/nights"
mkdir -p "$nights"
cp -r "$top/examples/board/." "$nights"
rm -f "$nights/c/pcb/main/Download.txt"
cd "$nights"
cp -r c before
listing_changes() {
  for listing in c/pcb/gen/dir1 c/pcb/gen/dir2; do
    diff -u --label "$listing (before)" --label "$listing (after)" \
      <(as_text "$1/${listing#c/}") <(as_text "$listing") | head -n 40 || true
  done
}
for night in 1 2; do
  log="$top/examples/nights/night$night-download.txt"
  cp "$log" c/pcb/main/Download.txt
  status=0
  VESTRA_DRIVE_C="$nights/c" "$nightly" "${args[@]}" > report.txt || status=$?
  heading "Night $night: vestra-nightly ${args[*]}   ($(wc -l < "$log") records; exit status $status)"
  cat report.txt
  heading "Night $night: what changed in the listings (the first lines of each change)"
  listing_changes before
  rm -rf before && cp -r c before
done
heading "What the nights keep in $nights/vestra.nightly"
find vestra.nightly -type f | sort
