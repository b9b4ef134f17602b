#!/usr/bin/env bash
# Runs the two-thread rendering test of the thumbnail library under ThreadSanitizer, in its own
# build folder (build-thumbs-tsan). Only the test program and what it needs are built.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build-thumbs-tsan -G Ninja -DQV_THUMBS_TSAN=ON -DQV_BUILD_BENCH=OFF >/dev/null
cmake --build build-thumbs-tsan --target thumbs_render_test
TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" \
  ./build-thumbs-tsan/thumbs/tests/thumbs_render_test --gtest_filter='ThumbsRender.TwoProvidersRenderAtOnceOnTwoThreads'
