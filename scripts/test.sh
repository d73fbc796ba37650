#!/usr/bin/env bash
# Sets up (packages, build) and runs every test.
#   scripts/test.sh [ctest args...]
#   scripts/test.sh --busy [ROUNDS] [-j N] [ctest args...]
#       runs the whole suite ROUNDS times (3 by default) with every CPU kept busy beside it
#       (stress), then lists each test that failed in any round; fails when one did.
# Tests run as many at once as scripts/cpu-count.sh says, or VELMORA_TEST_JOBS, or -j N.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=0
if [ "${1:-}" = --busy ]; then
  shift
  rounds=3
  if [[ "${1:-}" =~ ^[0-9]+$ ]]; then
    rounds=$1
    shift
  fi
  ((rounds > 0)) || { echo "test: --busy needs at least one round" >&2; exit 2; }
fi
jobs="${VELMORA_TEST_JOBS:-}"
if [ "${1:-}" = -j ] && [[ "${2:-}" =~ ^[0-9]+$ ]]; then
  jobs=$2
  shift 2
elif [[ "${1:-}" =~ ^-j[0-9]+$ ]]; then
  jobs=${1#-j}
  shift
fi

bash scripts/setup.sh
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
jobs="${jobs:-$(bash scripts/cpu-count.sh)}"

if ((rounds == 0)); then
  exec ctest --test-dir build --output-on-failure -j "$jobs" "$@"
fi

command -v stress >/dev/null || { echo "test: stress is missing (scripts/setup.sh installs it)" >&2; exit 2; }
results=$(mktemp -d)
stress_pid=""
ctest_pid=""
stop_stress() {
  if [ -n "$stress_pid" ]; then
    # stress runs in a process group of its own (setsid): its workers end with it.
    kill -TERM -- "-$stress_pid" 2>/dev/null || true
    wait "$stress_pid" 2>/dev/null || true
    stress_pid=""
  fi
}
# ctest runs in a session of its own, waited for in the background, so that a Ctrl+C reaches
# this script at once; the script then passes it on to ctest and its tests.
stop_ctest() {
  if [ -n "$ctest_pid" ]; then
    kill -INT -- "-$ctest_pid" 2>/dev/null || true
    wait "$ctest_pid" 2>/dev/null || true
    ctest_pid=""
  fi
}
trap 'stop_stress; rm -rf "$results"' EXIT
trap 'stop_ctest; stop_stress; exit 130' INT
trap 'stop_ctest; stop_stress; exit 143' TERM

cpus=$(nproc)
setsid stress -c "$cpus" >/dev/null 2>&1 &
stress_pid=$!
echo "test: $rounds round(s) of the whole suite at $jobs tests at once, beside stress -c $cpus"
failed_log=build/Testing/Temporary/LastTestsFailed.log
for ((round = 1; round <= rounds; round++)); do
  rm -f "$failed_log"
  start=$SECONDS
  status=0
  setsid ctest --test-dir build --output-on-failure -j "$jobs" "$@" >"$results/round$round.log" 2>&1 &
  ctest_pid=$!
  wait "$ctest_pid" || status=$?
  ctest_pid=""
  # Each line of the log is "NUMBER:NAME".
  [ -f "$failed_log" ] && cut -d: -f2- "$failed_log" >"$results/failed$round"
  if ((status != 0)) && [ ! -s "$results/failed$round" ]; then
    echo "(ctest ended with status $status and named no test)" >"$results/failed$round"
  fi
  summary=$(grep -E '^[0-9]+% tests passed' "$results/round$round.log" || echo "ctest status $status")
  echo "test: round $round of $rounds: $summary ($((SECONDS - start)) s)"
  if [ -s "$results/failed$round" ]; then
    sed 's/^/test:     failed: /' "$results/failed$round"
    cp "$results/round$round.log" "build/Testing/Temporary/BusyRound$round.log"
  fi
done
stop_stress

if cat "$results"/failed* 2>/dev/null | grep -q .; then
  echo "test: tests that failed in any round (the rounds they failed in):"
  for f in "$results"/failed*; do
    r=${f##*failed}
    sed "s/\$/\t$r/" "$f"
  done | sort -t"$(printf '\t')" -k1,1 -k2,2n | awk -F'\t' '{ rounds[$1] = rounds[$1] (rounds[$1] == "" ? "" : ", ") $2 }
      END { for (t in rounds) print "  " t " (" rounds[t] ")" }' | sort
  echo "test: each failing round's whole output is in build/Testing/Temporary/BusyRoundN.log"
  exit 1
fi
echo "test: every round passed"
