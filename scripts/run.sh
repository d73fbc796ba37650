#!/usr/bin/env bash
# Runs velmora as a person uses it: builds what is missing, makes the demo media, starts the local
# backend on 127.0.0.1 with the demo catalogue and media, and opens the velmora window pointed at
# it; the backend stops when the window closes. Without a display the same runs under a virtual
# display and saves screenshots of the window (at start and after each --open-url / --push sent to
# it) into --screenshots DIR (default build/screenshots/run).
#
#   scripts/run.sh [--screenshots DIR] [velmora options: --screen WxH --home DIR ...]
#   scripts/run.sh --open-url 'qevideo://video?vodId=1'   # to the running window, or a new one
#   scripts/run.sh --push payload.json                     # likewise
#   scripts/run.sh --cast-demo [...]  # as root: in a network namespace of its own, with a demo
#                                     # television (gmediarender) on a link named for casting
# In the window, Ctrl+Left / Ctrl+Right turn the device into landscape and Ctrl+Up back.
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")/.."

# The script runs from the tree, but a path it is given means what it means where it was given:
# relative ones are taken from the caller's folder.
from_caller() {
  case "$1" in
    /* | "") printf '%s' "$1" ;;
    *) printf '%s/%s' "$caller" "$1" ;;
  esac
}

shots=""
home=$(from_caller "${VELMORA_HOME:-$HOME/.local/share/velmora}")
[ -z "${VELMORA_HOME:-}" ] || export VELMORA_HOME="$home" # the program runs from the tree too
deliver=0
cast_demo=0
args=()
while (($#)); do
  case "$1" in
    --cast-demo) cast_demo=1; shift ;;
    --screenshots) shots=$(from_caller "$2"); shift 2 ;;
    --home) home=$(from_caller "$2"); args+=("$1" "$home"); shift 2 ;;
    --push) deliver=1; args+=("$1" "$(from_caller "$2")"); shift 2 ;;
    --open-url) deliver=1; args+=("$1" "$2"); shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done

# Casting demo: the whole run moves into a network namespace of its own (nothing it sends leaves
# the machine), with a renderer on the namespace's link and a demo home whose settings name that
# link for casting.
if ((cast_demo)) && [ -z "${VELMORA_CAST_NETNS_IFACE:-}" ]; then
  [ -n "${VELMORA_RUN_NO_SETUP:-}" ] || bash scripts/setup.sh
  export VELMORA_RUN_NO_SETUP=1 VELMORA_CAST_REQUIRE_NETNS=1
  exec tests/support/cast-netns.sh bash scripts/run.sh --cast-demo ${shots:+--screenshots "$shots"} \
    "${args[@]}"
fi
renderer_pid=""
if ((cast_demo)); then
  home="$PWD/build/cast-demo-home"
  (umask 077 && mkdir -p "$home/Library/Preferences") # a new home, and any folder above, private
  printf '{"cast.interfaces": ["%s"]}\n' "$VELMORA_CAST_NETNS_IFACE" \
    >"$home/Library/Preferences/settings.json"
  args+=(--home "$home")
  gmediarender -f "Velmora demo TV" -u "$(cat /proc/sys/kernel/random/uuid)" \
    -I "$VELMORA_CAST_NETNS_IFACE" --gstout-audiopipe 'fakesink sync=true' \
    --gstout-videopipe 'fakesink sync=true' >/dev/null 2>&1 &
  renderer_pid=$!
  trap 'kill "$renderer_pid" 2>/dev/null || true' EXIT
  echo "run: demo television \"Velmora demo TV\" on $VELMORA_CAST_NETNS_IFACE"
fi

# A link or a payload for the window that is already open goes straight to it. When no window
# of this home answers (none started, or a socket file left by one that died), the whole program
# starts as a plain run would, and the link or payload goes to its launch.
if ((deliver)) && [ -S "$home/velmora.sock" ] && [ -x build/src/velmora ]; then
  rc=0
  build/src/velmora --deliver-only "${args[@]}" || rc=$?
  [ "$rc" -eq 3 ] || exit "$rc"
  echo "run: no running window answers; starting one"
fi

# VELMORA_RUN_NO_SETUP=1 skips the package check and the build (a tree already built).
[ -n "${VELMORA_RUN_NO_SETUP:-}" ] || bash scripts/setup.sh
# Making the demo media takes several seconds on a first run: say so rather than sit silent.
media_version=$(sed -n 's/^VERSION=//p' tools/media/make_demo_media.sh | head -n1)
for title in demo01 demo02 demo03 demo04 demo05 demo06; do
  if [ "$(cat "build/demo-media/$title/.stamp" 2>/dev/null)" != "$media_version" ]; then
    echo "run: making the demo media (first run only)…"
    break
  fi
done
bash tools/media/make_demo_media.sh build/demo-media >/dev/null
bash tools/media/make_ad_pictures.sh build/demo-media >/dev/null

# The backend's port, then one line per request; kept after the run for a look at what was asked.
# A home keeps its backend's port from run to run where it is still free: the addresses the
# program stored (the launch advertising's picture, say) then still answer at the next start.
backend_log=build/run-backend.log
port_file="$home/demo-backend-port"
backend_pid=""
cleanup() {
  [ -z "$renderer_pid" ] || kill "$renderer_pid" 2>/dev/null || true
  [ -z "$backend_pid" ] || kill "$backend_pid" 2>/dev/null || true
  [ -z "$backend_pid" ] || wait "$backend_pid" 2>/dev/null || true
}
trap cleanup EXIT INT TERM
# Starts the backend on port $1 (0: a free one); sets $port, or fails when it does not start.
start_backend() {
  build/tools/backend/velmora-backend --port "$1" --media build/demo-media \
    --state "$home/demo-backend-state.json" >"$backend_log" 2>&1 &
  backend_pid=$!
  port=""
  for _ in $(seq 100); do
    port=$(head -n1 "$backend_log" 2>/dev/null || true)
    [[ "$port" =~ ^[0-9]+$ ]] && return 0
    kill -0 "$backend_pid" 2>/dev/null || { backend_pid=""; return 1; }
    sleep 0.1
  done
  kill "$backend_pid" 2>/dev/null || true
  backend_pid=""
  return 1
}
saved_port=$(cat "$port_file" 2>/dev/null || true)
if ! { [[ "$saved_port" =~ ^[0-9]+$ ]] && start_backend "$saved_port"; }; then
  start_backend 0 || { cat "$backend_log" >&2; echo "run: the backend did not start" >&2; exit 1; }
fi
(umask 077 && mkdir -p "$home") # a new home, and any folder made above it, is private
echo "$port" >"$port_file"
echo "run: backend at http://127.0.0.1:$port (its requests in $backend_log)"

cmd=(build/src/velmora --backend "http://127.0.0.1:$port" "${args[@]}")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  shots=${shots:-build/screenshots/run}
  echo "run: no display; running under xvfb-run, screenshots in $shots"
  xvfb-run -a -s "-screen 0 1280x1024x24" "${cmd[@]}" --screenshots "$shots"
else
  if [ -n "$shots" ]; then cmd+=(--screenshots "$shots"); fi
  "${cmd[@]}"
fi
