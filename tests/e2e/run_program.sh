#!/usr/bin/env bash
# End-to-end run of the real program: start it in a fresh play folder on the
# display, wait until it draws frames, take a screenshot, quit it with a real
# Escape key press (XTEST through xdotool) and check its log and exit code.
# Usage: run_program.sh <kestravel binary> <resources folder> <artifact dir>
set -u
bin="$1"
res="$2"
artifacts="$3"
mkdir -p "$artifacts"

fail() {
  echo "FAIL: $*"
  [ -f "$play/stdout.txt" ] && tail -n 30 "$play/stdout.txt"
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
  exit 1
}

[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY"; exit 1; }
play="$(mktemp -d /tmp/kestravel-e2e-XXXXXX)"
[ -f "$res/config.ini" ] && cp "$res/config.ini" "$play/"
cd "$play" || exit 1

ALSOFT_DRIVERS=null "$bin" -r "$res" >"$play/stdout.txt" 2>&1 &
pid=$!

# The engine logs this line once the window, GUI and assets are ready. The
# console sink flushes every line; log.txt only flushes from warnings up.
for _ in $(seq 1 600); do
  grep -q "Finished initializing engine" stdout.txt 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || fail "program exited early"
  sleep 0.1
done
grep -q "Finished initializing engine" stdout.txt || fail "engine never finished initializing"

win="$(xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)"
[ -n "$win" ] || fail "no window for the program"
sleep 2
import -window root "$artifacts/e2e_screen.png" 2>/dev/null || fail "screenshot failed"
# Not one flat colour: the frame really was drawn.
colours="$(convert "$artifacts/e2e_screen.png" -format '%k' info: 2>/dev/null)"
echo "screenshot colours: $colours"
[ "${colours:-0}" -gt 1 ] || fail "the screen is one flat colour"

xdotool windowfocus --sync "$win" 2>/dev/null
xdotool key --delay 50 Escape
for _ in $(seq 1 200); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "Escape did not quit the program"
wait "$pid"
rc=$?
[ "$rc" -eq 0 ] || fail "exit code $rc"

tail -n 2 log.txt | head -n 1 | grep -q "Shutting down.." || fail "no shutdown line"
tail -n 1 log.txt | grep -q "Goodbye! See you soon!" || fail "no goodbye line"
cp log.txt "$artifacts/e2e_log.txt"
rm -rf "$play"
echo "PASS"
