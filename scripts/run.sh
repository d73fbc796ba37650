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
# A home is known by the folder it is, not by how it was spelt (a trailing slash, ".", "..", a
# link): its backend is found again by its state file's path, so one spelling must name one home.
home_path() {
  realpath -m -- "$(from_caller "$1")"
}

shots=""
home=$(home_path "${VELMORA_HOME:-$HOME/.local/share/velmora}")
[ -z "${VELMORA_HOME:-}" ] || export VELMORA_HOME="$home" # the program runs from the tree too
deliver=0
cast_demo=0
args=()
while (($#)); do
  case "$1" in
    --cast-demo) cast_demo=1; shift ;;
    --screenshots) shots=$(from_caller "$2"); shift 2 ;;
    --home) home=$(home_path "$2"); args+=("$1" "$home"); shift 2 ;;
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
  home=$(home_path "$PWD/build/cast-demo-home")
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

# The backend's port, then one line per request; kept in the home after the run for a look at
# what was asked (each home's backend writes its own).
# A home keeps its backend's port from run to run where it is still free: the addresses the
# program stored (the launch advertising's picture, say) then still answer at the next start.
# One home has one backend: a start on a home whose backend runs uses it (its window then takes
# the start over) and leaves its port, its log and its end to the run that started it.
backend_log="$home/demo-backend.log"
port_file="$home/demo-backend-port"
pid_file="$home/demo-backend-pid" # the backend's pid, then the pid of the run that owns it
state_file="$home/demo-backend-state.json"
backend_pid=""
adopted=0
cleanup() {
  [ -z "$renderer_pid" ] || kill "$renderer_pid" 2>/dev/null || true
  # An adopted backend stays while the window this start was handed to still uses it: the
  # window's channel goes with the window.
  if ((adopted)) && [ -S "$home/velmora.sock" ]; then backend_pid=""; fi
  [ -z "$backend_pid" ] || kill "$backend_pid" 2>/dev/null || true
  [ -z "$backend_pid" ] || wait "$backend_pid" 2>/dev/null || true
  # An adopted backend is no child of this shell: wait for it to go by its pid.
  for _ in $(seq 50); do
    [ -n "$backend_pid" ] && kill -0 "$backend_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -n "$backend_pid" ] && [ "$(cat "$pid_file" 2>/dev/null)" = "$backend_pid $$" ]; then
    rm -f "$pid_file"
  fi
}
trap cleanup EXIT INT TERM
# Starts the backend on port $1 (0: a free one); sets $port, or fails when it does not start.
start_backend() {
  (umask 077 && : >"$backend_log") # the home's files are private, its log of requests too
  build/tools/backend/velmora-backend --port "$1" --media build/demo-media \
    --state "$state_file" >"$backend_log" 2>&1 &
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
# Whether process $1 is a velmora-backend that keeps this home's state: a pid file outlives its
# process, and its number may since have gone to anything.
is_home_backend() {
  local exe argv i
  exe=$(readlink "/proc/$1/exe" 2>/dev/null) || return 1
  [[ "${exe##*/}" == velmora-backend* ]] || return 1 # " (deleted)" after a rebuild
  mapfile -d '' -t argv 2>/dev/null <"/proc/$1/cmdline" || return 1
  for ((i = 1; i + 1 < ${#argv[@]}; i++)); do
    # Resolved too: a backend started before homes were resolved names its state as it was spelt.
    [ "${argv[i]}" = --state ] && [ "$(realpath -m -- "${argv[i + 1]}")" = "$state_file" ] &&
      return 0
  done
  return 1
}
# Whether process $1 holds the listening socket on 127.0.0.1:$2 (of its own network namespace:
# a casting demo's is not this run's), rather than some other process that took the port since.
listens_on() {
  local fd link inodes=" "
  for fd in /proc/"$1"/fd/*; do
    link=$(readlink "$fd" 2>/dev/null) || continue
    [[ "$link" =~ ^socket:\[([0-9]+)\]$ ]] && inodes+="${BASH_REMATCH[1]} "
  done
  awk -v at="$(printf '0100007F:%04X' "$2")" -v inodes="$inodes" \
    '$2 == at && $4 == "0A" && index(inodes, " " $10 " ") { found = 1 } END { exit !found }' \
    "/proc/$1/net/tcp"
}
# Whether port $1 of process $2's network namespace answers HTTP within a few seconds (a stopped
# or wedged backend does not). The page asked for is not one the backend logs.
answers() {
  local enter=()
  [ "$(readlink "/proc/$2/ns/net")" = "$(readlink /proc/self/ns/net)" ] ||
    enter=(nsenter "--net=/proc/$2/ns/net")
  timeout 3 "${enter[@]}" bash -c 'exec 3<>"/dev/tcp/127.0.0.1/$1" &&
    printf "GET /privacy HTTP/1.0\r\nHost: 127.0.0.1:%s\r\n\r\n" "$1" >&3 && head -n1 <&3' \
    _ "$1" 2>/dev/null | grep -q '^HTTP/1\.[01] 200'
}
# Whether process $1 is a run of this script (the owner a pid file names may be long gone).
is_run() {
  local argv
  [[ "$1" =~ ^[0-9]+$ ]] && mapfile -d '' -t argv 2>/dev/null <"/proc/$1/cmdline" || return 1
  [[ " ${argv[*]} " == *"run.sh "* ]]
}
saved_port=$(cat "$port_file" 2>/dev/null || true)
running_pid="" running_owner=""
read -r running_pid running_owner 2>/dev/null <"$pid_file" || true
if [[ "$saved_port" =~ ^[0-9]+$ && "$running_pid" =~ ^[0-9]+$ ]] &&
  is_home_backend "$running_pid" && listens_on "$running_pid" "$saved_port" &&
  answers "$saved_port" "$running_pid"; then
  port=$saved_port
  # A backend whose run ended without stopping it (killed outright) has no one to stop it:
  # this run takes it over.
  if ! is_run "$running_owner"; then
    backend_pid=$running_pid
    adopted=1
    echo "$backend_pid $$" >"$pid_file"
  fi
  echo "run: this home's backend already runs at http://127.0.0.1:$port (its requests in" \
    "$backend_log); using it"
else
  (umask 077 && mkdir -p "$home") # a new home, and any folder made above it, is private
  if ! { [[ "$saved_port" =~ ^[0-9]+$ ]] && start_backend "$saved_port"; }; then
    start_backend 0 || { cat "$backend_log" >&2; echo "run: the backend did not start" >&2; exit 1; }
  fi
  echo "$port" >"$port_file"
  echo "$backend_pid $$" >"$pid_file"
  echo "run: backend at http://127.0.0.1:$port (its requests in $backend_log)"
fi

cmd=(build/src/velmora --backend "http://127.0.0.1:$port" "${args[@]}")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  shots=${shots:-build/screenshots/run}
  echo "run: no display; running under xvfb-run, screenshots in $shots"
  xvfb-run -a -s "-screen 0 1280x1024x24" "${cmd[@]}" --screenshots "$shots"
else
  if [ -n "$shots" ]; then cmd+=(--screenshots "$shots"); fi
  "${cmd[@]}"
fi
