#!/usr/bin/env bash
# Makes the demo advertising and share pictures with the ffmpeg command-line tool (PNG, JPEG and an animated
# GIF), so nothing is downloaded and nothing is committed.
#
#   make_ad_pictures.sh OUT_DIR
#
# The pictures land in OUT_DIR/static/ad/ and OUT_DIR/static/share/, where velmora-backend
# serves them as /static/ad/NAME and /static/share/NAME.
# Idempotent: skipped when the stamp carries this script's version.
set -euo pipefail

VERSION=3

if [[ $# -ne 1 ]]; then
  echo "usage: $0 OUT_DIR" >&2
  exit 2
fi
command -v ffmpeg >/dev/null || { echo "ffmpeg is required (apt-get install ffmpeg)" >&2; exit 1; }

dir="$1/static/ad"
if [[ -f $dir/.stamp && $(cat "$dir/.stamp") == "$VERSION" ]]; then
  exit 0
fi
mkdir -p "$dir"
font=/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc
[[ -f $font ]] || font=""

# picture NAME WIDTH HEIGHT COLOUR1 COLOUR2 TEXT SIZE
picture() {
  local name=$1 w=$2 h=$3 c1=$4 c2=$5 text=$6 size=$7
  local draw=""
  if [[ -n $font ]]; then
    draw=",drawtext=fontfile=${font}:text='${text}':fontcolor=white:fontsize=${size}:x=(w-text_w)/2:y=(h-text_h)/2:shadowx=2:shadowy=2"
  fi
  ffmpeg -hide_banner -loglevel error -nostdin -y \
    -f lavfi -i "gradients=size=${w}x${h}:c0=${c1}:c1=${c2}:x0=0:y0=0:x1=${w}:y1=${h}:duration=1:rate=1" \
    -vf "format=rgb24${draw}" -frames:v 1 "$dir/$name"
}

picture splash.png 750 1624 0xff8a3d 0x7a2bd6 '夏日片单 · 会员免费看' 56
picture cache_top.jpeg 702 118 0x3a7bd5 0x00d2ff '下载专区 · 高清不限速' 40
picture screen_strip.png 750 900 0x232526 0x414345 '投屏专享 · 大屏观影' 52
picture notice_1.png 150 54 0xff512f 0xdd2476 '新片' 26
picture notice_2.png 150 54 0x11998e 0x38ef7d '福利' 26
picture notice_3.png 150 54 0x4568dc 0xb06ab3 '首播' 26
picture activity.png 590 786 0xf7971e 0xffd200 '新春活动 · 领取会员' 44
# The in-player advertising: pre-roll (16:9), pause picture and the small bottom picture.
picture preroll.png 750 422 0x8e2de2 0x4a00e0 '精彩推荐 · 片刻即来' 48
picture pause.png 420 262 0xff416c 0xff4b2b '暂停一下 · 会员福利' 30
picture bottom.png 160 160 0x00b09b 0x96c93d '福利' 44

# The share poster's background and the share icon.
share="$1/static/share"
mkdir -p "$share"
ffmpeg -hide_banner -loglevel error -nostdin -y \
  -f lavfi -i "gradients=size=750x1040:c0=0xffb347:c1=0xff5f6d:x0=0:y0=0:x1=0:y1=1040:duration=1:rate=1" \
  -vf "format=rgb24${font:+,drawtext=fontfile=${font}:text='Velmora影视':fontcolor=white:fontsize=72:x=(w-text_w)/2:y=180,drawtext=fontfile=${font}:text='邀请好友 特权会员月卡等您来拿':fontcolor=white:fontsize=40:x=(w-text_w)/2:y=300,drawbox=x=90:y=700:w=216:h=216:color=white:t=fill}" \
  -frames:v 1 "$share/bg.png"
ffmpeg -hide_banner -loglevel error -nostdin -y \
  -f lavfi -i "color=c=0xff8a3d:size=96x96:duration=1:rate=1" \
  -vf "format=rgb24${font:+,drawtext=fontfile=${font}:text='V':fontcolor=white:fontsize=64:x=(w-text_w)/2:y=(h-text_h)/2}" \
  -frames:v 1 "$share/icon.png"

# An animated activity picture: a colour cycle of 12 frames.
ffmpeg -hide_banner -loglevel error -nostdin -y \
  -f lavfi -i "gradients=size=295x393:c0=0xf7971e:c1=0xe52d27:speed=0.05:duration=1.2:rate=10" \
  -vf "split[a][b];[a]palettegen[p];[b][p]paletteuse" -loop 0 "$dir/activity_anim.gif"

echo "$VERSION" >"$dir/.stamp"
