/*
 * Lists the outfits that can be made from the selected combination by switching pieces, each
 * marked with where its new pieces come from. get_bless_huanzhuang_equips_list() checks the input,
 * then takes one of two routes. For a limit of one piece, SinglePieceSwitch looks directly for
 * swaps that move a set bonus from one set to another. For other limits, MultiPieceSwitch goes
 * depth-first through the candidates for each set of positions and cuts branches whose bound is
 * too low. That search reads and raises the best value in the caller's state, which it shares
 * through an atomic.
 */
#include "huanzhuang.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>

#include "equipment.h"
#include "parallel_dfs.h"

namespace velk {
namespace {

// Two digits give 0 to 99, so any result of set_number() is a valid index into the counters.
constexpr int kSetCodes = 100;

// Two-digit set code of a piece as a number.
int set_number(const std::string& code) {
  if (code.size() < 4 || code[2] < '0' || code[2] > '9' || code[3] < '0' || code[3] > '9') {
    throw std::invalid_argument("a piece code needs a two-digit set code: " + code);
  }
  // Characters '3' and '9' at places 2 and 3 give 39.
  return (code[2] - '0') * 10 + (code[3] - '0');
}

// Set codes 39 and 40 (set indexes "139", "140") never form a set.
bool counts_for_set(int set) { return set != 39 && set != 40; }

bool is_work_uniform(const std::string& code) {
  return std::find(work_uniforms.begin(), work_uniforms.end(), code) != work_uniforms.end();
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

bool combination_has_god(const CodeList& combination) {
  return std::any_of(combination.begin(), combination.end(), [](const std::string& c) { return is_god(c); });
}

// Pieces per set with the running set-bonus count (calc_equip_value).
class SetCounter {
 public:
  // Adds only the difference between the steps for the new and the old count, so value_ stays the
  // sum over the counting sets without a recount. Sets 39 and 40 are counted but add nothing.
  void add(int set) {
    if (counts_for_set(set)) value_ += set_step(counts_[set] + 1) - set_step(counts_[set]);
    ++counts_[set];
  }
  // Lowers the count first, so that the same difference as in add() is taken off again. Call it
  // only for a piece that was added; a count of zero would wrap around.
  void remove(int set) {
    --counts_[set];
    if (counts_for_set(set)) value_ -= set_step(counts_[set] + 1) - set_step(counts_[set]);
  }
  int value() const { return value_; }

 private:
  std::array<std::uint8_t, kSetCodes> counts_{};
  int value_ = 0;
};

// The searches index these lists by position without a check, so the sizes are settled here.
// Optional lists are checked only when the setting that leads to their use is on.
void require_lists(const CalcStepData& s) {
  auto eleven = [](std::size_t size, const char* what) {
    if (size != 11) throw std::invalid_argument(std::string(what) + " needs 11 per-slot elements");
  };
  eleven(s.calc_data.selected_combination.size(), "selected_combination");
  eleven(s.candidates.items.size(), "items");
  if (s.candidates.has_baibianguai) eleven(s.candidates.not_select_items.size(), "not_select_items");
  if (s.candidates.can_upgrade_work_unifrom_nums > 0) {
    eleven(s.candidates.has_uniforms.size(), "has_uniforms");
    eleven(s.candidates.work_uniforms_items.size(), "work_uniforms_items");
  }
  if (s.candidates.transfer_max_count > 0) eleven(s.candidates.transfer_slots_equips.size(), "transfer_slots_equips");
}

// Single-piece mode: move one set-bonus step from a set worn with 2, 3 or 5
// pieces to another set worn with 1, 2 or 4.
class SinglePieceSwitch {
 public:
  explicit SinglePieceSwitch(const CalcStepData& state)
      : s_(state),
        data_(state.calc_data),
        hz_(data_.buf.huan_zhuang),
        has_god_(combination_has_god(data_.selected_combination)) {}

  std::vector<BlessHuanZhuang> run() {
    for (const auto& [source, source_codes] : data_.selected_set_2_equips_map) {
      const std::size_t n = source_codes.size();
      // Only at these sizes does losing one piece cost a step.
      if (n != 2 && n != 3 && n != 5) continue;
      for (const std::string& x : source_codes) {
        const std::string slot = get_slot_index(x);
        if (contains(hz_.exclude_slot, slot)) continue;
        const auto position = std::find(data_.selected_combination.begin(), data_.selected_combination.end(), x);
        if (position == data_.selected_combination.end()) continue;
        const std::size_t p = static_cast<std::size_t>(position - data_.selected_combination.begin());
        for (const auto& [target, target_codes] : data_.selected_set_2_equips_map) {
          const std::size_t m = target_codes.size();
          // The target gains a step with one more piece: 1 becomes 2, 2 becomes 3, 4 becomes 5. A
          // source of 3 and a target of 2 thus simply trade places.
          if (target == source || (m != 1 && m != 2 && m != 4)) continue;
          // The code is built from slot, target set and a last digit, "1" for the god piece and
          // "0" for the normal one.
          propose_god(x, p, slot + target + "1", target);
          propose_normal(p, slot + target + "0", target);
        }
      }
    }
    // Hands the list over, so an object serves a single run.
    return std::move(result_);
  }

 private:
  bool owned(const std::string& set, const std::string& code) const {
    auto it = s_.candidates.owned_set_2_equips_map.find(set);
    return it != s_.candidates.owned_set_2_equips_map.end() && it->second.count(code) != 0;
  }

  // Returns the stored outfit so that the caller can mark its source. The reference holds only
  // until the next proposal, which may move the list.
  BlessHuanZhuang& propose(std::size_t p, const std::string& code) {
    BlessHuanZhuang outfit;
    outfit.equips = list_replace(data_.selected_combination, p, code);
    outfit.huanzhuang_equips = {code};
    return result_.emplace_back(std::move(outfit));
  }

  void propose_god(const std::string& x, std::size_t p, const std::string& g, const std::string& target) {
    if (!owned(target, g)) return;
    // An outfit has at most one god piece: either the combination has none, or the piece taken off
    // is itself the god piece and the settings allow replacing it.
    if (!has_god_ || (hz_.include_manual_huanzhuang && is_god(x))) propose(p, g);
  }

  // The first source that can supply the piece wins, in the order owned, converted, upgraded,
  // transferred, so one call adds at most one outfit.
  void propose_normal(std::size_t p, const std::string& n, const std::string& target) {
    if (!is_valid_buf_equips(data_, n)) return;
    if (owned(target, n)) {
      propose(p, n);
    } else if (s_.candidates.has_baibianguai && !data_.baibianguai && can_convert_from_baibianguai(n)) {
      propose(p, n).baibianguai = n;
    } else if (is_work_uniform(n) &&
               static_cast<int>(data_.upgrade_work_uniforms.size()) < s_.candidates.can_upgrade_work_unifrom_nums) {
      propose(p, n).upgrade_work_uniforms = {n};
    } else if (s_.candidates.transfer_max_count > 0 && s_.candidates.transfer_slots_equips[p].count(n) != 0 &&
               static_cast<int>(data_.transfered_equips.size()) < s_.candidates.transfer_max_count) {
      propose(p, n).transfered = {n};
    }
  }

  const CalcStepData& s_;
  const CalcData& data_;
  const HuanZhuangConfig& hz_;
  const bool has_god_;
  std::vector<BlessHuanZhuang> result_;
};

// subset(11, max_size), computed once per thread and size.
const std::vector<std::vector<int>>& position_sets(int max_size) {
  // The returned reference stays good until the same thread asks for another size, which replaces
  // the list.
  thread_local int cached_size = -1;
  thread_local std::vector<std::vector<int>> cached;
  if (cached_size != max_size) {
    cached = subset(slot_count, max_size);
    cached_size = max_size;
  }
  return cached;
}

// Multi-piece mode: depth-first over the positions of each position set.
class MultiPieceSwitch {
 public:
  explicit MultiPieceSwitch(CalcStepData& state)
      : s_(state),
        data_(state.calc_data),
        hz_(data_.buf.huan_zhuang),
        combination_(data_.selected_combination),
        comb_has_god_(combination_has_god(combination_)),
        delta_(state.pruning.prune_cfg.delta_between_lower_bound_and_max) {
    // Pruning dereferences this pointer, so it is checked once before the search.
    if (!s_.pruning.dont_pruning && !s_.best.max_setopt) throw std::invalid_argument("max_setopt is missing");
    for (std::size_t i = 0; i < combination_.size(); ++i) sets_[i] = set_number(combination_[i]);
  }

  std::vector<BlessHuanZhuang> run() {
    for (const std::vector<int>& positions : position_sets(hz_.max_replaced_count)) {
      // One locked slot is enough to drop the whole position set.
      if (excluded(positions)) continue;
      start(positions);
      dfs_huanzhuang();
    }
    return std::move(result_);
  }

 private:
  bool excluded(const std::vector<int>& positions) const {
    return std::any_of(positions.begin(), positions.end(),
                       [&](int p) { return contains(hz_.exclude_slot, get_slot_index(combination_[p])); });
  }

  void start(const std::vector<int>& positions) {
    r_ = positions;
    step_ = {};
    if (comb_has_god_) {
      const bool replaces_god =
          std::any_of(r_.begin(), r_.end(), [&](int p) { return is_god(combination_[p]); });
      // Keeps further god pieces out while the combination's own one counts as worn. The flag is
      // lifted only if that piece is replaced and the settings allow it; otherwise even a replaced
      // god piece blocks another.
      step_.has_god = !(hz_.include_manual_huanzhuang && replaces_god);
    }
    outfit_ = BlessHuanZhuang{};
    outfit_.equips = combination_;
    fixed_ = SetCounter{};
    for (int p = 0; p < slot_count; ++p) {
      // Counts only the pieces that stay. With r_ = {0, 3} that is nine pieces; the switched ones
      // are added as they are put on.
      if (std::find(r_.begin(), r_.end(), p) == r_.end()) fixed_.add(sets_[p]);
    }
  }

  // Tries each source for the current position. Every source mark set on the outfit is taken back
  // after its try, so that the next source starts clean.
  void dfs_huanzhuang() {
    const int p = r_[step_.current_index];
    for (const std::string& code : s_.candidates.items[p]) try_equip(code, p);
    // One conversion at most, whether the combination has used it already or this outfit has at an
    // earlier position.
    if (s_.candidates.has_baibianguai && !data_.baibianguai && !outfit_.baibianguai) {
      for (const std::string& code : s_.candidates.not_select_items[p]) {
        outfit_.baibianguai = code;
        try_equip(code, p);
        outfit_.baibianguai.reset();
      }
    }
    // The combination's own uniforms count here, the outfit's do not.
    if (static_cast<int>(data_.upgrade_work_uniforms.size()) < s_.candidates.can_upgrade_work_unifrom_nums &&
        !s_.candidates.has_uniforms[p]) {
      const std::string& uniform = s_.candidates.work_uniforms_items[p];
      outfit_.upgrade_work_uniforms.push_back(uniform);
      try_equip(uniform, p);
      outfit_.upgrade_work_uniforms.pop_back();
    }
    // Pieces of other accounts count the combination's and the outfit's together.
    if (s_.candidates.transfer_max_count > 0 && !s_.candidates.transfer_slots_equips[p].empty() &&
        static_cast<int>(data_.transfered_equips.size() + outfit_.transfered.size()) < s_.candidates.transfer_max_count) {
      for (const std::string& code : s_.candidates.transfer_slots_equips[p]) {  // ascending code text
        outfit_.transfered.push_back(code);
        try_equip(code, p);
        outfit_.transfered.pop_back();
      }
    }
  }

  void try_equip(const std::string& code, int p) {
    // Each position of the set must really change; outfits that change fewer positions come from
    // the smaller position sets.
    if (code == combination_[p]) return;
    const bool god = is_god(code);
    if (step_.has_god && god) return;

    // Everything changed from here on is undone below after the recursion, as all branches share
    // outfit_, step_ and fixed_.
    const std::string saved = std::move(outfit_.equips[p]);
    const bool saved_has_god = step_.has_god;
    const int set = set_number(code);
    outfit_.equips[p] = code;
    outfit_.huanzhuang_equips.push_back(code);
    ++step_.current_index;
    step_.has_god = saved_has_god || god;
    // The piece must be counted before the bound is taken below, which builds on fixed_ and the
    // advanced index.
    fixed_.add(set);

    if (step_.current_index < static_cast<int>(r_.size())) {
      if (s_.pruning.dont_pruning || !partial_pruned()) dfs_huanzhuang();
    } else {
      complete(saved_has_god || god);
    }

    fixed_.remove(set);
    step_.has_god = saved_has_god;
    --step_.current_index;
    outfit_.huanzhuang_equips.pop_back();
    outfit_.equips[p] = saved;
  }

  // The lowest value still kept. With a local best of 10, set_perfect at 1 and a delta of 2 it is
  // 7: a bound of 6 is cut and one of 7 goes on.
  double bar() const { return s_.best.local_max_setop - s_.pruning.set_perfect - delta_; }

  int upper_bound() const {
    // Positions ascend, so once the next one lies past the last slot with a god piece, the later
    // ones do too. Needs a position still open, which try_equip() ensures.
    const bool god_reachable = step_.has_god || r_[step_.current_index] <= s_.candidates.last_god_slot;
    // Adds the largest gain for the open positions: with three positions and one filled, that is
    // max_inc_values[2].
    return fixed_.value() + max_inc_values[r_.size() - step_.current_index] +
           ((s_.pruning.prefer_god && god_reachable) ? 1 : 0);
  }

  bool partial_pruned() {
    const int ub = upper_bound();
    if (ub < bar()) return true;
    // The shared best is read only if the local copy didn't already cut the branch and could still
    // rise. The test is then repeated against the fresh value.
    if (s_.best.local_max_setop < s_.best.max_possiable_setopt) {
      s_.best.local_max_setop = s_.best.max_setopt->load();
      return ub < bar();
    }
    return false;
  }

  void complete(bool outfit_has_god) {
    // Without pruning every complete outfit is kept, and max_setopt, which may be null here, isn't
    // touched.
    if (s_.pruning.dont_pruning) {
      result_.push_back(outfit_);
      return;
    }
    const int god = (s_.pruning.prefer_god && outfit_has_god) ? 1 : 0;
    const int setopt = fixed_.value() + god;
    if (setopt < bar()) return;
    if (s_.best.local_max_setop < s_.best.max_possiable_setopt) s_.best.local_max_setop = s_.best.max_setopt->load();
    if (setopt < bar()) return;
    // The god point counts towards the bar but is taken off the record by set_perfect: 9 with a
    // god piece and set_perfect at 1 is recorded as 8.
    const int recorded = setopt - god * s_.pruning.set_perfect;
    if (s_.best.local_max_setop <= recorded) {
      s_.best.max_setopt->store(recorded);
      s_.best.local_max_setop = recorded;
    }
    // Outfits kept earlier stay in the list even when the bar rises later, so the result can hold
    // some below the final bar.
    result_.push_back(outfit_);
  }

  // Not const, because the search updates the best values in the caller's state.
  CalcStepData& s_;
  const CalcData& data_;
  const HuanZhuangConfig& hz_;
  const CodeList& combination_;
  const bool comb_has_god_;
  const double delta_;
  std::array<int, slot_count> sets_{};

  std::vector<int> r_;
  BlessHuanZhuangStep step_;
  BlessHuanZhuang outfit_;
  SetCounter fixed_;  // switched pieces and the pieces outside r_
  std::vector<BlessHuanZhuang> result_;
};

}  // namespace

std::vector<BlessHuanZhuang> get_bless_huanzhuang_equips_list(CalcStepData& state) {
  // Comes first, since both searches rely on the sizes it checks.
  require_lists(state);
  if (state.calc_data.buf.huan_zhuang.max_replaced_count == 1)
    return SinglePieceSwitch(state).run();
  return MultiPieceSwitch(state).run();
}

// Yields the smaller sets first; a max_size of zero or less gives an empty list.
std::vector<std::vector<int>> subset(int count, int max_size) {
  std::vector<std::vector<int>> result;
  const int largest = std::min(max_size, count);
  for (int size = 1; size <= largest; ++size) {
    // Lexicographic combinations of `size` positions.
    std::vector<int> positions(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i) positions[i] = i;
    while (true) {
      result.push_back(positions);
      int i = size - 1;
      while (i >= 0 && positions[i] == count - size + i) --i;
      if (i < 0) break;
      // Raises the rightmost position that still has room and lines up the rest behind it. For
      // count 4 and size 2, {0, 3} is followed by {1, 2}.
      ++positions[i];
      for (int j = i + 1; j < size; ++j) positions[j] = positions[j - 1] + 1;
    }
  }
  return result;
}

CodeList list_replace(const CodeList& list, std::size_t position, const std::string& code) {
  CodeList copy = list;
  // at() throws std::out_of_range for a position past the end; the given list stays unchanged.
  copy.at(position) = code;
  return copy;
}

bool is_valid_buf_equips(const CalcData& data, const std::string& code) {
  return data.buf.opt_buf.find(code) != data.buf.opt_buf.end();
}

SetCodeMap build_owned_set_2_equips_map(const std::vector<CodeList>& items) {
  SetCodeMap owned;
  for (const CodeList& slot : items) {
    // The first code of a set creates its entry, so a set without pieces has none, and owned()
    // treats a missing entry as not owned.
    for (const std::string& code : slot) owned[get_set_name(code)].insert(code);
  }
  return owned;
}

}  // namespace velk
