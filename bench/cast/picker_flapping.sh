#!/usr/bin/env bash
# What devices that come and go cost the program itself while its device list is open: the real
# velmora window (on a virtual display) plays 1011 from the local backend, is paused, and its
# casting button opens the list; then, in one run, its share of a core is measured with no flood,
# while one device says ssdp:alive and ssdp:byebye in turn (500 messages a second), and while a
# crowd of 1,000 devices does the same at the same rate. Goal: the crowd within 10 points of a
# core of the one device. Runs in a network namespace of its own (needs root); run it on a quiet
# machine, since under load the program is starved and its shares shrink.
# Usage: bench/cast/picker_flapping.sh [build-dir] [seconds] [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
seconds=${2:-30}
runs=${3:-1}

if [ -z "${VELMORA_CAST_NETNS_IFACE:-}" ]; then
  cmake --build "$build" --target velmora velmora-backend velmora_bench_cast_flapping >/dev/null
  bash "$here/../../tools/media/make_demo_media.sh" "$build/demo-media" >/dev/null
  bash "$here/../../tools/media/make_ad_pictures.sh" "$build/demo-media" >/dev/null
  VELMORA_CAST_REQUIRE_NETNS=1 exec "$here/../../tests/support/cast-netns.sh" \
    bash "$0" "$build" "$seconds" "$runs"
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Waits up to $2 seconds for the command $1 to succeed.
wait_for() {
  for _ in $(seq $(($2 * 10))); do
    eval "$1" && return 0
    sleep 0.1
  done
  echo "picker_flapping: gave up waiting for: $1" >&2
  return 1
}

exec 3<> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
wait_for '[ -s "$work/display" ]' 10
export DISPLAY=:$(head -n1 "$work/display")

home=$work/home
mkdir -p "$home/Library/Preferences"
printf '{"cast.interfaces": ["%s"]}\n' "$VELMORA_CAST_NETNS_IFACE" \
  >"$home/Library/Preferences/settings.json"
"$build/tools/backend/velmora-backend" --port 0 --media "$build/demo-media" \
  --state "$home/backend-state.json" >"$work/backend.log" 2>&1 &
pids+=($!)
wait_for '[[ "$(head -n1 "$work/backend.log")" =~ ^[0-9]+$ ]]' 10
port=$(head -n1 "$work/backend.log")
"$build/src/velmora" --backend "http://127.0.0.1:$port" --home "$home" \
  --open-url 'qevideo://video?vodId=1011' >"$work/velmora.log" 2>&1 &
velmora=$!
pids+=($velmora)

# One pixel of the window (at the top left of the display) as "r g b".
pixel() {
  ffmpeg -loglevel error -f x11grab -draw_mouse 0 -video_size 1x1 -i "$DISPLAY+$1,$2" -frames:v 1 \
    -f rawvideo -pix_fmt rgb24 - | od -An -tu1 | xargs
}
# Whether the device list is up: its white card, the rest of the window dimmed.
picker_shown() {
  local card dim
  read -r card _ _ <<<"$(pixel 150 420)"
  read -r dim _ _ <<<"$(pixel 20 400)"
  [ "${card:-0}" -gt 240 ] && [ "${dim:-255}" -lt 140 ]
}

# Whether the player's controls show (its pause button drawn in white), after the pre-roll.
controls_shown() {
  local r g b
  read -r r g b <<<"$(pixel 18 237)"
  [ "${r:-0}" -gt 240 ] && [ "${g:-0}" -gt 240 ] && [ "${b:-0}" -gt 240 ]
}
# Playing, then paused and the list opened by taps on the window.
wait_for controls_shown 60
xdotool mousemove 22 237 click 1
sleep 1
xdotool mousemove 349 66 click 1
wait_for picker_shown 10

cpu() { awk '{print $14 + $15}' "/proc/$velmora/stat"; }
tick=$(getconf CLK_TCK)
# The program's share of a core, in per cent, from CPU ticks $1 at time $2 to now.
share_since() {
  echo "scale=1; ($(cpu) - $1) * 100 / $tick / ($(date +%s.%N) - $2)" | bc
}
# Its share while the fake devices of kind $1 flood.
flood_share() {
  "$build/bench/cast/velmora_bench_cast_flapping" --devices-only "$1" "$seconds" \
    >"$work/devices.log" 2>&1 &
  local devices=$!
  wait_for 'grep -q flooding "$work/devices.log"' 30
  local ticks=$(cpu) start=$(date +%s.%N)
  wait_for 'grep -q done "$work/devices.log"' $((4 * seconds))
  sleep 0.5 # its work on the last messages belongs in the share
  share_since "$ticks" "$start"
  wait "$devices"
}

read -r load _ </proc/loadavg
echo "load average $load on $(nproc) processors"
for run in $(seq "$runs"); do
  ticks=$(cpu) start=$(date +%s.%N)
  sleep 10
  idle=$(share_since "$ticks" "$start")
  one=$(flood_share one)
  crowd=$(flood_share crowd)
  picker_shown || { echo "picker_flapping: the device list closed" >&2; exit 1; }
  echo "run $run: $seconds s at 500 messages/s with the device list open: idle $idle % of a core," \
    "one device flapping $one %, 1,000 devices flapping $crowd %" \
    "($(echo "$crowd - $one" | bc) points, goal at most 10)"
done
