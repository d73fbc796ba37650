#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan + UBSan) in build-fuzz/ and runs each for a
# bounded time, starting from its checked-in corpus under fuzz/corpus/<target>/.
#   scripts/fuzz.sh [seconds per target, default 20] [target...]
# Fails when a target crashes; the input that did it is left in build-fuzz/artifacts/. Add it to
# the target's corpus once fixed, so that every later run replays it first.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-20}"
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then
  # Every target: one source file fuzz/fuzz_<name>.cpp each.
  mapfile -t targets < <(cd fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//')
fi

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMORA_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "${VELMORA_JOBS:-$(bash scripts/cpu-count.sh)}" --target "${targets[@]}"

export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
mkdir -p build-fuzz/artifacts
status=0
for t in "${targets[@]}"; do
  seeds="fuzz/corpus/$t"
  # New inputs go to a scratch folder (the first one given); the checked-in seeds stay as they are.
  work="build-fuzz/corpus/$t"
  mkdir -p "$work" "$seeds"
  echo "fuzz: $t for ${seconds}s"
  if ! "build-fuzz/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$t-" "$work" "$seeds" \
    >"build-fuzz/$t.log" 2>&1; then
    echo "fuzz: $t FAILED (build-fuzz/$t.log, inputs in build-fuzz/artifacts/)" >&2
    tail -40 "build-fuzz/$t.log" >&2
    status=1
  else
    grep -E '^stat::number_of_executed_units|^stat::new_units_added' "build-fuzz/$t.log" |
      sed "s/^/fuzz: $t /"
  fi
done
exit "$status"
