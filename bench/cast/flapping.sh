#!/bin/sh
# Builds and runs the flapping-devices benchmark inside a network namespace of its own (needs
# root). Run it on a quiet machine: under load the process is starved and its shares shrink.
# Usage: bench/cast/flapping.sh [build-dir] [seconds] [runs]
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
seconds=${2:-30}
runs=${3:-1}
cmake --build "$build" --target velmora_bench_cast_flapping
VELMORA_CAST_REQUIRE_NETNS=1 "$here/../../tests/support/cast-netns.sh" \
    "$build/bench/cast/velmora_bench_cast_flapping" "$seconds" "$runs"
