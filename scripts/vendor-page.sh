#!/usr/bin/env bash
# Copies the page's third-party files from node_modules into web/vendor and web/fonts
# (both ignored by git), so web/ holds the whole page the build embeds and the tests serve.
set -euo pipefail
cd "$(dirname "$0")/.."
ml=node_modules/maplibre-gl
font=node_modules/@fontsource/pixelify-sans
[ -d "$ml/dist" ] && [ -d "$font/files" ] || { echo "run npm ci first" >&2; exit 1; }
mkdir -p web/vendor web/fonts
for f in maplibre-gl.mjs maplibre-gl-shared.mjs maplibre-gl-worker.mjs maplibre-gl.css; do
  cp -f "$ml/dist/$f" "web/vendor/$f"
done
cp -f "$ml/LICENSE.txt" web/vendor/MAPLIBRE-LICENSE.txt
cp -f "$font/files/pixelify-sans-latin-400-normal.woff2" web/fonts/PixelifySans.woff2
{
  echo "Pixelify Sans, Latin subset, regular weight, from the @fontsource/pixelify-sans package."
  echo "Licensed under the SIL Open Font License 1.1:"
  echo
  cat "$font/LICENSE"
} > web/fonts/README.txt
