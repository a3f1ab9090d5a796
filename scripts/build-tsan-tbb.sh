#!/usr/bin/env bash
# Builds oneTBB with the thread sanitizer and installs it into the given
# folder (<dir>/lib/cmake/TBB for -DTBB_DIR=). Debian's libtbb is not
# instrumented, so the sanitizer sees none of the synchronisation inside it
# and reports races between a parallel loop's tasks and the thread that waits
# for them; the clang++ build under VADREL_TSAN links this one instead.
#
# The source is the Debian source package of the installed libtbb-dev, of
# the same version and with Debian's patches, so that the library matches
# the headers in /usr/include (checked). apt-get fetches it with a sources
# list (in Deb822 form, so its name ends in .sources) and package lists of
# its own in a temporary folder: the system's apt configuration stays as it
# is, and no root is needed. Does nothing when the folder already holds an
# install of the same version and options.
# Usage: scripts/build-tsan-tbb.sh <dir>
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 <install-dir>" >&2
  exit 2
fi
mkdir -p "$1"
prefix=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."
scripts/install-deps.sh
source_package=$(dpkg-query -W -f='${source:Package}' libtbb-dev)
version=$(dpkg-query -W -f='${source:Version}' libtbb-dev)
# tbbbind (NUMA placement, built only where hwloc is installed) and
# tbbmalloc are left out: the library uses neither.
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTBB_SANITIZE=thread -DTBB_TEST=OFF -DTBB_EXAMPLES=OFF -DTBB_STRICT=OFF
  -DTBBMALLOC_BUILD=OFF -DTBB_DISABLE_HWLOC_AUTOMATIC_SEARCH=ON)
recipe="$source_package $version ${options[*]}"

stamp=$prefix/vadrel-tsan-tbb.stamp
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$recipe" ]; then
  echo "build-tsan-tbb: $source_package $version with the thread sanitizer is in $prefix"
  exit 0
fi
# An install of another version or other options goes first.
if [ -f "$stamp" ]; then
  rm -rf "$stamp" "${prefix:?}/include" "${prefix:?}/lib" "${prefix:?}/share"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# As root apt-get downloads as the user _apt, who must reach the folders.
chmod 755 "$work"
log=$work/log

# Runs a step with its output in $log; on failure prints the log and the message.
step() {
  local message=$1
  shift
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    echo "build-tsan-tbb: $message" >&2
    exit 1
  fi
}

cat >"$work/deb-src.sources" <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/download"
apt=(apt-get -q -o Dir::Etc::SourceList="$work/deb-src.sources" -o Dir::Etc::SourceParts=- -o Dir::State::Lists="$work/lists"
  -o Dir::Cache="$work/cache")
# Fetches the .dsc and its files into $work/download; the && chain stands in
# for set -e, which does not hold inside step.
fetch() (
  "${apt[@]}" update &&
    cd "$work/download" &&
    "${apt[@]}" source --download-only "$source_package=$version"
)
step "could not fetch the Debian source package $source_package $version" fetch
step "could not unpack $source_package $version" dpkg-source -x "$work/download/$source_package"_*.dsc "$work/source"
for headers in oneapi tbb; do
  step "the headers of $source_package $version differ from /usr/include/$headers" \
    diff -rq "$work/source/include/$headers" "/usr/include/$headers"
done

echo "build-tsan-tbb: building $source_package $version with the thread sanitizer into $prefix"
step "configuring $source_package failed" cmake -S "$work/source" -B "$work/build" -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ "${options[@]}" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib
step "building $source_package failed" cmake --build "$work/build" -j"$(nproc)"
step "installing $source_package failed" cmake --install "$work/build"
# Last, so that an interrupted build is made again.
printf '%s\n' "$recipe" >"$stamp"
