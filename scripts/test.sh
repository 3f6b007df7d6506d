#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: the Release
# build's tests (GL tests under Xvfb when there is no display), then the
# window-less tests and fuzz targets under AddressSanitizer and UBSan.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

status=0
build_release || exit 1

ensure_display
export ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-null}"

echo "== Release tests"
(cd "$root/build" && ctest -j "$jobs" --output-on-failure --timeout 600) || status=1

echo "== AddressSanitizer and UBSan tests"
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKESTRAVEL_SANITIZE=address -DKESTRAVEL_BUILD_GAME=OFF >/dev/null || exit 1
cmake --build "$root/build-asan" -j "$jobs" || exit 1
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd "$root/build-asan" && ctest -j "$jobs" --output-on-failure --timeout 600) || status=1

echo "== ThreadSanitizer tests (the loader threads)"
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKESTRAVEL_SANITIZE=thread -DKESTRAVEL_BUILD_GAME=OFF >/dev/null || exit 1
cmake --build "$root/build-tsan" -j "$jobs" --target unit_tests || exit 1
export TSAN_OPTIONS="halt_on_error=1"
# Only the tests whose names say they exercise threads.
(cd "$root/build-tsan" && ctest -j "$jobs" --output-on-failure --timeout 600 -R 'Threads' --no-tests=ignore) || status=1

if [ "$status" -ne 0 ]; then echo "Some tests FAILED"; fi
exit "$status"
