#include "velk_calc/parallel_dfs.h"

#include "velk_calc/calc_core.h"
#include "velk_calc/equipment.h"
#include "velk_calc/min_heap_with_queue.h"
#include "velk_calc/search_context.h"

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

// Runs the search of one state on its interned context. The string fields that
// the leaf operation and the producer read are kept in step: the combination,
// the variant fields and current_index/has_god always; the set map only when
// someone is about to read it.
class DfsRunner {
 public:
  DfsRunner(CalcStepData& state, SearchContext& context)
      : s_(state),
        context_(context),
        tables_(context.tables),
        depth_d_(state.start_parallel_computing_at_depth_n),
        delta_(state.prune_cfg.delta_between_lower_bound_and_max),
        score_from_context_(leaf_is_process_deal(state.process_func)) {}

  void dfs() {
    const int k = s_.current_index;
    CalcData& data = s_.calc_data;
    // 1. owned candidates
    for (CodeId id : tables_.items[k]) try_equip(id);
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

    place(id, info, k, had_god);
    ++context_.stats.nodes;
    const bool has_god = s_.has_god;
    if (k < 10) {
      if (s_.dont_pruning || !partial_pruned(has_god, k + 1)) {
        if (k != depth_d_) {
          dfs();
        } else {
          hand_over();
        }
      }
    } else {
      complete(has_god);
    }
    undo(k, had_god);
  }

 private:
  double threshold() const {
    return s_.local_max_setop - s_.set_perfect - delta_;
  }

  // Pruning step: the cached best first; the shared best only when the bound
  // reaches the cached threshold and the cache is below the highest possible count.
  bool partial_pruned(bool has_god, int remaining_start_index) {
    const int bound = context_.combination.set_bonus_value() + max_inc_values[11 - remaining_start_index] +
                      get_god_value(has_god, remaining_start_index, s_.prefer_god, s_.last_god_slot);
    if (bound < threshold()) return true;
    if (s_.local_max_setop < s_.max_possiable_setopt) {
      s_.local_max_setop = s_.max_setopt->load();
      return bound < threshold();
    }
    return false;
  }

  // Leaf step: score when the count reaches the threshold; record a new best
  // (without the god step under set_perfect) before scoring.
  void complete(bool has_god) {
    if (s_.dont_pruning) {
      score();
      return;
    }
    const int god = (s_.prefer_god && has_god) ? 1 : 0;
    const int value = context_.combination.set_bonus_value() + god;
    if (value < threshold()) return;
    if (s_.local_max_setop < s_.max_possiable_setopt) s_.local_max_setop = s_.max_setopt->load();
    if (value < threshold()) return;
    const int recorded = value - god * s_.set_perfect;
    if (s_.local_max_setop <= recorded) {
      s_.max_setopt->store(recorded);
      s_.local_max_setop = recorded;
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
    s_.producer(copy_step(s_));
  }

  void flush_heaps() {
    CalcData& data = s_.calc_data;
    for (std::size_t i = 0; i < data.minheaps.size(); ++i) flush_heap(data.minheaps[i], *data.minheap_queues[i]);
  }

  void place(CodeId id, const CodeInfo& info, int k, bool had_god) {
    context_.combination.place(id, info);
    s_.calc_data.selected_combination.push_back(info.code);
    s_.current_index = k + 1;
    s_.has_god = had_god || info.god;
  }

  void undo(int k, bool had_god) {
    s_.has_god = had_god;
    s_.current_index = k;
    context_.combination.remove_last(tables_);
    s_.calc_data.selected_combination.pop_back();
  }

  CalcStepData& s_;
  SearchContext& context_;
  const InternedTables& tables_;
  const int depth_d_;
  const double delta_;
  const bool score_from_context_;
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
