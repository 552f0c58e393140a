#!/usr/bin/env bash
# Measures the main window on the demo installation (not a test):
# - start of `orlimar` to the main window shown with slot 0 loaded, ROUNDS runs of
#   `orlimar --quit-when-loaded` (the program logs the time from its start to that
#   moment; the wall time of the whole run, with the workers' start and the
#   shutdown, is printed beside it);
# - one live-count pass and one piece click on slot 3 (main_window_timing).
# Usage: bash bench/window_timing.sh [ROUNDS] [BUILD_DIR]
set -euo pipefail
rounds="${1:-5}"
build="$(cd "${2:-$(dirname "$0")/../build}" && pwd)"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
cd "$build/demo"
for i in $(seq "$rounds"); do
  start=$(date +%s.%N)
  line=$("$build/orlimar/orlimar" --quit-when-loaded 2>&1 | grep -o 'window shown with slot 0 loaded after [0-9.]* s' || true)
  end=$(date +%s.%N)
  printf "run %d: %s (whole run %s s)\n" "$i" "${line:-NO WINDOW}" "$(awk "BEGIN{printf \"%.3f\", $end - $start}")"
done
"$build/bench/main_window_timing" "$build/demo" 200
