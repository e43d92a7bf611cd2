#!/usr/bin/env bash
# Checks that the source folders include one another as docs/architecture.md
# says: every #include of the program's code (src/ and include/, tests and
# benchmarks aside) goes to the folder itself or to one that the folder's row
# of the page's table lists under "May include", and the folders' include
# graph has no cycle. The table is the one statement of the rule; this reads
# it from the page, so that the page and the code cannot part.
# Usage: tools/check-layering.sh [SOURCE_ROOT]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
page="$root/docs/architecture.md"
[ -f "$page" ] || { echo "check-layering: no $page" >&2; exit 1; }

# The unit a path (relative to the root) belongs to: a folder of src/ by its
# path below src/, include/ as "include", and the readers' dispatcher
# (src/data/read_data.*), which stands above the two readers, as data/read_data.
unit_of_file() {
  local path=$1
  case "$path" in
    include/*) echo include ;;
    src/data/read_data.*) echo data/read_data ;;
    src/*) local dir=${path#src/}; echo "${dir%/*}" ;;
    *) echo "?" ;;
  esac
}

# The table: rows whose first cell is a backquoted src/ or include/ path; the
# last cell lists the units the row's files may include, backquoted.
declare -A allowed=()
while IFS='|' read -r _ first _ _ last _; do
  unit=$(sed -n 's/^ *`\([^`]*\)`.*/\1/p' <<<"$first")
  case "$unit" in
    src/*|include/) ;;
    *) continue ;;
  esac
  unit=${unit#src/}
  unit=${unit%.\*}
  unit=${unit%/}
  [ -n "$unit" ] || continue
  allowed[$unit]=" $({ grep -o '`[^`]*`' <<<"$last" || true; } | tr -d '`' | tr '\n' ' ')"
done < <(grep '^| `' "$page")
[ ${#allowed[@]} -gt 0 ] || { echo "check-layering: no folder table in $page" >&2; exit 1; }

failures=0
fail() { echo "check-layering: $*" >&2; failures=$((failures + 1)); }

edges=$(mktemp "${TMPDIR:-/tmp}/cellcycle-layers.XXXXXX")
trap 'rm -f "$edges"' EXIT
files=0
while IFS= read -r path; do
  files=$((files + 1))
  unit=$(unit_of_file "$path")
  if [ -z "${allowed[$unit]+set}" ]; then
    fail "$path: its folder ($unit) has no row in docs/architecture.md's table"
    continue
  fi
  while IFS= read -r target; do
    if [[ $target == */* ]]; then
      [ -f "$root/src/$target" ] || { fail "$path includes \"$target\", which is no file of src/"; continue; }
      to=$(unit_of_file "src/$target")
    else
      [ -f "$root/include/$target" ] || { fail "$path includes \"$target\", which is no file of include/"; continue; }
      to=include
    fi
    [ "$to" = "$unit" ] && continue
    echo "$unit $to" >>"$edges"
    case "${allowed[$unit]} " in
      *" $to "*) ;;
      *) fail "$path includes \"$target\": $unit may include only${allowed[$unit]:- nothing}(docs/architecture.md)" ;;
    esac
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$root/$path")
done < <(cd "$root" && find src include -type f \( -name '*.cc' -o -name '*.h' \) \
           ! -name '*_test.cc' ! -name '*_perftest.cc' ! -name '*_fuzz.cc' | LC_ALL=C sort)

# A cycle among the units: tsort names its members.
if ! sort -u "$edges" | tsort >/dev/null 2>"$edges.loop"; then
  fail "the folders include one another in a cycle: $(grep -v '^tsort: .*loop' "$edges.loop" | sed 's/^tsort: //' | tr '\n' ' ')"
fi
rm -f "$edges.loop"

if [ "$failures" -gt 0 ]; then
  echo "check-layering: $failures fault(s) in $files files" >&2
  exit 1
fi
echo "layering: $files files in ${#allowed[@]} folders include only what docs/architecture.md allows, no cycle"
