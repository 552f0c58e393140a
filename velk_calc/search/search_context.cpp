/*
 * Translates between the string codes of a search state and the ids the search works with. The
 * constructor builds the tables once; start_prefix then interns the state's combination, variant
 * pieces and set map keys and records how long each of them was. The materialize functions write
 * the ids back as strings behind that prefix, and restore_prefix cuts the state back to it. They
 * trust the recorded lengths, so the state passed in must still begin with the prefix that
 * start_prefix last read.
 */
#include "search_context.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "equipment.h"

namespace velk {

InternedCombination::InternedCombination(std::size_t set_count)
    : set_counts_(set_count, 0), touched_(set_count, 0) {}

SearchContext::SearchContext(const CalcStepData& state)
    : tables(build_interned_tables(state)), masks(build_candidate_masks(tables)),
      subtree_memory(tables.sets.size()) {
  // The map key is the set index without its first character; an empty set index would make substr
  // throw std::out_of_range.
  for (const SetInfo& set : tables.sets) set_keys_.push_back(set.set_index.substr(1));
  sets_by_key_.resize(set_keys_.size());
  std::iota(sets_by_key_.begin(), sets_by_key_.end(), 0);
  // materialize_set_map walks the map and the sets side by side, so it needs the set ids in key
  // order.
  std::sort(sets_by_key_.begin(), sets_by_key_.end(),
            [this](int a, int b) { return set_keys_[a] < set_keys_[b]; });
  key_nodes_.resize(set_keys_.size());
  start_prefix(state);
}

namespace {

CodeId id_of(const InternedTables& tables, const std::string& code) {
  auto id = tables.ids.find(code);
  if (id == tables.ids.end())
    throw std::invalid_argument("the prefix holds " + code + ", not among the search's codes");
  return id->second;
}

void intern_list(const InternedTables& tables, const CodeList& codes,
                 std::array<CodeId, slot_count>& ids, int& count) {
  // Checked before the first write, because the ids go into a fixed array of 11.
  if (codes.size() > ids.size()) throw std::invalid_argument("the prefix holds more than 11 variant pieces");
  count = 0;
  for (const std::string& code : codes) ids[count++] = id_of(tables, code);
}

// Cuts `codes` back to `kept` entries and appends the codes of ids[kept, count).
void write_codes(const InternedTables& tables, const std::array<CodeId, slot_count>& ids, int kept,
                 int count, CodeList& codes) {
  codes.resize(static_cast<std::size_t>(kept));
  for (int i = kept; i < count; ++i) codes.push_back(tables.code(ids[i]));
}

}  // namespace

void SearchContext::start_prefix(const CalcStepData& state) {
  // A new combination also clears the touched marks; otherwise sets met under an earlier prefix
  // would still get keys in the set map. An unknown code further down throws with the context half
  // reset, so it needs another successful start before use.
  combination = InternedCombination(tables.sets.size());
  for (const std::string& code : state.calc_data.selected_combination) {
    const CodeId id = id_of(tables, code);
    combination.place(id, tables.info(id));
  }
  prefix_size_ = combination.size();
  const CalcData& data = state.calc_data;
  variants = InternedVariants{};
  if (data.baibianguai) variants.baibianguai = id_of(tables, *data.baibianguai);
  intern_list(tables, data.upgrade_work_uniforms, variants.uniforms, variants.uniform_count);
  intern_list(tables, data.transfered_equips, variants.transfers, variants.transfer_count);
  prefix_variants_ = variants;
  entry_set_keys_.clear();
  for (const auto& [set_code, codes] : state.calc_data.selected_set_2_equips_map) {
    entry_set_keys_.push_back(set_code);
  }
}

void SearchContext::materialize_combination(CalcStepData& state) const {
  CalcData& data = state.calc_data;
  CodeList& codes = data.selected_combination;
  // Drops what a former call appended. With a prefix of 4 and 11 placed pieces, 4 strings stay and
  // 7 are written.
  codes.resize(static_cast<std::size_t>(prefix_size_));
  for (int i = prefix_size_; i < combination.size(); ++i)
    codes.push_back(tables.code(combination.at(i)));
  // A shapeshifter of the prefix is already in the state. When neither side has one the field is
  // left alone, so a value written by a former call goes away only through restore_prefix.
  if (prefix_variants_.baibianguai < 0 && variants.baibianguai >= 0) {
    data.baibianguai = tables.code(static_cast<CodeId>(variants.baibianguai));
  }
  write_codes(tables, variants.uniforms, prefix_variants_.uniform_count, variants.uniform_count,
              data.upgrade_work_uniforms);
  write_codes(tables, variants.transfers, prefix_variants_.transfer_count, variants.transfer_count,
              data.transfered_equips);
}

void SearchContext::restore_prefix(CalcStepData& state) const {
  CalcData& data = state.calc_data;
  // Cutting is enough, since materialize_combination changes nothing within the prefix.
  data.selected_combination.resize(static_cast<std::size_t>(prefix_size_));
  if (prefix_variants_.baibianguai < 0) data.baibianguai.reset();
  data.upgrade_work_uniforms.resize(static_cast<std::size_t>(prefix_variants_.uniform_count));
  data.transfered_equips.resize(static_cast<std::size_t>(prefix_variants_.transfer_count));
}

void SearchContext::materialize_set_map(CalcStepData& state) const {
  SetCodeMap& map = state.calc_data.selected_set_2_equips_map;
  // One pass over the map and the wanted keys, both ascending: keys it shouldn't
  // hold go, wanted ones are kept (emptied) or added.
  auto at = map.begin();
  auto entry = entry_set_keys_.begin();
  // Merges two ascending key lists: entry keys a and c with touched sets b and c give a, b, c.
  for (const int set_id : sets_by_key_) {
    if (!combination.touched(set_id)) continue;
    const std::string& key = set_keys_[set_id];
    while (entry != entry_set_keys_.end() && *entry < key) keep_set_map_key(map, at, *entry++);
    // A key in both lists is taken once, through the touched set, whose node is needed below.
    if (entry != entry_set_keys_.end() && *entry == key) ++entry;
    // Remembering the node spares a lookup per placed code; map iterators stay valid while other
    // nodes are added or erased.
    key_nodes_[set_id] = keep_set_map_key(map, at, key);
  }
  while (entry != entry_set_keys_.end()) keep_set_map_key(map, at, *entry++);
  map.erase(at, map.end());
  // A placed piece's set is a touched one.
  for (CodeId id : combination) key_nodes_[tables.info(id).set_id]->second.insert(tables.code(id));
}

}  // namespace velk
