# Shared by the end-to-end scripts: a play folder, the program under the
# display, log polling, real X input (XTEST through xdotool) and screenshots.
# Every script calls read_run_arguments "$@" first.

# The arguments of every run: the program, the resources folder and the folder
# that keeps the artifacts; sets bin, res and artifacts (absolute paths).
read_run_arguments() {
  bin="$1"
  res="$(cd "$2" && pwd)"
  mkdir -p "$3"
  artifacts="$(cd "$3" && pwd)"
}

# A script may define before_fail: it runs first (once, even when it fails
# itself), while the program may still be up.
fail() {
  echo "FAIL: $*"
  if [ -z "${failing:-}" ] && declare -F before_fail >/dev/null; then
    failing=1
    before_fail
  fi
  [ -f "$play/stdout.txt" ] && tail -n 40 "$play/stdout.txt"
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
  [ -n "${win:-}" ] && xdotool keyup w 2>/dev/null
  exit 1
}

# Waits up to $1 seconds for the program to end by itself; true when it did.
program_ended_within() {
  local limit="$1"
  [ -n "${pid:-}" ] || return 0
  for _ in $(seq 1 $((limit * 10))); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}

# A fresh play folder seeded like the play script does: config.ini (or the
# file given) and loading.png from beside the resources folder.
make_play_folder() {
  local config="$1"
  [ -n "${DISPLAY:-}" ] || { echo "no DISPLAY"; exit 1; }
  play="$(mktemp -d /tmp/kestravel-e2e-XXXXXX)"
  [ -f "$config" ] && cp "$config" "$play/config.ini"
  [ -f "$res/../loading.png" ] && cp "$res/../loading.png" "$play/"
  cd "$play" || exit 1
}

start_program() {
  ALSOFT_DRIVERS=null "$bin" -r "$res" "$@" >"$play/stdout.txt" 2>&1 &
  pid=$!
}

# Lines of the console log matching a fixed text.
log_count() { grep -cF -- "$1" "$play/stdout.txt" 2>/dev/null || true; }

# Waits (up to $2 seconds, default 120) until the console log holds the text
# at least $3 times (default 1). The console sink writes every line at once.
wait_log() {
  local text="$1" timeout="${2:-120}" times="${3:-1}" n
  for _ in $(seq 1 $((timeout * 10))); do
    n="$(log_count "$text")"
    [ "${n:-0}" -ge "$times" ] && return 0
    kill -0 "$pid" 2>/dev/null || fail "program exited while waiting for \"$text\""
    sleep 0.1
  done
  fail "no \"$text\" (x$times) in the log after ${timeout}s"
}

find_window() {
  local title="$1"
  # xdotool's --sync waits without end: a program that died must fail the run, not hang it.
  win="$(timeout 60 xdotool search --sync --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1)"
  [ -n "$win" ] || fail "no window titled \"$title\""
  focus_window
}

focus_window() { timeout 5 xdotool windowfocus --sync "$win" 2>/dev/null; }
key() { focus_window; xdotool key --delay 80 "$@"; }
key_down() { focus_window; xdotool keydown "$1"; }
key_up() { xdotool keyup "$1"; }

# A left click at window coordinates. A relative move first: while the game
# holds the cursor it sees only relative motion, and any motion frees it
# (during a replay or with the GUI shown); then the pointer goes to the spot.
click_at() {
  xdotool mousemove_relative -- 5 5
  sleep 0.4
  xdotool mousemove --window "$win" "$1" "$2"
  sleep 0.4
  xdotool click 1
  sleep 0.4
}

# A screenshot of the window kept as an artifact: never one flat colour and
# no magenta (the colour of a failed shader or a missing material).
screenshot() {
  local name="$1" file="$artifacts/$1.png" colours magenta
  import -window "$win" "$file" 2>/dev/null || fail "screenshot $name failed"
  colours="$(convert "$file" -format '%k' info: 2>/dev/null)"
  magenta="$(convert "$file" -fuzz 8% -fill black +opaque '#FF00FF' -fill white -opaque '#FF00FF' \
    -format '%[fx:round(mean*w*h)]' info: 2>/dev/null)"
  echo "screenshot $name: $colours colours, $magenta magenta pixels"
  [ "${colours:-0}" -gt 16 ] || fail "screenshot $name is (nearly) one flat colour"
  [ "${magenta:-1}" -eq 0 ] || fail "screenshot $name shows magenta"
}

# Waits up to $2 seconds (default 20) for the program to end by itself (else
# fails with the text in $1); sets rc to its exit code.
wait_for_exit() {
  program_ended_within "${2:-20}" || fail "$1"
  wait "$pid"
  rc=$?
  pid=""
}

# The ended program's exit code is 0 and its log ends with the shutdown lines.
check_clean_exit() {
  [ "$rc" -eq 0 ] || fail "exit code $rc"
  tail -n 2 log.txt | head -n 1 | grep -q "Shutting down.." || fail "no shutdown line"
  tail -n 1 log.txt | grep -q "Goodbye! See you soon!" || fail "no goodbye line"
}

# Waits for the program to end by itself; checks exit code 0 and the last log lines.
expect_clean_exit() {
  wait_for_exit "the program did not quit"
  check_clean_exit
}

# Quits as a player does: Escape opens the pause menu, Enter quits; then the clean exit.
quit_through_pause_menu() {
  key Escape
  sleep 0.5
  key Return
  expect_clean_exit
}

# The run passed: the play folder goes.
pass_run() {
  cd / && rm -rf "$play"
  echo "PASS"
}

# The intro's title (orange letters in the upper third) lies whole inside the
# window kept in $1: its letters keep a margin from both side edges.
check_intro_title() {
  local file="$1" width box x w
  width="$(identify -format '%w' "$file")"
  # The top 30 %: the title; its letters white on black, trimmed.
  box="$(convert "$file" -gravity north -crop 100%x30%+0+0 +repage -fuzz 20% -fill white -opaque '#FA8C14' \
    -fuzz 0 -fill black +opaque white -bordercolor black -border 1 -trim -format '%w %X' info: 2>/dev/null)"
  echo "intro title: width and left edge (+1 for a border) $box in a window $width wide"
  [[ "$box" =~ ^([0-9]+)\ \+([0-9]+)$ ]] || fail "no intro title found in $file"
  w="${BASH_REMATCH[1]}"
  x=$((BASH_REMATCH[2] - 1))
  [ "$w" -gt $((width / 2)) ] || fail "the intro title is too small ($w px)"
  [ "$x" -ge 4 ] && [ $((x + w)) -le $((width - 4)) ] || fail "the intro title is cut at the window's side ($box)"
}

# The intro picture $2 (a file of the resources) drawn whole in the window kept
# in $1: fitted to the window's shape and centred, pure black around it, and
# the picture's own first and last rows at its top and bottom edges, where a
# shifted or cut picture would show the scene or its inner rows instead.
check_intro_fit() {
  local file="$1" picture="$2" W H w h
  read -r W H <<<"$(identify -format '%w %h' "$file")"
  read -r w h <<<"$(identify -format '%w %h' "$picture")"
  local fit
  fit="$(awk -v W="$W" -v H="$H" -v w="$w" -v h="$h" 'BEGIN {
    s = W / w; if (H / h < s) s = H / h;
    pw = w * s; ph = h * s; printf "%d %d %d %d", pw, ph, (W - pw) / 2, (H - ph) / 2 }')"
  local pw ph x y
  read -r pw ph x y <<<"$fit"
  echo "intro picture: ${pw}x${ph} at +$x+$y in a ${W}x${H} window"
  black() { [ "$(convert "$file" -crop "$1" +repage -format '%[max]' info: 2>/dev/null)" = "0" ]; }
  if [ "$x" -ge 2 ]; then
    black "$((x - 1))x${H}+0+0" || fail "not black left of the intro picture"
    black "$((x - 1))x${H}+$((W - x + 1))+0" || fail "not black right of the intro picture"
  fi
  if [ "$y" -ge 2 ]; then
    black "${W}x$((y - 1))+0+0" || fail "not black above the intro picture"
    black "${W}x$((y - 1))+0+$((H - y + 1))" || fail "not black below the intro picture"
  fi
  mean() { convert "$1" -crop "$2" +repage -format '%[fx:mean.r*255] %[fx:mean.g*255] %[fx:mean.b*255]' info: 2>/dev/null; }
  near() {
    awk -v a="$1" -v b="$2" 'BEGIN { split(a, p, " "); split(b, q, " ");
      for (i = 1; i <= 3; i++) { d = p[i] - q[i]; if (d < 0) d = -d; if (d > 12) exit 1 } }'
  }
  local inner=$((pw - 4))
  near "$(mean "$file" "${inner}x2+$((x + 2))+$((y + 1))")" "$(mean "$picture" "${w}x1+0+0")" ||
    fail "the intro picture's top edge is not its first row (scene or a shift above it)"
  near "$(mean "$file" "${inner}x2+$((x + 2))+$((y + ph - 3))")" "$(mean "$picture" "${w}x1+0+$((h - 1))")" ||
    fail "the intro picture's bottom edge is not its last row"
}
