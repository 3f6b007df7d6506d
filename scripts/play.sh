#!/usr/bin/env bash
# Installs what is missing, builds, prepares the play folder and starts the game in it.
# Usage: scripts/play.sh [play-folder]   (default: $XDG_DATA_HOME/kestravel)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

play="${1:-${XDG_DATA_HOME:-$HOME/.local/share}/kestravel}"
build_release

mkdir -p "$play"
play="$(cd "$play" && pwd)"
res="$root/build/res"
# Only missing files are seeded: the player's config, records, replays and log stay.
# config.ini comes from the resources folder, loading.png from beside it.
for src in "$res/config.ini" "$root/build/loading.png"; do
  f="$(basename "$src")"
  if [ -f "$src" ] && [ ! -e "$play/$f" ]; then cp "$src" "$play/$f"; fi
done

cd "$play"
if [ -d "$res" ]; then
  exec "$root/build/game/kestravel" -r "$res"
else
  exec "$root/build/game/kestravel"
fi
