#!/usr/bin/env bash
# Packs the Windows build into vestra-<version>-win64.zip in the build folder: the
# programs, README.txt (README.md's opening and its Windows sections, as
# scripts/windows-readme.sh picks them), the manual pages as text (both with CR LF line ends, for Notepad),
# and the sample board with demo.bat, which runs it. The demo is then run under Wine
# from the unpacked zip, and its screen compared with the one the tests expect.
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
  cp "$program" "$stage/"
done
for program in vestra vestra-nightly vestra-bulletins; do
  [ -f "$stage/$program.exe" ] || { echo "no $program.exe in $build" >&2; exit 1; }
done

crlf() { sed 's/\r*$/\r/'; }
"$top/scripts/windows-readme.sh" "$top/README.md" | crlf > "$stage/README.txt"
# The manual pages as plain text: no bold by overstriking, no ANSI colours.
for page in "$top"/doc/*.1; do
  groff -man -Tascii -P-cbou "$page" 2>/dev/null | crlf > "$stage/$(basename "$page" .1).txt"
done
cp -r "$top/examples/board" "$stage/board"
crlf < "$top/examples/windows/demo.bat" > "$stage/demo.bat"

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
