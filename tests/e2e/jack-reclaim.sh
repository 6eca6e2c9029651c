#!/usr/bin/env bash
# Frees the slots of JACK's server registry that dead servers still hold.
#
#   jack-reclaim.sh
#
# JACK keeps at most eight servers per machine in its registry ("/dev/shm/jack-shm-registry")
# and frees a server's slot when the server stops in order. A server killed on a loaded
# machine keeps its slot, and since every end-to-end run names its server afresh, nobody
# reclaims it: after eight such kills no server starts ("Too many servers already active").
# JACK itself reclaims a dead server's slot when a server of the same name starts, so for
# each slot whose process is gone this starts a dummy server of that name and stops it in
# order. Prints one line per slot reclaimed. Exit 0.
#
# Other runs go on meanwhile, and a live server's slot must never be touched: only names of
# our own servers ("jorv-...") are used, which run-app.sh makes new for every run, so no live
# server can have the name of a dead one; and a slot whose process id is in use again when
# its turn comes is left alone.
set -uo pipefail
registry=/dev/shm/jack-shm-registry
[ -r "$registry" ] || exit 0

# The registry header: magic, protocol, type, size, header and entry lengths (24 bytes),
# then eight slots of a process id and a 257-byte name, padded to 264 bytes.
dead="$(python3 - "$registry" <<'PY'
import os, struct, sys
data = open(sys.argv[1], "rb").read()
for slot in range(8):
    at = 24 + 264 * slot
    if at + 264 > len(data):
        break
    pid, = struct.unpack_from("<i", data, at)
    name = data[at + 4:at + 261].split(b"\0")[0].decode(errors="replace")
    if pid <= 0:
        continue
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        # Stored as "jack-UID:NAME:"; the name is what the server was started with.
        parts = name.split(":")
        if len(parts) >= 2 and parts[1].startswith("jorv-"):
            print(pid, parts[1])
    except PermissionError:
        pass
PY
)"

while read -r pid name; do
  [ -n "$name" ] || continue
  kill -0 "$pid" 2>/dev/null && continue
  JACK_NO_AUDIO_RESERVATION=1 jackd --no-realtime -n "$name" -d dummy -r 48000 -p 256 </dev/null >/dev/null 2>&1 &
  pid=$!
  JACK_DEFAULT_SERVER="$name" timeout 10 jack_wait -w -s "$name" </dev/null >/dev/null 2>&1
  kill -TERM "$pid" 2>/dev/null
  for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  echo "jack-reclaim: freed the slot of $name"
done <<<"$dead"
exit 0
