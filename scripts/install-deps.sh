#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need.
# Quick when everything is present; as non-root it prints the apt-get line and stops.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git
  libglfw3-dev libglew-dev libbullet-dev libimgui-dev libtinygltf-dev
  nlohmann-json3-dev libstb-dev libspdlog-dev libfmt-dev libglm-dev
  libopenal-dev libsndfile1-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool imagemagick x11-utils mesa-utils libgl1-mesa-dri
  clang libclang-rt-14-dev libinih-dev
  nodejs
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm comes with the machine's Node.js on some images and conflicts with Debian's npm.
if ! command -v npm >/dev/null 2>&1; then
  if [ "$(id -u)" -eq 0 ]; then apt-get install -y -qq --no-install-recommends npm; fi
fi

# The glTF validator runs on the machine's Node.js; kept inside the tree, not global.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ ! -f "$root/tools/node_modules/gltf-validator/package.json" ]; then
  (cd "$root/tools" && npm install --no-audit --no-fund --silent >/dev/null 2>&1) ||
    echo "warning: could not install gltf-validator; its test will be skipped" >&2
fi
