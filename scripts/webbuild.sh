#!/usr/bin/env bash
# Builds the editor for a web page: build-web/index.html, quillery.js and
# quillery.wasm (or into the folder given). Serve that folder on 127.0.0.1,
# for example: python3 -m http.server -d build-web -b 127.0.0.1 8000
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-build-web}"
if ! command -v emcmake >/dev/null; then
  echo "webbuild: emscripten is missing (scripts/deps.sh installs it)" >&2
  exit 1
fi
# The JavaScript optimizer needs acorn: Debian's node finds it, another node through NODE_PATH.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
emcmake cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$out" -j"${JOBS:-2}"
