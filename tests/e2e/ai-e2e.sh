#!/usr/bin/env bash
# End-to-end proof of the AI keys: the real program under Xvfb and a dummy JACK server,
# with a private HOME, on a private session bus with an unlocked keyring of its own
# (tests/support/with-keyring.sh runs this script).
#
#   ai-e2e.sh legacy PROGRAM ARTEFACTS WMCLOSE
#     "ai.json" holds an OpenAI key that an older version left there in the clear: at start
#     the program moves it into the keyring, where the keyring's own client finds it under
#     {service, account}, and the file keeps its settings (mode 0600) but no key; no file the
#     program wrote holds the key. (Refusals, which keep the legacy key in the file, are
#     proven by the keyring unit tests.)
#
# Exit 0 pass, 1 fail.
set -uo pipefail
mode="$1" program="$2" artefacts="$3" wmclose="$4"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=e2e-common.sh
source "$here/e2e-common.sh"
e2e_home ai

[ "${JORV_KEYRING_TEST:-}" = "1" ] || fail "run me through tests/support/with-keyring.sh"
key="sk-proj-E2ELEGACYKEY-0123456789"

case "$mode" in
  legacy)
    printf '{\r\n  "provider": "anthropic",\r\n  "anthropic_tagger_model": "claude-opus-5",\r\n  "openai_key": "%s"\r\n}\r\n' \
      "$key" >"$support/ai.json"
    chmod 644 "$support/ai.json"
    "$here/run-app.sh" --program "$program" --home "$home" --timeout 60 \
      --wait-for "ai keys: moved the OpenAI key from ai.json to the keyring$" --settle 1 \
      --screenshot "$artefacts/started.png" --close-with "$wmclose" --artefacts "$artefacts" \
      JORV_WINDOW=1280x800 JORV_NO_WELCOME=1 >"$tmp/out" 2>&1
    status=$?
    cat "$tmp/out"
    [ $status -eq 0 ] || fail "runner exited $status"
    grep -qx 'exit: 0' "$tmp/out" || fail "the program did not end with status 0"
    stored="$(secret-tool lookup service org.jorv.studio account openai)"
    [ "$stored" = "$key" ] || fail "the keyring does not hold the key (found '$stored')"
    grep -q '"anthropic_tagger_model": "claude-opus-5"' "$support/ai.json" || fail "the settings were lost"
    grep -q '"provider": "anthropic"' "$support/ai.json" || fail "the provider was lost"
    [ "$(stat -c %a "$support/ai.json")" = "600" ] || fail "ai.json is not 0600"
    if grep -rlF -- "$key" "$home"; then fail "a file the program wrote holds the key"; fi
    [ -s "$artefacts/started.png" ] || fail "no screenshot"
    cp "$support/ai.json" "$artefacts/ai.json"
    ;;
  *) fail "unknown mode $mode" ;;
esac
echo "PASS"
