#!/usr/bin/env bash
# Playing a title in the real velmora window with the allocator policy the program sets at its
# start, against the same with the allocator's own rule (VELMORA_ALLOCATOR=system): velmora under
# Xvfb against velmora-backend serving every demo title as 90 s of 640 x 360 at 25 frames a
# second, title 1003 opened by its link. Once it plays (its first history entry goes out) and a
# few seconds more have passed, nothing is touched for SECONDS; prints each run's CPU share of one
# core and its minor page faults over them, PAIRS pairs alternated, then the medians of each.
# SCALE 2 draws the window at 2 pixels per point, as a run that takes screenshots does.
#
#   bench/player/playing_cpu.sh [build-dir] [seconds] [pairs] [scale]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
seconds=${2:-8}
pairs=${3:-4}
scale=${4:-1}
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

results="$work/results"
run() {
  local kind=$1 round=$2 home="$work/home-$1-$2"
  (umask 077 && mkdir -p "$home")
  local extra=()
  [ "$scale" = 2 ] && extra=(--screenshots "$work/shots-$kind-$round")
  if [ "$kind" = system ]; then export VELMORA_ALLOCATOR=system; else unset VELMORA_ALLOCATOR; fi
  VELMORA_MPV_AO=null start_window "$kind-$round" "$media" "$home" \
    --open-url 'qevideo://video?vodId=1003' "${extra[@]}"
  unset VELMORA_ALLOCATOR
  local log="$work/backend-$kind-$round.log"
  # The title's first history entry goes out as it starts playing.
  for _ in $(seq 600); do grep -q 'UserHistory/add' "$log" 2>/dev/null && break; sleep 0.1; done
  grep -q 'UserHistory/add' "$log" || { echo "$kind: nothing played" >&2; exit 1; }
  sleep 5 # past the first frames and the screen's own start
  local cpu0 f0 cpu1 f1
  cpu0=$(cpu_ticks "$app")
  f0=$(faults "$app")
  sleep "$seconds"
  cpu1=$(cpu_ticks "$app")
  f1=$(faults "$app")
  awk -v k="$kind" -v c=$((cpu1 - cpu0)) -v f=$((f1 - f0)) -v t="$ticks" -v s="$seconds" \
    'BEGIN { printf "%-7s CPU %5.1f %% of a core, %6d minor faults in %d s\n", k, 100 * c / t / s, f, s }' |
    tee -a "$results"
  kill "$app"
  wait "$app" 2>/dev/null || true
}

for round in $(seq "$pairs"); do
  run policy "$round"
  run system "$round"
done
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for kind in policy system; do
  printf 'median %-7s CPU %5s %% of a core, %6s minor faults\n' "$kind" \
    "$(awk -v k="$kind" '$1 == k { print $3 }' "$results" | median)" \
    "$(awk -v k="$kind" '$1 == k { print $8 }' "$results" | median)"
done
