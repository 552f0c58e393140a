#include "parallel_dfs.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>

#include "equipment.h"
#include "min_heap_with_queue.h"
#include "search_context.h"

namespace velk {
namespace {

// The context form of the leaf operation, when the record's operation has one.
bool has_context_leaf(const CalcStepData& state) {
  auto* function = state.operations.process_func.target<void (*)(CalcStepData&)>();
  return function != nullptr && *function == state.operations.context_leaf.leaf;
}

auto context_scorer_of(const CalcStepData& state) -> decltype(state.operations.context_leaf.in_context) {
  return has_context_leaf(state) ? state.operations.context_leaf.in_context : nullptr;
}

// The form that scores the leaves of one parent together, only where every leaf is scored.
auto last_position_scorer_of(const CalcStepData& state) -> decltype(state.operations.context_leaf.last_in_context) {
  return has_context_leaf(state) && state.pruning.dont_pruning && !state.runtime.count_leaves_only
             ? state.operations.context_leaf.last_in_context
             : nullptr;
}

void require_eleven(std::size_t size, const char* what) {
  if (size != slot_count)
    throw std::invalid_argument(std::string(what) + " needs 11 per-slot elements");
}

}  // namespace

void validate_search_state(const CalcStepData& s) {
  require_eleven(s.candidates.items.size(), "items");
  if (s.candidates.has_baibianguai) require_eleven(s.candidates.not_select_items.size(), "not_select_items");
  if (s.candidates.can_upgrade_work_unifrom_nums > 0) {
    require_eleven(s.candidates.has_uniforms.size(), "has_uniforms");
    require_eleven(s.candidates.work_uniforms_items.size(), "work_uniforms_items");
  }
  if (s.candidates.transfer_max_count > 0)
    require_eleven(s.candidates.transfer_slots_equips.size(), "transfer_slots_equips");
  if (s.calc_data.minheaps.size() != s.calc_data.minheap_queues.size()) {
    throw std::invalid_argument("minheaps and minheap_queues differ in length");
  }
  if (!s.pruning.dont_pruning && !s.best.max_setopt) throw std::invalid_argument("max_setopt is missing");
}

namespace {

std::atomic<bool> search_shortcuts{true};

// Position of the root call: the first of a work item when the search hands over
// at D (0 ... 9), else 0.
int root_position(int depth_d) { return depth_d >= 0 && depth_d <= 9 ? depth_d + 1 : 0; }

// Smallest integer b with !(b < threshold): the bound or count a branch needs.
int pass_level(double threshold) {
  if (std::isnan(threshold)) return std::numeric_limits<int>::min();
  if (threshold <= static_cast<double>(std::numeric_limits<int>::min()))
    return std::numeric_limits<int>::min();
  if (threshold >= static_cast<double>(std::numeric_limits<int>::max()))
    return std::numeric_limits<int>::max();
  return static_cast<int>(std::ceil(threshold));
}

// Runs the search of one state on its interned context. Of the state's fields
// that the leaf operation and the producer read, current_index/has_god are kept
// in step always; the combination, the variant fields and the set map are
// written only for a reader (they hold the prefix's values otherwise).
//
// Pruning works on bit masks of a position's candidates (owned, shapeshifter,
// transfer): the bound of a candidate is the running set-bonus count plus a
// per-position constant plus its own set step and god step, so the candidates
// reaching the threshold are a mask expression (the gain masks are kept per
// position as pieces are placed). Pruned candidates are counted as nodes without
// being placed; a placement whose completions can't all reach the threshold
// because a free position can't add a step is cut (see
// steps_can_reach_threshold). The shared best is read exactly where
// the rules read it, in candidate order, except in remembered subtrees (see
// SubtreeMemory): those count the nodes and score the completions that their
// first search did, reading the shared best at each completion only.
class DfsRunner {
 public:
  DfsRunner(CalcStepData& state, SearchContext& context)
      : s_(state),
        context_(context),
        tables_(context.tables),
        combination_(context.combination),
        variants_of_(context.variants),
        nodes_(context.stats.nodes),
        depth_d_(state.pruning.start_parallel_computing_at_depth_n),
        produces_(depth_d_ >= 0 && depth_d_ <= 9 && state.position.current_index <= depth_d_),
        delta_(state.pruning.prune_cfg.delta_between_lower_bound_and_max),
        prefer_god_(state.pruning.prefer_god ? 1 : 0),
        context_scorer_(context_scorer_of(state)),
        last_position_scorer_(last_position_scorer_of(state)),
        shared_best_(state.best.max_setopt.get()),
        direct_best_(state.best.max_setopt ? state.best.max_setopt->direct() : nullptr),
        exit_calc_(state.calc_data.exit_calc.get()),
        exit_calc_direct_(exit_calc_ != nullptr ? exit_calc_->direct() : nullptr),
        lists_{&context.masks.owned, &context.masks.shapeshifter, &context.masks.transfer},
        set_mask_begin_(context.masks.set_mask_begin.data()),
        set_mask_end_(context.masks.set_mask_end.data()),
        memory_(context.subtree_memory),
        leaf_log_(context.leaf_log),
        counts_by_reach_(context.subtree_memory, context.masks.set_reach_end.data()),
        cover_lanes_(context.masks.set_cover_lanes.data()) {
    leaf_log_.clear();  // left over when a search ended by an error
    // Gain masks of the variant lists only when one of them is masked.
    if (lists_[kShapeshifter]->any_masked || lists_[kTransfer]->any_masked) {
      kinds_ = kListKinds;
      set_mask_table_ = context.masks.interleaved_set_masks.data();
      set_mask_stride_ = slot_count * kListKinds;
    } else {
      set_mask_table_ = context.masks.owned.set_masks.data();
      set_mask_stride_ = kMaskStride;
    }
    // A set gains a step with one more piece only when it has pieces already, so
    // only the sets of the combination so far have candidates in the masks.
    for (int position = 0; position < combination_.size(); ++position) {
      if (!combination_.first_of_set_at(position) || !combination_.counts_for_set_at(position))
        continue;
      const int set_id = combination_.set_at(position);
      const int count = combination_.count_of_set(set_id);
      counts_by_reach_.change(set_id, 0, count);
      if (set_step_gain[count] == 0) continue;
      step_cover_.add(cover_lanes_[set_id]);
      for (int kind = 0; kind < kinds_; ++kind) {
        for (int k = 0; k < slot_count; ++k) gains(kind, k) |= lists_[kind]->of_set(set_id)[k];
      }
    }
    for (int k = 1; k < slot_count; ++k)
      judges_cover_[k] = shortcuts_ && !produces_ && k > root_position(depth_d_);
    for (int k = 0; k < slot_count; ++k) {
      steps_left_[k] = k < 10 ? max_inc_values[10 - k] : 0;
      for (int had_god = 0; had_god < 2; ++had_god) {
        god_step_before_[had_god][k] =
            (prefer_god_ != 0 && (had_god != 0 || (k < 10 && k + 1 <= state.candidates.last_god_slot))) ? 1
                                                                                             : 0;
        god_step_reachable_[had_god][k] =
            (prefer_god_ != 0 && (had_god != 0 || k <= context.masks.last_god_position)) ? 1 : 0;
      }
    }
    for (std::size_t k = 0; k < slot_count && k < state.candidates.has_uniforms.size(); ++k)
      has_uniform_[k] = state.candidates.has_uniforms[k];
    update_pass_level();
    if (produces_) size_items();
  }

  // The outer call: the whole search, or a work item from its root. A work item
  // whose state an earlier dead one had is counted without being searched; its
  // root flush still sends one heap per ranking.
  void search() {
    const int k = s_.position.current_index;
    if (!remembers_subtrees_at(k) || s_.pruning.dont_pruning || k == 0 || k > 10) {
      dfs();
      return;
    }
    remembered(current_state(), counts_by_reach_.from(k), false, [this] { dfs(); },
               [&](const RememberedSubtree& subtree) {
                 if (subtree.leaves_begin != subtree.leaves_end) {
                   dfs();  // completions are replayed only after a placement
                   return;
                 }
                 nodes_ += subtree.nodes;
                 if (flushes_at(k)) flush_heaps();
               });
  }

  void dfs() {
    const int k = s_.position.current_index;
    InternedVariants& variants = variants_of_;
    // 1. owned candidates
    try_candidates(
        k, kOwned, [](CodeId) {}, [] {});
    // 2. one piece copied by the shapeshifter
    if (s_.candidates.has_baibianguai && variants.baibianguai < 0) {
      try_candidates(
          k, kShapeshifter, [&](CodeId id) { variants.baibianguai = id; },
          [&] { variants.baibianguai = -1; });
    }
    // 3. a work uniform that is not owned yet
    if (variants.uniform_count < s_.candidates.can_upgrade_work_unifrom_nums && !has_uniform_[k]) {
      const CodeId id = static_cast<CodeId>(tables_.work_uniforms[k]);
      variants.uniforms[variants.uniform_count++] = id;
      try_equip(id);
      --variants.uniform_count;
    }
    // 4. pieces of other accounts, in ascending code order
    if (variants.transfer_count < s_.candidates.transfer_max_count) {
      try_candidates(
          k, kTransfer, [&](CodeId id) { variants.transfers[variants.transfer_count++] = id; },
          [&] { --variants.transfer_count; });
    }
    // 5. root flush
    if (flushes_at(k)) flush_heaps();
  }

  void try_equip(CodeId id) {
    const CodeInfo& info = tables_.info(id);
    const SlotCandidate c{id, static_cast<std::uint16_t>(info.set_id), info.god,
                          info.counts_for_set};
    const int k = s_.position.current_index;
    const bool had_god = s_.position.has_god;
    // At most one god piece per combination.
    if (had_god && c.god) return;
    ++nodes_;
    if (s_.pruning.dont_pruning) {
      visit(c, k, had_god, 0);
      return;
    }
    const int gain = c.counts_for_set ? set_step_gain[combination_.count_of_set(c.set_id)] : 0;
    const int value = bound_base(k, had_god) + gain + god_piece_step(c.god, k, had_god);
    // Pruning step "below the cached threshold": no shared read.
    if (value < pass_level_) return;
    visit(c, k, had_god, value);
  }

 private:
  // Bound (k < 10) or count (k = 10) of a placement at position k without the
  // placed piece's own set step and god step.
  int bound_base(int k, bool had_god) const {
    return bound_base_without_god(k) + god_step_before(k, had_god);
  }

  int bound_base_without_god(int k) const {
    return combination_.set_bonus_value() + steps_left_[k];
  }

  // God step that holds whatever piece goes to position k.
  int god_step_before(int k, bool had_god) const { return god_step_before_[had_god ? 1 : 0][k]; }

  // God step that a god piece at position k adds on top of god_step_before.
  int god_piece_step(bool god, int k, bool had_god) const {
    return (god && god_step_before(k, had_god) == 0) ? prefer_god_ : 0;
  }

  // Tries the candidates of a list at position k in list order, as try_equip does
  // one by one; `enter` and `leave` set and clear a variant's field around a
  // candidate that is placed.
  template <class Enter, class Leave>
  void try_list(int k, const SlotCandidates& list, Enter enter, Leave leave) {
    const bool had_god = s_.position.has_god;
    if (s_.pruning.dont_pruning) {
      for (const SlotCandidate& c : list.candidates) {
        if (had_god && c.god) continue;  // at most one god piece
        ++nodes_;
        enter(c.id);
        visit(c, k, had_god, 0);
        leave();
      }
      return;
    }
    const int base = bound_base(k, had_god);
    const int god_piece = god_step_before(k, had_god) == 0 ? prefer_god_ : 0;
    // Pruning step "below the cached threshold" for the whole list: a candidate
    // adds at most one set step and its god step, and that is not enough, so each
    // is only counted. Nothing is placed, so the threshold can't change meanwhile.
    if (pass_level_ - base > 1 + god_piece) {
      nodes_ += had_god ? list.non_god : list.all;
      return;
    }
    for (const SlotCandidate& c : list.candidates) {
      if (had_god && c.god) continue;  // at most one god piece
      ++nodes_;
      const int gain = c.counts_for_set ? set_step_gain[combination_.count_of_set(c.set_id)] : 0;
      const int value = base + gain + (c.god ? god_piece : 0);
      // Pruning step "below the cached threshold": no shared read.
      if (value < pass_level_) continue;
      enter(c.id);
      visit(c, k, had_god, value);
      leave();
    }
  }

  template <class Enter, class Leave>
  void try_candidates(int k, int kind, Enter enter, Leave leave) {
    const SlotCandidates& slot = lists_[kind]->slots[k];
    if (kind == kOwned && k == slot_count - 1 && last_position_scorer_ != nullptr) {
      score_last_position(slot);
      return;
    }
    if (s_.pruning.dont_pruning || !slot.masked) {
      try_list(k, slot, enter, leave);
      return;
    }
    const std::uint64_t gains = this->gains(kind, k);
    const bool had_god = s_.position.has_god;
    const int base = bound_base(k, had_god);
    const int god_piece = god_step_before(k, had_god) == 0 ? prefer_god_ : 0;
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
        passing = gains | (god_piece != 0 ? slot.god_mask : 0);
      } else if (need == 2 && god_piece != 0) {
        passing = gains & slot.god_mask;
      }
      passing &= remaining;
      if (passing == 0) break;
      const int i = std::countr_zero(passing);
      remaining &= (~std::uint64_t{0} << i) << 1;
      const SlotCandidate& c = slot.candidates[i];
      // The masks hold the candidate's set step and god step.
      const int gain = static_cast<int>((gains >> i) & 1);
      const int value = base + gain + (static_cast<int>((slot.god_mask >> i) & 1) * god_piece);
      if (k < 10 && !hands_over_at(k, value)) {
        if (pruned_by_shared_best(value)) continue;
        descend(c, kind, k, had_god, gain, enter, leave);
        continue;
      }
      enter(c.id);
      visit(c, k, had_god, value);
      leave();
    }
  }

  // A placement at k < 10 that reached the threshold and is not handed over:
  // descends unless a pruning step shows the subtree dead or known, counting its
  // nodes.
  template <class Enter, class Leave>
  void descend(const SlotCandidate& c, int kind, int k, bool had_god, int gain, Enter enter,
               Leave leave) {
    if (stop_requested()) return;
    if (judges_cover_[k + 1] && !steps_can_reach_threshold(c, k + 1, had_god || c.god, gain))
      return;
    if (!remembers_subtrees_at(k + 1)) {
      search_child(c, k, had_god, enter, leave);
      return;
    }
    // Completions are recorded from kFirstRememberedPosition on; earlier
    // subtrees are remembered only when they scored none.
    remembered(
        state_after(c, kind, k, had_god, gain), counts_after(c, k), k + 1 >= kFirstRememberedPosition,
        [&] { search_child(c, k, had_god, enter, leave); },
        [&](const RememberedSubtree& subtree) { replay(subtree, c, k, had_god, enter, leave); });
  }

  // Pruning step "a free position that can't add a step": when the completions
  // after placing `c` (adding `gain` steps) reach the threshold only if each of
  // the free positions from `next` on adds a step (one more piece adds at most
  // one), a position without a candidate of a set that can still add one makes
  // every completion fall short. The god step counted is the one any candidate
  // can still bring, so no completion that the rules would score is cut; the
  // subtree's nodes are not counted.
  bool steps_can_reach_threshold(const SlotCandidate& c, int next, bool has_god, int gain) const {
    const int need = pass_level_ - (combination_.set_bonus_value() + gain) -
                     god_step_reachable_[has_god ? 1 : 0][next];
    if (need < slot_count - next) return true;
    // The placed piece's set may start or stop being able to add a step.
    std::uint64_t added = 0;
    std::uint64_t removed = 0;
    if (c.counts_for_set) {
      const int count = combination_.count_of_set(c.set_id);
      if (gain_flips_on_add[count]) {
        (set_step_gain[count + 1] != 0 ? added : removed) = cover_lanes_[c.set_id];
      }
    }
    return step_cover_.covers_from(next, added, removed);
  }

  // Pruning step "a subtree met before": the same state (the same counts of the
  // sets that the positions from its own on hold, and all else the search reads)
  // was searched before; `replay` counts its nodes and scores its completions
  // again. The leaf step reads the shared best for each completion; a subtree
  // without completions has its reads now, as one, and when that one sees a
  // higher best, the subtree is searched under it. Otherwise `search` runs, and
  // its subtree is remembered when it handed nothing over and kept the cached
  // best (with its completions when `record_leaves`, else only when it has none).
  template <class Search, class Replay>
  void remembered(const SubtreeState& state, const CountsKey& counts, bool record_leaves,
                  Search search, Replay replay) {
    if (const RememberedSubtree* known = memory_.find(counts, state)) {
      if (known->read_shared_best && known->leaves_begin == known->leaves_end &&
          s_.best.local_max_setop < s_.best.max_possiable_setopt) {
        refresh_local_best();
      }
      if (s_.best.local_max_setop == state.cached_best) {
        replay(*known);
      } else {
        search();
      }
      return;
    }
    const std::int64_t nodes_before = nodes_;
    const std::int64_t hand_overs_before = hand_overs_;
    const std::int64_t reads_before = shared_reads_;
    const std::int64_t leaves_before = context_.stats.leaves;
    const std::size_t log_begin = leaf_log_.size();
    recording_ += record_leaves ? 1 : 0;
    search();
    recording_ -= record_leaves ? 1 : 0;
    if (hand_overs_ == hand_overs_before && s_.best.local_max_setop == state.cached_best &&
        (record_leaves ? !leaf_log_full_ : context_.stats.leaves == leaves_before)) {
      memory_.remember(counts, state, nodes_ - nodes_before, shared_reads_ != reads_before,
                       leaf_log_.data() + log_begin, leaf_log_.data() + leaf_log_.size());
    }
    if (recording_ == 0) {
      leaf_log_.clear();
      leaf_log_full_ = false;
    }
  }

  // Places `c` at k and scores the remembered completions of the subtree after it.
  template <class Enter, class Leave>
  void replay(const RememberedSubtree& subtree, const SlotCandidate& c, int k, bool had_god,
              Enter enter, Leave leave) {
    nodes_ += subtree.nodes;
    if (subtree.leaves_begin == subtree.leaves_end) return;
    // Nothing below reads the gain masks or the set-count keys, so the pieces
    // go into the combination only.
    enter(c.id);
    combination_.place(c.id, c.set_id, c.counts_for_set);
    const int first = k + 1;
    InternedVariants& variants = variants_of_;
    const int baibianguai = variants.baibianguai;
    const int uniform_count = variants.uniform_count;
    const int transfer_count = variants.transfer_count;
    for (std::uint32_t i = subtree.leaves_begin; i < subtree.leaves_end; ++i) {
      const RememberedLeaf& leaf = memory_.leaves()[i];
      const CodeId* code = memory_.codes() + leaf.begin;
      for (int position = first; position < slot_count; ++position, ++code)
        combination_.place(*code, tables_.info(*code));
      if (leaf.baibianguai >= 0) variants.baibianguai = leaf.baibianguai;
      for (int u = 0; u < leaf.uniforms; ++u) variants.uniforms[variants.uniform_count++] = *code++;
      for (int t = 0; t < leaf.transfers; ++t) variants.transfers[variants.transfer_count++] = *code++;
      s_.position.current_index = slot_count;
      s_.position.has_god = leaf.has_god;
      complete(leaf.value);
      variants.baibianguai = baibianguai;
      variants.uniform_count = uniform_count;
      variants.transfer_count = transfer_count;
      for (int position = first; position < slot_count; ++position) combination_.remove_last();
    }
    s_.position.current_index = k;
    s_.position.has_god = had_god;
    combination_.remove_last();
    leave();
  }

  bool remembers_subtrees_at(int position) const {
    return shortcuts_ && position != kSearchedPosition;
  }

  // Places `c` at k and searches the positions after it.
  template <class Enter, class Leave>
  void search_child(const SlotCandidate& c, int k, bool had_god, Enter enter, Leave leave) {
    enter(c.id);
    place(c, k, had_god);
    dfs();
    undo(k, had_god);
    leave();
  }

  // The state of the call at the current position.
  SubtreeState current_state() const { return state_at(s_.position.current_index, s_.position.has_god, 0, kOwned); }

  // The state of the call at k + 1 once `c` (of list `kind`, adding `gain` steps)
  // is placed at k.
  SubtreeState state_after(const SlotCandidate& c, int kind, int k, bool had_god, int gain) const {
    return state_at(k + 1, had_god || c.god, gain, kind);
  }

  // The state at `position` with the god flag `has_god`, once a piece of list
  // `kind` that adds `gain` steps joined the combination so far.
  SubtreeState state_at(int position, bool has_god, int gain, int kind) const {
    const InternedVariants& variants = variants_of_;
    return {position,
            has_god,
            combination_.set_bonus_value() + gain,
            variants.baibianguai >= 0 || kind == kShapeshifter,
            variants.uniform_count,
            variants.transfer_count + (kind == kTransfer ? 1 : 0),
            s_.best.local_max_setop};
  }

  // Key of the counts of the sets held from k + 1 on, once `c` is placed at k.
  CountsKey counts_after(const SlotCandidate& c, int k) const {
    CountsKey counts = counts_by_reach_.from(k + 1);
    if (c.counts_for_set && counts_by_reach_.held_from(c.set_id, k + 1)) {
      const int count = combination_.count_of_set(c.set_id);
      counts ^= memory_.set_key(c.set_id, count) ^ memory_.set_key(c.set_id, count + 1);
    }
    return counts;
  }

  // Per kind and position: the candidates whose set gains a step with one more piece.
  std::uint64_t& gains(int kind, int k) { return gain_masks_[k * kinds_ + kind]; }
  std::uint64_t gains(int kind, int k) const { return gain_masks_[k * kinds_ + kind]; }

  // Keeps the gain masks of the positions after k in step with the count of one set
  // that went from `fewer` to fewer + 1 pieces or back: the set's candidates enter
  // or leave the masks when the step of one more piece appears or disappears.
  void update_gain_masks(int set_id, bool counts_for_set, int k, int fewer) {
    if (!counts_for_set || !gain_flips_on_add[fewer]) return;
    const std::uint64_t* masks =
        set_mask_table_ + static_cast<std::size_t>(set_id) * set_mask_stride_;
    // Only the positions where the set has candidates.
    const int begin = std::max(k + 1, static_cast<int>(set_mask_begin_[set_id])) * kinds_;
    const int end = set_mask_end_[set_id] * kinds_;
    for (int j = begin; j < end; ++j) gain_masks_[j] ^= masks[j];
  }

  // Keeps the step cover in step with a counting set that went from `fewer` to
  // fewer + 1 pieces (`added`) or back.
  void update_step_cover(int set_id, int fewer, bool added) {
    if (!gain_flips_on_add[fewer]) return;
    const bool steps_with_more = set_step_gain[fewer + 1] != 0;  // at fewer + 1
    if (steps_with_more == added) {
      step_cover_.add(cover_lanes_[set_id]);
    } else {
      step_cover_.remove(cover_lanes_[set_id]);
    }
  }

  // A placement that reached the cached threshold (or any placement without
  // pruning): place, check against the shared best, descend, hand over or score,
  // undo. `value` is the bound (k < 10) or the count with its god step (k = 10).
  void visit(const SlotCandidate& c, int k, bool had_god, int value) {
    if (stop_requested()) return;
    place(c, k, had_god);
    if (k < 10) {
      if (s_.pruning.dont_pruning || !pruned_by_shared_best(value)) {
        if (hands_over_at(k, value)) {
          hand_over(k);
        } else {
          dfs();
        }
      }
    } else {
      complete(value);
    }
    undo(k, had_god);
  }

  void update_pass_level() {
    level_best_ = s_.best.local_max_setop;
    pass_level_ = pass_level(level_best_ - s_.pruning.set_perfect - delta_);
  }

  // The leaf operation may raise the cached best (the bless outfit search shares
  // it): the threshold follows before the next test.
  void follow_cached_best() {
    if (s_.best.local_max_setop != level_best_) update_pass_level();
  }

  // Reads the shared best into the cached one.
  void refresh_local_best() {
    s_.best.local_max_setop = load_shared_best();
    follow_cached_best();
  }

  int load_shared_best() {
    ++shared_reads_;
    return direct_best_ != nullptr ? direct_best_->load(std::memory_order_relaxed)
                                   : shared_best_->load();
  }

  void store_shared_best(int value) {
    if (direct_best_ != nullptr) {
      direct_best_->store(value, std::memory_order_relaxed);
    } else {
      shared_best_->store(value);
    }
  }

  // Pruning step "below the shared threshold": the shared best is read only while
  // the cached best is below the highest possible count.
  bool pruned_by_shared_best(int bound) {
    if (s_.best.local_max_setop < s_.best.max_possiable_setopt) {
      refresh_local_best();
      return bound < pass_level_;
    }
    return false;
  }

  // Leaf step: score when the count reaches the threshold; record a new best
  // (without the god step under set_perfect) before scoring.
  void complete(int value) {
    if (s_.pruning.dont_pruning) {
      score();
      return;
    }
    if (s_.best.local_max_setop < s_.best.max_possiable_setopt) refresh_local_best();
    if (value < pass_level_) return;
    const int god = (prefer_god_ != 0 && s_.position.has_god) ? 1 : 0;
    const int recorded = value - god * s_.pruning.set_perfect;
    if (s_.best.local_max_setop <= recorded) {
      store_shared_best(recorded);
      if (s_.best.local_max_setop != recorded) {
        s_.best.local_max_setop = recorded;
        update_pass_level();
      }
    }
    if (recording_ > 0) log_leaf(value);
    score();
  }

  void log_leaf(int value) {
    if (leaf_log_.size() >= kMaxLoggedLeaves) {
      leaf_log_full_ = true;  // the subtrees being recorded are too big to remember
      return;
    }
    ScoredLeaf& leaf = leaf_log_.emplace_back();
    std::copy(combination_.begin(), combination_.end(), leaf.pieces.begin());
    leaf.variants = variants_of_;
    leaf.value = value;
    leaf.has_god = s_.position.has_god;
  }

  void score() {
    ++context_.stats.leaves;
    if (s_.runtime.count_leaves_only) return;
    if (context_scorer_ != nullptr) {
      context_scorer_(context_, s_);
    } else {
      with_state_written([this] { s_.operations.process_func(s_); });
    }
    follow_cached_best();
  }

  // Without pruning: the owned candidates of the last position, each a leaf,
  // scored together in list order (at most one god piece, as try_list).
  void score_last_position(const SlotCandidates& list) {
    if (stop_requested()) return;
    const bool had_god = s_.position.has_god;
    std::array<CodeId, 64> ids;
    int count = 0;
    auto score_ids = [&] {
      nodes_ += count;
      context_.stats.leaves += count;
      last_position_scorer_(context_, s_, ids.data(), count);
      follow_cached_best();
      count = 0;
    };
    for (const SlotCandidate& c : list.candidates) {
      if (had_god && c.god) continue;
      ids[static_cast<std::size_t>(count++)] = c.id;
      if (count == static_cast<int>(ids.size())) score_ids();
    }
    if (count > 0) score_ids();
  }

  // Hands the prefix up to position k over; the item's search starts after k.
  void hand_over(int k) {
    if (stop_requested(true)) return;
    ++hand_overs_;
    s_.pruning.start_parallel_computing_at_depth_n = k;
    with_state_written([this] {
      if (const PrefixProducer* prefix = prefix_producer(s_.operations.producer)) {
        prefix->put(s_);
      } else {
        s_.operations.producer(copy_step(s_));
      }
    });
    s_.pruning.start_parallel_computing_at_depth_n = depth_d_;
  }

  // Work items by expected size: a producer hands a placement at k over from
  // position D on, but not a subtree that can't be pruned and holds more than
  // its share of the whole search's completions: that one is split further.
  bool hands_over_at(int k, int value) const {
    if (!produces_ || k < depth_d_ || k >= 10) return false;
    return k == 9 || !holds_too_much(k, value);
  }

  bool holds_too_much(int k, int value) const {
    if (completions_after_[k] <= max_item_completions_) return false;
    // `value` less the steps the free positions may add and a god step: the
    // count every completion reaches.
    return s_.pruning.dont_pruning || value - steps_left_[k] - 1 >= pass_level_;
  }

  // The completions after each position when nothing is pruned (the variant
  // lists counted as further candidates), and the item size above which a
  // subtree is split.
  void size_items() {
    double completions = 1;
    for (int k = slot_count - 1; k >= 0; --k) {
      completions_after_[k] = completions;
      std::size_t candidates = lists_[kOwned]->slots[k].candidates.size();
      if (s_.candidates.has_baibianguai) candidates += lists_[kShapeshifter]->slots[k].candidates.size();
      if (s_.candidates.transfer_max_count > 0) candidates += lists_[kTransfer]->slots[k].candidates.size();
      if (s_.candidates.can_upgrade_work_unifrom_nums > 0 && !has_uniform_[k]) ++candidates;
      completions *= static_cast<double>(std::max<std::size_t>(candidates, 1));
    }
    max_item_completions_ = std::max(kMinSplitCompletions, completions / kItemsPerSearch);
  }

  bool flushes_at(int k) const { return !produces_ && is_root_position(depth_d_, k); }

  // Runs `read` with the state's combination, variant fields and set map written
  // out, then cuts them back to the prefix.
  template <class Read>
  void with_state_written(Read read) {
    context_.materialize_combination(s_);
    context_.materialize_set_map(s_);
    read();
    context_.restore_prefix(s_);
  }

  void flush_heaps() {
    CalcData& data = s_.calc_data;
    for (std::size_t i = 0; i < data.minheaps.size(); ++i)
      flush_heap(data.minheaps[i], *data.minheap_queues[i]);
  }

  // The state's `selected_combination` keeps the prefix only (see score, hand_over).
  void place(const SlotCandidate& c, int k, bool had_god) {
    const int before = combination_.count_of_set(c.set_id);
    combination_.place(c.id, c.set_id, c.counts_for_set);
    update_gain_masks(c.set_id, c.counts_for_set, k, before);
    if (c.counts_for_set) {
      counts_by_reach_.change(c.set_id, before, before + 1);
      update_step_cover(c.set_id, before, true);
    }
    s_.position.current_index = k + 1;
    s_.position.has_god = had_god || c.god;
  }

  void undo(int k, bool had_god) {
    s_.position.has_god = had_god;
    s_.position.current_index = k;
    const int last = combination_.size() - 1;
    const int set_id = combination_.set_at(last);
    const bool counts_for_set = combination_.counts_for_set_at(last);
    combination_.remove_last();
    const int fewer = combination_.count_of_set(set_id);
    update_gain_masks(set_id, counts_for_set, k, fewer);
    if (counts_for_set) {
      counts_by_reach_.change(set_id, fewer + 1, fewer);
      update_step_cover(set_id, fewer, false);
    }
  }

  CalcStepData& s_;
  SearchContext& context_;
  const InternedTables& tables_;
  InternedCombination& combination_;
  InternedVariants& variants_of_;  // the state's variant fields hold the prefix's only
  std::int64_t& nodes_;
  const int depth_d_;
  // The runner starts above the hand-over position: it hands prefixes over and
  // scores nothing itself (else it searches a whole subtree, a work item's one).
  const bool produces_;
  // A search is cut into about this many items at least where it can't be
  // pruned, and items of fewer completions than kMinSplitCompletions are not split.
  static constexpr double kItemsPerSearch = 512;
  static constexpr double kMinSplitCompletions = 16384;
  std::array<double, slot_count> completions_after_{};
  double max_item_completions_ = 0;
  const double delta_;
  const int prefer_god_;
  void (*const context_scorer_)(SearchContext&, CalcStepData&);
  void (*const last_position_scorer_)(SearchContext&, CalcStepData&, const CodeId*, int);
  SharedInt* const shared_best_;
  std::atomic<int>* const direct_best_;  // the same value when it is in reach
  SharedInt* const exit_calc_;             // null: the search can't be stopped
  std::atomic<int>* const exit_calc_direct_;
  std::uint32_t stop_poll_ = 0;
  bool stopped_ = false;

  // The stop request is read at the first and then every 4096th placement
  // (visit, descend) and before every hand-over; once seen, every later
  // placement returns at once, so the search unwinds within microseconds.
  bool stop_requested(bool read_now = false) {
    if (stopped_) return true;
    if ((!read_now && (stop_poll_++ & 0xFFFu) != 0) || exit_calc_ == nullptr) return false;
    const int value =
        exit_calc_direct_ != nullptr ? exit_calc_direct_->load(std::memory_order_relaxed) : exit_calc_->load();
    stopped_ = value == exit_calc_stop_requested;
    return stopped_;
  }
  int pass_level_ = 0;
  int level_best_ = 0;  // the cached best that pass_level_ was computed from
  // Subtrees starting at this position or later are remembered with their
  // completions: the states of the last four positions recur most, and a small
  // table holds them. Earlier ones are remembered only when they scored none,
  // except at kSearchedPosition: there a lookup costs more than it saves (about
  // 4 % more instructions on the large demo slot and 2 % on the small one when
  // they are looked up).
  static constexpr int kFirstRememberedPosition = 7;
  static constexpr int kSearchedPosition = kFirstRememberedPosition - 1;
  // Completions logged at most while subtrees are recorded (about 90 bytes each).
  static constexpr std::size_t kMaxLoggedLeaves = std::size_t{1} << 16;
  // Kinds of candidate lists, in the order a position tries them.
  static constexpr int kOwned = 0;
  static constexpr int kShapeshifter = 1;
  static constexpr int kTransfer = 2;
  static constexpr int kListKinds = 3;
  const std::array<const CandidateList*, kListKinds> lists_;
  // Gain masks, position by position with kinds_ entries each (the owned list
  // only, or all three kinds when a variant list is masked), and the set masks in
  // the same layout (set_mask_stride_ entries per set).
  alignas(16) std::array<std::uint64_t, slot_count * kListKinds> gain_masks_{};
  int kinds_ = 1;
  const std::uint8_t* const set_mask_begin_;
  const std::uint8_t* const set_mask_end_;
  SubtreeMemory& memory_;
  std::vector<ScoredLeaf>& leaf_log_;
  int recording_ = 0;  // subtrees being recorded
  bool leaf_log_full_ = false;
  CountsByReach counts_by_reach_;
  const bool shortcuts_ = search_shortcuts_used();
  std::int64_t hand_overs_ = 0;
  std::int64_t shared_reads_ = 0;
  const std::uint64_t* set_mask_table_ = nullptr;
  std::size_t set_mask_stride_ = 0;
  // Per set: its lanes in step_cover_, which counts per position the sets of the
  // combination that can add a step with one more piece.
  const std::uint64_t* const cover_lanes_;
  StepCover step_cover_;
  // Per position: a placement before it may be cut by the step-cover test (below
  // the hand-over only, so that every prefix the rules hand over is handed over).
  std::array<bool, slot_count> judges_cover_{};
  // Per position: the steps the positions after it can still add, and the god
  // step that holds whatever piece goes there (without and with a god piece).
  std::array<int, slot_count> steps_left_{};
  std::array<std::array<int, slot_count>, 2> god_step_before_{};
  // Per position, without and with a god piece: the god step that a completion
  // from that position on can still get from a candidate of any kind.
  std::array<std::array<int, slot_count + 1>, 2> god_step_reachable_{};
  std::array<bool, slot_count> has_uniform_{};  // has_uniforms, out of its bit vector
};

// Gives the state an interned context for the duration of one outer call.
class ContextScope {
 public:
  explicit ContextScope(CalcStepData& state) : state_(state) {
    if (state.runtime.search_context == nullptr) {
      validate_search_state(state);
      owned_ = std::make_unique<SearchContext>(state);
      state.runtime.search_context = owned_.get();
    }
  }
  ~ContextScope() {
    if (owned_) {
      owned_->materialize_set_map(state_);
      if (state_.runtime.search_stats != nullptr) {
        state_.runtime.search_stats->nodes += owned_->stats.nodes;
        state_.runtime.search_stats->leaves += owned_->stats.leaves;
      }
      state_.runtime.search_context = nullptr;
    }
  }
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

  SearchContext& context() { return *state_.runtime.search_context; }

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

int get_god_value(bool selected_has_god, int remaining_start_index, bool prefer_god,
                  int last_god_slot) {
  return (prefer_god && (selected_has_god || remaining_start_index <= last_god_slot)) ? 1 : 0;
}

int upper_bound(const std::vector<CodeList>& /*items*/, std::span<const std::string> selected,
                bool selected_has_god, int remaining_start_index, bool prefer_god,
                int last_god_slot) {
  return calc_equip_value(selected) + max_inc_values[slot_count - remaining_start_index] +
         get_god_value(selected_has_god, remaining_start_index, prefer_god, last_god_slot);
}

SpeedFlags speed_flags(Speed speed) {
  switch (speed) {
    case Speed::middle_no_god:
      return {false, 0, false};
    case Speed::slow:
      return {false, 1, true};
    case Speed::very_slow:
      return {true, 0, true};
    case Speed::fast:
    case Speed::middle:
      break;
  }
  return {false, 0, true};
}

int max_possiable_setopt(int set_perfect, bool prefer_god, int last_god_slot) {
  return (set_perfect == 1 || !prefer_god || last_god_slot == -1) ? 7 : 8;
}

bool is_root_position(int depth_d, int k) { return k == root_position(depth_d); }

void parallel_dfs(CalcStepData& state) {
  ContextScope scope(state);
  DfsRunner(state, scope.context()).search();
}

void use_search_shortcuts(bool on) { search_shortcuts.store(on); }
bool search_shortcuts_used() { return search_shortcuts.load(); }

void try_equip(CalcStepData& state, const std::string& code) {
  ContextScope scope(state);
  auto it = scope.context().tables.ids.find(code);
  if (it == scope.context().tables.ids.end()) {
    throw std::invalid_argument("try_equip: " + code + " is not among the search's codes");
  }
  DfsRunner(state, scope.context()).try_equip(it->second);
}

}  // namespace velk
