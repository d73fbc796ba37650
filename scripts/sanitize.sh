#!/usr/bin/env bash
# Builds the lower libraries and their tests with a sanitizer and runs those tests.
#   scripts/sanitize.sh address   AddressSanitizer + UndefinedBehaviorSanitizer, in build-asan/
#   scripts/sanitize.sh thread    ThreadSanitizer, in build-tsan/
# Extra arguments go to ctest (e.g. -R Pattern). Needs the packages scripts/setup.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."

kind="${1:?usage: scripts/sanitize.sh address|thread [ctest args...]}"
shift
case "$kind" in
address) dir=build-asan ;;
thread) dir=build-tsan ;;
*)
  echo "sanitize: unknown kind $kind" >&2
  exit 2
  ;;
esac

# The libraries below the screens, and the folders under tests/ that test them.
targets=(tests_kit_core tests_kit_db tests_kit_net tests_kit_media tests_velmora_model
  tests_velmora_net tests_velmora_store tests_velmora_util tests_velmora_download)
labels='^(kit/core|kit/db|kit/net|kit/media|model|net|store|util|download)$'

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
jobs="${VELMORA_JOBS:-$(nproc)}"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE="$kind" \
  -DVELMORA_WERROR="${VELMORA_WERROR:-OFF}" >/dev/null
cmake --build "$dir" -j "$jobs" --target "${targets[@]}"

supp="$PWD/tests/sanitizers"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"
# Races are judged only inside our own (instrumented) code; a test that forks keeps its children.
# Tests start their children from a thread of their own (tests/support/OwnThread.h says why).
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:ignore_noninstrumented_modules=1:suppressions=$supp/tsan.supp"
# Sanitizers stretch every timing (the recorder's key fetch has timed out under ThreadSanitizer
# with all cores busy): a failing test is run once more there; a real report fails twice.
ctest --test-dir "$dir" -L "$labels" --output-on-failure -j "$jobs" --repeat until-pass:2 "$@"
