/*
 * Turns a combination of eleven pieces into the facts the scorer needs: table rows, bonus rows and
 * condition bits. set_prefix() digests the first ten pieces into levels_, one running state per
 * depth, and sums up their sets in prefix_sets_. with_last() then adds one piece to that summary
 * and fills facts_, which it returns by reference. So set_prefix() has to come first, and one
 * prefix can serve many last pieces. The cache changes in both calls.
 */
#include "deal_leaf_facts.h"

#include <algorithm>
#include <stdexcept>

#include "game_data.h"

namespace velk {

// Unpacks the words into the bit sets of FixupConditions. Worn bit 70, for instance, is read from
// worn[1], bit 6.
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

// Flattens what the hot path reads: worn bits into two words per code, error texts into one flag
// per row. No set has a slot until a prefix is taken.
LeafFactsCache::LeafFactsCache(const InternedTables& tables) : tables_(tables) {
  worn_words_.resize(tables.codes.size());
  for (std::size_t id = 0; id < tables.codes.size(); ++id) {
    const FixupConditions::WornBits& bits = tables.codes[id].worn_bits;
    for (std::size_t bit = 0; bit < bits.size(); ++bit) {
      if (bits.test(bit)) worn_words_[id][bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
  }
  set_slot_.assign(tables.sets.size(), -1);
  row_has_error_.resize(tables.row_errors.size());
  for (std::size_t row = 0; row < tables.row_errors.size(); ++row) row_has_error_[row] = !tables.row_errors[row].empty();
}

// Levels from the first position where the pieces differ; the per-set table
// of the ten pieces when any changed.
void LeafFactsCache::advance_prefix(const InternedCombination& combination) {
  constexpr int kPrefix = slot_count - 1;
  // Finds the first changed position. If only position 7 differs, levels_[0] to levels_[7] stay
  // and levels 8, 9 and 10 are rebuilt.
  int depth = 0;
  while (depth < prefix_depth_ && prefix_ids_[static_cast<std::size_t>(depth)] == combination.at(depth)) ++depth;
  // With the same ten pieces, prefix_sets_ and prefix_bits_ still fit as well.
  if (depth == kPrefix) return;
  for (; depth < kPrefix; ++depth) {
    const CodeId id = combination.at(depth);
    const CodeInfo& info = tables_.info(id);
    const int row = info.row >= 0 ? info.row : tables_.neutral_row;
    prefix_ids_[static_cast<std::size_t>(depth)] = id;
    facts_.piece_rows[static_cast<std::size_t>(depth)] = row;
    Level& level = levels_[static_cast<std::size_t>(depth + 1)];
    // Starts from the level before, which drops whatever the former piece gave here. OR-ed bits
    // couldn't be taken back singly, as two pieces may set the same one.
    level = levels_[static_cast<std::size_t>(depth)];
    level.row_error |= row_has_error_[static_cast<std::size_t>(row)] != 0;
    level.triggers_1401 |= info.triggers_1401;
    level.key.worn[0] |= worn_words_[id][0];
    level.key.worn[1] |= worn_words_[id][1];
    SetCount* const end = level.sets.data() + level.set_count;
    SetCount* const known =
        std::find_if(level.sets.data(), end, [&](const SetCount& set) { return set.set_id == info.set_id; });
    if (known != end) {
      ++known->count;
    } else {
      // New sets go to the end, which keeps the order of first appearance that the bonus rows
      // follow.
      level.sets[static_cast<std::size_t>(level.set_count++)] = {info.set_id, 1};
    }
  }
  prefix_depth_ = kPrefix;
  start_prefix_sets();
}

void LeafFactsCache::start_prefix_sets() {
  // Frees the slots of the former prefix. This must run before the loop below overwrites the set
  // ids and the count it relies on.
  for (int i = 0; i < prefix_set_count_; ++i) set_slot_[static_cast<std::size_t>(prefix_sets_[static_cast<std::size_t>(i)].set_id)] = -1;
  const Level& level = levels_[slot_count - 1];
  prefix_set_count_ = level.set_count;
  auto bit_of = [](int bit) { return bit >= 0 ? std::uint64_t{1} << bit : 0; };
  prefix_bits_ = 0;
  for (int i = 0; i < level.set_count; ++i) {
    const SetCount& count = level.sets[static_cast<std::size_t>(i)];
    const SetInfo& set = tables_.sets[static_cast<std::size_t>(count.set_id)];
    PrefixSet& prefix_set = prefix_sets_[static_cast<std::size_t>(i)];
    // A single piece earns no bonus, so row and bit stay empty, while the values for one more
    // piece are already those for two.
    prefix_set.row = count.count > 1 ? set.bonus_row[count.count] : -1;
    prefix_set.bit = count.count > 1 ? bit_of(set.bonus_set_bit[count.count]) : 0;
    // Ten pieces of one set make this read index 11, so the bonus tables must reach that far.
    prefix_set.row_with_one_more = set.bonus_row[count.count + 1];
    prefix_set.bit_with_one_more = bit_of(set.bonus_set_bit[count.count + 1]);
    prefix_set.set_id = count.set_id;
    prefix_set.is_141 = count.set_id == tables_.set_141;
    prefix_bits_ |= prefix_set.bit;
    set_slot_[static_cast<std::size_t>(count.set_id)] = static_cast<std::int8_t>(i);
  }
}

// Sets by first appearance, each with its bonus row for its count, the 1401 row
// right after set 141 when a piece triggers it (as the scalar scorer collects them).
void LeafFactsCache::set_prefix(const InternedCombination& combination) {
  // Checked before the cache is touched, so a short combination leaves the former prefix usable.
  if (combination.size() < slot_count - 1) throw std::invalid_argument("a leaf needs ten pieces before it");
  advance_prefix(combination);
}

// Only this piece's own set can change its bonus, so the other sets' rows and bits are taken over
// from the prefix.
const LeafFacts& LeafFactsCache::with_last(CodeId id) {
  constexpr int kLast = slot_count - 1;
  const Level& prefix = levels_[kLast];
  const CodeInfo& info = tables_.info(id);
  const int leaf_row = info.row >= 0 ? info.row : tables_.neutral_row;
  facts_.piece_rows[kLast] = leaf_row;
  ConditionKey& key = facts_.key;
  key.worn[0] = prefix.key.worn[0] | worn_words_[id][0];
  key.worn[1] = prefix.key.worn[1] | worn_words_[id][1];
  const bool with_1401 = (prefix.triggers_1401 || info.triggers_1401) && tables_.row_1401 >= 0;
  const int leaf_set = set_slot_[static_cast<std::size_t>(info.set_id)];
  // Swaps the set's bit rather than adding one: when the last piece turns two into three, the bit
  // for two goes and the bit for three comes.
  key.set = leaf_set >= 0 ? (prefix_bits_ & ~prefix_sets_[static_cast<std::size_t>(leaf_set)].bit) |
                                prefix_sets_[static_cast<std::size_t>(leaf_set)].bit_with_one_more
                          : prefix_bits_;
  int count = 0;
  for (int i = 0; i < prefix.set_count; ++i) {
    const PrefixSet& set = prefix_sets_[static_cast<std::size_t>(i)];
    const int row = i == leaf_set ? set.row_with_one_more : set.row;
    if (row >= 0) facts_.bonus_rows[static_cast<std::size_t>(count++)] = row;
    if (set.is_141 && with_1401) facts_.bonus_rows[static_cast<std::size_t>(count++)] = tables_.row_1401;
  }
  // A set the ten pieces don't hold has one piece: no bonus row.
  if (leaf_set < 0 && info.set_id == tables_.set_141 && with_1401) {
    // The last piece is the first of set 141, so the set appears last and its extra row closes the
    // list.
    facts_.bonus_rows[static_cast<std::size_t>(count++)] = tables_.row_1401;
  }
  // Entries past this count are left over from earlier calls and mustn't be read.
  facts_.bonus_count = count;
  bool row_error = prefix.row_error || row_has_error_[static_cast<std::size_t>(leaf_row)] != 0;
  for (int i = 0; i < count; ++i) row_error |= row_has_error_[static_cast<std::size_t>(facts_.bonus_rows[i])] != 0;
  // The flags make the usual case cheap; the ordered search for the text to throw runs only when
  // some row is known to be bad.
  if (row_error) check_rows();
  return facts_;
}

// The scalar scorer's order: set-bonus rows, then pieces.
void LeafFactsCache::check_rows() const {
  for (int i = 0; i < facts_.bonus_count; ++i) {
    const int row = facts_.bonus_rows[static_cast<std::size_t>(i)];
    if (row_has_error_[static_cast<std::size_t>(row)] != 0) throw GameDataError(tables_.row_errors[static_cast<std::size_t>(row)]);
  }
  for (const int row : facts_.piece_rows) {
    if (row_has_error_[static_cast<std::size_t>(row)] != 0) throw GameDataError(tables_.row_errors[static_cast<std::size_t>(row)]);
  }
}

}  // namespace velk
