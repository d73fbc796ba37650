#!/usr/bin/env bash
# Runs one program in a network and mount namespace of its own whose name server (127.0.0.53,
# named by a resolv.conf of the namespace's own) is whatever the program puts there: a program
# that binds that UDP address and never answers sees every name lookup wait out the resolver's
# time-outs. Nothing leaves the namespace, which has loopback only.
#
# Needs root. Without it (or where namespaces cannot be made) it fails when CI or
# VELMORA_CAST_REQUIRE_NETNS is set; elsewhere it exits 77, which the tests report as a skip.
set -euo pipefail

if [ "$#" -eq 0 ]; then
  echo "usage: $0 program [args...]" >&2
  exit 2
fi

cannot() {
  echo "silent-resolver-netns: $1" >&2
  if [ -n "${CI:-}" ] || [ -n "${VELMORA_CAST_REQUIRE_NETNS:-}" ]; then
    exit 1
  fi
  exit 77
}

if [ "$(id -u)" -ne 0 ]; then
  cannot "needs root to make a network namespace"
fi
if ! command -v unshare >/dev/null || ! command -v ip >/dev/null ||
   ! unshare --net --mount true 2>/dev/null; then
  cannot "cannot make network and mount namespaces here"
fi

exec unshare --net --mount --propagation private -- bash -c '
  set -e
  ip link set lo up
  conf=$(mktemp)
  printf "nameserver 127.0.0.53\n" > "$conf"
  mount --bind "$conf" /etc/resolv.conf
  rm -f "$conf"
  exec "$@"
' silent-resolver-netns "$@"
