#!/usr/bin/env bash
# Writes README.txt of the Windows zip to standard output, from README.md: what a Windows
# sysop needs and no Linux section. It holds the opening of README.md (the screen and what
# VESTRA does; a paragraph that begins "On Linux" is left out), then the sections named
# below, each whole and in this order, then a word on the manuals the zip holds. A section
# named here that README.md no longer has fails the zip, so a renamed heading is noticed.
set -euo pipefail
readme=${1:?usage: windows-readme.sh README.md}
sections=("Windows" "Reading what it tells you" "What VESTRA promises")

awk -v wanted="$(printf '%s\n' "${sections[@]}")" '
  BEGIN { count = split(wanted, names, "\n"); for (i = 1; i <= count; i++) keep[names[i]] = i }
  function flush() {
    # A pointer to a Linux section points at the manual the zip holds instead.
    gsub(/[ \n]\(see "Every night"\)/, " (see vestra-nightly.txt)", paragraph)
    if (paragraph !~ /^On Linux/) printf "%s", paragraph
    paragraph = ""
  }
  NR == 1 && /^# / { print "# VESTRA for Windows"; opening = 1; next }
  /^```/ { fence = !fence }
  !fence && /^## / { if (opening) flush(); opening = 0; section = substr($0, 4); seen[section] = 1 }
  opening {
    if (!fence && $0 == "") { flush(); print ""; next }
    paragraph = paragraph $0 "\n"; next
  }
  section in keep { text[section] = text[section] $0 "\n" }
  END {
    if (opening) flush()
    for (i = 1; i <= count; i++) {
      if (names[i] == "") continue
      if (!(names[i] in seen)) { print "no section \"" names[i] "\" in README.md" > "/dev/stderr"; exit 1 }
      printf "%s", text[names[i]]
    }
  }
' "$readme" | cat -s
cat <<'TAIL'
## The manuals

`vestra.txt` is the manual of `vestra.exe`: the command line (`/U`, `/NL`), the config
file, the transaction log, every exit status. `vestra-nightly.txt` is that of
`vestra-nightly.exe`, which posts a night's log in parts and puts the copies in place.
TAIL
