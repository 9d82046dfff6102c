#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (the long fault runs only with --long).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
cd build
if [ "${1:-}" = "--long" ]; then
  QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
else
  QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" -LE long
fi
