#!/usr/bin/env bash
# Checks that ARCHITECTURE.md names only what the tree holds: every
# backquoted path (a folder ends in /) exists, every backquoted class is
# declared in a header or source (or, for a target or a keyword of the
# build, written in a CMake file), and every backquoted Class::function is
# written so in a source, or the header declaring the class (the innermost
# one named) declares the function or a nested class of that name. Names
# with placeholders (<Name>) or wildcards are left out. Fails naming each
# miss.
set -euo pipefail
cd "$(dirname "$0")/.."

page=${1:-ARCHITECTURE.md}
mapfile -t sources < <(git ls-files -co --exclude-standard -- '*.h' '*.cpp')
mapfile -t builds < <(git ls-files -co --exclude-standard -- '*CMakeLists.txt' '*.cmake')
problems=()

declares() { # files that declare class, struct or enum $1
  grep -lE "(class|struct|enum class|enum)( [A-Z_]+)? $1\b([^;]|$)" "${sources[@]}" || true
}

check_path() {
  [[ -e $1 ]] || problems+=("no such path: $1")
}

in_build() {
  grep -qw -- "$1" "${builds[@]}"
}

check_class() {
  [[ -n $(declares "$1") ]] || in_build "$1" || problems+=("no class or struct: $1")
}

check_member() {
  local name=$1
  if grep -qF -- "$name" "${sources[@]}"; then
    return
  fi
  local member=${name##*::}
  local owner=${name%::*}
  owner=${owner##*::}
  local file
  for file in $(declares "$owner"); do
    if grep -qE "(\b|~)$member\(|(class|struct) $member\b" "$file"; then
      return
    fi
  done
  problems+=("not found: $name")
}

while IFS= read -r token; do
  [[ $token == *'<'* || $token == *'*'* || $token == *' '* ]] && continue
  if [[ $token =~ ^[A-Za-z0-9_.-]+(/[A-Za-z0-9_.-]+)*/$ || $token =~ ^[A-Za-z0-9_.-]+(/[A-Za-z0-9_.-]+)+$ ||
        $token =~ ^[A-Za-z0-9_-]+\.(h|cpp|md|sh|txt|cmake|map|py)$ ]]; then
    check_path "$token"
  elif [[ $token =~ ^[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)+$ ]]; then
    if [[ $token =~ ^Vadrel::[A-Za-z]+$ ]]; then
      in_build "${token#Vadrel::}" || problems+=("no target: $token")
      continue
    fi
    [[ $token == vadrel::* && ! $token =~ ::[A-Z][A-Za-z0-9_]*:: ]] && {
      [[ $token == vadrel::detail || $token == vadrel ]] || check_class "${token##*::}"
      continue
    }
    check_member "$token"
  elif [[ $token =~ ^[A-Z][A-Za-z0-9]*$ ]]; then
    check_class "$token"
  elif [[ $token =~ ^(Vadrel\.[A-Za-z.]+|vadrel_[a-z_]+)$ ]]; then
    in_build "$token" || problems+=("no target: $token")
  fi
done < <(grep -oE '`[^`]+`' "$page" | tr -d '`' | sort -u)

if ((${#problems[@]} > 0)); then
  printf "$page: %s\n" "${problems[@]}" >&2
  exit 1
fi
echo "$page: every path, class and member it names exists"
