#!/usr/bin/env bash
# The map of the source tree (docs/ARCHITECTURE.md, its section "Where things live") against
# the tree itself:
#   - every path the section names in backquotes (anything with a "/" in it) exists;
#   - every folder a newcomer looks for is named there as a path of its own: each jorv/ area
#     and each jorv/state/<area>, each feature folder of services/, automation/ and ui/,
#     app, app/widgets, app/shell, platform, each folder of tests/, bench, scripts, prompts,
#     genres and models.
# A missing section, or one that names nothing, fails too, so the check cannot pass empty.
#   map-test.sh [ROOT [MAP]]   ROOT defaults to the source tree, MAP to ROOT/docs/ARCHITECTURE.md
# Exit 0 pass, 1 fail.
set -uo pipefail
root="${1:-$(cd "$(dirname "$0")/../.." && pwd)}"
map="${2:-$root/docs/ARCHITECTURE.md}"
heading="## Where things live"

if [ ! -f "$map" ]; then
  echo "FAIL: no map at $map" >&2
  exit 1
fi
# The section: from its heading to the next heading of the same level.
section="$(awk -v h="$heading" '$0 == h { on = 1; next } on && /^## / { exit } on' "$map")"
if [ -z "$section" ]; then
  echo "FAIL: $map has no section \"$heading\"" >&2
  exit 1
fi

# Every backquoted text of the section that holds a "/" and no space or placeholder and is
# not an absolute path (those are outside the tree), with a trailing "/" taken off.
mapfile -t named < <(printf '%s\n' "$section" | grep -o '`[^` ]*`' | tr -d '`' |
  grep '/' | grep -v '[<>*]' | grep -v '^[/~]' | sed 's|/$||' | sort -u)
# The folders an entry is about: the first backquoted text of each list item.
mapfile -t entries < <(printf '%s\n' "$section" | sed -n 's|^- `\([^`]*\)`.*|\1|p' | sed 's|/$||' | sort -u)
if [ "${#entries[@]}" -eq 0 ]; then
  echo "FAIL: the section \"$heading\" of $map names no folder" >&2
  exit 1
fi

failures=0
for path in "${named[@]}"; do
  if [ ! -e "$root/$path" ]; then
    echo "FAIL: the map names $path, which is not in the tree" >&2
    failures=$((failures + 1))
  fi
done
for path in "${entries[@]}"; do
  # Entries with a "/" were looked up above.
  if [[ "$path" != */* ]] && [ ! -e "$root/$path" ]; then
    echo "FAIL: the map has an entry for $path, which is not in the tree" >&2
    failures=$((failures + 1))
  fi
done

# The folders that must have an entry of their own.
wanted=(app app/widgets app/shell platform bench scripts prompts genres models)
for parent in jorv jorv/state services automation ui tests; do
  for dir in "$root/$parent"/*/; do
    [ -d "$dir" ] || continue
    name="$(basename "$dir")"
    # An area's own tests and the shared state's folder are not areas.
    [ "$name" = tests ] && [ "$parent" != tests ] && continue
    [ "$parent" = jorv ] && [ "$name" = state ] && continue
    # A folder a move left empty is not a folder of the tree.
    [ -n "$(find "$dir" -type f -print -quit)" ] || continue
    wanted+=("$parent/$name")
  done
done
wanted+=(jorv/state)
# (grep reads a here-string, not a pipe, so that pipefail cannot fail a lookup whose grep -q
# stopped before the writer ended.)
listed="$(printf '%s\n' "${entries[@]}")"
for path in "${wanted[@]}"; do
  if ! grep -qxF -- "$path" <<<"$listed"; then
    echo "FAIL: $path is in the tree but has no entry in the map's \"$heading\"" >&2
    failures=$((failures + 1))
  fi
done

if [ "$failures" -gt 0 ]; then
  echo "$failures problem(s) between $map and the tree at $root" >&2
  exit 1
fi
echo "the map names ${#entries[@]} folders and ${#named[@]} paths, all in the tree"
