#!/usr/bin/env bash
# Installs what is needed, builds the calculator, writes the demo installation
# (build/demo) and runs one calculation in it on save slot 0.
# Extra arguments go to the calculator, e.g. --save 3 or --json -.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
cmake --build build --target demo_install
cd build/demo
if [ "$#" -eq 0 ]; then set -- --save 0; fi
exec ../orlimar/orlimar --calc "$@"
