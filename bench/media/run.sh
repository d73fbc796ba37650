#!/bin/sh
# Builds and runs the first-frame benchmark; installs Debian's mpv first when it is missing.
# Usage: bench/media/run.sh [build-dir] [runs]
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
runs=${2:-9}
if ! command -v mpv >/dev/null 2>&1; then
    if [ "$(id -u)" -eq 0 ]; then
        apt-get install -y --no-install-recommends mpv
    else
        sudo apt-get install -y --no-install-recommends mpv
    fi
fi
cmake --build "$build" --target velmora_bench_media_first_frame
"$build/bench/media/velmora_bench_media_first_frame" "$runs"
