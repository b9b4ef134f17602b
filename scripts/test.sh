#!/usr/bin/env bash
# Installs everything, builds, and runs the whole test suite:
#   1. every test, in build/;
#   2. every test but the window smoke tests again, built with AddressSanitizer and
#      UndefinedBehaviorSanitizer, in build-asan/;
#   3. the thumbnail library's two-thread test under ThreadSanitizer (thumbs/tests/run_tsan.sh);
#   4. each fuzz target for 30 seconds (viewer/tests/fuzz/run_fuzz.sh).
# 3 and 4 build and run alongside 2.
#   scripts/test.sh [--quick] [CTEST ARGUMENTS...]
# --quick runs step 1 only; the ctest arguments apply to step 1.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
quick=false
if [[ "${1:-}" == "--quick" ]]; then
  quick=true
  shift
fi
./scripts/install-deps.sh --with-tests
./scripts/build.sh

# window and interface tests need an X server
with_display=()
[[ -z "${DISPLAY:-}" ]] && with_display=(xvfb-run -a -s "-screen 0 1600x1000x24")
jobs=$(nproc)
(cd build && "${with_display[@]}" ctest --output-on-failure -j"$jobs" --timeout 600 "$@")
$quick && exit 0
echo "Build and tests: ${SECONDS} s"

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
./thumbs/tests/run_tsan.sh >"$logs/tsan" 2>&1 &
tsan=$!
./viewer/tests/fuzz/run_fuzz.sh 30 >"$logs/fuzz" 2>&1 &
fuzz=$!

echo "Building with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DQV_SANITIZE=ON -DQV_BUILD_BENCH=OFF >/dev/null
if ! cmake --build build-asan -j"$jobs" >"$logs/asan-build" 2>&1; then
  tail -n 60 "$logs/asan-build"
  wait "$tsan" "$fuzz" || true
  exit 1
fi
echo "build-asan built at ${SECONDS} s"
status=0
# Full unwinding at every allocation, so the leak suppressions can tell a library's own leaks
# from objects we fail to release.
(cd build-asan &&
  ASAN_OPTIONS="fast_unwind_on_malloc=0:${ASAN_OPTIONS:-}" \
  LSAN_OPTIONS="suppressions=$root/scripts/sanitizers/lsan.supp:${LSAN_OPTIONS:-}" \
  UBSAN_OPTIONS="print_stacktrace=1:${UBSAN_OPTIONS:-}" \
  "${with_display[@]}" ctest --output-on-failure -j"$jobs" --timeout 600 -LE smoke) || status=1

echo "ThreadSanitizer: the thumbnail library's two-thread test"
if wait "$tsan"; then tail -n 1 "$logs/tsan"; else cat "$logs/tsan"; status=1; fi
echo "Fuzz targets, 30 seconds each"
wait "$fuzz" || status=1
cat "$logs/fuzz"
echo "Whole run: ${SECONDS} s"
exit "$status"
