#!/usr/bin/env bash
# Installs everything, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --with-tests
./scripts/build.sh
cd build
run=(ctest --output-on-failure -j"$(nproc)" --timeout 600)
if [[ -z "${DISPLAY:-}" ]]; then
  # window and interface tests need an X server
  xvfb-run -a -s "-screen 0 1600x1000x24" "${run[@]}" "$@"
else
  "${run[@]}" "$@"
fi
