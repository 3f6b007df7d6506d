#!/usr/bin/env bash
# End-to-end run of the real program on the default stage: start it in a fresh
# play folder on the display, wait until it draws frames, take a screenshot
# of the intro at 800 x 600 (the whole picture, its title whole),
# then leave the intro with Enter, pause with Escape and quit with Enter
# (real key presses through XTEST), and check its log and exit code; then
# again in a 5:4 window (the intro letterboxed on black), with a car mass that
# must be refused, ended by SIGTERM, which must shut down as cleanly.
# Usage: run_program.sh <kestravel binary> <resources folder> <artifact dir>
set -u
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
read_run_arguments "$@"

make_play_folder "$res/config.ini"
start_program
wait_log "Finished initializing engine"
find_window "Kestravel - Demo"
sleep 2
screenshot e2e_screen
# The picture has the default window's shape: at 800 x 600 it fills it.
check_intro_title "$artifacts/e2e_screen.png"
check_intro_fit "$artifacts/e2e_screen.png" "$res/textures/intro.png"

key Return
sleep 1
quit_through_pause_menu
cp log.txt "$artifacts/e2e_log.txt"

# A kill from outside (or Ctrl+C) ends the game as the quit key does. This
# run's car set asks for a mass far too light for the shipped springs: it is
# refused by name, and the car (which broke within half a second) never
# leaves the physics.
sed -i 's/^mass = .*/mass = 1/' config.ini
grep -qx "mass = 1" config.ini || fail "config.ini has no mass line to change"
# A 5:4 window this time: the intro picture is fitted to its width.
sed -i 's/^width = .*/width = 1280/; s/^height = .*/height = 1024/' config.ini
start_program
wait_log "Finished initializing engine"
find_window "Kestravel - Demo"
sleep 2
screenshot e2e_intro_5x4
check_intro_title "$artifacts/e2e_intro_5x4.png"
check_intro_fit "$artifacts/e2e_intro_5x4.png" "$res/textures/intro.png"
key Return
sleep 1
kill -TERM "$pid"
expect_clean_exit
grep -q "Stopped by signal 15" log.txt || fail "no line for the signal"
grep -q "Refused car:mass" log.txt || fail "mass = 1 was not refused"
grep -q "Overflow in AABB" log.txt && fail "the physics dropped the car"
grep -q "Car body off the stage" log.txt && fail "the car broke"
pass_run
