#!/usr/bin/env bash
# Sets up (packages, build) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
# A test that fails is run once more before the run fails: a few tests still depend on the
# machine's speed (see the README's Test section); a real fault fails twice.
ctest --test-dir build --output-on-failure -j "$(nproc)" --repeat until-pass:2 "$@"
