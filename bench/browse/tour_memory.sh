#!/usr/bin/env bash
# Memory over a tour of the home's five pages, animated posters against the demo's: the real
# velmora window (under Xvfb, driven by xdotool as a user's mouse) against velmora-backend, first
# with the demo's posters, then with every title's poster a 300 x 400 GIF of 100 frames, then with
# titles 1001 to 1012's posters an icon whose directory lists 256 x 256 and whose entry holds a
# 4000 x 4000 PNG of 16 bits a channel, then with those titles' posters PNGs whose decoder
# inflates far more than their pixels (text chunks, image data past the rows). Each page is opened and dragged down and back, ROUNDS times
# over; then 我的 → settings → 清理缓存. Prints each run's peak resident memory (and its rise over
# the demo's), the CPU time the window took, and its resident memory before and after the clear.
# The window draws at 2 pixels per point, as the phone's screen does (a run that takes
# screenshots), so the frames are held at that ratio. KINDS picks the runs (demo first).
#
#   bench/browse/tour_memory.sh [build-dir] [rounds] [kinds: demo animated icons inflating]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
rounds=${2:-2}
kinds=("${@:3}")
[ ${#kinds[@]} -gt 0 ] || kinds=(demo animated icons inflating)
[ -x "$build/src/velmora" ] && [ -x "$build/tools/backend/velmora-backend" ] ||
  cmake --build "$build" --target velmora velmora-backend >/dev/null
command -v xdotool >/dev/null || { echo "tour_memory: needs xdotool (scripts/setup.sh)" >&2; exit 1; }

# shellcheck source=real_window.sh
. "$here/real_window.sh"

make_poster_gif "$work/poster.gif"

# An icon whose directory lists 256 x 256 (a 0) holding a black 4000 x 4000 PNG of 16 bits a
# channel, into FILE.
make_icon_poster() {
  ffmpeg -loglevel error -f lavfi -i "color=black:size=4000x4000" -frames:v 1 -pix_fmt rgba64be \
    "$work/inside.png"
  local size
  size=$(stat -c %s "$work/inside.png")
  le32() { printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $(($1 & 255)) $(($1 >> 8 & 255)) \
    $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))"; }
  { printf '\0\0\1\0\1\0\0\0\0\0\1\0\40\0'; le32 "$size"; le32 22; cat "$work/inside.png"; } >"$1"
}
make_icon_poster "$work/poster.ico"

# PNGs whose decoder inflates far more than their pixels, into FOLDER: a 16 x 16 PNG with ten
# compressed text chunks of 7.99 MB each (78 KB), the same inside an icon, and a 16 x 16 PNG whose
# image data goes on for 1 GB of zeros past its rows (1 MB).
make_inflating_posters() {
  python3 - "$1" <<'PY'
import struct, sys, zlib
def chunk(t, d):
    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))
def png(text=b'', zeros=0):
    z = zlib.compressobj(9)
    data = z.compress(bytes(16 * 65))
    for _ in range(zeros >> 20):
        data += z.compress(bytes(1 << 20))
    data += z.flush()
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 16, 16, 8, 6, 0, 0, 0)) +
            text + chunk(b'IDAT', data) + chunk(b'IEND', b''))
texts = chunk(b'zTXt', b'Comment\0\0' + zlib.compress(b'a' * 7990000, 9)) * 10
with_text = png(texts)
icon = struct.pack('<HHHBBBBHHII', 0, 1, 1, 16, 16, 0, 0, 1, 32, len(with_text), 22) + with_text
for name, data in (('text.png', with_text), ('text.ico', icon), ('zeros.png', png(zeros=1 << 30))):
    open(sys.argv[1] + '/' + name, 'wb').write(data)
PY
}
make_inflating_posters "$work"

# Where a finger goes in the 375 x 812 window.
titles=(73 138 212 285 350) # the home's page titles, at y 67
mb() { awk -v f="^$2:" '$0 ~ f { print int($2 / 1024) }' "/proc/$1/status"; }
tap() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-1}"; }
drag() { # a finger drawn from y $1 to y $2 down the page's middle
  xdotool mousemove 187 "$1" mousedown 1
  for i in 1 2 3 4 5 6 7 8; do xdotool mousemove 187 $(($1 + ($2 - $1) * i / 8)); sleep 0.02; done
  xdotool mouseup 1
  sleep 1.5
}

demo_peak=0
run() {
  local kind=$1 media="$work/media-$1" home="$work/home-$1"
  mkdir -p "$media"
  (umask 077 && mkdir -p "$home")
  if [ "$kind" = animated ]; then
    mkdir -p "$media/static/cover"
    for title in $(seq 1001 1045); do cp "$work/poster.gif" "$media/static/cover/$title.png"; done
  elif [ "$kind" = icons ]; then
    mkdir -p "$media/static/cover"
    for title in $(seq 1001 1012); do cp "$work/poster.ico" "$media/static/cover/$title.png"; done
  elif [ "$kind" = inflating ]; then
    mkdir -p "$media/static/cover"
    local posters=(text.png text.ico zeros.png)
    for title in $(seq 1001 1012); do
      cp "$work/${posters[title % 3]}" "$media/static/cover/$title.png"
    done
  fi
  start_window "$kind" "$media" "$home" --screenshots "$work/shots-$kind"
  sleep 12
  tap 187 623 2 # the launch activity's close
  for _ in $(seq "$rounds"); do
    for x in "${titles[@]}"; do
      tap "$x" 67 3
      for _ in 1 2 3; do drag 650 250; done
      for _ in 1 2; do drag 250 650; done
    done
  done
  local peak before after cpu
  peak=$(mb "$app" VmHWM)
  cpu=$(awk -v hz="$(getconf CLK_TCK)" '{ print int(($14 + $15) / hz) }' "/proc/$app/stat")
  tap 337 755 2 # 我的
  tap 343 85 2  # settings
  before=$(mb "$app" VmRSS)
  tap 187 383 5 # 清理缓存
  after=$(mb "$app" VmRSS)
  if [ "$kind" = demo ]; then
    demo_peak=$peak
    printf '%-9s peak RSS %4d MB; CPU %d s; RSS %d MB before 清理缓存, %d MB after\n' "$kind" "$peak" \
      "$cpu" "$before" "$after"
  else
    printf '%-9s peak RSS %4d MB (%+d MB over the demo); CPU %d s; RSS %d MB before 清理缓存, %d MB after\n' \
      "$kind" "$peak" $((peak - demo_peak)) "$cpu" "$before" "$after"
  fi
  kill "$app"
  wait "$app" 2>/dev/null || true
}

for kind in "${kinds[@]}"; do run "$kind"; done
