#!/usr/bin/env bash
# End-to-end: a post-process shader that does not compile. The frame reaches
# the window without the effect (the view is not black) and, once the drive
# starts, the message log names the shader; the program still quits cleanly.
# Usage: run_broken_effect.sh <kestravel binary> <resources folder> <artifact dir>
set -u
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
read_run_arguments "$@"

make_play_folder "$res/config.ini"
cp -r "$res" "$play/res"
res="$play/res"
sed -i 's/outColor = vec4(c, 1.0);/outColor = vec4(c, 1.0) undefined_name;/' "$res/shaders/fb_pass.glsl"
grep -q undefined_name "$res/shaders/fb_pass.glsl" || fail "could not break fb_pass.glsl"
start_program
wait_log "Finished initializing engine"
find_window "Kestravel - Demo"
wait_log "Using magenta instead" 60
key Return
wait_log "Failed shaders (see log.txt): fb_pass" 10
sleep 1
screenshot e2e_broken_effect
# The view above the HUD (the top half of the window): mostly lit pixels, not black.
lit="$(convert "$artifacts/e2e_broken_effect.png" -gravity north -crop 100%x50%+0+0 +repage \
  -colorspace gray -threshold 4% -format '%[fx:mean]' info: 2>/dev/null)"
echo "lit share of the upper view: $lit"
awk -v v="${lit:-0}" 'BEGIN { exit !(v > 0.5) }' || fail "the view is black above the HUD ($lit lit)"
[ "$(log_count "Failed shaders (see log.txt)")" -eq 1 ] || fail "the shader message was not shown once"
quit_through_pause_menu
pass_run
