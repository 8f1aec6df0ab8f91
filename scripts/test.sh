#!/usr/bin/env bash
# Sets everything up, builds Kelvoran with its tests and runs every test (no display needed).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh all
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${KELVORAN_BUILD_DIR:-build}" --output-on-failure -j"$(nproc)"
