#!/usr/bin/env bash
# Builds the Debian package from a configured build folder (the programs and the pages it
# holds, not the test programs), installs it with dpkg into a scratch root and runs the
# installed programs: the usage screen must be the one the build prints, the installed
# vestra must give the sample-board scenario's screen and files, the manual pages, the
# copyright and the changelog must be in place, and lintian must find no error in it.
#
#   scripts/check-package.sh [BUILD [arm64 | armhf]]
#
# JOBS=n builds with n jobs (default: the processors).
set -euo pipefail
scripts=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
[ -f "$build/CMakeCache.txt" ] || {
  echo "check-package: $build is not a configured build folder" >&2
  exit 2
}
# "arm64" or "armhf" for the package of a 64-bit or 32-bit ARM cross build: dpkg is told
# to take its foreign architecture, and every program it holds runs under qemu-aarch64 or
# qemu-arm.
arch=${2:-}
run=()
dpkg_arch=()
case "$arch" in
  arm64 | armhf)
    "$scripts/ensure-deps.sh" "$arch"
    emulator=qemu-aarch64
    [ "$arch" = armhf ] && emulator=qemu-arm
    run=("$(command -v $emulator)")
    dpkg_arch=(--force-architecture)
    ;;
  "") "$scripts/ensure-deps.sh" package ;;
  *) echo "check-package: no such architecture: $arch" >&2; exit 2 ;;
esac
command -v lintian >/dev/null 2>&1 || {
  echo "lintian is not installed: run scripts/ensure-deps.sh ${arch:-package} as root" >&2
  exit 1
}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

log="$root/log"
fail() { cat "$log" >&2; echo "$1" >&2; exit 1; }
cmake --build "$build" -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}" --target vestra_package_files
(cd "$build" && rm -f vestra_*.deb && cpack -G DEB) >"$log" 2>&1 || fail "cpack failed"
package=$(ls "$build"/vestra_*.deb)

# A dpkg database of its own, so the machine's packages are not touched. The libraries
# the package depends on are the machine's, not the scratch root's, hence --force-depends.
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg --root="$root" --log=/dev/null --force-not-root --force-depends --force-script-chrootless \
  "${dpkg_arch[@]}" -i "$package" >"$log" 2>&1 || fail "dpkg could not install $package"
dpkg --root="$root" -s vestra | grep -q '^Status: install ok installed$' || fail "not installed"

installed="$root/usr/bin/vestra"
test -x "$installed"
test -s "$root/usr/share/man/man1/vestra.1.gz"
gzip -dc "$root/usr/share/man/man1/vestra.1.gz" | grep -q '^\.SH EXIT STATUS$'
test -x "$root/usr/bin/vestra-nightly"
gzip -dc "$root/usr/share/man/man1/vestra-nightly.1.gz" | grep -q '^\.SH PROMISES$'
test -x "$root/usr/libexec/vestra/vestra-nightly-run"
test -s "$root/usr/lib/systemd/system/vestra-nightly.service"
test -s "$root/usr/lib/systemd/system/vestra-nightly.timer"
# The settings come commented out: nothing runs until the sysop fills them in.
! grep -q '^[^#]' "$root/etc/vestra/nightly.conf" || fail "nightly.conf is not all comments"
grep -qx /etc/vestra/nightly.conf "$root/var/lib/dpkg/info/vestra.conffiles" || fail "no conffile"
# Debian's copyright and changelog, the changelog naming the version packed.
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$root/usr/share/doc/vestra/copyright" || fail "no machine-readable copyright"
version=$(dpkg-deb -f "$package" Version)
gzip -dc "$root/usr/share/doc/vestra/changelog.gz" | sed -n 1p | grep -qF "vestra ($version)" ||
  fail "the changelog's first entry is not version $version"
# A Linux package holds no Windows file (the Windows sample's demo.bat and the like).
windows_files=$(dpkg-deb -c "$package" | grep -iE '\.(bat|cmd|exe|dll)$' || true)
[ -z "$windows_files" ] || fail "Windows files in $package: $windows_files"
# Lintian's errors fail the package; its warnings are shown. The ARM programs are linked
# statically on purpose, so that one package runs on any ARM system of its kind.
lintian_options=(--fail-on error)
[ -n "$arch" ] && lintian_options+=(--suppress-tags statically-linked-binary)
lintian "${lintian_options[@]}" "$package" >"$log" 2>&1 || fail "lintian finds errors in $package"
grep -E '^[WE]: ' "$log" || true
status=0
"${run[@]}" "$root/usr/bin/vestra-nightly" > "$root/nightly-usage" || status=$?
[ "$status" -eq 2 ] || fail "installed vestra-nightly without arguments exited $status"
"${run[@]}" "$root/usr/bin/vestra-nightly" --version | grep -qx "vestra-nightly [0-9.]*" ||
  fail "installed vestra-nightly --version"
# vestra-bulletins: its manual page, its usage and version, and the bulletins of the
# installed sample board.
gzip -dc "$root/usr/share/man/man1/vestra-bulletins.1.gz" | grep -q '^\.SH EXIT STATUS$' ||
  fail "no manual page of vestra-bulletins"
status=0
"${run[@]}" "$root/usr/bin/vestra-bulletins" > /dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "installed vestra-bulletins without arguments exited $status"
"${run[@]}" "$root/usr/bin/vestra-bulletins" --version | grep -qx "vestra-bulletins [0-9.]*" ||
  fail "installed vestra-bulletins --version"
cp -r "$root/usr/share/doc/vestra/examples/board" "$root/bulletins-board"
(cd "$root/bulletins-board" && VESTRA_DRIVE_C=c "${run[@]}" "$root/usr/bin/vestra-bulletins" \
  'c:\pcb\vestra.cfg' out > "$log" 2>&1) || fail "installed vestra-bulletins fails the sample board"
for made in TOPFILES.TXT TOPFILES.ANS NEWFILES.TXT NEWFILES.ANS UPLOADRS.TXT UPLOADRS.ANS \
  files.html; do
  test -s "$root/bulletins-board/out/$made" || fail "installed vestra-bulletins made no $made"
done
grep -qx 'ExecStart=/usr/libexec/vestra/vestra-nightly-run' \
  "$root/usr/lib/systemd/system/vestra-nightly.service" || fail "the unit does not run the night"
# A check ahead of the night would hold back the night that settles what it finds.
! grep -q '^ExecStartPre=' "$root/usr/lib/systemd/system/vestra-nightly.service" ||
  fail "the unit runs something before the night"

status=0
"${run[@]}" "$installed" > "$root/usage" || status=$?
[ "$status" -eq 0 ] || fail "installed vestra exited $status"
"${run[@]}" "$build/vestra" > "$root/usage.expected"
cmp "$root/usage.expected" "$root/usage"
grep -q 'You must enter the config file and the Up/Download file' "$root/usage"
dpkg-deb -f "$package" Architecture | grep -qx "${arch:-$(dpkg --print-architecture)}" ||
  fail "not an ${arch:-$(dpkg --print-architecture)} package"
"$scripts/check-sample-board.sh" "$root/usr/share/doc/vestra/examples" "${run[@]}" \
  "$installed" > "$log" 2>&1 || fail "the installed program fails the sample board"
echo "package $(basename "$package") installs and runs"
