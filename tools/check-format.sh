#!/usr/bin/env bash
# Checks that every C++ file of the tree (the files git knows, and new ones it
# does not ignore) is formatted as .clang-format says, with clang-format 14,
# Debian's (tools/setup-debian.sh installs it; CLANG_FORMAT names another
# binary). Fails naming each file and line that clang-format would change;
# `clang-format -i FILE` formats a file.
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format}
if ! command -v "$format" >/dev/null; then
  echo "check-format: $format not found: install clang-format (tools/setup-debian.sh)" >&2
  exit 1
fi
# Other versions place some breaks differently; the style is settled for 14.
version=$("$format" --version | sed -n 's/.*version \([0-9]*\)\..*/\1/p')
if [ "$version" != 14 ]; then
  echo "check-format: $format is version ${version:-unknown}; the style is checked with clang-format 14" >&2
  exit 1
fi
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cc' '*.h')
if [ ${#files[@]} -eq 0 ]; then
  echo "check-format: no C++ files found (run it inside the git checkout)" >&2
  exit 1
fi
"$format" --style=file --dry-run -Werror "${files[@]}"
echo "format: ${#files[@]} files as .clang-format says"
