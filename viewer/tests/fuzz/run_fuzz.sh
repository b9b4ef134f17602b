#!/usr/bin/env bash
# Builds the fuzz targets with clang (build-fuzz/: AddressSanitizer, UndefinedBehaviorSanitizer,
# libFuzzer) and runs each of them for SECONDS (30 unless given), all at once.
#   viewer/tests/fuzz/run_fuzz.sh [SECONDS] [TARGET...]
# The corpus each run grows stays in build-fuzz/fuzz-corpus/<target>/ for the next run; the
# seeds come from build-fuzz/viewer/tests/fuzz/seeds/<target>/. An input that fails is written
# to build-fuzz/fuzz-crashes/<target>/ and the script exits non-zero.
set -euo pipefail
cd "$(dirname "$0")/../../.."
root=$PWD
seconds=${1:-30}
shift $(( $# > 0 ? 1 : 0 ))
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(settings handoff image typed_text pdf line_edit)

CC=clang-16 CXX=clang++-16 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQV_FUZZ=ON -DQV_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target qv_fuzzers >/dev/null

export LSAN_OPTIONS="suppressions=$root/scripts/sanitizers/lsan.supp:${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:${UBSAN_OPTIONS:-}"
cd build-fuzz
pids=()
for t in "${targets[@]}"; do
  mkdir -p "fuzz-corpus/$t" "fuzz-crashes/$t"
  # -timeout: one input taking this long counts as a hang; -rss_limit_mb: as a memory fault.
  "./viewer/tests/fuzz/qv_fuzz_$t" "fuzz-corpus/$t" "viewer/tests/fuzz/seeds/$t" \
    -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2560 -print_final_stats=1 \
    -artifact_prefix="fuzz-crashes/$t/" >"fuzz-$t.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz $t: $(grep -m1 '^Done ' "fuzz-$t.log" || echo 'done')"
  else
    failed=1
    echo "fuzz $t: FAILED; the input is in build-fuzz/fuzz-crashes/$t/ (log: build-fuzz/fuzz-$t.log)"
    grep -E -A40 '^==[0-9]+==ERROR|runtime error|fuzz check failed|libFuzzer: (deadly|timeout|out-of-memory)' "fuzz-$t.log" | head -60
  fi
done
exit "$failed"
