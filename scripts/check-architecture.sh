#!/usr/bin/env bash
# Checks that ARCHITECTURE.md names only what the tree holds. Of what the
# page writes in backquotes:
# - a path (a folder ends in /) must exist;
# - a class (a capitalized name) must be declared as a class, struct or enum
#   in a header or source, or, for a target or a keyword of the build, be
#   written in a CMake file; so must a target Vadrel::Name or Vadrel.Name;
# - a Class::function must be written so in a header or source, or the
#   header declaring the innermost class named must declare the function
#   (or a nested class) of that name;
# - a plain name (a function, a member, a keyword) must occur as a word in
#   a header or source.
# The namespaces vadrel:: and detail:: in front are dropped; names with
# placeholders (<Name>), wildcards or spaces are left out. Fails naming
# each miss. Usage: scripts/check-architecture.sh [page]
set -euo pipefail
cd "$(dirname "$0")/.."

page=${1:-ARCHITECTURE.md}
mapfile -t sources < <(git ls-files -co --exclude-standard -- '*.h' '*.cpp')
mapfile -t builds < <(git ls-files -co --exclude-standard -- '*CMakeLists.txt' '*.cmake')
problems=()

# Prints the files that declare the class, struct or enum $1.
declaring() {
  grep -lE "(class|struct|enum class|enum)( [A-Z_]+)? $1\b([^;]|$)" "${sources[@]}" || true
}

in_build() {
  grep -qw -- "$1" "${builds[@]}"
}

in_sources() {
  grep -qw -- "$1" "${sources[@]}"
}

check_path() {
  [[ -e $1 ]] || problems+=("no such path: $1")
}

check_class() {
  [[ -n $(declaring "$1") ]] || in_build "$1" || problems+=("no class, struct or target: $1")
}

check_member() {
  local name=$1
  if grep -qF -- "$name" "${sources[@]}"; then
    return
  fi
  local member=${name##*::}
  local owner=${name%::*}
  owner=${owner##*::}
  local files file
  mapfile -t files < <(declaring "$owner")
  for file in "${files[@]}"; do
    if grep -qE "(\b|~)$member\(|(class|struct) $member\b" "$file"; then
      return
    fi
  done
  problems+=("not found: $name")
}

check_token() {
  local token=$1
  if [[ $token =~ ^[A-Za-z0-9_.-]+(/[A-Za-z0-9_.-]+)*/$ || $token =~ ^[A-Za-z0-9_.-]+(/[A-Za-z0-9_.-]+)+$ ||
    $token =~ ^[A-Za-z0-9_-]+\.(h|cpp|md|sh|txt|cmake|map|py)$ ]]; then
    check_path "$token"
    return
  fi
  if [[ $token =~ ^Vadrel(::|\.)[A-Za-z.]+$ || $token =~ ^vadrel_[a-z_]+$ ]]; then
    in_build "${token#Vadrel::}" || problems+=("no target: $token")
    return
  fi
  local name=${token#vadrel::}
  name=${name#detail::}
  if [[ $name == vadrel || $name == vadrel::detail || $name == detail ]]; then
    return
  fi
  if [[ $name =~ ^[A-Za-z_][A-Za-z0-9_]*(::~?[A-Za-z_][A-Za-z0-9_]*)+$ ]]; then
    check_member "$name"
  elif [[ $name =~ ^[A-Z][A-Za-z0-9_]*$ ]]; then
    check_class "$name"
  elif [[ $name =~ ^[a-z_][A-Za-z0-9_]*$ ]]; then
    in_sources "$name" || problems+=("not found: $name")
  fi
}

while IFS= read -r token; do
  [[ $token == *[\<\*\ ]* ]] || check_token "$token"
done < <(grep -oE "\`[^\`]+\`" "$page" | tr -d "\`" | sort -u)

if ((${#problems[@]} > 0)); then
  for problem in "${problems[@]}"; do
    echo "$page: $problem" >&2
  done
  exit 1
fi
echo "$page: every path, class and member it names exists"
