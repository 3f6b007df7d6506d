#!/usr/bin/env bash
# One end-to-end run of the game built with AddressSanitizer and UBSan, with
# real X input: start, intro, countdown, driving to the first checkpoint, the
# replay keys, the tuning interface, the pause menu and a clean quit. Any
# sanitizer report (a leak at exit included) fails the run.
# Usage: run_sanitized.sh <kestravel binary> <resources folder> <artifact dir>
set -u
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
read_run_arguments "$@"

sanitizer_reports() {
  grep -E "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|SUMMARY: [A-Za-z]+Sanitizer" \
    "$play/stdout.txt" 2>/dev/null
}
# Every report ends the program (UBSan does not recover in this build), once
# the sanitizer has written it whole, stack and summary; read before that it
# is cut short. So the program is left to end by itself before its output is
# kept, on any failure.
keep_output() {
  [ -f "${play:-}/stdout.txt" ] || return 0
  if sanitizer_reports >/dev/null && ! program_ended_within 180; then
    echo "the program still runs 180 s after its report; the report may be cut short"
  fi
  cp "$play/stdout.txt" "$artifacts/e2e_sanitized_stdout.txt"
  echo "whole output in $artifacts/e2e_sanitized_stdout.txt"
  if sanitizer_reports >/dev/null; then
    echo "sanitizer report(s):"
    grep -nE -A40 "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:" "$play/stdout.txt" | head -n 160
  fi
}
before_fail() { keep_output; }
fail_on_reports() {
  if sanitizer_reports >/dev/null; then fail "the sanitized run reported a fault ($1)"; fi
}

make_play_folder "$res/maps/straight/straight.ini"
sed -i 's/^width = .*/width = 1280/; s/^height = .*/height = 720/' config.ini
# The GL driver is opened and closed at run time (libglvnd, Mesa): closed, it
# is an unknown module in a leak's stack, which no suppression can name.
# Loaded from the start it stays, so its leaks are told from ours.
pinned=""
for lib in /usr/lib/x86_64-linux-gnu/libGLX_mesa.so.0 /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so; do
  [ -e "$lib" ] && pinned="$pinned $lib"
done
# A UBSan report with the stack that led to it (the suite's options, when set, come after).
export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
LD_PRELOAD="${pinned# }" start_program -map maps/straight/straight.ini
# The instrumented program starts and runs slower than the Release one.
wait_log "Finished initializing engine" 180
find_window "Kestravel - Demo"
wait_log "Finished reading ini values" 30
sleep 2

# Intro, then the countdown with the throttle held, the HUD while driving.
key Return
key_down w
wait_log "Started timing!" 120
wait_log "Validated chk 1" 240
key_up w
fail_on_reports "driving"

# Replays: F6 stops the recording, F7 plays it back.
key F6
wait_log "Stopped recording, frames:" 20
key F7
wait_log "Playing back replay" 20
sleep 2
fail_on_reports "replay keys"

# The tuning interface over the drive for a few frames.
key grave
sleep 3
screenshot e2e_sanitized_tuning_gui
fail_on_reports "tuning interface"

# The pause menu, then Enter quits.
key Escape
sleep 1
key Return
# The sanitized program's shutdown is slow.
wait_for_exit "the program did not quit" 60
fail_on_reports "exit"
check_clean_exit
cp log.txt "$artifacts/e2e_sanitized_log.txt"
pass_run
