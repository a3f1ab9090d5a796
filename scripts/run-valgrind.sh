#!/usr/bin/env bash
# Runs every test binary of a build once under valgrind's memcheck, as many
# binaries at a time as there are cores; prints one line per binary and fails
# when a test fails or memcheck reports an error or a definite or indirect
# leak (the log of each failing binary follows the summary).
# Usage: scripts/run-valgrind.sh [build-dir]   (default: build, the
# RelWithDebInfo build that scripts/test.sh makes first; a sanitizer build
# cannot run under valgrind).
#
# --soname-synonyms=somalloc=nouserintercepts keeps memcheck from replacing
# the counting operator new and delete of AllocationFailureTest: its
# allocation-failure tests then run under memcheck too, which still sees the
# malloc and free beneath them. Without the option that binary skips them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh valgrind

build_dir=$(cd "${1:-build}" && pwd)
mapfile -t binaries < <(find "$build_dir/tests" -maxdepth 1 -type f -perm -u+x -name '*Test' | sort)
if [ ${#binaries[@]} -eq 0 ]; then
  echo "no test binaries in $build_dir/tests: build first (scripts/test.sh)" >&2
  exit 1
fi

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
export logs

# Runs one binary in its own directory, as ctest does; its output goes to
# $logs/<name>.log and a failure leaves $logs/<name>.failed.
run_one() {
  local binary=$1
  local name
  name=$(basename "$binary")
  local start=$SECONDS
  local verdict=ok
  if ! (cd "$(dirname "$binary")" &&
    valgrind --leak-check=full --errors-for-leak-kinds=definite,indirect --error-exitcode=1 --quiet \
      --soname-synonyms=somalloc=nouserintercepts "./$name") >"$logs/$name.log" 2>&1; then
    verdict=FAILED
    touch "$logs/$name.failed"
  fi
  printf '%-6s %-40s %4d s\n' "$verdict" "$name" $((SECONDS - start))
}
export -f run_one

start=$SECONDS
# shellcheck disable=SC2016  # $1 belongs to the inner shell
printf '%s\n' "${binaries[@]}" | xargs -P "$(nproc)" -I{} bash -c 'run_one "$1"' _ {}
elapsed=$((SECONDS - start))

failed=()
for binary in "${binaries[@]}"; do
  name=$(basename "$binary")
  [ -e "$logs/$name.failed" ] && failed+=("$name")
done
for name in "${failed[@]}"; do
  echo
  echo "=== $name under valgrind ==="
  cat "$logs/$name.log"
done
echo
if [ ${#failed[@]} -gt 0 ]; then
  echo "valgrind: ${#failed[@]} of ${#binaries[@]} test binaries failed (${elapsed} s): ${failed[*]}" >&2
  exit 1
fi
echo "valgrind: all ${#binaries[@]} test binaries pass, no error, no leak (${elapsed} s on $(nproc) cores)"
