#!/usr/bin/env bash
# Builds the Debian package from a build folder, installs it with dpkg into a scratch root
# and runs the installed program: its usage screen must be the one the build prints, and
# the manual page must be in place.
set -euo pipefail
build=$(realpath "${1:-build}")
"$(dirname "$0")/ensure-deps.sh" package
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

log="$root/log"
fail() { cat "$log" >&2; echo "$1" >&2; exit 1; }
(cd "$build" && rm -f vestra_*.deb && cpack -G DEB) >"$log" 2>&1 || fail "cpack failed"
package=$(ls "$build"/vestra_*.deb)

# A dpkg database of its own, so the machine's packages are not touched. The libraries
# the package depends on are the machine's, not the scratch root's, hence --force-depends.
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg --root="$root" --log=/dev/null --force-not-root --force-depends --force-script-chrootless \
  -i "$package" >"$log" 2>&1 || fail "dpkg could not install $package"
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
status=0
"$root/usr/bin/vestra-nightly" > "$root/nightly-usage" || status=$?
[ "$status" -eq 2 ] || fail "installed vestra-nightly without arguments exited $status"
"$root/usr/bin/vestra-nightly" --version | grep -qx "vestra-nightly [0-9.]*" ||
  fail "installed vestra-nightly --version"
grep -qx 'ExecStartPre=/usr/libexec/vestra/vestra-nightly-run --check' \
  "$root/usr/lib/systemd/system/vestra-nightly.service" || fail "the unit does not check first"

status=0
"$installed" > "$root/usage" || status=$?
[ "$status" -eq 0 ] || fail "installed vestra exited $status"
"$build/vestra" > "$root/usage.expected"
cmp "$root/usage.expected" "$root/usage"
grep -q 'You must enter the config file and the Up/Download file' "$root/usage"
echo "package $(basename "$package") installs and runs"
