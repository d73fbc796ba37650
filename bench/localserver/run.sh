#!/usr/bin/env bash
# Throughput of the local web server against nginx, both serving the same folder of 2 MB segment
# files on loopback to wrk (8 connections). Prints requests/s and p99 latency of each and the
# ratios (goal: the local server at nginx's requests/s or better, with a p99 latency no worse).
# The two are run in turn ROUNDS times (default 3) and the medians compared.
#
#   bench/localserver/run.sh [SECONDS] [BUILD_DIR]
#
# Installs nginx-light and wrk when missing (apt-get), builds velmora_localserve, starts nginx in
# the foreground as the current user with a generated configuration in a temporary folder.
set -euo pipefail

SECONDS_PER_RUN=${1:-5}
HERE=$(cd "$(dirname "$0")" && pwd)
SRC=$(cd "$HERE/../.." && pwd)
BUILD=${2:-$SRC/build}
CONNECTIONS=8
THREADS=4
FILES=16
LOCAL_PORT=${LOCAL_PORT:-18081}
NGINX_PORT=${NGINX_PORT:-18082}

need=()
command -v wrk >/dev/null || need+=(wrk)
[[ -x /usr/sbin/nginx ]] || need+=(nginx-light)
if ((${#need[@]})); then
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO=sudo
  $SUDO apt-get install -y --no-install-recommends "${need[@]}"
fi

cmake --build "$BUILD" --target velmora_localserve >/dev/null
SERVER_BIN="$BUILD/bench/localserver/velmora_localserve"

WORK=$(mktemp -d /tmp/velmora-localserver-bench.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

mkdir -p "$WORK/root/title" "$WORK/nginx/tmp"
for i in $(seq -w 0 $((FILES - 1))); do
  head -c $((2 * 1024 * 1024)) /dev/urandom >"$WORK/root/title/seg0$i.ts"
done

# wrk walks the segments in turn, as a player or a download would.
cat >"$WORK/segments.lua" <<LUA
local i = 0
request = function()
  i = (i + 1) % $FILES
  return wrk.format("GET", string.format("/title/seg0%02d.ts", i))
end
LUA

user_line=""
[[ $(id -u) -eq 0 ]] && user_line="user $(id -un);"
cat >"$WORK/nginx/nginx.conf" <<CONF
$user_line
daemon off;
worker_processes auto;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 10000;
  client_body_temp_path $WORK/nginx/tmp;
  proxy_temp_path $WORK/nginx/tmp;
  fastcgi_temp_path $WORK/nginx/tmp;
  uwsgi_temp_path $WORK/nginx/tmp;
  scgi_temp_path $WORK/nginx/tmp;
  types { video/mp2t ts; application/vnd.apple.mpegurl m3u8; }
  server {
    listen 127.0.0.1:$NGINX_PORT;
    root $WORK/root;
  }
}
CONF

/usr/sbin/nginx -c "$WORK/nginx/nginx.conf" -p "$WORK/nginx" &
pids+=($!)
"$SERVER_BIN" "$WORK/root" "$LOCAL_PORT" ${LOCAL_THREADS:-} ${LOCAL_CHUNK:-} >/dev/null &
pids+=($!)

wait_port() {
  for _ in $(seq 100); do
    curl -sf -o /dev/null "http://127.0.0.1:$1/title/seg000.ts" && return 0
    sleep 0.1
  done
  echo "nothing answers on port $1" >&2
  exit 1
}
wait_port "$NGINX_PORT"
wait_port "$LOCAL_PORT"

# run NAME PORT -> "REQ_PER_S P99_MS"
run() {
  local out rps p99 value unit
  # A short warm-up fills the page cache and the connection pools.
  wrk -t"$THREADS" -c"$CONNECTIONS" -d1s -s "$WORK/segments.lua" "http://127.0.0.1:$2/" >/dev/null
  out=$(wrk -t"$THREADS" -c"$CONNECTIONS" -d"${SECONDS_PER_RUN}s" --latency -s "$WORK/segments.lua" \
    "http://127.0.0.1:$2/")
  [[ -n ${VERBOSE:-} ]] && echo "$out" >&2
  rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
  read -r value unit < <(awk '$1 == "99%" {v=$2; u=v; sub(/[0-9.]+/, "", u); sub(/[a-z]+$/, "", v); print v, u}' <<<"$out")
  case $unit in
    us) p99=$(awk -v v="$value" 'BEGIN {printf "%.2f", v / 1000}') ;;
    ms) p99=$value ;;
    s) p99=$(awk -v v="$value" 'BEGIN {printf "%.2f", v * 1000}') ;;
    *) p99=$value ;;
  esac
  if grep -q 'Non-2xx\|Socket errors' <<<"$out"; then
    echo "$1: $(grep 'Non-2xx\|Socket errors' <<<"$out")" >&2
  fi
  echo "$rps $p99"
}

# The machine is shared: alternate the two servers and take the median of each.
ROUNDS=${ROUNDS:-3}
nginx_runs=()
local_runs=()
for _ in $(seq "$ROUNDS"); do
  nginx_runs+=("$(run nginx "$NGINX_PORT")")
  local_runs+=("$(run local "$LOCAL_PORT")")
done
median() { # "RPS P99" lines -> median RPS and median P99
  local rps p99
  rps=$(printf '%s\n' "$@" | awk '{print $1}' | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  p99=$(printf '%s\n' "$@" | awk '{print $2}' | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  echo "$rps $p99"
}
read -r nginx_rps nginx_p99 < <(median "${nginx_runs[@]}")
read -r local_rps local_p99 < <(median "${local_runs[@]}")
echo "runs (requests/s p99 ms): nginx ${nginx_runs[*]/%/;}  local ${local_runs[*]/%/;}"

printf '%-14s %12s %10s\n' server "requests/s" "p99 ms"
printf '%-14s %12s %10s\n' nginx "$nginx_rps" "$nginx_p99"
printf '%-14s %12s %10s\n' local-server "$local_rps" "$local_p99"
awk -v l="$local_rps" -v n="$nginx_rps" -v lp="$local_p99" -v np="$nginx_p99" 'BEGIN {
  printf "throughput ratio (local/nginx): %.2f (goal >= 1.00)\n", l / n
  printf "p99 ratio (local/nginx):        %.2f (goal <= 1.00)\n", lp / np
}'
