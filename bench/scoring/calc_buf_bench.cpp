// Buffer scoring: ns per calc_buf and per combination (all weapons and bless
// outfits) with outfit switching off, in single-piece mode and with
// max_replaced_count 2.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "calc_buf.h"
#include "equipment.h"
#include "huanzhuang.h"
#include "shared_handles.h"

namespace {

using namespace velk;

// Same order as kCombination, position by position: index 2 is "33" here and "33310" there.
// bench_state relies on this when it pairs the two by index.
const std::vector<std::string> kSlots = {"11", "21", "33", "12", "13", "14", "15", "22", "23", "31", "32"};
// Worn: three of set 31, two of 24, two of 02, singles.
const CodeList kCombination = {"11310", "21240", "33310", "12020", "13020", "14030",
                               "15040", "22310", "23050", "31060", "32240"};

// Whole numbers from 0 to 29. Every call advances the shared generator, so adding or reordering
// calls changes all later rows.
NumberRow random_row(std::mt19937_64& rng, int size) {
  std::uniform_real_distribution<double> value(0.0, 30.0);
  NumberRow row;
  for (int i = 0; i < size; ++i) row.values.push_back(std::floor(value(rng)));
  return row;
}

// Builds the state of a search that has just chosen its eleventh piece, with position 11 and every
// slot filled. The fixed seed gives the same tables on each call, so the benchmarks differ only in
// the two arguments.
CalcStepData bench_state(int max_replaced_count, bool switching) {
  std::mt19937_64 rng(1);
  CalcStepData state;
  CalcData& d = state.calc_data;
  state.candidates.items.assign(11, {});
  for (int p = 0; p < 11; ++p) {
    // The worn piece goes first, and the check below keeps it from being listed twice. Slot "11"
    // gets 11310, 11240, 11020 and 11050, four candidates; slot "14" wears 14030, which is in none
    // of the four sets, so it gets five.
    state.candidates.items[p].push_back(kCombination[p]);
    for (const char* set : {"24", "31", "02", "05"}) {
      const std::string code = kSlots[p] + set + "0";
      if (code != kCombination[p]) state.candidates.items[p].push_back(code);
    }
  }
  state.candidates.not_select_items.assign(11, {});
  state.candidates.has_uniforms.assign(11, true);
  state.candidates.work_uniforms_items.assign(work_uniforms.begin(), work_uniforms.end());
  modify_slots_order_(state.candidates.work_uniforms_items);
  state.candidates.transfer_slots_equips.assign(11, {});
  // Derived from the candidates, so it has to follow the loop that fills them.
  state.candidates.owned_set_2_equips_map = build_owned_set_2_equips_map(state.candidates.items);
  state.best.max_setopt = std::make_shared<LocalSharedInt>(0);
  state.candidates.last_god_slot = -1;
  state.pruning.prefer_god = false;
  state.best.max_possiable_setopt = 7;
  state.position.current_index = 11;

  d.selected_combination = kCombination;
  // Groups the worn pieces by set name, so this map agrees with selected_combination; change both
  // together.
  for (const std::string& code : kCombination) d.selected_set_2_equips_map[get_set_name(code)].insert(code);
  d.job_kind = JobKind::buf;
  d.buf.job_name = "(奶系)炽天使";
  d.weapon_indexs = {"111001"};
  d.buf.huan_zhuang.enable = switching;
  d.buf.huan_zhuang.max_replaced_count = max_replaced_count;
  // Sizes the array before the indexed writes below; entries not named there stay 0.
  d.buf.base_array_with_buf_bonus_attributes.assign(buf_entry_count, 0.0);
  d.buf.base_array_with_buf_bonus_attributes[index_buf_intelligence] = 2500;
  d.buf.base_array_with_buf_bonus_attributes[index_buf_bless_lv30] = 10;
  d.buf.base_array_with_buf_bonus_attributes[index_buf_taiyang_lv50] = 12;
  for (const auto& [name, max_level] : max_skill_level_map()) {
    // One entry per level including 0, so a skill with maximum level 20 gets 21 values and its top
    // level is a valid index. Level 0 is then set to contribute nothing.
    NumberRow row = random_row(rng, max_level + 1);
    row.values[0] = 0;
    d.buf.opt_buflvl[name] = row;
  }
  // Covers every candidate, not just the worn pieces, so a switched outfit also finds a row for
  // each piece it puts on.
  for (const CodeList& slot : state.candidates.items) {
    for (const std::string& code : slot) d.buf.opt_buf[code] = random_row(rng, buf_entry_count);
  }
  d.buf.opt_buf["111001"] = random_row(rng, buf_entry_count);
  for (const char* bonus : {"1241", "1242", "1243", "1311", "1312", "1313", "1021", "1022"}) {
    d.buf.opt_buf[bonus] = random_row(rng, buf_entry_count);
  }
  // Full heaps of better results, as in a long run: no record is built, no
  // heap is handed over.
  for (int i = 0; i < buf_ranking_count; ++i) {
    // Each ranking gets its heap and its queue in the same pass, which keeps their indexes
    // matched.
    MinHeap& heap = d.minheaps.emplace_back(5, std::int64_t{1} << 60);
    for (int k = 0; k < 5; ++k) heap.add({1e12, 0.5, {}});
    d.minheap_queues.push_back(std::make_shared<LocalHeapQueue>());
  }
  return state;
}

// Measures calc_buf alone. The code list, made of the set codes, the weapon and then the eleven
// pieces, is built once before timing, so its assembly is not counted.
void BM_calc_buf(benchmark::State& bench) {
  const CalcStepData state = bench_state(1, false);
  CodeList codes = get_set_on(kCombination);
  codes.push_back("111001");
  codes.insert(codes.end(), kCombination.begin(), kCombination.end());
  for (auto _ : bench) {
    benchmark::DoNotOptimize(calc_buf(state.calc_data, codes, true));
  }
}
BENCHMARK(BM_calc_buf);

void run_combinations(benchmark::State& bench, int max_replaced_count, bool switching) {
  CalcStepData state = bench_state(max_replaced_count, switching);
  const ProcessFunc leaf = make_process_buf();
  leaf(state);  // builds the tables
  // Counted after the first leaf call and outside the timed loop. With switching off it is 0;
  // otherwise the counter lets the time per combination be set against the number of outfits.
  const std::size_t outfits = switching ? get_bless_huanzhuang_equips_list(state).size() : 0;
  for (auto _ : bench) {
    // Both bounds return to 0 before each call, so a value raised by one round cannot change the
    // work of the next.
    state.best.local_max_setop = 0;
    state.best.max_setopt->store(0);
    leaf(state);
  }
  bench.counters["outfits"] = static_cast<double>(outfits);
}

// With switching disabled the replacement count of 1 is just a filler argument.
void BM_process_buf_switching_off(benchmark::State& bench) { run_combinations(bench, 1, false); }
void BM_process_buf_mode1(benchmark::State& bench) { run_combinations(bench, 1, true); }
void BM_process_buf_max_replaced_2(benchmark::State& bench) { run_combinations(bench, 2, true); }
BENCHMARK(BM_process_buf_switching_off);
BENCHMARK(BM_process_buf_mode1);
BENCHMARK(BM_process_buf_max_replaced_2);

}  // namespace
