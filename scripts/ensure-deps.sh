#!/usr/bin/env bash
# Installs what the build needs (cmake, g++, GoogleTest) and what the benchmarks use
# (Google Benchmark, /usr/bin/time) when it is missing: with apt-get when run as root,
# otherwise by naming the packages to install.
set -euo pipefail

missing=()
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v g++ >/dev/null 2>&1 || missing+=(g++)
if [ ! -f /usr/include/gtest/gtest.h ] && [ ! -f /usr/local/include/gtest/gtest.h ]; then
  missing+=(libgtest-dev)
fi
if [ ! -f /usr/include/benchmark/benchmark.h ] && [ ! -f /usr/local/include/benchmark/benchmark.h ]; then
  missing+=(libbenchmark-dev)
fi
[ -x /usr/bin/time ] || missing+=(time)
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "Installing ${missing[*]} ..."
  DEBIAN_FRONTEND=noninteractive apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
else
  echo "VESTRA needs these packages to build: ${missing[*]}" >&2
  echo "Install them (for example: sudo apt-get install ${missing[*]}) and run make again." >&2
  exit 1
fi
