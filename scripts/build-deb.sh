#!/usr/bin/env bash
# Makes the Debian packages of a configured build tree with CPack
# (cmake/VadrelPackage.cmake): libvadrel-callback0, the three shared libraries
# with their SONAME links, and libvadrel-callback-dev, the headers, the CMake
# package, the pkg-config files and the unversioned links; both below /usr.
# Builds only what is out of date in the tree, writes the .deb files into the
# output folder and prints their paths.
# Usage: scripts/build-deb.sh [build-dir] [output-dir]   (defaults: build, <build-dir>/deb)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
output_dir=${2:-$build_dir/deb}
scripts/install-deps.sh

[ -f "$build_dir/CMakeCache.txt" ] || {
  echo "$build_dir is no build tree: configure it first (cmake -S . -B $build_dir)" >&2
  exit 1
}
# Configuring again writes CPackConfig.cmake as the sources have it now
# (CPack reads it before it builds the tree); it keeps the cache.
cmake "$build_dir" >/dev/null

mkdir -p "$output_dir"
output_dir=$(cd "$output_dir" && pwd)
if ! log=$(cpack --config "$build_dir/CPackConfig.cmake" -B "$output_dir" 2>&1); then
  echo "$log" >&2
  exit 1
fi
# CPack stages the files below the output folder; only the packages stay.
rm -rf "$output_dir/_CPack_Packages"
sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' <<<"$log"
