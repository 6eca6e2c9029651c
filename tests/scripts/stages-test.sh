#!/usr/bin/env bash
# The stages the scripts share (scripts/common.sh), run in a copy of the scripts folder with
# a stand-in set-up script and a stand-in cmake that only record that they ran:
#   - the set-up runs on a machine without a stamp, and again when the set-up script changed,
#     when its check finds something missing, or after a set-up that failed; otherwise it is
#     skipped and the stage says so;
#   - a build folder is configured when it has none, and again only when an option given
#     differs from its cache, or is not in it;
#   - every stage says what it does in one line under the script's name.
# Exit 0 pass, 1 fail.
set -uo pipefail
common="$(cd "$(dirname "$0")/../../scripts" && pwd)/common.sh"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/root/scripts" "$tmp/bin" "$tmp/cache"
cp "$common" "$tmp/root/scripts/common.sh"
calls="$tmp/calls"

# The set-up stand-in: --check passes unless MISSING is set; a run fails when BROKEN is set.
cat >"$tmp/root/scripts/setup.sh" <<'SH'
if [ "${1:-}" = "--check" ]; then
  [ -z "${MISSING:-}" ]
  exit
fi
echo "setup" >>"$CALLS"
[ -z "${BROKEN:-}" ]
SH
cat >"$tmp/bin/cmake" <<'SH'
#!/usr/bin/env bash
echo "cmake $*" >>"$CALLS"
SH
cat >"$tmp/bin/sudo" <<'SH'
#!/usr/bin/env bash
"$@"
SH
chmod +x "$tmp/bin/cmake" "$tmp/bin/sudo"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# stage NAME COMMANDS...: runs the commands in a script named NAME.sh that sources the copy
# of common.sh; its output lands in $tmp/out, the stand-ins' calls in $calls.
stage() {
  local name="$1"
  shift
  printf 'source "%s"\n%s\n' "$tmp/root/scripts/common.sh" "$*" >"$tmp/$name.sh"
  : >"$calls"
  env PATH="$tmp/bin:$PATH" CALLS="$calls" XDG_CACHE_HOME="$tmp/cache" bash "$tmp/$name.sh" >"$tmp/out" 2>&1
}
said() { grep -qx -- "$1" "$tmp/out" || fail "$2: no line '$1' in: $(tr '\n' '|' <"$tmp/out")"; }
ran() { [ "$(grep -c -- "^$1" "$calls")" -eq "$2" ] || fail "$3: '$1' ran $(grep -c -- "^$1" "$calls") times, not $2"; }

# The set-up.
stage run setup || fail "fresh machine: the stage failed"
said "run: setting up the machine" "fresh machine"
ran setup 1 "fresh machine"
stage run setup || fail "set up machine: the stage failed"
said "run: set-up up to date" "set up machine"
ran setup 0 "set up machine"
MISSING=1 stage test setup
said "test: setting up the machine" "a package gone"
ran setup 1 "a package gone"
echo "# a new package" >>"$tmp/root/scripts/setup.sh"
BROKEN=1 stage run setup && fail "a failed set-up: the stage succeeded"
ran setup 1 "a changed set-up script"
stage run setup
ran setup 1 "after a failed set-up"
stage run setup
ran setup 0 "after the changed set-up ran"

# The configure stage.
build="$tmp/build"
mkdir -p "$build"
stage run configure "$build" -DCMAKE_BUILD_TYPE=Release
said "run: configuring build" "no build folder"
ran "cmake -S $tmp/root -B $build -G Ninja -DCMAKE_BUILD_TYPE=Release" 1 "no build folder"
: >"$build/build.ninja"
printf '%s\n' "CMAKE_BUILD_TYPE:STRING=Release" "JORV_SANITIZE:STRING=thread" "JORV_WITH_JUCE:BOOL=OFF" \
  >"$build/CMakeCache.txt"
stage run configure "$build" -DCMAKE_BUILD_TYPE=Release
said "run: build is configured" "configured folder"
ran cmake 0 "configured folder"
stage test configure "$build" -DCMAKE_BUILD_TYPE=Release -DJORV_SANITIZE=thread -DJORV_WITH_JUCE=OFF
ran cmake 0 "configured folder, every option as cached"
stage run configure "$build" -DCMAKE_BUILD_TYPE=Debug
said "run: configuring build again: its options changed" "another build type"
ran "cmake $build -DCMAKE_BUILD_TYPE=Debug" 1 "another build type"
stage run configure "$build" -DCMAKE_BUILD_TYPE=Release -DJORV_FUZZ=ON
ran "cmake $build" 1 "an option the cache lacks"
stage run build "$build" --target jorv-studio
said "run: building in build" "build"
ran "cmake --build $build --target jorv-studio" 1 "build"

[ "$failures" -eq 0 ] || exit 1
echo "PASS"
