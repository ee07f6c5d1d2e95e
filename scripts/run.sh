#!/usr/bin/env bash
# Installs what Tavio needs, builds it and starts it (arguments go to Tavio).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
exec ./build/Tavio "$@"
