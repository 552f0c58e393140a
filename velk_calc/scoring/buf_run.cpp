/*
 * Turns the configured base stats and custom cells into the numbers a buffer calculation starts
 * from, and loads a search state with them. buf_base_values computes the values, buf_start_vector
 * adds them to a fresh vector, and fill_buf_calc_data moves the caller's inputs and copies of two
 * config sections into the state. The start vector with account bonuses comes in ready-made, and
 * `state.candidates.items` must be filled beforehand because the set map is built from it.
 */
#include "buf_run.h"

#include <fmt/format.h>

#include <stdexcept>

#include "calc_buf.h"
#include "expression.h"
#include "huanzhuang.h"

namespace velk {
namespace {

double evaluate(const std::string& text, const char* key) {
  const ExpressionResult result = evaluate_expression(text);
  if (!result.ok) throw std::invalid_argument(fmt::format("initital_data.{}: {}", key, result.error));
  return result.value;
}

}  // namespace

BufBaseValues buf_base_values(const InititalDataConfig& initital_data, const CustomBufData& custom) {
  BufBaseValues values;
  values.base_job_passive_lv15_bless = initital_data.base_job_passive_lv15_bless;
  values.base_job_passive_lv15_taiyang = initital_data.base_job_passive_lv15_taiyang;
  // Both stats below already include taiyang_data, so the bless side needs just the difference:
  // with taiyang_data 100 and bless_data 130, the stats get 100 and the bless formula adds the
  // remaining 30.
  values.base_stat_custom_bless_data_minus_taiyang_data =
      static_cast<double>(custom.bless_data - custom.taiyang_data);
  values.base_stat_physical_and_mental =
      evaluate(initital_data.physical_and_mental, "physical_and_mental") + static_cast<double>(custom.taiyang_data);
  values.base_stat_intelligence =
      evaluate(initital_data.intelligence, "intelligence") + static_cast<double>(custom.taiyang_data);
  values.base_bless_level = 10 + static_cast<double>(custom.bless_level);
  values.base_taiyang_level = 12 + static_cast<double>(custom.taiyang_level);
  return values;
}

BaseArray buf_start_vector(const BufBaseValues& values) {
  BaseArray v = make_base_array(JobKind::buf);
  v[index_buf_physical_and_mental_strength] += values.base_stat_physical_and_mental;
  v[index_buf_intelligence] += values.base_stat_intelligence;
  v[index_buf_bless_lv30] += values.base_bless_level;
  v[index_buf_taiyang_lv50] += values.base_taiyang_level;
  v[index_buf_job_passive_lv15] += values.base_job_passive_lv15;
  v[index_buf_naiba_protect_badge_lv25] += values.base_naiba_protect_badge_lv25;
  return v;
}

void fill_buf_calc_data(CalcStepData& state, BufCalcInputs inputs, const Config& config) {
  // Both checks come before the first write, so a rejected call leaves the state as it was.
  if (!buf_job_of(inputs.job_name)) throw std::invalid_argument(inputs.job_name + " is not a buffer job");
  if (inputs.minheap_queues.size() != static_cast<std::size_t>(buf_ranking_count)) {
    throw std::invalid_argument("a buffer calculation has four rankings");
  }
  CalcData& d = state.calc_data;
  d.job_kind = JobKind::buf;
  d.buf.job_name = std::move(inputs.job_name);
  d.buf.base_array_with_buf_bonus_attributes =
      std::move(inputs.base_array_with_buf_bonus_attributes);
  d.buf.const_ = config.const_;
  d.buf.huan_zhuang = config.huan_zhuang;
  // Cleared first because emplace keeps an existing entry for a slot instead of replacing it.
  d.buf.huanzhuang_slot_fixup.clear();
  for (auto& [slot, vector] : inputs.huanzhuang_slot_fixup)
    d.buf.huanzhuang_slot_fixup.emplace(slot, std::move(vector));
  d.buf.opt_buf = std::move(inputs.opt_buf);
  d.buf.opt_buflvl = std::move(inputs.opt_buflvl);
  const BufBaseValues& b = inputs.base_values;
  d.buf.base_job_passive_lv15_bless = b.base_job_passive_lv15_bless;
  d.buf.base_job_passive_lv15_taiyang = b.base_job_passive_lv15_taiyang;
  d.buf.base_stat_custom_bless_data_minus_taiyang_data =
      b.base_stat_custom_bless_data_minus_taiyang_data;
  d.buf.base_stat_physical_and_mental = b.base_stat_physical_and_mental;
  d.buf.base_stat_intelligence = b.base_stat_intelligence;
  d.buf.base_bless_level = b.base_bless_level;
  d.buf.base_taiyang_level = b.base_taiyang_level;
  d.buf.base_job_passive_lv15 = b.base_job_passive_lv15;
  d.buf.base_naiba_protect_badge_lv25 = b.base_naiba_protect_badge_lv25;
  d.minheaps.clear();
  // Heap i pairs with queue i and with score i in process_buf, so all three must keep the ranking
  // order.
  for (int i = 0; i < buf_ranking_count; ++i) d.minheaps.emplace_back(inputs.heap_size, inputs.batch_size);
  d.minheap_queues = std::move(inputs.minheap_queues);
  state.candidates.owned_set_2_equips_map = build_owned_set_2_equips_map(state.candidates.items);
  // A new function for each fill: it caches tables from the first state it rates, so a reused one
  // would go on scoring with the earlier run's data.
  state.operations.process_func = make_process_buf();
}

}  // namespace velk
