// Search state records: `CalcStepData`, the state of one depth-first search in
// named parts: what it chooses from (`candidates`), where the walk is (`position`),
// the best set steps (`best`), one `CalcData` (the combination being built, the
// job's scoring data in its own part per job kind, the result heaps and queues),
// how it prunes (`pruning`), the few configuration values the search and its
// scoring read (`settings`), what it calls (`operations`) and what the one running
// it attaches (`runtime`).
//
// Ownership: plain data. A record is used by one thread at a time. The shared
// handles (`best.max_setopt`, `calc_data.minheap_queues`, `calc_data.exit_calc`)
// point to objects that all copies share; everything else is owned by the record.
// copy_step() gives the copy that travels in a work item.
#pragma once

#include "config.h"
#include "const.h"
#include "game_data.h"
#include "min_heap.h"
#include "shared_handles.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velk {

struct CalcStepData;
class SearchContext;

using CodeList = std::vector<std::string>;
using SetCodeMap = std::map<std::string, std::set<std::string>>;

// Rewrites a set map in place, keys in ascending order: erases the keys before
// `key` from `at` on, keeps (emptied) or adds `key`, and moves `at` past it.
// Returns its node. Nodes of keys that stay are reused.
inline SetCodeMap::iterator keep_set_map_key(SetCodeMap& map, SetCodeMap::iterator& at,
                                             std::string_view key) {
  while (at != map.end() && std::string_view(at->first) < key) at = map.erase(at);
  if (at == map.end() || at->first != key) {
    at = map.emplace_hint(at, std::string(key), std::set<std::string>{});
  } else {
    at->second.clear();
  }
  return at++;
}

// Hands a copied search state to the work queue.
using Producer = std::function<void(CalcStepData&& copied_state)>;

// A producer that reads only the per-item fields of the state it is given (the
// prefix, see search_prefix_fields) and only during the call. The hand-over
// passes it the live state instead of a copy; as a plain Producer it takes copies.
struct PrefixProducer {
  std::function<void(const CalcStepData& state)> put;
  void operator()(CalcStepData&& copied_state) const { put(copied_state); }
};
// Scores the complete combination of a search state.
using ProcessFunc = std::function<void(CalcStepData& state)>;

// What scores a damage dealer's combination.
struct DealJobData {
  BaseArray base_array_with_deal_bonus_attributes;
  NumberTable opt_one;  // 32 entries per code, with equipment corrections
  double job_lv1 = 0, job_lv2 = 0, job_lv3 = 0, job_lv4 = 0, job_lv5 = 0, job_lv6 = 0;
  double job_pas0 = 0, job_pas1 = 0, job_pas2 = 0, job_pas3 = 0;
  int cool_on = 0;
  int ele_skill = 0;
};

// What scores a buffer's combination.
struct BufJobData {
  BaseArray base_array_with_buf_bonus_attributes;
  std::string job_name;
  ConstConfig const_;  // section `const`
  HuanZhuangConfig huan_zhuang;
  std::map<std::string, BaseArray> huanzhuang_slot_fixup;
  NumberTable opt_buf;     // 28 entries per code, with corrections
  NumberTable opt_buflvl;  // skill -> value per level
  double base_job_passive_lv15_bless = 0;
  double base_job_passive_lv15_taiyang = 0;
  double base_stat_custom_bless_data_minus_taiyang_data = 0;
  double base_stat_physical_and_mental = 0;
  double base_stat_intelligence = 0;
  double base_bless_level = 0;
  double base_taiyang_level = 0;
  double base_job_passive_lv15 = 0;
  double base_naiba_protect_badge_lv25 = 0;
};

struct CalcData {
  // The combination being built.
  CodeList selected_combination;
  std::optional<std::string> baibianguai;
  CodeList upgrade_work_uniforms;
  CodeList transfered_equips;
  SetCodeMap selected_set_2_equips_map;  // keys stay after their last piece leaves

  // What scores it: the weapons and the part of the job's kind.
  CodeList weapon_indexs;
  JobKind job_kind = JobKind::deal;
  DealJobData deal;  // job_kind deal
  BufJobData buf;    // job_kind buf

  // Results, one per ranking in the same order
  std::vector<MinHeap> minheaps;
  std::vector<std::shared_ptr<HeapQueue>> minheap_queues;  // shared
  std::shared_ptr<SharedInt> exit_calc;                    // shared; not read by the search
};

// Node and leaf counts of a search (benchmarks).
struct SearchStats {
  std::int64_t nodes = 0;   // placements that passed the god rule
  std::int64_t leaves = 0;  // complete combinations scored
};

// What the search and its scoring read from the configuration. It travels with
// the state, never the whole configuration.
struct SearchSettings {
  DataTransferConfig data_transfer;            // batch hand-over of the heaps
  bool check_dayouhun_dark_resistance = true;  // fix-up rule 30
  bool check_junshen_moving_speed = true;      // fix-up rule 35, moving-speed part

  bool operator==(const SearchSettings&) const = default;
};

SearchSettings search_settings_of(const Config& config);

// What the search chooses from, per position in search order; fixed for a run.
struct SearchCandidates {
  std::vector<CodeList> items;             // 11 lists
  bool has_baibianguai = false;
  std::vector<CodeList> not_select_items;  // 11 lists
  std::vector<bool> has_uniforms;          // 11 flags
  int can_upgrade_work_unifrom_nums = 0;
  CodeList work_uniforms_items;            // 11 codes
  int transfer_max_count = 0;
  std::vector<std::set<std::string>> transfer_slots_equips;  // 11 sets
  int last_god_slot = slot_count;
  SetCodeMap owned_set_2_equips_map;       // buffers only

  bool operator==(const SearchCandidates&) const = default;
};

// Where the walk is: the next position and whether the combination holds a god piece.
struct SearchPosition {
  int current_index = 0;
  bool has_god = false;

  bool operator==(const SearchPosition&) const = default;
};

// Set steps of the best combination: cached, shared by all copies, and the highest possible.
struct SearchBest {
  int local_max_setop = 0;
  std::shared_ptr<SharedInt> max_setopt;  // shared
  int max_possiable_setopt = 8;

  bool operator==(const SearchBest&) const = default;  // the same shared best
};

// How hard the search prunes, and the depth at which it hands work items over.
struct SearchPruning {
  bool dont_pruning = false;
  int set_perfect = 0;
  bool prefer_god = true;
  PruneConfig prune_cfg;
  int start_parallel_computing_at_depth_n = 0;

  bool operator==(const SearchPruning&) const = default;
};

// What the search calls: the hand-over of work items and the leaf operation.
struct SearchOperations {
  Producer producer;
  ProcessFunc process_func;
  // A leaf operation that can also score straight from a running search's context,
  // without the state being written out first. The search takes `in_context` only
  // while `process_func` still holds `leaf`.
  struct ContextLeaf {
    void (*leaf)(CalcStepData&) = nullptr;
    void (*in_context)(SearchContext&, CalcStepData&) = nullptr;
    // Scores the completions of the context's combination (its first ten pieces)
    // with each of `last` in turn, as `in_context` would one by one; optional.
    void (*last_in_context)(SearchContext&, CalcStepData&, const std::uint16_t* last, int count) = nullptr;
  };
  ContextLeaf context_leaf;
};

// Set by whoever runs the record for that run alone; never copied, never serialised.
struct SearchRuntime {
  // Set while parallel_dfs runs on this record (interned form of the search).
  SearchContext* search_context = nullptr;
  // When set, parallel_dfs adds its counts here.
  SearchStats* search_stats = nullptr;
  // Benchmark of the search alone: complete combinations are counted as leaves
  // but not scored.
  bool count_leaves_only = false;
};

// The state of one search (see the top of this file).
struct CalcStepData {
  SearchCandidates candidates;
  SearchPosition position;
  SearchBest best;
  CalcData calc_data;
  SearchPruning pruning;
  SearchSettings settings;
  SearchOperations operations;
  SearchRuntime runtime;
};

// The copy that goes into a work item: containers copied deeply, scalars by value,
// shared handles and the operations carried over, the runtime part empty.
CalcStepData copy_step(const CalcStepData& state);

// The PrefixProducer inside `producer`, or nullptr when it needs whole copies.
const PrefixProducer* prefix_producer(const Producer& producer);

// Text forms for diagnostics.
std::string to_string(const CalcData& data);
std::string to_string(const CalcStepData& state);

// The shared handles of a state, for a transport that sends the rest.
struct SharedHandles {
  std::shared_ptr<SharedInt> max_setopt;
  std::vector<std::shared_ptr<HeapQueue>> minheap_queues;
  std::shared_ptr<SharedInt> exit_calc;
};
SharedHandles get_shared_handles(const CalcStepData& state);
void attach_shared_handles(CalcStepData& state, SharedHandles handles);

}  // namespace velk
