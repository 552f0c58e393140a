#!/usr/bin/env bash
# Installs what is needed, builds the calculator, writes the demo installation
# (build/demo) and opens the main window in it with save slot 0 loaded.
# Extra arguments go to the calculator, e.g. --calc --save 3 for the headless
# calculation of slot 3. Without a desktop, run it under a virtual X server:
#   xvfb-run -a bash scripts/run-demo.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
cmake --build build --target demo_install
cd build/demo
if [ "$#" -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run-demo.sh: no display to open the window on; on a machine without a desktop use" >&2
  echo "  xvfb-run -a bash scripts/run-demo.sh      (the window, on a virtual screen)" >&2
  echo "  bash scripts/run-demo.sh --calc --save 0  (the headless calculation)" >&2
  exit 1
fi
exec ../orlimar/orlimar "$@"
