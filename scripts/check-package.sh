#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and moves the prefix, so that
# nothing may depend on where it was installed. Then checks the installed
# libraries (SONAME, exactly their interface exported, the run path that finds
# their siblings next to them) and the installed headers (each compiles on
# its own, and includes only installed headers), and builds and runs the
# consumer host, with no LD_LIBRARY_PATH:
# find_package with C++17 and with C++14, find_package with the host's own
# headers of the library's header names first on its include path, the
# README's pkg-config line, and add_subdirectory.
# Usage: scripts/check-package.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build_dir=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
jobs=$(nproc)
unset LD_LIBRARY_PATH

cmake --install "$build_dir" --prefix "$work/installed" >/dev/null
mv "$work/installed" "$work/prefix"
prefix=$work/prefix
libdir=$(find "$prefix" -name 'libVadrel.Callback.so' -printf '%h\n')
includedir=$prefix/include/vadrel
libraries=(Vadrel.Callback Vadrel.StateEngine.Model Vadrel.StateEngine.Agents)

# 1. Each library: its SONAME, exactly its interface exported, and its
#    sibling libraries found through its own run path.
allowed=tests/consumer/exported-symbols.txt
status=0
for library in "${libraries[@]}"; do
  file=$libdir/lib$library.so
  readelf -d "$file" | grep -q "SONAME.*lib$library.so.0" || { echo "no SONAME in $file" >&2; status=1; }
  readelf -d "$file" | grep -q 'RUNPATH.*\[\$ORIGIN\]' || { echo "no run path \$ORIGIN in $file" >&2; status=1; }
  if ldd "$file" | grep -E 'libVadrel' | grep -v -F "=> $libdir/"; then
    echo "$file does not find its sibling libraries next to it" >&2
    status=1
  fi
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
echo "installed libraries: SONAME, interface only, siblings found through \$ORIGIN"

# 2. The installed headers: every "..." include of one names, relative to
#    its folder, another installed header (the CMakeLists.txt header lists
#    are complete, the includes relative); and each compiles on its own
#    from the installed tree.
mapfile -t headers < <(cd "$includedir" && find . -name '*.h' -printf '%P\n' | sort)
for header in "${headers[@]}"; do
  folder=$(dirname "$header")
  while read -r included; do
    resolved=$(realpath -m --relative-to="$includedir" "$includedir/$folder/$included")
    if [[ $resolved == ../* || ! -f $includedir/$resolved ]]; then
      echo "installed $header includes \"$included\", which is not an installed header beside it" >&2
      status=1
    fi
  done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p' "$includedir/$header")
done
[ $status -eq 0 ] || exit 1
echo "installed headers include only installed headers"

# shellcheck disable=SC2016  # $1 belongs to the inner shell
printf '%s\n' "${headers[@]}" | xargs -P "$jobs" -I{} sh -c \
  'echo "#include \"$1\"" | g++ -std=c++17 -fsyntax-only -I"$2" -x c++ -' _ {} "$includedir"
echo "installed headers: ${#headers[@]}, each compiles on its own"

# 3. find_package from the moved prefix, the host in C++17 and in C++14.
build_consumer() {
  local dir=$work/$1
  shift
  cmake -S tests/consumer -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j"$jobs" >/dev/null
  "$dir/consumer_host"
}
build_consumer find-package-17 -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_STANDARD=17
build_consumer find-package-14 -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_STANDARD=14

# 4. A host whose own headers carry the names of the library's headers and
#    come first on its include path: the library must never reach them.
own=$work/own-headers
for header in "${headers[@]}"; do
  [ "$header" = callback/Callback.h ] && continue
  mkdir -p "$own/$(dirname "$header")"
  echo "#error \"the host's own $header was included in place of the library's\"" >"$own/$header"
done
build_consumer own-headers -DCMAKE_PREFIX_PATH="$prefix" -DVADREL_CONSUMER_OWN_HEADERS="$own"

# 5. The README's pkg-config line.
PKG_CONFIG_PATH=$libdir/pkgconfig
export PKG_CONFIG_PATH
# shellcheck disable=SC2046
g++ -std=c++17 tests/consumer/host.cpp -o "$work/pkg-config-host" $(pkg-config --cflags --libs vadrel-callback) \
  -Wl,-rpath,"$(pkg-config --variable=libdir vadrel-callback)"
"$work/pkg-config-host"

# 6. As a subproject of the source tree.
build_consumer subproject -DVADREL_SOURCE_DIR="$source_dir"
echo "consumer builds from a moved prefix: find_package (C++17, C++14, own headers first), pkg-config; add_subdirectory: all pass"
