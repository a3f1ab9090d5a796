#!/usr/bin/env bash
# Installs a built tree into a temporary prefix, checks that each installed
# library exports exactly its interface, then builds and runs the consumer
# host three ways: find_package, pkg-config, and add_subdirectory.
# Usage: scripts/check-package.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build_dir=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
jobs=$(nproc)

cmake --install "$build_dir" --prefix "$prefix" >/dev/null
libdir=$(find "$prefix" -name 'libVadrel.Callback.so' -printf '%h\n')

# 1. Exactly the interface is exported.
allowed=tests/consumer/exported-symbols.txt
status=0
for library in Vadrel.Callback Vadrel.StateEngine.Model Vadrel.StateEngine.Agents; do
  file=$libdir/lib$library.so
  readelf -d "$file" | grep -q "SONAME.*lib$library.so.0" || { echo "no SONAME in $file" >&2; status=1; }
  patterns=$(awk -v lib="$library" '$1 == lib { sub(/^[^ ]+ /, ""); print }' "$allowed")
  [ -n "$patterns" ] || { echo "no allowed symbols listed for $library" >&2; status=1; continue; }
  stray=$(nm -DC --defined-only "$file" | cut -d' ' -f3- | grep -Ev -e "$(paste -sd'|' <<<"$patterns")" || true)
  if [ -n "$stray" ]; then
    echo "$library exports symbols outside its interface:" >&2
    echo "$stray" >&2
    status=1
  fi
done
[ $status -eq 0 ] || exit 1
echo "exported symbols: interface only"

# 2. find_package from the install tree.
cmake -S tests/consumer -B "$work/find-package" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/find-package" -j"$jobs" >/dev/null
LD_LIBRARY_PATH=$libdir "$work/find-package/consumer_host"

# 3. pkg-config from the install tree.
PKG_CONFIG_PATH=$libdir/pkgconfig
export PKG_CONFIG_PATH
# shellcheck disable=SC2046
g++ -std=c++17 tests/consumer/host.cpp -o "$work/pkg-config-host" $(pkg-config --cflags --libs vadrel-callback)
LD_LIBRARY_PATH=$libdir "$work/pkg-config-host"

# 4. As a subproject of the source tree.
cmake -S tests/consumer -B "$work/subproject" -DVADREL_SOURCE_DIR="$source_dir" >/dev/null
cmake --build "$work/subproject" -j"$jobs" >/dev/null
"$work/subproject/consumer_host"
echo "consumer builds: find_package, pkg-config, add_subdirectory all pass"
