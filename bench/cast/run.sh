#!/bin/sh
# Builds and runs the casting benchmark inside a network namespace of its own (needs root).
# Usage: bench/cast/run.sh [build-dir] [runs]
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
runs=${2:-5}
cmake --build "$build" --target velmora_bench_cast
VELMORA_CAST_REQUIRE_NETNS=1 "$here/../../tests/support/cast-netns.sh" \
    "$build/bench/cast/velmora_bench_cast" "$runs"
