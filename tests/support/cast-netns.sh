#!/usr/bin/env bash
# Runs one program (a test binary, a benchmark, the demo) in a network namespace of its own, so
# that a real renderer and our sender find each other without anything leaving the machine:
# loopback up, a veth pair whose two ends both stay inside, 10.77.0.1/24 and the 239.0.0.0/8
# multicast route on one end (libupnp refuses to run on loopback alone). The program learns the
# link from VELMORA_CAST_NETNS_IFACE and VELMORA_CAST_NETNS_ADDRESS.
#
# Needs root. Without it (or where namespaces cannot be made) it fails when CI or
# VELMORA_CAST_REQUIRE_NETNS is set; elsewhere it runs the program outside, where the tests that
# need the namespace skip and say why.
set -euo pipefail

if [ "$#" -eq 0 ]; then
  echo "usage: $0 program [args...]" >&2
  exit 2
fi

outside() {
  local reason=$1
  shift
  if [ -n "${CI:-}" ] || [ -n "${VELMORA_CAST_REQUIRE_NETNS:-}" ]; then
    echo "cast-netns: $reason" >&2
    exit 1
  fi
  exec "$@"
}

if [ "$(id -u)" -ne 0 ]; then
  outside "needs root to make a network namespace" "$@"
fi
if ! command -v unshare >/dev/null || ! command -v ip >/dev/null || ! unshare --net true 2>/dev/null; then
  outside "cannot make a network namespace here" "$@"
fi

exec unshare --net -- bash -c '
  set -e
  # IPv6 off inside: the renderer would otherwise wait for duplicate-address detection.
  echo 1 > /proc/sys/net/ipv6/conf/default/disable_ipv6 2>/dev/null || true
  ip link set lo up
  ip link add vcast0 type veth peer name vcast1
  ip addr add 10.77.0.1/24 dev vcast0
  ip link set vcast0 up
  ip link set vcast1 up
  ip route add 239.0.0.0/8 dev vcast0
  export VELMORA_CAST_NETNS_IFACE=vcast0 VELMORA_CAST_NETNS_ADDRESS=10.77.0.1
  exec "$@"
' cast-netns "$@"
