#!/usr/bin/env bash
# Writes README.txt of the Windows zip to standard output, from README.md: what a Windows
# sysop needs and no Linux section. It holds the opening of README.md (the screen and what
# VESTRA does; a paragraph that begins "On Linux" is left out), then the sections named
# below, each whole and in this order, then a word on the manuals the zip holds. A sentence
# that begins "On Linux" is left out too, and a pointer to a section or a manual page the
# zip does not hold points at the manual's text file instead; a pointer left that README.txt
# cannot follow fails the zip. A section named here that README.md no longer has fails the
# zip, so a renamed heading is noticed.
set -euo pipefail
readme=${1:?usage: windows-readme.sh README.md}
text=$(mktemp)
trap 'rm -f "$text"' EXIT
sections=("Windows" "Reading what it tells you" "What VESTRA promises")

awk -v wanted="$(printf '%s\n' "${sections[@]}")" '
  BEGIN { count = split(wanted, names, "\n"); for (i = 1; i <= count; i++) keep[names[i]] = i }
  function flush() {
    # A pointer to a Linux section points at the manual the zip holds instead, and a
    # sentence about Linux alone is left out.
    gsub(/[ \n]\(see "Every night"\)/, " (see vestra-nightly.txt)", paragraph)
    gsub(/[ \n]\(see "Trying a listing by hand"\)/, " (see vestra.txt)", paragraph)
    if (paragraph ~ /^On Linux/) paragraph = ""
    gsub(/ ?On Linux [^.]*\.\n?/, "", paragraph)
    if (paragraph != "") printf "%s", paragraph
    paragraph = ""
  }
  NR == 1 && /^# / { print "# VESTRA for Windows"; opening = 1; next }
  /^```/ { fence = !fence }
  !fence && /^## / { if (opening) flush(); opening = 0; section = substr($0, 4); seen[section] = 1 }
  opening {
    if (!fence && $0 == "") { flush(); print ""; next }
    paragraph = paragraph $0 "\n"; next
  }
  section in keep {
    # A manual page is the text file of that name in the zip.
    line = $0
    gsub(/`man vestra-nightly`/, "`vestra-nightly.txt`", line)
    gsub(/`man vestra-bulletins`/, "`vestra-bulletins.txt`", line)
    gsub(/`man vestra`/, "`vestra.txt`", line)
    text[section] = text[section] line "\n"
  }
  END {
    if (opening) flush()
    for (i = 1; i <= count; i++) {
      if (names[i] == "") continue
      if (!(names[i] in seen)) { print "no section \"" names[i] "\" in README.md" > "/dev/stderr"; exit 1 }
      printf "%s", text[names[i]]
    }
  }
' "$readme" | cat -s > "$text"
cat >>"$text" <<'TAIL'
## The manuals

`vestra.txt` is the manual of `vestra.exe`: the command line (`/U`, `/NL`), the config
file, the transaction log, every exit status. `vestra-nightly.txt` is that of
`vestra-nightly.exe`, which posts a night's log in parts and puts the copies in place
(its Task Scheduler and its settings under THE TASK SCHEDULER and ENVIRONMENT).
`vestra-bulletins.txt` is that of `vestra-bulletins.exe`, which writes the bulletins and
the web page. `copyright.txt` says who holds the copyright and what you may do.
TAIL
# README.txt points only at what the zip holds: no manual page command, and a section
# named in quotes is one of its own.
if grep -n '`man \|man vestra' "$text" >&2; then
  echo "README.txt names a manual page command" >&2
  exit 1
fi
{ grep -o 'see "[^"]*"' "$text" || true; } | sed 's/^see "//; s/"$//' | sort -u | while IFS= read -r named; do
  grep -qx "## $named" "$text" || { echo "README.txt points to a section it lacks: \"$named\"" >&2; exit 1; }
done
cat "$text"
