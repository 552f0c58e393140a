// The exhaustive search of `orlimar --bench`: speed "超慢速" (no pruning) on a
// fixed part of a calculation, in the calling thread with reproducible
// tie-breakers, timed in CPU seconds. Its signature covers the leaf count and
// the bits of the kept results, so a scorer that changes a single bit shows.
#pragma once

#include "data_struct.h"

#include <array>
#include <cstdint>
#include <string>

namespace velk {

struct ExhaustiveBenchResult {
  std::string name;
  std::int64_t leaves = 0;
  int weapons = 0;
  std::int64_t results = 0;  // scored (leaf, weapon) pairs
  double cpu_ms = 0.0;       // of the searching thread
  double results_per_cpu_second = 0.0;
  std::uint64_t kept_hash = 0;  // FNV-1a over the kept results' scores, tie-breakers and pieces
};

// Keeps the first `per_position[k]` candidates of each position and no variant
// pieces (shapeshifter, work uniforms, transfers), then searches every
// combination. Errors of the search propagate.
ExhaustiveBenchResult run_exhaustive_bench(const std::string& name, CalcStepData state,
                                           const std::array<int, 11>& per_position,
                                           std::uint64_t seed = 20200730);

// "{name}\nLeaves scored: {}\nWeapons per leaf: {}\nCPU time (ms): {}\nResults/CPU second: {}\n
// Exhaustive signature: {leaves} {kept hash, 16 hex digits}\n".
std::string format_exhaustive_bench(const ExhaustiveBenchResult& result);

}  // namespace velk
