#!/bin/sh
# Runs every hostile-peer scenario of velmora_bench_guards, each in a fresh process.
# Usage: bench/guards/run.sh [build-dir]
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
cmake --build "$build" --target velmora_bench_guards >/dev/null
for mode in local-post local-slow relay-post relay-slow reply; do
    QT_QPA_PLATFORM=offscreen "$build/bench/guards/velmora_bench_guards" "$mode"
done
