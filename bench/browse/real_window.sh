# Sourced by the benches of this folder, once `build` is set: a folder of the run's own (`work`),
# removed at the end with every process started here, the animated poster the benches serve, and
# the real velmora window against velmora-backend.

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# A 300 x 400 GIF of 100 frames that change all over, into FILE.
make_poster_gif() {
  ffmpeg -loglevel error -f lavfi -i "testsrc=size=300x400:rate=10:duration=10" -frames:v 100 \
    -vf "split[a][b];[a]palettegen[p];[b][p]paletteuse" -loop 0 "$1"
}

# Starts velmora-backend on MEDIA and the window on HOME under an Xvfb of its own, with any further
# velmora options; sets `app` to the window's pid and DISPLAY to its display.
#
#   start_window KIND MEDIA HOME [velmora options...]
start_window() {
  local kind=$1 media=$2 home=$3
  shift 3
  "$build/tools/backend/velmora-backend" --port 0 --media "$media" >"$work/backend-$kind.log" 2>&1 &
  pids+=($!)
  local port=""
  for _ in $(seq 100); do
    port=$(head -n1 "$work/backend-$kind.log" 2>/dev/null || true)
    [[ "$port" =~ ^[0-9]+$ ]] && break
    sleep 0.1
  done
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display-$kind" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display-$kind" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$work/display-$kind")"
  "$build/src/velmora" --backend "http://127.0.0.1:$port" --home "$home" "$@" \
    >"$work/velmora-$kind.log" 2>&1 &
  app=$!
  pids+=("$app")
}
