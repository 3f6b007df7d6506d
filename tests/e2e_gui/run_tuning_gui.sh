#!/usr/bin/env bash
# End-to-end run of the tuning interface: leave the intro with Enter, show the
# GUI with the backtick key and keep a screenshot with the menu bar and the
# windows open (no magenta: no shader or material fell back). The GUI must
# change the picture. Escape pauses, Enter in the pause menu quits.
# Usage: run_tuning_gui.sh <kestravel binary> <resources folder> <artifact dir>
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/e2e_lib.sh"
read_run_arguments "$@"

make_play_folder "$res/config.ini"
start_program
wait_log "Finished initializing engine"
find_window "Kestravel - Demo"
sleep 2
key Return
sleep 1
import -window "$win" "$play/without_gui.png" 2>/dev/null || fail "screenshot without the GUI failed"
key grave
sleep 1
screenshot e2e_tuning_gui
# The menu bar covers the top rows, where the drive alone shows only the sky.
strip() { convert "$1" -crop "x16+0+0" +repage "$2"; }
strip "$play/without_gui.png" "$play/strip_before.png"
strip "$artifacts/e2e_tuning_gui.png" "$play/strip_after.png"
changed="$(compare -metric AE "$play/strip_before.png" "$play/strip_after.png" null: 2>&1 | cut -d' ' -f1)"
width="$(identify -format '%w' "$play/strip_after.png")"
echo "top-row pixels changed by the GUI: $changed of $((width * 16))"
[ "${changed%.*}" -gt $((width * 8)) ] 2>/dev/null || fail "the backtick key did not show the menu bar"

key Escape
sleep 0.5
key Return
expect_clean_exit
cp log.txt "$artifacts/e2e_tuning_gui_log.txt"
rm -rf "$play"
echo "PASS"
