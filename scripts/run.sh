#!/usr/bin/env bash
# Builds the editor and starts it; arguments go to the editor (try --help).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target quillery quilx_module quillery-reg peghelp >/dev/null
exec build/quillery "$@"
