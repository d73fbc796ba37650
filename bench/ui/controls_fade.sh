#!/usr/bin/env bash
# What the player's controls cost while they fade, beside the playing picture alone: the real
# velmora window under Xvfb against velmora-backend plays title 1003 (90 s of 640 x 360 at 25
# frames a second); once it plays, its minor page faults and CPU share are counted over SECONDS
# untouched, then over SECONDS while a tap on the picture every 1.2 s shows or hides the controls
# (each a 0.5 s fade), upright and then in full screen. With a second program (OTHER, e.g. a
# build of main) the two run in turn, PAIRS times, so both are measured under the same load;
# the medians of each come last.
#
#   bench/ui/controls_fade.sh [build-dir] [other-velmora] [seconds] [pairs]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
other=${2:-}
seconds=${3:-6}
pairs=${4:-3}
[ -x "$build/src/velmora" ] && [ -x "$build/tools/backend/velmora-backend" ] ||
  cmake --build "$build" --target velmora velmora-backend >/dev/null

# shellcheck source=../browse/real_window.sh
. "$here/../browse/real_window.sh"

media="$work/media"
mkdir -p "$media/demo01"
ffmpeg -loglevel error -nostdin -f lavfi -i "testsrc2=size=640x360:rate=25:duration=90" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=90" -c:v libx264 -preset ultrafast \
  -g 50 -pix_fmt yuv420p -c:a aac -f hls -hls_time 2 -hls_list_size 0 \
  -hls_segment_filename "$media/demo01/seg%03d.ts" "$media/demo01/index.m3u8"
for n in 02 03 04 05 06; do cp -r "$media/demo01" "$media/demo$n"; done

ticks=$(getconf CLK_TCK)
# Fields of /proc/PID/stat: minor faults (10), utime + stime (14, 15).
faults() { awk '{ print $10 }' "/proc/$1/stat"; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# One pixel of the window (at the top left of the display) as "r g b".
pixel() {
  ffmpeg -loglevel error -f x11grab -draw_mouse 0 -video_size 1x1 -i "$DISPLAY+$1,$2" -frames:v 1 \
    -f rawvideo -pix_fmt rgb24 - | od -An -tu1 | xargs
}
# Whether the controls show upright (the pause button drawn in white).
controls_shown() {
  local r g b
  read -r r g b <<<"$(pixel 18 237)"
  [ "${r:-0}" -gt 240 ] && [ "${g:-0}" -gt 240 ] && [ "${b:-0}" -gt 240 ]
}

results="$work/results"
# Counts over `seconds` from now, tapping at X Y every 1.2 s unless X is "-".
measure() {
  local kind=$1 what=$2 x=$3 y=$4
  local cpu0 f0 cpu1 f1 end
  cpu0=$(cpu_ticks "$app")
  f0=$(faults "$app")
  end=$(($(date +%s%N) + seconds * 1000000000))
  while [ "$(date +%s%N)" -lt "$end" ]; do
    [ "$x" != - ] && xdotool mousemove "$x" "$y" click 1
    sleep 1.2
  done
  cpu1=$(cpu_ticks "$app")
  f1=$(faults "$app")
  awk -v k="$kind" -v w="$what" -v c=$((cpu1 - cpu0)) -v f=$((f1 - f0)) -v t="$ticks" \
    -v s="$seconds" 'BEGIN {
      printf "%-5s %-18s CPU %5.1f %% of a core, %6d minor faults in %d s\n", k, w, 100 * c / t / s, f, s
    }' | tee -a "$results"
}

# start_window runs $build/src/velmora: the other program gets a build folder of its own, with
# the same backend.
if [ -n "$other" ]; then
  mkdir -p "$work/other/src" "$work/other/tools/backend"
  ln -s "$(realpath "$other")" "$work/other/src/velmora"
  ln -s "$build/tools/backend/velmora-backend" "$work/other/tools/backend/velmora-backend"
fi

run() {
  local kind=$1 program_build=$2 round=$3 home="$work/home-$1-$3"
  (umask 077 && mkdir -p "$home")
  local saved=$build
  build=$program_build
  VELMORA_MPV_AO=null start_window "$kind-$round" "$media" "$home" \
    --open-url 'qevideo://video?vodId=1003'
  build=$saved
  local log="$work/backend-$kind-$round.log"
  for _ in $(seq 600); do grep -q 'UserHistory/add' "$log" 2>/dev/null && break; sleep 0.1; done
  grep -q 'UserHistory/add' "$log" || { echo "$kind: nothing played" >&2; exit 1; }
  # The controls show as it starts; they hide on their own after 4 s.
  sleep 6
  if controls_shown; then xdotool mousemove 187 140 click 1; sleep 1; fi
  measure "$kind" "upright playing" - -
  measure "$kind" "upright fading" 187 140
  sleep 1
  controls_shown || { xdotool mousemove 187 140 click 1; sleep 1; }
  # The full-screen button at the right end of the controls' bottom bar.
  xdotool mousemove 351 237 click 1
  sleep 2
  # The first full screen shows a guide over the picture until its button is tapped.
  xdotool mousemove 406 222 click 1
  sleep 5 # the controls hide on their own
  measure "$kind" "full screen playing" - -
  measure "$kind" "full screen fading" 406 187
  kill "$app"
  wait "$app" 2>/dev/null || true
}

for round in $(seq "$pairs"); do
  run new "$build" "$round"
  if [ -n "$other" ]; then run old "$work/other" "$round"; fi
done
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
kinds=(new)
[ -n "$other" ] && kinds+=(old)
for kind in "${kinds[@]}"; do
  for what in "upright playing" "upright fading" "full screen playing" "full screen fading"; do
    printf 'median %-5s %-20s CPU %5s %% of a core, %6s minor faults\n' "$kind" "$what" \
      "$(grep "^$kind *$what " "$results" | sed 's/.*CPU *//' | awk '{ print $1 }' | median)" \
      "$(grep "^$kind *$what " "$results" | sed 's/.*core, *//' | awk '{ print $1 }' | median)"
  done
done
