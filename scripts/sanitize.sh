#!/usr/bin/env bash
# Builds the tests with a sanitizer and runs them.
#   scripts/sanitize.sh address   AddressSanitizer + UndefinedBehaviorSanitizer, in build-asan/:
#                                 everything, every test
#   scripts/sanitize.sh thread    ThreadSanitizer, in build-tsan/: the libraries below the screens
#                                 and their tests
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

# ThreadSanitizer covers the libraries below the screens, and the folders under tests/ that test
# them (the screens run on the main thread; their races would be in the libraries under them).
lower_targets=(tests_kit_core tests_kit_db tests_kit_net tests_kit_media tests_velmora_model
  tests_velmora_net tests_velmora_store tests_velmora_util tests_velmora_download)
lower_labels='^(kit/core|kit/db|kit/net|kit/media|model|net|store|util|download)$'
if [ "$kind" = thread ]; then
  build_args=(--target "${lower_targets[@]}")
  test_args=(-L "$lower_labels")
else
  build_args=()
  test_args=()
fi

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
jobs="${VELMORA_JOBS:-$(nproc)}"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE="$kind" \
  -DVELMORA_WERROR="${VELMORA_WERROR:-OFF}" >/dev/null
cmake --build "$dir" -j "$jobs" "${build_args[@]}"

supp="$PWD/tests/sanitizers"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"
# Races are judged only inside our own (instrumented) code; a test that forks keeps its children.
# Tests start their children from a thread of their own (tests/support/OwnThread.h says why).
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:ignore_noninstrumented_modules=1:suppressions=$supp/tsan.supp"
ctest --test-dir "$dir" "${test_args[@]}" --output-on-failure -j "$jobs" "$@"
