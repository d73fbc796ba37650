#!/usr/bin/env bash
# Builds tests with a sanitizer and runs them.
#   scripts/sanitize.sh address   AddressSanitizer + UndefinedBehaviorSanitizer (float casts out of
#                                 range included), in build-asan/:
#                                 the libraries below the screens, the casting relay, the view
#                                 kit, the player and the shell
#   scripts/sanitize.sh thread    ThreadSanitizer, in build-tsan/: the libraries below the screens
# Extra arguments go to ctest (e.g. -R Pattern). Needs the packages scripts/setup.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."

kind="${1:?usage: scripts/sanitize.sh address|thread [ctest args...]}"
shift
# The libraries below the screens, and the folders under tests/ that test them.
lower_targets=(tests_kit_core tests_kit_db tests_kit_net tests_kit_media tests_velmora_model
  tests_velmora_net tests_velmora_store tests_velmora_util tests_velmora_download)
lower_labels='^(kit/core|kit/db|kit/net|kit/media|model|net|store|util|download)$'
case "$kind" in
address)
  dir=build-asan
  # The remaining screens' tests (catalogue, user centre, downloads, promotions) are left out: a
  # build of them under the sanitizer would take CI's run on two cores past its hour.
  targets=("${lower_targets[@]}" tests_kit_cast tests_kit_ui tests_velmora_player
    tests_velmora_player_cast tests_velmora_shell)
  labels='^(kit/core|kit/db|kit/net|kit/media|model|net|store|util|download|kit/cast|kit/ui|player|player/cast|shell)$'
  ;;
thread)
  dir=build-tsan
  targets=("${lower_targets[@]}")
  labels="$lower_labels"
  ;;
*)
  echo "sanitize: unknown kind $kind" >&2
  exit 2
  ;;
esac

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
jobs="${VELMORA_JOBS:-$(bash scripts/cpu-count.sh)}"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE="$kind" \
  -DVELMORA_WERROR="${VELMORA_WERROR:-OFF}" >/dev/null
cmake --build "$dir" -j "$jobs" --target "${targets[@]}"

supp="$PWD/tests/sanitizers"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
# The web engine (Chromium inside QtWebEngine, built without the sanitizer) frees objects with a
# size that differs from the one it allocated them with; the same mistake in our code is a
# compiler warning (-Wdelete-non-virtual-dtor), which CI's build treats as an error.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0:new_delete_type_mismatch=0"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"
# Races are judged only inside our own (instrumented) code; a test that forks keeps its children.
# Tests start their children from a thread of their own (tests/support/OwnThread.h says why).
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:ignore_noninstrumented_modules=1:suppressions=$supp/tsan.supp"
# Sanitizers stretch every timing several-fold; tests that wait for real peers (media servers,
# the engine, the backend) keep their margins only when no more tests run at once than there
# are CPUs, and at most two.
test_jobs=$((jobs < 2 ? jobs : 2))
ctest --test-dir "$dir" -L "$labels" --output-on-failure -j "$test_jobs" "$@"
