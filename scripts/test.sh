#!/usr/bin/env bash
# Installs what is needed, builds Tavio and runs every test: C++ core, real binary, page unit and browser.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
status=0
ctest --test-dir build --output-on-failure -j"$jobs" || status=1
npm test || status=1
npm run test:browser || status=1
exit $status
