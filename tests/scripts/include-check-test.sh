#!/usr/bin/env bash
# The include check (cmake/JorvIncludeCheck.cmake) run over small scratch trees:
#   - a feature folder of ui/ that includes another feature folder fails the check, with one
#     line naming the file and the header, and leaves no stamp;
#   - a feature folder that includes its own folder, services and below passes, its tests
#     included, and so does the main window's folder including every feature folder;
#   - a library that includes one of its own layer or above still fails as before.
# Usage: include-check-test.sh CMAKE. Exit 0 pass, 1 fail.
set -uo pipefail
cmake_bin="${1:-cmake}"
script="$(cd "$(dirname "$0")/../../cmake" && pwd)/JorvIncludeCheck.cmake"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# tree NAME FILE=INCLUDE...: a scratch tree of files each holding one include line.
tree() {
  local root="$tmp/$1"
  shift
  mkdir -p "$root"
  local pair file header
  for pair in "$@"; do
    file="${pair%%=*}"
    header="${pair#*=}"
    mkdir -p "$root/$(dirname "$file")"
    if [ -n "$header" ]; then
      printf '#include "%s"\n' "$header" >>"$root/$file"
    else
      : >>"$root/$file"
    fi
  done
}

# check NAME: runs the check over the tree; its output lands in $tmp/NAME.out.
check() {
  "$cmake_bin" -DJORV_SOURCE_DIR="$tmp/$1" -DJORV_STAMP="$tmp/$1.stamp" -P "$script" >"$tmp/$1.out" 2>&1
}

# The trees name folders and files of their own, so that no move of the real ones touches them.
tree crossing ui/lights/LightPanel.cpp=ui/dials/DialFace.h ui/dials/DialFace.h= \
  ui/lights/LightPanel.h=app/widgets/Lamp.h app/widgets/Lamp.h=
if check crossing; then
  fail "a file of one feature including another feature's folder passed"
fi
grep -qF "ui/lights/LightPanel.cpp includes ui/dials/DialFace.h: a ui feature folder includes only its own folder, services and below" \
  "$tmp/crossing.out" || fail "no line names the crossing include: $(cat "$tmp/crossing.out")"
[ "$(grep -c "a ui feature folder" "$tmp/crossing.out")" -eq 1 ] || fail "other lines than the crossing one"
[ ! -e "$tmp/crossing.stamp" ] || fail "a failed check left its stamp"

tree tests ui/lights/tests/LightTest.cpp=ui/hub/MainWindow.h ui/hub/MainWindow.h=
check tests && fail "a feature's test including the main window's folder passed"
grep -qF "ui/lights/tests/LightTest.cpp includes ui/hub/MainWindow.h" "$tmp/tests.out" ||
  fail "the test's include is not named: $(cat "$tmp/tests.out")"

tree allowed ui/lights/LightPanel.cpp=ui/lights/LightPanel.h ui/lights/LightPanel.h=services/lights/LightRules.h \
  services/lights/LightRules.h=app/Shades.h app/Shades.h=jorv/dsp/Glow.h jorv/dsp/Glow.h= \
  ui/lights/tests/LightTest.cpp=ui/lights/LightPanel.h ui/hub/MainWindow.cpp=ui/lights/LightPanel.h \
  ui/hub/tests/HubTest.cpp=ui/dials/DialFace.h ui/dials/DialFace.h=automation/hooks/DialHooks.h \
  automation/hooks/DialHooks.h=
check allowed || fail "includes along the allowed directions failed: $(cat "$tmp/allowed.out")"
[ -e "$tmp/allowed.stamp" ] || fail "a passed check left no stamp"

tree layers services/lights/LightRules.h=ui/lights/LightPanel.h ui/lights/LightPanel.h=
check layers && fail "services including ui passed"
grep -qF "services/lights/LightRules.h includes ui/lights/LightPanel.h: jorv_services does not sit above jorv_ui" \
  "$tmp/layers.out" || fail "the layer line is missing: $(cat "$tmp/layers.out")"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "include check: all cases as expected"
