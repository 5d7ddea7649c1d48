#!/usr/bin/env bash
# Builds the Debian package from a configured build folder (the programs and the pages it
# holds, not the test programs), installs it with dpkg into a scratch root and runs the
# installed programs: the usage screen must be the one the build prints, the installed
# vestra must give the sample-board scenario's screen and files, the manual pages, the
# copyright and the changelog must be in place, lintian (every tag, pedantic ones too) must
# find no error and no warning in it, the programs must carry the distribution's
# hardening, and a second build of the same tree in another folder must give the same
# package, byte for byte. The package's time stamps are SOURCE_DATE_EPOCH, which is taken
# from the last commit (or, outside git, the changelog's last entry) unless it is set.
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
top=$(cd "$scripts/.." && pwd)
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$top" log -1 --format=%ct 2>/dev/null) ||
    SOURCE_DATE_EPOCH=$(date -d "$(sed -n 's/^ -- .*>  //p' "$top/dist/changelog" | head -1)" +%s)
fi
export SOURCE_DATE_EPOCH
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
# The documents over 4 KB are compressed, and the sample board is not: it runs as it is.
large=$(cd "$root/usr/share/doc/vestra" &&
  find . -type f -size +4k ! -name '*.gz' ! -path './examples/board/*')
[ -z "$large" ] || fail "documents over 4 KB left uncompressed: $large"
gzip -t "$root/usr/share/doc/vestra/README.md.gz" "$root"/usr/share/doc/vestra/examples/nights/*.gz ||
  fail "no README.md.gz or sample nights"
version=$(dpkg-deb -f "$package" Version)
gzip -dc "$root/usr/share/doc/vestra/changelog.gz" | sed -n 1p | grep -qF "vestra ($version)" ||
  fail "the changelog's first entry is not version $version"
# A Linux package holds no Windows file (the Windows sample's demo.bat and the like).
windows_files=$(dpkg-deb -c "$package" | grep -iE '\.(bat|cmd|exe|dll)$' || true)
[ -z "$windows_files" ] || fail "Windows files in $package: $windows_files"
# Lintian with every tag shown: an error or a warning fails the package, and so does a
# program without the hardening or with the compiler's notes left in. What the package
# holds on purpose (the sample's code page, the static ARM programs) is overridden in the
# package itself, each with its reason (dist/lintian-overrides).
lintian -I --pedantic --fail-on error,warning "$package" >"$log" 2>&1 ||
  fail "lintian finds errors or warnings in $package"
cat "$log"
! grep -E '^.: vestra: (hardening-|binary-has-unneeded-section)' "$log" >/dev/null ||
  fail "the programs of $package lack the hardening or keep the compiler's notes"
# The hardening itself, whatever lintian makes of a static program: the programs' start
# binds every symbol and makes its relocations read-only (a static one has none to bind).
for program in vestra vestra-nightly vestra-bulletins; do
  headers=$(readelf -lW -d "$root/usr/bin/$program" 2>/dev/null || true)
  grep -q GNU_RELRO <<<"$headers" || fail "$program has no read-only relocations"
  if grep -q '(NEEDED)' <<<"$headers"; then
    grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$headers" ||
      fail "$program is not bound at start"
  fi
done
# The same tree built again in another folder, with the same settings, packs the same
# bytes: no build time, no build folder and no order of the disk's own is in the package.
cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
configure=()
for setting in CMAKE_BUILD_TYPE CMAKE_TOOLCHAIN_FILE VESTRA_WERROR VESTRA_PORTABLE_SCAN \
    VESTRA_HARDENING; do
  value=$(cached "$setting")
  [ -z "$value" ] || configure+=("-D$setting=$value")
done
second="$root/second-build"
{
  cmake -S "$(cached CMAKE_HOME_DIRECTORY)" -B "$second" "${configure[@]}" &&
    cmake --build "$second" -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}" \
      --target vestra_package_files &&
    (cd "$second" && cpack -G DEB)
} >"$log" 2>&1 || fail "the second build of the package failed"
cmp "$package" "$second/$(basename "$package")" >"$log" 2>&1 ||
  fail "a second build of the same tree gives another $(basename "$package")"
rm -rf "$second"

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
# The unit's confinement as systemd rates it, the unit alone (as root, which the helper
# refuses) and with the drop-in the sysop writes (the board's user and folders): above
# the figures reached (1.0 and 0.6 of 10), a setting has been lost.
if systemd-analyze security --help 2>&1 | grep -q -- --offline; then
  unit=vestra-nightly.service
  rate() {
    systemd-analyze security --offline=yes --root="$root" --threshold="$1" "$unit" >"$log" 2>&1 ||
      fail "systemd-analyze rates $unit $2 above $(($1 / 10)).$(($1 % 10))"
  }
  rate 10 "alone"
  mkdir -p "$root/etc/systemd/system/$unit.d"
  printf '[Service]\nUser=bbs\nReadWritePaths=/srv/bbs\n' >"$root/etc/systemd/system/$unit.d/board.conf"
  rate 6 "with the board's drop-in"
  grep 'Overall exposure' "$log"
  rm -r "$root/etc/systemd/system/$unit.d"
else
  echo "no systemd-analyze security --offline here: the unit's confinement is not rated"
fi
# The helper as root: under the unit it refuses to run the night unconfined; by hand it
# reads nightly.conf (quoted values, the switches as words) and runs the night as
# VESTRA_USER, saying what vestra-nightly says with the same settings. Not root, it runs
# as the user it is, which must be the one VESTRA_USER names.
if [ -z "$arch" ] && [ "$(id -u)" -eq 0 ]; then
  helper="$root/usr/libexec/vestra/vestra-nightly-run"
  board="$root/helper-board"
  cp -r "$root/usr/share/doc/vestra/examples/board" "$board"
  cat >"$root/nightly.conf" <<CONF
# a comment line, and a setting commented out
#VESTRA_SWITCHES=/U
VESTRA_FOLDER="$board/c/pcb/main"
VESTRA_CONFIG='c:/pcb/vestra.cfg'
VESTRA_LOG=c:/pcb/main/Download.txt
VESTRA_SWITCHES=/U /NL
VESTRA_DRIVE_C=$board/c
VESTRA_USER=root
CONF
  status=0
  VESTRA_NIGHTLY_UNIT=$unit VESTRA_NIGHTLY_CONF="$root/nightly.conf" "$helper" >"$log" 2>&1 ||
    status=$?
  { [ "$status" -eq 2 ] && grep -q "systemctl edit $unit" "$log"; } ||
    fail "the helper under the unit as root exited $status"
  status=0
  env -i PATH="$PATH" VESTRA_NIGHTLY_CONF="$root/nightly.conf" "$helper" --check \
    >"$root/helper-check" 2>&1 || status=$?
  expected=0
  (cd "$board/c/pcb/main" && env -i PATH="$PATH" VESTRA_DRIVE_C="$board/c" \
    "$root/usr/bin/vestra-nightly" --check c:/pcb/vestra.cfg c:/pcb/main/Download.txt /U /NL \
    >"$root/direct-check" 2>&1) || expected=$?
  { [ "$status" -eq "$expected" ] && cmp -s "$root/direct-check" "$root/helper-check"; } || {
    cat "$root/helper-check" >"$log"
    fail "the helper's --check by hand (status $status) is not vestra-nightly's ($expected)"
  }
  chmod 755 "$root"
  status=0
  setpriv --reuid=nobody --regid=nogroup --clear-groups env -i PATH="$PATH" \
    VESTRA_NIGHTLY_CONF="$root/nightly.conf" "$helper" --check >"$log" 2>&1 || status=$?
  { [ "$status" -eq 2 ] && grep -q 'runs as nobody, but VESTRA_USER' "$log"; } ||
    fail "the helper run by another user than VESTRA_USER exited $status"
fi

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
