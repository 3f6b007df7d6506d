#!/usr/bin/env bash
# End-to-end run through the straight test stage with real X input: intro,
# Enter, countdown, a timed run over three checkpoints with a record, a second
# slower run that leaves the record alone, the replay keys, the pause menu and
# a clean quit. Screenshots of the intro, the drive and the menu are kept.
# Usage: run_stage.sh <kestravel binary> <resources folder> <artifact dir>
set -u
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
read_run_arguments "$@"

make_play_folder "$res/maps/straight/straight.ini"
# Wide enough for the replay bar's Load and Save buttons beside it.
sed -i 's/^width = .*/width = 1280/; s/^height = .*/height = 720/' config.ini
# A record of the default stage a player already holds: runs on this stage leave it as it is.
printf '[config.ini]\r\ncar = vesk12 (demo)\r\nbest = 205.96\r\nsplits = 20.5, 205.96' >record.ini
cp record.ini "$artifacts/record_default_stage.ini"
start_program -map maps/straight/straight.ini
wait_log "Finished initializing engine"
find_window "Kestravel - Demo"
wait_log "Finished reading ini values" 5
sleep 3
screenshot e2e_intro
# 16:9: the picture fitted to the height between black bars.
check_intro_title "$artifacts/e2e_intro.png"
check_intro_fit "$artifacts/e2e_intro.png" "$res/textures/intro.png"

# First run: Enter leaves the intro, the throttle is held through the countdown.
key Return
key_down w
wait_log "Started timing!" 60
wait_log "Validated chk 1" 120
sleep 0.5
screenshot e2e_driving
wait_log "Validated chk 2" 120
wait_log "ENDED! total:" 120
key_up w
# In order: the start, checkpoint 1, checkpoint 2, the finish (checkpoint 3).
order="$(grep -nE "Started timing!|Validated chk [0-9]+|ENDED! total:" stdout.txt | head -n 4 |
  sed -E 's/^[^]]*\] \[info\] //; s/(Validated chk [0-9]+).*/\1/; s/(ENDED!).*/\1/' | paste -sd '|')"
[ "$order" = "Started timing!|Validated chk 1|Validated chk 2|ENDED!" ] || fail "run out of order: $order"
[ -f record.ini ] || fail "no record.ini after the first finish"
head -c "$(stat -c %s "$artifacts/record_default_stage.ini")" record.ini | cmp -s - "$artifacts/record_default_stage.ini" ||
  fail "the run changed the default stage's record"
# This stage's own section, after the default stage's.
sed -n '/^\[config.ini:maps\/straight\/straight.glb\]/,$p' record.ini >stage_record.ini
grep -q "^best" stage_record.ini || fail "record.ini has no best time for this stage"
grep -q "^splits" stage_record.ini || fail "record.ini has no splits for this stage"
# The record holds this run: its time as the best, the two checkpoint times and the total as the splits.
logged="$(grep -oE "Validated chk [12], time: [0-9.]+|ENDED! total: [0-9.]+" stdout.txt | head -n 3 |
  sed -E 's/.*: //' | paste -sd ' ')"
recorded="$(sed -nE 's/^splits = //p' stage_record.ini | tr -d ',\r') $(sed -nE 's/^best = //p' stage_record.ini | tr -d '\r')"
awk -v a="$logged" -v b="$recorded" 'BEGIN {
  n = split(a, x, " "); m = split(b, y, " ");
  if (n != 3 || m != 4) exit 1;
  for (i = 1; i <= 3; i++) { d = x[i] - y[i]; if (d < 0) d = -d; if (d > 2e-6) exit 1 }
  d = x[3] - y[4]; if (d < 0) d = -d; exit d > 2e-6 }' ||
  fail "record.ini ($recorded) is not the run logged ($logged)"
first_line="$(grep -F "ENDED! total:" stdout.txt | head -n 1)"
echo "first run: ${first_line##*] }"
cp record.ini "$artifacts/record_first.ini"

# Second run, slower: restart from the pause menu, the throttle released for a while.
sleep 1
key Escape
sleep 0.5
key space
wait_log "Started timing!" 60 2
sleep 3
key_down w
wait_log "ENDED! total:" 180 2
key_up w
echo "second run: $(grep -F "ENDED! total:" stdout.txt | tail -n 1 | sed 's/.*] //')"
cmp -s record.ini "$artifacts/record_first.ini" || fail "the slower run changed record.ini"

# Replays: F6 stops the recording with its frame count, F7 plays it back.
key F6
wait_log "Stopped recording, frames:" 10
frames="$(grep -F "Stopped recording, frames:" stdout.txt | tail -n 1 | sed 's/.*frames: //')"
echo "recorded frames: $frames"
[ "${frames:-0}" -gt 0 ] || fail "the recording holds no frames"
key F7
wait_log "Playing back replay" 10
sleep 1

# Save it through the replay bar's "Save" button and the file dialog, then load it back and play it.
click_at 235 80
sleep 1
screenshot e2e_save_dialog
click_at 400 614
xdotool type --delay 60 run1
click_at 117 638
wait_log "Saved replay into file:" 10
[ -s replays/run1.kvr ] || fail "no saved replay file"
click_at 235 44
sleep 1
click_at 400 614
xdotool type --delay 60 run1.kvr
click_at 117 638
wait_log "Loaded replay from file:" 10
key F7
wait_log "Playing back replay" 10 2
sleep 1

# The pause menu, then Enter quits.
key Escape
sleep 1
screenshot e2e_pause_menu
key Return
expect_clean_exit
cp log.txt "$artifacts/e2e_stage_log.txt"
cp record.ini "$artifacts/record.ini"
pass_run
