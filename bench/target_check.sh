#!/bin/bash
# Interleaved check of the search target "not slower than its leaves' scoring cost
# plus 30 %": each round measures process_deal (ns per scored combination and
# weapon) and then runs `orlimar --bench`, and compares each search's CPU time with
# leaves x weapons x that cost x 1.3.
#
#   bench/target_check.sh ROUNDS BUILD_DIR DEMO_DIR
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: $0 ROUNDS BUILD_DIR DEMO_DIR" >&2
  exit 2
fi
rounds=$1
build=$2
demo=$3
runs=$(mktemp)
trap 'rm -f "$runs"' EXIT

for round in $(seq "$rounds"); do
  # ns per iteration; one iteration scores one combination with two weapons
  pair_ns=$("$build/bench/process_deal_bench" --benchmark_filter='BM_process_deal$' \
      --benchmark_min_time=0.3 --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
      2>/dev/null | awk '/_median/ { print $2 / 2 }')
  "$build/orlimar/orlimar" --bench "$demo" 2>/dev/null | awk -v pair_ns="$pair_ns" '
    /^Nodes searched/ { search = previous }
    /^Leaves scored/ { leaves = $3 }
    /^Weapons per leaf/ { weapons = $4 }
    /^CPU time \(ms\)/ { cpu = $4 }
    /^Leaves\/second/ { printf "%s\t%s\t%s\t%s\t%s\n", search, leaves, weapons, cpu, pair_ns }
    { previous = $0 }' >>"$runs"
done

python3 - "$runs" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    search, leaves, weapons, cpu, pair_ns = line.rstrip("\n").split("\t")
    rows.setdefault(search, []).append((int(leaves) * int(weapons), float(cpu), float(pair_ns)))
for search, runs in rows.items():
    ratios = [cpu / (pairs * pair_ns * 1.3 / 1e6) for pairs, cpu, pair_ns in runs]
    cpus = [cpu for _, cpu, _ in runs]
    costs = [pair_ns for _, _, pair_ns in runs]
    print(f"{search}: CPU ms median {statistics.median(cpus):.1f}, process_deal ns per pair median "
          f"{statistics.median(costs):.0f}, CPU / (leaves x weapons x cost x 1.3): "
          f"median {statistics.median(ratios):.3f}, max {max(ratios):.3f} ({len(runs)} rounds)")
PY
