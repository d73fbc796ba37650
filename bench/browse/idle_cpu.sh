#!/usr/bin/env bash
# The home with animated posters, idle, against the same home with still ones: the real velmora
# window (under Xvfb, drawn at 1 pixel per point) against velmora-backend serving every title's
# poster as a 300 x 400 GIF of 100 frames, then as a PNG of that GIF's first frame. Once the
# posters have loaded, nothing is touched for SECONDS; prints each run's CPU share of one core
# over them (the whole process and its main thread) and its resident memory at the end.
#
#   bench/browse/idle_cpu.sh [build-dir] [seconds]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
seconds=${2:-20}
settle=30 # the launch advertising, the home's requests and every poster's decode
[ -x "$build/src/velmora" ] && [ -x "$build/tools/backend/velmora-backend" ] ||
  cmake --build "$build" --target velmora velmora-backend >/dev/null

# shellcheck source=real_window.sh
. "$here/real_window.sh"

make_poster_gif "$work/poster.gif"
ffmpeg -loglevel error -i "$work/poster.gif" -frames:v 1 "$work/poster.png"

ticks=$(getconf CLK_TCK)
# utime + stime of /proc/$1/stat (or a task's), in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "$1"; }

run() {
  local kind=$1 file=$2
  local media="$work/media-$kind" home="$work/home-$kind"
  mkdir -p "$media/static/cover"
  (umask 077 && mkdir -p "$home")
  for title in $(seq 1001 1045); do cp "$file" "$media/static/cover/$title.png"; done
  start_window "$kind" "$media" "$home"
  sleep "$settle"
  local all0 main0 all1 main1
  all0=$(cpu_ticks "/proc/$app/stat")
  main0=$(cpu_ticks "/proc/$app/task/$app/stat")
  sleep "$seconds"
  all1=$(cpu_ticks "/proc/$app/stat")
  main1=$(cpu_ticks "/proc/$app/task/$app/stat")
  local rss
  rss=$(awk '/^VmRSS/ { print int($2 / 1024) }' "/proc/$app/status")
  awk -v k="$kind" -v a=$((all1 - all0)) -v m=$((main1 - main0)) -v t="$ticks" -v s="$seconds" \
    -v r="$rss" 'BEGIN { printf "%-9s idle CPU %5.1f %% of a core (main thread %5.1f %%), RSS %d MB\n",
      k, 100 * a / t / s, 100 * m / t / s, r }'
  kill "$app"
  wait "$app" 2>/dev/null || true
}

run still "$work/poster.png"
run animated "$work/poster.gif"
