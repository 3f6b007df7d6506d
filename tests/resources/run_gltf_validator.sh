#!/usr/bin/env bash
# Runs the Khronos glTF validator over the given files; exit 77 (skip) when
# Node.js or the validator package is not installed, 1 on any error.
set -uo pipefail
modules="$1"
shift
if ! command -v node >/dev/null 2>&1; then
  echo "node not found: skipping the glTF validator"
  exit 77
fi
if [ ! -f "$modules/gltf-validator/package.json" ]; then
  echo "gltf-validator not installed in $modules: skipping"
  exit 77
fi
NODE_PATH="$modules" exec node "$(dirname "${BASH_SOURCE[0]}")/validate_gltf.js" "$@"
