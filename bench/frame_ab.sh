#!/bin/sh
# The frame benchmark's two routes for one or more builds, run in turn so
# that each build meets the same machine load; one line per run with the
# load beside it. Usage: bench/frame_ab.sh RUNS BUILD_DIR... (DISPLAY set,
# e.g. Xvfb :99 -screen 0 1280x1024x24).
runs=${1:-3}
shift
[ $# -gt 0 ] || set -- build
filter=${FRAME_AB_FILTER:-Startup|Frame}
i=1
while [ "$i" -le "$runs" ]; do
  for dir in "$@"; do
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    ALSOFT_DRIVERS=null "$dir/bench/kestravel_bench" --benchmark_filter="$filter" 2>/dev/null |
      awk -v dir="$dir" -v run="$i" -v load="$load" '
        /^BM_StartupToIntro/ { match($0, /seconds=[0-9.]+/); s = substr($0, RSTART + 8, RLENGTH - 8) }
        /^BM_FrameDefaultStage/ {
          route = $NF; fps = ratio = "";
          if (match($0, /fps=[0-9.]+\/s/)) fps = substr($0, RSTART + 4, RLENGTH - 6);
          if (match($0, / ratio=[0-9.]+/)) ratio = substr($0, RSTART + 7, RLENGTH - 7);
          r[route] = sprintf("%s fps %.0f ratio %.2f", route, fps, ratio) }
        END { printf "%s run %d load %s: start %.2f s, %s, %s\n", dir, run, load, s, r["road"], r["verge"] }'
  done
  i=$((i + 1))
done
