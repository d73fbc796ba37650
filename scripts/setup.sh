#!/usr/bin/env bash
# Installs the Debian packages the project needs (only when some are missing), then configures
# and builds everything into build/. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t packages < <(grep -v '^\s*#' scripts/packages.txt | sed '/^\s*$/d')
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The tests start their own renderers inside network namespaces; the renderer's system service
# would announce itself on the real network, so it never runs.
if [ -e /etc/init.d/gmediarender ] && [ "$(id -u)" -eq 0 ]; then
  service gmediarender stop >/dev/null 2>&1 || true
  update-rc.d gmediarender disable >/dev/null 2>&1 || true
  systemctl disable --now gmediarender >/dev/null 2>&1 || true
fi

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# VELMORA_WERROR=ON (CI) makes a warning in our own code fail the build.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMORA_WERROR="${VELMORA_WERROR:-OFF}" >/dev/null
cmake --build build -j "$(bash scripts/cpu-count.sh)"
