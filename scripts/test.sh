#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: the Release
# build's tests (GL tests under Xvfb when there is no display), then the
# window-less tests, the fuzz targets and one end-to-end run of the game under
# AddressSanitizer and UBSan, then the threaded loading tests under
# ThreadSanitizer. Every test runs alone and every test program also whole,
# in its order and shuffled.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

status=0
build_release || exit 1

ensure_display
export ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-null}"

echo "== Release tests"
(cd "$root/build" && ctest -j "$jobs" --output-on-failure --timeout 600) || status=1

# A clang build of the window-less tests with one sanitizer: build dir, the
# KESTRAVEL_SANITIZE value, ON to build the game too, then extra ctest arguments.
sanitizer_suite() {
  local dir="$root/$1" sanitize="$2" game="$3"
  shift 3
  CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKESTRAVEL_SANITIZE="$sanitize" -DKESTRAVEL_BUILD_GAME="$game" >/dev/null || return 1
  cmake --build "$dir" -j "$jobs" || return 1
  (cd "$dir" && ctest -j "$jobs" --output-on-failure --timeout 600 "$@")
}

echo "== AddressSanitizer and UBSan tests"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The game's end-to-end run there needs the display too (the one above, or a new one).
ensure_display
sanitizer_suite build-asan address ON || status=1

echo "== ThreadSanitizer tests (the loader threads)"
export TSAN_OPTIONS="halt_on_error=1"
# Only the tests labelled "threads"; none selected is a failure, not a pass.
sanitizer_suite build-tsan thread OFF -L threads --no-tests=error || status=1

if [ "$status" -ne 0 ]; then echo "Some tests FAILED"; fi
exit "$status"
