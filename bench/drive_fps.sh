#!/bin/sh
# The real game driving off the start at full throttle, its frame rate from
# Mesa's own counter (GALLIUM_HUD=fps, hidden, its values written once a
# second to the file "fps" by GALLIUM_HUD_DUMP_DIR), then the bare draw
# of the stage from the frame benchmark in the same build on the same display,
# drawn along the same drive (BM_BareDrawDriveOffTheStart).
# Keys through xdotool: Enter leaves the intro, W (the throttle) is held.
# Usage: bench/drive_fps.sh BUILD_DIR [SECONDS] (DISPLAY set, e.g. Xvfb :99).
build=$(cd "${1:-build}" && pwd)
seconds=${2:-8}
play=$(mktemp -d /tmp/kestravel-drive-XXXXXX)
cp "$build/res/config.ini" "$play/" && cd "$play" || exit 1
load=$(cut -d' ' -f1-3 /proc/loadavg)
GALLIUM_HUD=fps GALLIUM_HUD_VISIBLE=false GALLIUM_HUD_PERIOD=1 GALLIUM_HUD_DUMP_DIR="$play" ALSOFT_DRIVERS=null "$build/game/kestravel" -r "$build/res" >out.txt 2>&1 &
pid=$!
win=$(timeout 60 xdotool search --sync --onlyvisible --name "^Kestravel" 2>/dev/null | head -n 1)
[ -n "$win" ] || { echo "no game window"; kill "$pid"; exit 1; }
sleep 2
xdotool windowfocus --sync "$win" 2>/dev/null
before=$(wc -l <fps)
xdotool key Return
xdotool keydown w
sleep "$seconds"
xdotool keyup w
after=$(wc -l <fps)
kill "$pid"
wait "$pid" 2>/dev/null
# The seconds with the throttle held, the countdown's three included; not
# the second in which Enter left the intro, part of which was the intro.
fps=$(sed -n "$((before + 2)),${after}p" fps |
  awk '{ s += $1; n++; if (min == "" || $1 < min) min = $1; if ($1 > max) max = $1 }
       END { if (n) printf "%.0f (%.0f to %.0f over %d s)", s / n, min, max, n }')
bare=$(KESTRAVEL_DRIVE_SECONDS="$seconds" ALSOFT_DRIVERS=null "$build/bench/kestravel_bench" --benchmark_filter='BareDrawDriveOffTheStart' 2>/dev/null |
  awk '/^BM_BareDrawDriveOffTheStart/ { if (match($0, /fps=[0-9.]+/)) print substr($0, RSTART + 4, RLENGTH - 4) }')
echo "$build load $load: drive fps $fps, bare fps ${bare%.*}" |
  awk -v f="${fps%% *}" -v b="$bare" '{ printf "%s, ratio %.2f\n", $0, (b > 0 ? f / b : 0) }'
rm -rf "$play"
