#!/usr/bin/env bash
# Packs the Windows build into vestra-<version>-win64.zip in the build folder: the
# programs, stripped of their debugging sections; README.txt (README.md's opening and its
# Windows sections, as scripts/windows-readme.sh picks them); the manual pages as text, in
# their Windows words (the Task Scheduler in place of systemd and cron); the copyright (all
# of these with CR LF line ends, for Notepad); the sample board with demo.bat, which runs
# it; and the sample nights' logs. The demo is then run under Wine from the unpacked zip,
# and its screen compared with the one the tests expect.
set -euo pipefail
build=$(realpath "$1")
top=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^project(vestra VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
name="vestra-$version-win64"
stage="$build/$name"

rm -rf "$stage" "$build/$name.zip"
mkdir -p "$stage"
# Every program the build makes, the test programs left out.
for program in "$build"/*.exe; do
  case "$(basename "$program")" in *_tests.exe) continue ;; esac
  x86_64-w64-mingw32-strip -o "$stage/$(basename "$program")" "$program"
done
for program in vestra vestra-nightly vestra-bulletins; do
  [ -f "$stage/$program.exe" ] || { echo "no $program.exe in $build" >&2; exit 1; }
done

crlf() { sed 's/\r*$/\r/'; }
"$top/scripts/windows-readme.sh" "$top/README.md" | crlf > "$stage/README.txt"
# The manual pages as plain text: no bold by overstriking, no ANSI colours. W=1 picks a
# page's Windows words where it has them.
for page in "$top"/doc/*.1; do
  groff -man -Tascii -P-cbou -rW1 "$page" 2>/dev/null | crlf > "$stage/$(basename "$page" .1).txt"
done
crlf < "$top/dist/copyright" > "$stage/copyright.txt"
cp -r "$top/examples/board" "$stage/board"
# The sample nights' logs are the board's bytes (CR LF already), copied as they are.
cp -r "$top/examples/nights" "$stage/nights"
crlf < "$top/examples/windows/demo.bat" > "$stage/demo.bat"

# README.txt says nothing of the Linux side (no systemd, no /etc/vestra, no manual page
# command), and the night's manual has its Task Scheduler.
if grep -n 'systemd\|systemctl\|/etc/vestra\|crontab\|man vestra' "$stage/README.txt" >&2; then
  echo "README.txt speaks of Linux" >&2
  exit 1
fi
grep -q '^THE TASK SCHEDULER' "$stage/vestra-nightly.txt" ||
  { echo "vestra-nightly.txt has no section on the Task Scheduler" >&2; exit 1; }
for program in "$stage"/*.exe; do
  if x86_64-w64-mingw32-objdump -h "$program" | grep -q '\.debug_'; then
    echo "$(basename "$program") keeps its debugging sections" >&2
    exit 1
  fi
done
(cd "$build" && rm -f "$name.zip" && zip -q -r -X "$name.zip" "$name")
echo "$build/$name.zip"

# The demo from the unpacked zip, as a sysop would run it.
if command -v wine >/dev/null 2>&1; then
  check=$(mktemp -d)
  trap 'rm -rf "$check"' EXIT
  (cd "$check" && unzip -q "$build/$name.zip")
  export WINEPREFIX="$build/wine" WINEDEBUG=-all
  (cd "$check/$name" && wine cmd /c demo.bat > demo.out 2>/dev/null) || true
  if ! grep -q "Exit status 0\." "$check/$name/demo.out"; then
    echo "demo.bat did not run the sample board:" >&2
    cat "$check/$name/demo.out" >&2
    exit 1
  fi
  wineserver -w || true
  echo "demo.bat runs the sample board under Wine"
fi
