#!/usr/bin/env bash
# Installs everything, builds, and starts Quillvane with any files given.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
exec ./build/viewer/quillvane "$@"
