// The buffer pieces of a calculation run: the base values from `initital_data`
// and the custom cells H1-H6, the starting vector, and the buffer fields of the
// search state with its four heaps and leaf operation.
//
// Runs on the calculation thread; pure apart from filling the given state.
// Errors: std::invalid_argument for an `initital_data` expression that does not
// evaluate (the loader checks them, so only a hand-built Config can hit it), for a
// job that is not a buffer job, or for a queue list that is not four long.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config.h"
#include "data_struct.h"
#include "logic.h"
#include "save_workbook.h"

namespace velk {

struct BufBaseValues {
  double base_job_passive_lv15_bless = 0;
  double base_job_passive_lv15_taiyang = 0;
  double base_stat_custom_bless_data_minus_taiyang_data = 0;  // H6 - H1
  double base_stat_physical_and_mental = 0;                   // expression + H1
  double base_stat_intelligence = 0;                          // expression + H1
  double base_bless_level = 0;                                // 10 + H2 + H4 + H5
  double base_taiyang_level = 0;                              // 12 + H3
  double base_job_passive_lv15 = 0;
  double base_naiba_protect_badge_lv25 = 0;
};

BufBaseValues buf_base_values(const InititalDataConfig& initital_data, const CustomBufData& custom);

// Zeros of the buffer layout with the stats and levels of `values` added.
BaseArray buf_start_vector(const BufBaseValues& values);

// What the run hands over for the buffer fields of the calculation data.
struct BufCalcInputs {
  std::string job_name;
  BaseArray base_array_with_buf_bonus_attributes;  // start vector with account bonuses
  BufBaseValues base_values;
  FixupMap huanzhuang_slot_fixup;
  NumberTable opt_buf;  // with the equipment corrections already added
  NumberTable opt_buflvl;
  std::int64_t heap_size = 5;
  std::int64_t batch_size = 1000;
  std::vector<std::shared_ptr<HeapQueue>> minheap_queues;  // the four rankings' queues, in order
};

// Fills the buffer fields of `state.calc_data` (job_kind buf, the section
// `const` and `huan_zhuang` of `config`, four new heaps), builds
// `owned_set_2_equips_map` from `state.candidates.items` and sets `process_func` to a new
// make_process_buf().
void fill_buf_calc_data(CalcStepData& state, BufCalcInputs inputs, const Config& config);

}  // namespace velk
