/*
 * Turns search records into text, copies a search state for a work item, and moves the shared
 * handles between states. The text comes from a family of text_of overloads: containers call them
 * again for their elements, and the two to_string functions put the results on name=value lines,
 * the one for the whole state ending with the one for its calc_data. get_shared_handles and
 * attach_shared_handles are a pair for a transport, whose archive holds none of the handles and
 * which must put them back after reading a state.
 */
#include "data_struct.h"

#include "number_format.h"

#include <fmt/format.h>

#include <utility>

namespace velk {
namespace {

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// Python-like texts of the field values.
std::string text_of(const std::string& text);
// Declared ahead of the templates because these call text_of on their elements. For an element
// such as std::string or bool a template considers just the overloads declared before its own
// definition, so an overload that appears later would not be found from join_texts.
std::string text_of(bool value);
std::string text_of(int value);
std::string text_of(double value);
std::string text_of(const std::optional<std::string>& value);
std::string text_of(const std::vector<bool>& list);
std::string text_of(const std::set<std::string>& set);
template <class T>
std::string text_of(const std::vector<T>& list);
template <class Value>
std::string text_of(const std::map<std::string, Value>& map);

std::string text_of(const std::string& text) { return quoted(text); }
// A string literal passed to text_of would land here and give "True", since a pointer converts to
// bool in preference to std::string; pass a std::string.
std::string text_of(bool value) { return value ? "True" : "False"; }
std::string text_of(int value) { return std::to_string(value); }
std::string text_of(double value) { return format_double(value); }
std::string text_of(const std::optional<std::string>& value) {
  // None stands without quotes, so an absent value differs from the text 'None'.
  return value ? quoted(*value) : "None";
}

// Nested containers work through the text_of call on each element: a vector holding the lists {a,
// b} and {} becomes [['a', 'b'], []].
template <class Range>
std::string join_texts(const Range& range, const char* open, const char* close) {
  std::string out = open;
  bool first = true;
  for (const auto& element : range) {
    if (!first) out += ", ";
    first = false;
    out += text_of(element);
  }
  return out + close;
}

template <class T>
std::string text_of(const std::vector<T>& list) { return join_texts(list, "[", "]"); }
// Has its own loop because std::vector<bool> packs its elements and may hand out proxies; the cast
// makes each a plain bool before the overload is chosen. {true, false} gives [True, False].
std::string text_of(const std::vector<bool>& list) {
  std::string out = "[";
  for (std::size_t i = 0; i < list.size(); ++i) out += (i ? ", " : "") + text_of(static_cast<bool>(list[i]));
  return out + "]";
}
std::string text_of(const std::set<std::string>& set) {
  // An empty set can't be written as {}, which is the text of an empty map.
  return set.empty() ? "set()" : join_texts(set, "{", "}");
}
// Keys come out in ascending order, so equal maps give equal text. A key whose set has been
// emptied still shows, as in {'131': {'11310'}, '141': set()}.
template <class Value>
std::string text_of(const std::map<std::string, Value>& map) {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, value] : map) {
    if (!first) out += ", ";
    first = false;
    out += quoted(key) + ": " + text_of(value);
  }
  return out + "}";
}
// Reads the shared object at the time of the call, so the text shows the current value and not the
// one from when the record was copied.
std::string text_of(const std::shared_ptr<SharedInt>& value) {
  return value ? fmt::format("shared({})", value->load()) : "None";
}
// The target of a std::function has no text form, so this tells only whether one is set.
template <class Signature>
std::string text_of(const std::function<Signature>& operation) {
  return operation ? "<operation>" : "None";
}

void line(std::string& out, const char* name, const std::string& value) {
  out += fmt::format("{}={}\n", name, value);
}

// Doubled braces are fmt's escape for a literal brace. Values are matched to the names by position
// alone, so a new field needs its placeholder and its argument at the same place in both lists.
std::string text_of_const(const ConstConfig& c) {
  return fmt::format(
      "{{'naiba_physical_and_mental_divisor': {}, 'naima_intelligence_divisor': {}, "
      "'naima_sing_song_increase_rate_base': {}, 'naima_sing_song_increase_rate_amplification_coef': {}, "
      "'nailuo_intelligence_divisor': {}, 'nailuo_sing_song_increase_rate_base': {}, "
      "'nailuo_sing_song_increase_rate_amplification_coef': {}, 'nailuo_sing_song_increase_rate_final_coef': {}, "
      "'naima_nailuo_mianban_delta': {}}}",
      text_of(c.naiba_physical_and_mental_divisor), text_of(c.naima_intelligence_divisor),
      text_of(c.naima_sing_song_increase_rate_base), text_of(c.naima_sing_song_increase_rate_amplification_coef),
      text_of(c.nailuo_intelligence_divisor), text_of(c.nailuo_sing_song_increase_rate_base),
      text_of(c.nailuo_sing_song_increase_rate_amplification_coef),
      text_of(c.nailuo_sing_song_increase_rate_final_coef), text_of(c.naima_nailuo_mianban_delta));
}

}  // namespace

CalcStepData copy_step(const CalcStepData& state) {
  CalcStepData copy = state;  // every container is a value: deep copy; handles shared
  // The source's search_context belongs to the search running on the source, so the copy must not
  // keep it. The reset also clears search_stats and count_leaves_only. Since the whole record is
  // copied first, a field added to any other part travels without a change here.
  copy.runtime = {};
  return copy;
}

SearchSettings search_settings_of(const Config& config) {
  // Filled by position: the two flags are both bool, so swapping them, or reordering the members
  // of SearchSettings, would still compile.
  return {config.data_transfer, config.misc.check_dayouhun_dark_resistance,
          config.misc.check_junshen_moving_speed};
}

// target() matches the exact stored type. An empty producer, or a lambda that wraps a
// PrefixProducer, gives nullptr and so counts as one that needs copies. The pointer refers into
// `producer` and is valid only while that object lives and keeps its target.
const PrefixProducer* prefix_producer(const Producer& producer) { return producer.target<PrefixProducer>(); }

// Prints fields of both job parts whatever job_kind says, so the part that isn't in use shows
// whatever it holds. The heaps, their queues, exit_calc and the number tables are left out.
std::string to_string(const CalcData& data) {
  std::string out;
  line(out, "weapon_indexs", text_of(data.weapon_indexs));
  line(out, "selected_combination", text_of(data.selected_combination));
  line(out, "baibianguai", text_of(data.baibianguai));
  line(out, "upgrade_work_uniforms", text_of(data.upgrade_work_uniforms));
  line(out, "transfered_equips", text_of(data.transfered_equips));
  line(out, "selected_set_2_equips_map", text_of(data.selected_set_2_equips_map));
  line(out, "base_array_with_deal_bonus_attributes",
       text_of(data.deal.base_array_with_deal_bonus_attributes));
  line(out, "cool_on", text_of(data.deal.cool_on));
  line(out, "ele_skill", text_of(data.deal.ele_skill));
  line(out, "job_name", text_of(data.buf.job_name));
  line(out, "const", text_of_const(data.buf.const_));
  return out;
}

std::string to_string(const CalcStepData& state) {
  const SearchCandidates& candidates = state.candidates;
  const SearchPruning& pruning = state.pruning;
  std::string out;
  line(out, "items", text_of(candidates.items));
  line(out, "has_baibianguai", text_of(candidates.has_baibianguai));
  line(out, "not_select_items", text_of(candidates.not_select_items));
  line(out, "has_uniforms", text_of(candidates.has_uniforms));
  line(out, "can_upgrade_work_unifrom_nums", text_of(candidates.can_upgrade_work_unifrom_nums));
  line(out, "work_uniforms_items", text_of(candidates.work_uniforms_items));
  line(out, "transfer_max_count", text_of(candidates.transfer_max_count));
  line(out, "transfer_slots_equips", text_of(candidates.transfer_slots_equips));
  line(out, "last_god_slot", text_of(candidates.last_god_slot));
  line(out, "owned_set_2_equips_map", text_of(candidates.owned_set_2_equips_map));
  line(out, "current_index", text_of(state.position.current_index));
  line(out, "has_god", text_of(state.position.has_god));
  line(out, "local_max_setop", text_of(state.best.local_max_setop));
  // local_max_setop above is the record's own number, while this one is read through the shared
  // handle, so the two lines may differ.
  line(out, "max_setopt", text_of(state.best.max_setopt));
  line(out, "max_possiable_setopt", text_of(state.best.max_possiable_setopt));
  line(out, "dont_pruning", text_of(pruning.dont_pruning));
  line(out, "set_perfect", text_of(pruning.set_perfect));
  line(out, "prefer_god", text_of(pruning.prefer_god));
  line(out, "prune_cfg", fmt::format("{{'delta_between_lower_bound_and_max': {}}}",
                                     text_of(pruning.prune_cfg.delta_between_lower_bound_and_max)));
  line(out, "start_parallel_computing_at_depth_n", text_of(pruning.start_parallel_computing_at_depth_n));
  const DataTransferConfig& transfer = state.settings.data_transfer;
  line(out, "settings",
       fmt::format("{{'data_transfer': {{'batch_size': {}, 'batch_stage_double_upper_bound': {}, "
                   "'batch_linear_increase_size': {}, 'expected_qsize': {}}}, "
                   "'check_dayouhun_dark_resistance': {}, 'check_junshen_moving_speed': {}}}",
                   transfer.batch_size, transfer.batch_stage_double_upper_bound,
                   transfer.batch_linear_increase_size, transfer.expected_qsize,
                   text_of(state.settings.check_dayouhun_dark_resistance),
                   text_of(state.settings.check_junshen_moving_speed)));
  line(out, "producer", text_of(state.operations.producer));
  line(out, "process_func", text_of(state.operations.process_func));
  // A heading without "=", because the text of calc_data spans several lines of its own.
  out += "calc_data:\n";
  out += to_string(state.calc_data);
  return out;
}

SharedHandles get_shared_handles(const CalcStepData& state) {
  // Copies the shared pointers, so the state keeps its handles and the result keeps the objects
  // alive as well.
  return {state.best.max_setopt, state.calc_data.minheap_queues, state.calc_data.exit_calc};
}

// Replaces all three handles and merges nothing: an empty handle in the argument leaves the state
// without that one. The queues must be in the order of calc_data.minheaps, one per ranking.
void attach_shared_handles(CalcStepData& state, SharedHandles handles) {
  state.best.max_setopt = std::move(handles.max_setopt);
  state.calc_data.minheap_queues = std::move(handles.minheap_queues);
  state.calc_data.exit_calc = std::move(handles.exit_calc);
}

}  // namespace velk
