#!/usr/bin/env bash
# Start-up benchmark: Tavio against a bare WebKitGTK window, plus the embedded page's decompression.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
[ -x "$build/Tavio" ] && [ -x "$build/tavio_bare_webview" ] || { echo "build first: cmake --build $build" >&2; exit 1; }
"$build/tavio_bench_assets"
python3 bench/startup.py "$@"
