#include "velk_calc/parallel_dfs.h"

#include "velk_calc/calc_core.h"
#include "velk_calc/equipment.h"
#include "velk_calc/min_heap_with_queue.h"
#include "velk_calc/search_context.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>

namespace velk {
namespace {

bool leaf_is_process_deal(const ProcessFunc& process_func) {
  auto* function = process_func.target<void (*)(CalcStepData&)>();
  return function != nullptr && *function == &process_deal;
}

void require_eleven(std::size_t size, const char* what) {
  if (size != 11) throw std::invalid_argument(std::string(what) + " needs 11 per-slot elements");
}

}  // namespace

void validate_search_state(const CalcStepData& s) {
  require_eleven(s.items.size(), "items");
  if (s.has_baibianguai) require_eleven(s.not_select_items.size(), "not_select_items");
  if (s.can_upgrade_work_unifrom_nums > 0) {
    require_eleven(s.has_uniforms.size(), "has_uniforms");
    require_eleven(s.work_uniforms_items.size(), "work_uniforms_items");
  }
  if (s.transfer_max_count > 0) require_eleven(s.transfer_slots_equips.size(), "transfer_slots_equips");
  if (s.calc_data.minheaps.size() != s.calc_data.minheap_queues.size()) {
    throw std::invalid_argument("minheaps and minheap_queues differ in length");
  }
  if (!s.dont_pruning && !s.max_setopt) throw std::invalid_argument("max_setopt is missing");
}

namespace {

// Owned candidates of one search position in flat form, for the per-node loop.
struct SlotCandidate {
  CodeId id = 0;
  std::uint16_t set_id = 0;
  bool god = false;
  bool counts_for_set = false;
};

struct SlotCandidates {
  std::vector<SlotCandidate> candidates;
  std::int64_t all = 0;      // candidates placed when no god piece is in the combination
  std::int64_t non_god = 0;  // candidates placed when one is
  // Bit i stands for candidate i; used when the position has at most 64 candidates.
  bool masked = false;
  std::uint64_t all_mask = 0;
  std::uint64_t non_god_mask = 0;
  std::uint64_t god_mask = 0;
};

constexpr int kMaskBits = 64;

// Steps that one more piece adds to a set already worn with `count` pieces.
constexpr std::array<int, 12> step_gain = [] {
  std::array<int, 12> gain{};
  for (int count = 0; count < 12; ++count) gain[count] = set_step(count + 1) - set_step(count);
  return gain;
}();

// Smallest integer b with !(b < threshold): the bound or count a branch needs.
int pass_level(double threshold) {
  if (std::isnan(threshold)) return std::numeric_limits<int>::min();
  if (threshold <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  if (threshold >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return static_cast<int>(std::ceil(threshold));
}

// Runs the search of one state on its interned context. The string fields that
// the leaf operation and the producer read are kept in step: the combination,
// the variant fields and current_index/has_god always; the set map only when
// someone is about to read it.
//
// Pruning works on bit masks of a position's owned candidates: the bound of a
// candidate is the running set-bonus count plus a per-position constant plus its
// own set step and god step, so the candidates reaching the threshold are a mask
// expression (gain_masks_ are kept per position as pieces are placed). Pruned
// candidates are counted as nodes without being placed; a candidate whose
// children would all be pruned is counted with them without being placed. The
// shared best is read exactly where the rules read it, in candidate order.
class DfsRunner {
 public:
  DfsRunner(CalcStepData& state, SearchContext& context)
      : s_(state),
        context_(context),
        tables_(context.tables),
        combination_(context.combination),
        nodes_(context.stats.nodes),
        depth_d_(state.start_parallel_computing_at_depth_n),
        delta_(state.prune_cfg.delta_between_lower_bound_and_max),
        prefer_god_(state.prefer_god ? 1 : 0),
        score_from_context_(leaf_is_process_deal(state.process_func)),
        shared_best_(state.max_setopt.get()),
        local_best_(dynamic_cast<LocalSharedInt*>(state.max_setopt.get())),
        set_masks_(tables_.sets.size() * 11, 0) {
    for (int k = 0; k < 11; ++k) {
      SlotCandidates& slot = slots_[k];
      slot.masked = tables_.items[k].size() <= kMaskBits;
      for (CodeId id : tables_.items[k]) {
        const CodeInfo& info = tables_.info(id);
        const std::uint64_t bit = slot.masked ? std::uint64_t{1} << slot.candidates.size() : 0;
        slot.candidates.push_back({id, static_cast<std::uint16_t>(info.set_id), info.god, info.counts_for_set});
        ++slot.all;
        slot.all_mask |= bit;
        if (info.god) {
          slot.god_mask |= bit;
        } else {
          ++slot.non_god;
          slot.non_god_mask |= bit;
        }
        if (info.counts_for_set) set_masks_[set_mask_index(info.set_id, k)] |= bit;
      }
    }
    for (int k = 0; k < 11; ++k) {
      for (const SlotCandidate& c : slots_[k].candidates) {
        if (c.counts_for_set && step_gain[combination_.count_of_set(c.set_id)] != 0) {
          gain_masks_[k] |= set_masks_[set_mask_index(c.set_id, k)];
        }
      }
    }
    for (int k = 1; k < 11; ++k) {
      const bool variants = (state.has_baibianguai && !tables_.not_select_items[k].empty()) ||
                            (state.can_upgrade_work_unifrom_nums > 0 && !state.has_uniforms[k]) ||
                            (state.transfer_max_count > 0 && !tables_.transfer_items[k].empty());
      plain_child_[k] = slots_[k].masked && !variants && !is_root_position(depth_d_, k);
    }
    update_pass_level();
  }

  void dfs() {
    const int k = s_.current_index;
    CalcData& data = s_.calc_data;
    // 1. owned candidates
    owned_candidates(k);
    // 2. one piece copied by the shapeshifter
    if (s_.has_baibianguai && !data.baibianguai) {
      for (CodeId id : tables_.not_select_items[k]) {
        data.baibianguai = tables_.code(id);
        try_equip(id);
        data.baibianguai.reset();
      }
    }
    // 3. a work uniform that is not owned yet
    if (static_cast<int>(data.upgrade_work_uniforms.size()) < s_.can_upgrade_work_unifrom_nums &&
        !s_.has_uniforms[k]) {
      const CodeId id = static_cast<CodeId>(tables_.work_uniforms[k]);
      data.upgrade_work_uniforms.push_back(tables_.code(id));
      try_equip(id);
      data.upgrade_work_uniforms.pop_back();
    }
    // 4. pieces of other accounts, in ascending code order
    if (static_cast<int>(data.transfered_equips.size()) < s_.transfer_max_count) {
      for (CodeId id : tables_.transfer_items[k]) {
        data.transfered_equips.push_back(tables_.code(id));
        try_equip(id);
        data.transfered_equips.pop_back();
      }
    }
    // 5. root flush
    if (is_root_position(depth_d_, k)) flush_heaps();
  }

  void try_equip(CodeId id) {
    const CodeInfo& info = tables_.info(id);
    const int k = s_.current_index;
    const bool had_god = s_.has_god;
    // At most one god piece per combination.
    if (had_god && info.god) return;
    ++nodes_;
    if (s_.dont_pruning) {
      visit(id, info, k, had_god, 0);
      return;
    }
    const int gain = info.counts_for_set ? step_gain[combination_.count_of_set(info.set_id)] : 0;
    const int value = bound_base(k, had_god) + gain + god_piece_step(info.god, k, had_god);
    // Pruning step "below the cached threshold": no shared read.
    if (value < pass_level_) return;
    visit(id, info, k, had_god, value);
  }

 private:
  // Bound (k < 10) or count (k = 10) of a placement at position k without the
  // placed piece's own set step and god step.
  int bound_base(int k, bool had_god) const { return bound_base_without_god(k) + god_step_before(k, had_god); }

  int bound_base_without_god(int k) const {
    const int rest = k < 10 ? max_inc_values[10 - k] : 0;
    return combination_.set_bonus_value() + rest;
  }

  // God step that holds whatever piece goes to position k.
  int god_step_before(int k, bool had_god) const {
    return (prefer_god_ != 0 && (had_god || (k < 10 && k + 1 <= s_.last_god_slot))) ? 1 : 0;
  }

  // God step that a god piece at position k adds on top of god_step_before.
  int god_piece_step(bool god, int k, bool had_god) const {
    return (god && god_step_before(k, had_god) == 0) ? prefer_god_ : 0;
  }

  void owned_candidates(int k) {
    const SlotCandidates& slot = slots_[k];
    const bool had_god = s_.has_god;
    if (s_.dont_pruning) {
      for (const SlotCandidate& c : slot.candidates) {
        if (had_god && c.god) continue;  // at most one god piece
        ++nodes_;
        visit(c.id, tables_.info(c.id), k, had_god, 0);
      }
      return;
    }
    const int base = bound_base(k, had_god);
    const int god_piece = god_step_before(k, had_god) == 0 ? prefer_god_ : 0;
    if (!slot.masked) {
      for (const SlotCandidate& c : slot.candidates) {
        if (had_god && c.god) continue;  // at most one god piece
        ++nodes_;
        const int gain = c.counts_for_set ? step_gain[combination_.count_of_set(c.set_id)] : 0;
        const int value = base + gain + (c.god ? god_piece : 0);
        // Pruning step "below the cached threshold": no shared read.
        if (value < pass_level_) continue;
        visit(c.id, tables_.info(c.id), k, had_god, value);
      }
      return;
    }
    // Every candidate that passes the god rule is a node (at most one god piece).
    std::uint64_t remaining = had_god ? slot.non_god_mask : slot.all_mask;
    nodes_ += had_god ? slot.non_god : slot.all;
    while (remaining != 0) {
      // Pruning step "below the cached threshold", for the whole position at once:
      // a candidate's bound (or count) is base + its set step + its god step, so
      // the candidates that reach the threshold are those with the steps it needs.
      // Pruned candidates are never placed and cause no shared read.
      const int need = pass_level_ - base;
      std::uint64_t passing = 0;
      if (need <= 0) {
        passing = remaining;
      } else if (need == 1) {
        passing = gain_masks_[k] | (god_piece != 0 ? slot.god_mask : 0);
      } else if (need == 2 && god_piece != 0) {
        passing = gain_masks_[k] & slot.god_mask;
      }
      passing &= remaining;
      if (passing == 0) break;
      const int i = std::countr_zero(passing);
      remaining &= (~std::uint64_t{0} << i) << 1;
      const SlotCandidate& c = slot.candidates[i];
      const int gain = c.counts_for_set ? step_gain[combination_.count_of_set(c.set_id)] : 0;
      const int value = base + gain + (c.god ? god_piece : 0);
      if (k < 10 && k != depth_d_ && plain_child_[k + 1]) {
        if (pruned_by_shared_best(value)) continue;
        // Pruning step "no child reaches the cached threshold": the next position
        // holds only owned candidates and no root flush, so its call would count
        // its candidates and prune them all; count them without placing this one.
        const bool has_god = had_god || c.god;
        if (!any_child_passes(c, k + 1, has_god, gain)) {
          nodes_ += has_god ? slots_[k + 1].non_god : slots_[k + 1].all;
          continue;
        }
        const CodeInfo& info = tables_.info(c.id);
        place(c.id, info, k, had_god);
        dfs();
        undo(k, had_god);
        continue;
      }
      visit(c.id, tables_.info(c.id), k, had_god, value);
    }
  }

  // Whether some owned candidate of position `next` would reach the cached
  // threshold once `c` (adding `gain` steps) is placed before it; the same test
  // as the loop of owned_candidates, on the counts after the placement.
  bool any_child_passes(const SlotCandidate& c, int next, bool has_god, int gain) const {
    const SlotCandidates& slot = slots_[next];
    const std::uint64_t present = has_god ? slot.non_god_mask : slot.all_mask;
    const int god_before = god_step_before(next, has_god);
    const int need = pass_level_ - (bound_base_without_god(next) + gain + god_before);
    if (need <= 0) return present != 0;
    const int god_piece = god_before == 0 ? prefer_god_ : 0;
    if (need > 1 + god_piece) return false;
    std::uint64_t gains = gain_masks_[next];
    if (c.counts_for_set) {
      const std::uint64_t mask = set_masks_[set_mask_index(c.set_id, next)];
      gains = step_gain[combination_.count_of_set(c.set_id) + 1] != 0 ? (gains | mask) : (gains & ~mask);
    }
    const std::uint64_t gods = god_piece != 0 ? slot.god_mask : 0;
    const std::uint64_t passing = need == 1 ? (gains | gods) : (gains & gods);
    return (passing & present) != 0;
  }

  static std::size_t set_mask_index(int set_id, int k) { return static_cast<std::size_t>(set_id) * 11 + k; }

  // Keeps gain_masks_ of the positions after k in step with the count of one set.
  void update_gain_masks(const CodeInfo& info, int k) {
    if (!info.counts_for_set) return;
    const bool gains = step_gain[combination_.count_of_set(info.set_id)] != 0;
    const std::uint64_t* masks = &set_masks_[set_mask_index(info.set_id, 0)];
    for (int j = k + 1; j < 11; ++j) {
      gain_masks_[j] = gains ? (gain_masks_[j] | masks[j]) : (gain_masks_[j] & ~masks[j]);
    }
  }

  // A placement that reached the cached threshold (or any placement without
  // pruning): place, check against the shared best, descend, hand over or score,
  // undo. `value` is the bound (k < 10) or the count with its god step (k = 10).
  void visit(CodeId id, const CodeInfo& info, int k, bool had_god, int value) {
    place(id, info, k, had_god);
    if (k < 10) {
      if (s_.dont_pruning || !pruned_by_shared_best(value)) {
        if (k != depth_d_) {
          dfs();
        } else {
          hand_over();
        }
      }
    } else {
      complete(value);
    }
    undo(k, had_god);
  }

  void update_pass_level() { pass_level_ = pass_level(s_.local_max_setop - s_.set_perfect - delta_); }

  int load_shared_best() const { return local_best_ != nullptr ? local_best_->load() : shared_best_->load(); }

  // Pruning step "below the shared threshold": the shared best is read only while
  // the cached best is below the highest possible count.
  bool pruned_by_shared_best(int bound) {
    if (s_.local_max_setop < s_.max_possiable_setopt) {
      s_.local_max_setop = load_shared_best();
      update_pass_level();
      return bound < pass_level_;
    }
    return false;
  }

  // Leaf step: score when the count reaches the threshold; record a new best
  // (without the god step under set_perfect) before scoring.
  void complete(int value) {
    if (s_.dont_pruning) {
      score();
      return;
    }
    if (s_.local_max_setop < s_.max_possiable_setopt) {
      s_.local_max_setop = load_shared_best();
      update_pass_level();
    }
    if (value < pass_level_) return;
    const int god = (prefer_god_ != 0 && s_.has_god) ? 1 : 0;
    const int recorded = value - god * s_.set_perfect;
    if (s_.local_max_setop <= recorded) {
      shared_best_->store(recorded);
      s_.local_max_setop = recorded;
      update_pass_level();
    }
    score();
  }

  void score() {
    ++context_.stats.leaves;
    if (score_from_context_) {
      score_deal_combination(context_, s_);
      return;
    }
    context_.materialize_set_map(s_);
    s_.process_func(s_);
  }

  void hand_over() {
    context_.materialize_set_map(s_);
    if (const PrefixProducer* prefix = prefix_producer(s_.producer)) {
      prefix->put(s_);
    } else {
      s_.producer(copy_step(s_));
    }
  }

  void flush_heaps() {
    CalcData& data = s_.calc_data;
    for (std::size_t i = 0; i < data.minheaps.size(); ++i) flush_heap(data.minheaps[i], *data.minheap_queues[i]);
  }

  void place(CodeId id, const CodeInfo& info, int k, bool had_god) {
    combination_.place(id, info);
    update_gain_masks(info, k);
    s_.calc_data.selected_combination.push_back(info.code);
    s_.current_index = k + 1;
    s_.has_god = had_god || info.god;
  }

  void undo(int k, bool had_god) {
    s_.has_god = had_god;
    s_.current_index = k;
    const CodeInfo& info = tables_.info(combination_.at(combination_.size() - 1));
    combination_.remove_last(tables_);
    update_gain_masks(info, k);
    s_.calc_data.selected_combination.pop_back();
  }

  CalcStepData& s_;
  SearchContext& context_;
  const InternedTables& tables_;
  InternedCombination& combination_;
  std::int64_t& nodes_;
  const int depth_d_;
  const double delta_;
  const int prefer_god_;
  const bool score_from_context_;
  SharedInt* const shared_best_;
  LocalSharedInt* const local_best_;  // the same object when it lives in this process
  int pass_level_ = 0;
  std::array<SlotCandidates, 11> slots_;
  // Per set and position: the bits of the position's candidates of that set
  // (sets that count only).
  std::vector<std::uint64_t> set_masks_;
  // Per position: the candidates whose set gains a step with one more piece.
  std::array<std::uint64_t, 11> gain_masks_{};
  // Per position: its call would only loop over masked owned candidates (no
  // variants, no root flush).
  std::array<bool, 11> plain_child_{};
};

// Gives the state an interned context for the duration of one outer call.
class ContextScope {
 public:
  explicit ContextScope(CalcStepData& state) : state_(state) {
    if (state.search_context == nullptr) {
      validate_search_state(state);
      owned_ = std::make_unique<SearchContext>(state);
      state.search_context = owned_.get();
    }
  }
  ~ContextScope() {
    if (owned_) {
      owned_->materialize_set_map(state_);
      if (state_.search_stats != nullptr) {
        state_.search_stats->nodes += owned_->stats.nodes;
        state_.search_stats->leaves += owned_->stats.leaves;
      }
      state_.search_context = nullptr;
    }
  }
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

  SearchContext& context() { return *state_.search_context; }

 private:
  CalcStepData& state_;
  std::unique_ptr<SearchContext> owned_;
};

}  // namespace

int calc_equip_value(std::span<const std::string> codes) {
  std::map<std::string, int> counts;
  for (const std::string& code : codes) ++counts["1" + get_set_name(code)];
  int value = 0;
  for (const auto& [set_index, count] : counts) {
    if (!is_in_not_set_list(set_index)) value += set_step(count);
  }
  return value;
}

int get_god_value(bool selected_has_god, int remaining_start_index, bool prefer_god, int last_god_slot) {
  return (prefer_god && (selected_has_god || remaining_start_index <= last_god_slot)) ? 1 : 0;
}

int upper_bound(const std::vector<CodeList>& /*items*/, std::span<const std::string> selected,
                bool selected_has_god, int remaining_start_index, bool prefer_god, int last_god_slot) {
  return calc_equip_value(selected) + max_inc_values[11 - remaining_start_index] +
         get_god_value(selected_has_god, remaining_start_index, prefer_god, last_god_slot);
}

SpeedFlags speed_flags(std::string_view speed) {
  if (speed == "中速(不偏好神话)") return {false, 0, false};
  if (speed == "慢速") return {false, 1, true};
  if (speed == "超慢速") return {true, 0, true};
  return {false, 0, true};  // "快速", "中速"
}

int max_possiable_setopt(int set_perfect, bool prefer_god, int last_god_slot) {
  return (set_perfect == 1 || !prefer_god || last_god_slot == -1) ? 7 : 8;
}

bool is_root_position(int depth_d, int k) {
  const bool hands_over = depth_d >= 0 && depth_d <= 9;
  return hands_over ? k == depth_d + 1 : k == 0;
}

void parallel_dfs(CalcStepData& state) {
  ContextScope scope(state);
  DfsRunner(state, scope.context()).dfs();
}

void try_equip(CalcStepData& state, const std::string& code) {
  ContextScope scope(state);
  auto it = scope.context().tables.ids.find(code);
  if (it == scope.context().tables.ids.end()) {
    throw std::invalid_argument("try_equip: " + code + " is not among the search's codes");
  }
  DfsRunner(state, scope.context()).try_equip(it->second);
}

}  // namespace velk
