#!/usr/bin/env bash
# End-to-end: the start-ups that must stop, and one that must not. Without a
# display the program says it has no window and exits non-zero; with a stage
# model, a resources folder or a car model that does not exist it says so in
# the log and on screen (until a key), and exits non-zero; without config.ini
# it says so and plays on the defaults.
# Usage: run_startup_failures.sh <kestravel binary> <resources folder> <artifact dir>
set -u
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
read_run_arguments "$@"

make_play_folder "$res/config.ini"
env -u DISPLAY -u WAYLAND_DISPLAY ALSOFT_DRIVERS=null "$bin" -r "$res" >stdout.txt 2>&1
rc=$?
[ "$rc" -ne 0 ] || fail "no window, yet exit code 0"
grep -q "Could not create the window" stdout.txt || fail "no window error in the log"

start_program -map maps/nowhere/nowhere.ini
wait_log "Track model not found" 60
find_window "Kestravel - Demo"
sleep 1
screenshot e2e_missing_track
key space
wait_for_exit "the program did not stop after the track error"
[ "$rc" -ne 0 ] || fail "missing track, yet exit code 0"
grep -q "Started timing" stdout.txt && fail "a stage without a track was driven"

# A resources folder that does not exist: the screen names the folder, not a
# model that could not load after it.
missing="$play/no-such-resources"
ALSOFT_DRIVERS=null "$bin" -r "$missing" >"$play/stdout.txt" 2>&1 &
pid=$!
wait_log "Showing the start-up error" 60
find_window "Kestravel - Demo"
sleep 1
screenshot e2e_missing_resources
grep -qF "Showing the start-up error: Resources folder not found: $missing" stdout.txt ||
  fail "the error screen does not name the missing folder"
key space
wait_for_exit "the program did not stop after the resources error"
[ "$rc" -ne 0 ] || fail "missing resources folder, yet exit code 0"
grep -q "Track model not found" stdout.txt && fail "a missing folder was reported as a missing track"

# A resources folder without the car model: the screen names the model file.
cp -r "$res" "$play/res-no-car"
rm -f "$play/res-no-car/cars/vesk12/vesk12.glb"
ALSOFT_DRIVERS=null "$bin" -r "$play/res-no-car" >"$play/stdout.txt" 2>&1 &
pid=$!
wait_log "Showing the start-up error" 60
find_window "Kestravel - Demo"
grep -qF "Showing the start-up error: Car model not found: $play/res-no-car/cars/vesk12/vesk12.glb" stdout.txt ||
  fail "the error screen does not name the missing car model"
grep -q "no collider" stdout.txt && fail "a missing car model was reported as a missing collider"
key space
wait_for_exit "the program did not stop after the car model error"
[ "$rc" -ne 0 ] || fail "missing car model, yet exit code 0"
rm -rf "$play/res-no-car"

rm -f config.ini
start_program -map maps/straight/straight.ini
wait_log "Failed reading ini" 30
find_window "Kestravel - Demo"
geometry="$(xdotool getwindowgeometry "$win" | grep -o '[0-9]*x[0-9]*')"
[ "$geometry" = "800x600" ] || fail "window $geometry without a configuration, not 800x600"
sleep 1
# The built-in car drives: the throttle reaches the first checkpoint.
key Return
key_down w
wait_log "Validated chk 1" 90
key_up w
quit_through_pause_menu
pass_run
