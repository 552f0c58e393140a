#!/usr/bin/env bash
# Installs what is needed, builds the calculator and starts it on the demo installation.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
./build/orlimar/orlimar "$@"
