#!/bin/bash
# Interleaved runs of `orlimar --bench` for one or more builds of the program, so
# that a slow phase of the machine hits every build alike.
#
#   bench/compare_search.sh ROUNDS DIR ORLIMAR...
#
# For each build and each search of the benchmark: the minimum and the median over the
# rounds of the CPU time, of the CPU time without scoring, and of the
# search/scoring ratio (CPU time over its scoring part).
set -euo pipefail
if [ $# -lt 3 ]; then
  echo "usage: $0 ROUNDS DIR ORLIMAR..." >&2
  exit 2
fi
rounds=$1
dir=$2
shift 2
runs=$(mktemp)
trap 'rm -f "$runs"' EXIT

for round in $(seq "$rounds"); do
  for program in "$@"; do
    "$program" --bench "$dir" 2>/dev/null | awk -v build="$program" '
      /^Nodes searched/ { search = previous }
      /^CPU time \(ms\)/ { cpu = $4 }
      /^CPU time without scoring/ { unscored = $6 }
      /^Leaves\/second/ { printf "%s\t%s\t%s\t%s\n", build, search, cpu, unscored }
      /^Signature/ { printf "%s\tSignature\t%s\n", build, $2 }
      { previous = $0 }' >>"$runs"
  done
done

# The signatures seen per build (a search that changed shows another).
grep -P '\tSignature\t' "$runs" | sort -u | tr '\t' ' '
# One line per build and search: min and median of each column.
grep -vP '\tSignature\t' "$runs" | cut -f1,2 | sort -u | while IFS=$'\t' read -r build search; do
  grep -F "$build"$'\t'"$search"$'\t' "$runs" | awk -F'\t' '
    { cpu[NR] = $3; unscored[NR] = $4; ratio[NR] = $3 / ($3 - $4) }
    function sort(a, n,   i, j, t) {
      for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    }
    function median(a, n) { return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
    END {
      n = NR; sort(cpu, n); sort(unscored, n); sort(ratio, n)
      printf "%s %s: CPU ms min %.1f med %.1f | without scoring min %.1f med %.1f | ratio min %.3f med %.3f (%d runs)\n",
        build, search, cpu[1], median(cpu, n), unscored[1], median(unscored, n), ratio[1], median(ratio, n), n
    }' build="$build" search="$search"
done
