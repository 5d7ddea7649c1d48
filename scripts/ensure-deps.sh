#!/usr/bin/env bash
# Installs what the build needs (cmake, g++, GoogleTest) when it is missing: with apt-get
# when run as root, otherwise by naming the packages. With "package" it also sees to
# dpkg-dev, whose dpkg-shlibdeps works out the Debian package's dependencies, lintian,
# which checks the package, and lld, which links the programs the package carries without
# the maths library (the build takes GNU ld where lld is not there); with "bench" to what the benchmarks use (Google Benchmark,
# /usr/bin/time, libfaketime); with "fuzz" to clang and its libFuzzer, which the fuzz targets
# are built with; with "windows" to the MinGW-w64 cross compiler, GoogleTest's sources
# (built with it), Wine to run the tests, and zip and groff for the Windows package; with
# "arm64" (64-bit ARM) or "armhf" (32-bit ARM) to that cross compiler, GoogleTest's
# sources, qemu-user, which runs the tests and the package, and what the package step
# uses (dpkg-deb, and lintian, which checks the package); with "browser" to Chromium,
# which the bulletins' page test runs headless (VESTRA_REQUIRE_BROWSER=1 makes that test
# fail without it).
set -euo pipefail

missing=()
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
case "${1:-}" in windows | arm64 | armhf) cross=yes ;; *) cross=no ;; esac
if [ "$cross" = no ]; then
  command -v g++ >/dev/null 2>&1 || missing+=(g++)
  if [ ! -f /usr/include/gtest/gtest.h ] && [ ! -f /usr/local/include/gtest/gtest.h ]; then
    missing+=(libgtest-dev)
  fi
fi
case "${1:-}" in
  windows)
    command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || missing+=(g++-mingw-w64-x86-64)
    [ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
    command -v wine >/dev/null 2>&1 || missing+=(wine)
    command -v wine64 >/dev/null 2>&1 || [ -x /usr/lib/wine/wine64 ] || missing+=(wine64)
    command -v zip >/dev/null 2>&1 || missing+=(zip)
    command -v unzip >/dev/null 2>&1 || missing+=(unzip)
    command -v groff >/dev/null 2>&1 || missing+=(groff-base)
    ;;
  arm64 | armhf)
    if [ "$1" = arm64 ]; then
      command -v aarch64-linux-gnu-g++ >/dev/null 2>&1 || missing+=(g++-aarch64-linux-gnu)
      command -v qemu-aarch64 >/dev/null 2>&1 || missing+=(qemu-user)
    else
      command -v arm-linux-gnueabihf-g++ >/dev/null 2>&1 || missing+=(g++-arm-linux-gnueabihf)
      command -v qemu-arm >/dev/null 2>&1 || missing+=(qemu-user)
    fi
    [ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
    command -v dpkg-deb >/dev/null 2>&1 || missing+=(dpkg)
    command -v lintian >/dev/null 2>&1 || missing+=(lintian)
    ;;
  package)
    command -v dpkg-shlibdeps >/dev/null 2>&1 || missing+=(dpkg-dev)
    command -v lintian >/dev/null 2>&1 || missing+=(lintian)
    command -v ld.lld >/dev/null 2>&1 || missing+=(lld)
    ;;
  bench)
    if [ ! -f /usr/include/benchmark/benchmark.h ] &&
       [ ! -f /usr/local/include/benchmark/benchmark.h ]; then
      missing+=(libbenchmark-dev)
    fi
    [ -x /usr/bin/time ] || missing+=(time)
    # bench/same-output preloads the library itself, without the faketime wrapper.
    [ -f "/usr/lib/$(gcc -dumpmachine 2>/dev/null)/faketime/libfaketime.so.1" ] ||
      missing+=(libfaketime)
    ;;
  browser)
    command -v chromium >/dev/null 2>&1 || command -v chromium-browser >/dev/null 2>&1 ||
      missing+=(chromium)
    ;;
  fuzz)
    # A fuzz target that links shows that clang, libFuzzer and the sanitizers are all there.
    probe='extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }'
    if ! echo "$probe" | clang++ -x c++ -fsanitize=fuzzer,address,undefined - -o /dev/null \
        >/dev/null 2>&1; then
      missing+=(clang libclang-rt-dev)
    fi
    ;;
esac
[ ${#missing[@]} -eq 0 ] && exit 0

# apt-get, waiting while another one (or the machine's own updates) holds apt's locks
# rather than failing, for at most APT_LOCK_WAIT seconds (default 1800). apt-get waits for
# dpkg's lock by itself when told to; the lock of the package lists, which "update" takes,
# and that of the downloaded packages it does not wait for: it is run again, every few
# seconds, while it fails for a lock alone.
apt_get() {
  local wait=${APT_LOCK_WAIT:-1800} errors status said=""
  local deadline=$((SECONDS + wait))
  errors=$(mktemp)
  while :; do
    status=0
    LC_ALL=C DEBIAN_FRONTEND=noninteractive apt-get -o "DPkg::Lock::Timeout=$wait" "$@" \
      2>"$errors" || status=$?
    if [ "$status" -ne 0 ] && grep -q '^E: Could not get lock ' "$errors" &&
       [ "$SECONDS" -lt "$deadline" ]; then
      if [ -z "$said" ]; then
        echo "Waiting for apt's lock: $(sed -n 's/^E: Could not get lock //p' "$errors" | head -n 1)"
        said=yes
      fi
      sleep 5
      continue
    fi
    cat "$errors" >&2
    rm -f "$errors"
    return "$status"
  done
}

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "Installing ${missing[*]} ..."
  apt_get update -q
  options=()
  # Wine's recommendations are a desktop's worth of packages that no test needs.
  [ "${1:-}" = windows ] && options+=(--no-install-recommends)
  apt_get install -y -q "${options[@]}" "${missing[@]}"
else
  echo "VESTRA needs these packages to build: ${missing[*]}" >&2
  echo "Install them (for example: sudo apt-get install ${missing[*]}) and run make again." >&2
  exit 1
fi
