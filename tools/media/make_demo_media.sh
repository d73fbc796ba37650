#!/usr/bin/env bash
# Makes the demo catalogue's HLS titles (demo01..demo06) with the ffmpeg command-line tool from
# generated test pictures and tones, so nothing is downloaded and nothing is committed.
#
#   make_demo_media.sh OUT_DIR
#
# Each title lands in OUT_DIR/demoNN/ with its playlist index.m3u8. Some titles are AES-128
# encrypted (key file enc.key next to the playlist); some have a master index.m3u8 that lists two
# variants, each a media playlist at <variant>/index.m3u8 (a line containing "index.m3u8" is how
# clients tell a master playlist apart). Segments are 2 s of H.264 + AAC in MPEG-TS.
# The backend serves OUT_DIR/static/<path> for /static/<path> when such a file exists, and a
# picture it makes for the address otherwise; pictures made here go there.
# Idempotent: a title whose stamp carries this script's version is skipped; a title is built in a
# scratch folder and renamed into place, so an interrupted run leaves no half-made title.
set -euo pipefail

VERSION=1

if [[ $# -ne 1 ]]; then
  echo "usage: $0 OUT_DIR" >&2
  exit 2
fi
command -v ffmpeg >/dev/null || { echo "ffmpeg is required (apt-get install ffmpeg)" >&2; exit 1; }

OUT_DIR=$1
mkdir -p "$OUT_DIR"
OUT_DIR=$(cd "$OUT_DIR" && pwd)

# encode_variant DIR WIDTH HEIGHT SECONDS SOURCE TONE_HZ [KEY_FILE]
# Writes DIR/index.m3u8 and DIR/segNNN.ts; with KEY_FILE the segments are AES-128 encrypted and
# the playlist names the key by the relative URI "../enc.key" or "enc.key" (where the key lives).
encode_variant() {
  local dir=$1 width=$2 height=$3 seconds=$4 source=$5 tone=$6 key_uri=${7:-} key_file=${8:-}
  mkdir -p "$dir"
  local key_args=()
  if [[ -n $key_file ]]; then
    printf '%s\n%s\n' "$key_uri" "$key_file" >"$dir/.keyinfo"
    key_args=(-hls_key_info_file "$dir/.keyinfo")
  fi
  ffmpeg -hide_banner -loglevel error -nostdin -y \
    -f lavfi -i "${source}=size=${width}x${height}:rate=25:duration=${seconds}" \
    -f lavfi -i "sine=frequency=${tone}:sample_rate=44100:duration=${seconds}" \
    -c:v libx264 -preset ultrafast -tune zerolatency -pix_fmt yuv420p -g 50 -keyint_min 50 \
    -sc_threshold 0 -force_key_frames 'expr:gte(t,n_forced*2)' \
    -c:a aac -b:a 64k -ac 2 -shortest \
    -f hls -hls_time 2 -hls_list_size 0 -hls_playlist_type vod \
    -hls_segment_filename "$dir/seg%03d.ts" "${key_args[@]}" "$dir/index.m3u8"
  rm -f "$dir/.keyinfo"
}

write_key() {
  head -c 16 /dev/urandom >"$1"
}

# make_title NAME SECONDS SOURCE TONE ENCRYPTED(0|1) MASTER(0|1)
make_title() {
  local name=$1 seconds=$2 source=$3 tone=$4 encrypted=$5 master=$6
  local final="$OUT_DIR/$name"
  if [[ -f $final/.stamp && $(cat "$final/.stamp") == "$VERSION" ]]; then
    return 0
  fi
  local work
  work=$(mktemp -d "$OUT_DIR/.$name.XXXXXX")
  local key_file=""
  if [[ $encrypted == 1 ]]; then
    key_file="$work/enc.key"
    write_key "$key_file"
  fi
  if [[ $master == 1 ]]; then
    local key_uri=""
    [[ -n $key_file ]] && key_uri="../enc.key"
    encode_variant "$work/180p" 320 180 "$seconds" "$source" "$tone" "$key_uri" "$key_file"
    encode_variant "$work/360p" 640 360 "$seconds" "$source" "$tone" "$key_uri" "$key_file"
    # Clients take the variant listed last; the larger one goes last.
    cat >"$work/index.m3u8" <<M3U8
#EXTM3U
#EXT-X-VERSION:3
#EXT-X-STREAM-INF:BANDWIDTH=400000,RESOLUTION=320x180,CODECS="avc1.42c00d,mp4a.40.2"
180p/index.m3u8
#EXT-X-STREAM-INF:BANDWIDTH=1200000,RESOLUTION=640x360,CODECS="avc1.42c01e,mp4a.40.2"
360p/index.m3u8
M3U8
  else
    local key_uri=""
    [[ -n $key_file ]] && key_uri="enc.key"
    encode_variant "$work" 320 180 "$seconds" "$source" "$tone" "$key_uri" "$key_file"
  fi
  echo "$VERSION" >"$work/.stamp"
  chmod 755 "$work"
  rm -rf "$final"
  mv "$work" "$final"
  echo "made $name"
}

#          name   secs source      tone enc master
make_title demo01 12   testsrc2    440  0   0
make_title demo02 20   smptebars   523  1   0
make_title demo03 16   testsrc2    659  0   1
make_title demo04 30   smptehdbars 392  0   0
make_title demo05 10   testsrc     880  1   1
make_title demo06 24   rgbtestsrc  330  0   0

# The video pre-roll advertisement: 4 s of H.264 in one MP4 file under /static/ad/, which the
# backend serves without the media checks (the advertising player sends no headers).
preroll="$OUT_DIR/static/ad/preroll.mp4"
if [[ ! -f $preroll ]]; then
  mkdir -p "$(dirname "$preroll")"
  ffmpeg -hide_banner -loglevel error -nostdin -y \
    -f lavfi -i "testsrc2=size=640x360:rate=25:duration=4" \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -movflags +faststart "$preroll.part.mp4"
  mv "$preroll.part.mp4" "$preroll"
  echo "made preroll.mp4"
fi
