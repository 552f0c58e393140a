#!/usr/bin/env bash
# Measures the main window on the demo installation (not a test):
# - start of `orlimar` to the main window shown with slot 0 loaded, ROUNDS runs of
#   `orlimar --quit-when-loaded` (the program logs the time from its start to that
#   moment; the wall time of the whole run, with the workers' start and the
#   shutdown, is printed beside it);
# - one live-count pass and one piece click on slot 3 (main_window_timing);
# - a calculation of slot 3 from the window (calc_window_timing: run end to the
#   result window drawn, the window thread's worst stall during the run, the
#   run's time), then the same run headless (`orlimar --calc --save 3`), each
#   ROUNDS times: the run's own time ("计算耗时时间") of both, side by side.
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
"$build/bench/calc_window_timing" "$build/demo" 3 "$rounds" 2>/dev/null | tail -n +1
for i in $(seq "$rounds"); do
  seconds=$("$build/orlimar/orlimar" --calc --save 3 2>&1 | grep -o '计算耗时时间 = [0-9.]*' | grep -o '[0-9.]*$' || true)
  printf "headless run %d: run %.3f s\n" "$i" "${seconds:-0}"
done
