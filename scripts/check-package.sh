#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and moves the prefix, so that
# nothing may depend on where it was installed. Then checks the installed
# libraries (SONAME, exactly their interface exported, the run path that finds
# their siblings next to them) and the installed headers (each compiles on
# its own, and includes only installed headers), and builds and runs the
# consumer host, with no LD_LIBRARY_PATH:
# find_package with C++17 and with C++14, find_package with the host's own
# headers of the library's header names first on its include path, the
# README's pkg-config line, and add_subdirectory. Last, as root, the Debian
# packages of the same build tree (scripts/build-deb.sh): installed below
# /usr, checked for their contents, the libraries and the consumer checked
# there too, and removed again however the check ends.
# Usage: scripts/check-package.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build_dir=${1:-build}
work=$(mktemp -d)
deb_packages=(libvadrel-callback0 libvadrel-callback-dev)
debs_installed=no
# Runs on every exit, an error or a signal included.
cleanup() {
  if [ "$debs_installed" = yes ] && ! dpkg --purge "${deb_packages[@]}" >/dev/null; then
    echo "could not remove the Debian packages: run dpkg --purge ${deb_packages[*]}" >&2
  fi
  rm -rf "$work"
}
trap cleanup EXIT
jobs=$(nproc)
unset LD_LIBRARY_PATH

cmake --install "$build_dir" --prefix "$work/installed" >/dev/null
mv "$work/installed" "$work/prefix"
prefix=$work/prefix
libdir=$(find "$prefix" -name 'libVadrel.Callback.so' -printf '%h\n')
includedir=$prefix/include/vadrel
libraries=(Vadrel.Callback Vadrel.StateEngine.Model Vadrel.StateEngine.Agents)

# 1. Each library in the given folder: its SONAME, exactly its interface
#    exported, and its sibling libraries found through its own run path.
check_libraries() {
  local libdir=$1
  local allowed=tests/consumer/exported-symbols.txt
  local status=0
  local library file patterns stray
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
  echo "libraries in $libdir: SONAME, interface only, siblings found through \$ORIGIN"
}
check_libraries "$libdir"

# 2. The installed headers: every "..." include of one names, relative to
#    its folder, another installed header (the CMakeLists.txt header lists
#    are complete, the includes relative); and each compiles on its own
#    from the installed tree.
mapfile -t headers < <(cd "$includedir" && find . -name '*.h' -printf '%P\n' | sort)
status=0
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
# Builds the consumer host with pkg-config's flags and any further arguments, and runs it.
build_pkg_config_host() {
  local program=$work/$1
  shift
  # shellcheck disable=SC2046
  g++ -std=c++17 tests/consumer/host.cpp -o "$program" $(pkg-config --cflags --libs vadrel-callback) "$@"
  "$program"
}
PKG_CONFIG_PATH=$libdir/pkgconfig
export PKG_CONFIG_PATH
build_pkg_config_host pkg-config-host -Wl,-rpath,"$(pkg-config --variable=libdir vadrel-callback)"

# 6. As a subproject of the source tree.
build_consumer subproject -DVADREL_SOURCE_DIR="$source_dir"
echo "consumer builds from a moved prefix: find_package (C++17, C++14, own headers first), pkg-config; add_subdirectory: all pass"

# 7. The Debian packages, installed below /usr (needs root; the packages must
#    not be installed already, so that removing them takes nothing away).
if [ "$(id -u)" -ne 0 ]; then
  echo "Debian packages: skipped, installing them below /usr needs root"
  exit 0
fi
for package in "${deb_packages[@]}"; do
  state=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  if [ -n "$state" ] && [ "$state" != not-installed ]; then
    echo "$package is on this machine already ($state): the check installs and removes it itself;" \
      "remove it first (dpkg --purge ${deb_packages[*]})" >&2
    exit 1
  fi
done
debs_text=$(scripts/build-deb.sh "$build_dir" "$work/deb")
mapfile -t debs <<<"$debs_text"
declare -A deb_of
for deb in "${debs[@]}"; do
  package=$(dpkg-deb -f "$deb" Package)
  deb_of[$package]=$deb
  name=${package}_$(dpkg-deb -f "$deb" Version)_$(dpkg-deb -f "$deb" Architecture).deb
  [ "$(basename "$deb")" = "$name" ] || { echo "$deb: not named $name" >&2; exit 1; }
done
if [ "${#debs[@]}" -ne "${#deb_packages[@]}" ] || [ -z "${deb_of[libvadrel-callback0]:-}" ] ||
  [ -z "${deb_of[libvadrel-callback-dev]:-}" ]; then
  echo "scripts/build-deb.sh should make ${deb_packages[*]}, made: ${debs[*]}" >&2
  exit 1
fi
runtime_version=$(dpkg-deb -f "${deb_of[libvadrel-callback0]}" Version)
if ! dpkg-deb -f "${deb_of[libvadrel-callback-dev]}" Depends | grep -qF "libvadrel-callback0 (= $runtime_version)"; then
  echo "libvadrel-callback-dev does not depend on libvadrel-callback0 (= $runtime_version)" >&2
  exit 1
fi
debs_installed=yes
dpkg -i "${debs[@]}" >/dev/null

# Each package holds exactly its share of the install tree: the runtime
# package the versioned libraries and their SONAME links, the -dev package
# all the rest.
package_files() {
  dpkg -L "$1" | while read -r path; do
    [ -d "$path" ] || echo "${path#/usr/}"
  done | sort
}
tree_files=$(cd "$prefix" && find . ! -type d -printf '%P\n' | sort)
versioned=$(grep -E '/lib[^/]+\.so\.[0-9.]+$' <<<"$tree_files")
diff <(echo "$versioned") <(package_files libvadrel-callback0) >&2 || {
  echo "libvadrel-callback0 should hold the versioned libraries of the install tree, nothing else (< tree, > package)" >&2
  exit 1
}
diff <(comm -23 <(echo "$tree_files") <(echo "$versioned")) <(package_files libvadrel-callback-dev) >&2 || {
  echo "libvadrel-callback-dev should hold the rest of the install tree, nothing else (< tree, > package)" >&2
  exit 1
}
echo "Debian packages: ${debs[*]##*/} hold the install tree, split between them"

deb_libdir=/usr/$(dirname "$(grep -m1 -F libVadrel.Callback.so <<<"$versioned")")
check_libraries "$deb_libdir"

# The consumer against /usr, as a host on Debian builds it: CMake finds the
# package in the system folders, pkg-config's flags need no -L and no run
# path (the libraries are in a folder the loader searches), and neither
# program gets a run path.
no_run_path() {
  if readelf -d "$1" | grep -E 'R(UN)?PATH'; then
    echo "$1 has a run path, which a host built against /usr does not need" >&2
    exit 1
  fi
}
build_consumer deb-find-package
found=$(sed -n 's/^Vadrel_DIR:PATH=//p' "$work/deb-find-package/CMakeCache.txt")
[ "$found" = "$deb_libdir/cmake/Vadrel" ] || { echo "find_package found Vadrel in $found, not in $deb_libdir/cmake/Vadrel" >&2; exit 1; }
no_run_path "$work/deb-find-package/consumer_host"
unset PKG_CONFIG_PATH
read -r -a flag_words <<<"$(pkg-config --cflags --libs vadrel-callback)"
flags=${flag_words[*]}
expected="-I/usr/include/vadrel -lVadrel.Callback -lVadrel.StateEngine.Model -lVadrel.StateEngine.Agents"
[ "$flags" = "$expected" ] || { echo "pkg-config from /usr gives \"$flags\", not \"$expected\"" >&2; exit 1; }
build_pkg_config_host deb-pkg-config-host
no_run_path "$work/deb-pkg-config-host"
echo "consumer builds against the Debian packages in /usr: find_package, pkg-config ($flags): all pass"
