#!/usr/bin/env bash
# Checks that every tracked C++ file is formatted as .clang-format says; lists the files that
# are not. `bash scripts/check-format.sh --fix` formats them instead.
set -euo pipefail
cd "$(dirname "$0")/.."

clang_format=${CLANG_FORMAT:-clang-format}
if ! command -v "$clang_format" >/dev/null 2>&1; then
  echo "check-format: $clang_format not found (scripts/setup-deps.sh --tests installs it)" >&2
  exit 2
fi

mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
if [ ${#files[@]} -eq 0 ]; then
  exit 0
fi

if [ "${1:-}" = "--fix" ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P "$(nproc)" "$clang_format" -i
  exit 0
fi

status=0
report=$(printf '%s\0' "${files[@]}" |
  xargs -0 -n 50 -P "$(nproc)" "$clang_format" --dry-run --Werror 2>&1) || status=$?
if [ "$status" -ne 0 ]; then
  unformatted=$(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' \
    <<<"$report" | sort -u)
  if [ -z "$unformatted" ]; then
    echo "$report" >&2
    exit "$status"
  fi
  echo "These files differ from .clang-format (bash scripts/check-format.sh --fix formats them):"
  echo "$unformatted" | sed 's/^/  /'
  exit 1
fi
echo "check-format: ${#files[@]} files formatted as .clang-format says"
