#include "deal_leaf_facts.h"

#include <algorithm>
#include <stdexcept>

#include "game_data.h"

namespace velk {

FixupConditions ConditionKey::conditions(const InternedTables& tables) const {
  FixupConditions conditions;
  conditions.check_dayouhun_dark_resistance = tables.check_dayouhun_dark_resistance;
  conditions.check_junshen_moving_speed = tables.check_junshen_moving_speed;
  for (std::size_t bit = 0; bit < conditions.worn.size(); ++bit) {
    if ((worn[bit / 64] >> (bit % 64)) & 1) conditions.worn.set(bit);
  }
  for (std::size_t bit = 0; bit < conditions.set.size(); ++bit) {
    if ((set >> bit) & 1) conditions.set.set(bit);
  }
  return conditions;
}

static_assert(fixup_worn_codes.size() <= 128 && fixup_set_codes.size() <= 64, "the bits fit the key's words");

LeafFactsCache::LeafFactsCache(const InternedTables& tables) : tables_(tables) {
  worn_words_.resize(tables.codes.size());
  for (std::size_t id = 0; id < tables.codes.size(); ++id) {
    const FixupConditions::WornBits& bits = tables.codes[id].worn_bits;
    for (std::size_t bit = 0; bit < bits.size(); ++bit) {
      if (bits.test(bit)) worn_words_[id][bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
  }
  row_has_error_.resize(tables.row_errors.size());
  for (std::size_t row = 0; row < tables.row_errors.size(); ++row) row_has_error_[row] = !tables.row_errors[row].empty();
}

bool LeafFactsCache::same_prefix(const InternedCombination& combination) const {
  for (std::size_t position = 0; position < prefix_ids_.size(); ++position) {
    if (prefix_ids_[position] != combination.at(static_cast<int>(position))) return false;
  }
  return true;
}

void LeafFactsCache::start_prefix(const InternedCombination& combination) {
  std::copy(combination.begin(), combination.begin() + prefix_ids_.size(), prefix_ids_.begin());
  has_prefix_ = true;
  prefix_key_ = {};
  prefix_triggers_1401_ = false;
  prefix_row_error_ = false;
  prefix_set_count_ = 0;
  for (int position = 0; position < slot_count - 1; ++position) {
    const CodeInfo& info = tables_.info(combination.at(position));
    const int row = info.row >= 0 ? info.row : tables_.neutral_row;
    facts_.piece_rows[position] = row;
    prefix_row_error_ |= row_has_error_[row] != 0;
    prefix_triggers_1401_ |= info.triggers_1401;
    const auto& words = worn_words_[combination.at(position)];
    prefix_key_.worn[0] |= words[0];
    prefix_key_.worn[1] |= words[1];
    SetCount* const end = prefix_sets_.data() + prefix_set_count_;
    SetCount* const known =
        std::find_if(prefix_sets_.data(), end, [&](const SetCount& s) { return s.set_id == info.set_id; });
    if (known != end) {
      ++known->count;
    } else {
      prefix_sets_[prefix_set_count_++] = {info.set_id, 1};
    }
  }
}

// Sets by first appearance, each with its bonus row for its count, the 1401 row
// right after set 141 when a piece triggers it (as the scalar scorer collects them).
const LeafFacts& LeafFactsCache::of(const InternedCombination& combination, CodeId id) {
  constexpr int kLast = slot_count - 1;
  if (combination.size() < kLast) throw std::invalid_argument("a leaf needs ten pieces before it");
  if (!has_prefix_ || !same_prefix(combination)) start_prefix(combination);
  const CodeInfo& info = tables_.info(id);
  const int leaf_row = info.row >= 0 ? info.row : tables_.neutral_row;
  facts_.piece_rows[kLast] = leaf_row;
  ConditionKey key = prefix_key_;
  key.worn[0] |= worn_words_[id][0];
  key.worn[1] |= worn_words_[id][1];
  const bool triggers_1401 = prefix_triggers_1401_ || info.triggers_1401;
  bool row_error = prefix_row_error_ || row_has_error_[leaf_row] != 0;
  int count = 0;
  auto add_set = [&](int set_id, int pieces) {
    if (pieces > 1) {
      const SetInfo& set = tables_.sets[set_id];
      if (set.bonus_set_bit[pieces] >= 0) key.set |= std::uint64_t{1} << set.bonus_set_bit[pieces];
      if (set.bonus_row[pieces] >= 0) facts_.bonus_rows[count++] = set.bonus_row[pieces];
    }
    if (set_id == tables_.set_141 && triggers_1401 && tables_.row_1401 >= 0) {
      facts_.bonus_rows[count++] = tables_.row_1401;
    }
  };
  bool leaf_set_seen = false;
  for (int i = 0; i < prefix_set_count_; ++i) {
    const SetCount& s = prefix_sets_[i];
    const bool leaf_set = s.set_id == info.set_id;
    leaf_set_seen |= leaf_set;
    add_set(s.set_id, s.count + (leaf_set ? 1 : 0));
  }
  if (!leaf_set_seen) add_set(info.set_id, 1);
  facts_.bonus_count = count;
  facts_.key = key;
  for (int i = 0; i < count; ++i) row_error |= row_has_error_[facts_.bonus_rows[i]] != 0;
  if (row_error) check_rows();
  return facts_;
}

// The scalar scorer's order: set-bonus rows, then pieces.
void LeafFactsCache::check_rows() const {
  for (int i = 0; i < facts_.bonus_count; ++i) {
    const int row = facts_.bonus_rows[i];
    if (row_has_error_[row] != 0) throw GameDataError(tables_.row_errors[row]);
  }
  for (const int row : facts_.piece_rows) {
    if (row_has_error_[row] != 0) throw GameDataError(tables_.row_errors[row]);
  }
}

}  // namespace velk
