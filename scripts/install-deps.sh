#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests (with the clang
# build under the thread sanitizer), the benchmarks, the instrumented oneTBB
# of that build (scripts/build-tsan-tbb.sh: apt-get source, dpkg-source and
# xz for Debian's source package, its archive key) and the making of our own
# Debian packages (dpkg-shlibdeps, file) need, and any further packages named
# as arguments, when they are missing.
# As root it runs apt-get; otherwise it prints the command to run and fails.
set -euo pipefail

packages=(cmake make g++ clang libclang-rt-14-dev binutils pkgconf libboost-dev libtbb-dev libgtest-dev libgmock-dev
  libbenchmark-dev clang-format dpkg-dev xz-utils debian-archive-keyring file "$@")
missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Run: sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
