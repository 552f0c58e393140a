/*
 * Checks the two ends of a buffer calculation: the start values worked out from configured
 * expressions and custom cells, and a small search that fills the four rankings. The first test
 * follows the values into the start vector. The second empties the fixture's combination, adds two
 * candidates, hands the inputs to fill_buf_calc_data and lets parallel_dfs run in this thread; the
 * results are then drained from the shared queues.
 */
#include "buf_run.h"

#include <gtest/gtest.h>

#include "buf_fixture.h"
#include "calc_buf.h"
#include "parallel_dfs.h"

namespace velk {
namespace {

TEST(BufRun, BaseValuesFromInitialDataAndCustomCells) {
  InititalDataConfig initital_data;  // "2717 + 50 - 20", "2405 + 50 - 20", 0, 3
  const CustomBufData custom{3, 2, 150, 100};  // bless level, sun level, bless stat, sun stat
  const BufBaseValues values = buf_base_values(initital_data, custom);
  // 2717 + 50 - 20 = 2747, and the sun stat 100 makes it 2847. The 50 by which the bless stat is
  // higher is kept apart in the difference field.
  EXPECT_EQ(values.base_stat_physical_and_mental, 2847);
  EXPECT_EQ(values.base_stat_intelligence, 2535);
  EXPECT_EQ(values.base_bless_level, 13);
  EXPECT_EQ(values.base_taiyang_level, 14);
  EXPECT_EQ(values.base_stat_custom_bless_data_minus_taiyang_data, 50);
  EXPECT_EQ(values.base_job_passive_lv15_bless, 0);
  EXPECT_EQ(values.base_job_passive_lv15_taiyang, 3);

  const BaseArray v = buf_start_vector(values);
  ASSERT_EQ(v.size(), static_cast<std::size_t>(buf_entry_count));
  EXPECT_EQ(v[index_buf_physical_and_mental_strength], 2847);
  EXPECT_EQ(v[index_buf_intelligence], 2535);
  EXPECT_EQ(v[index_buf_bless_lv30], 13);
  EXPECT_EQ(v[index_buf_taiyang_lv50], 14);
  // Absolute values, so that stray entries of opposite sign cannot cancel out.
  double others = 0;
  for (int i = 2; i < buf_entry_count; ++i) {
    if (i != index_buf_bless_lv30 && i != index_buf_taiyang_lv50) others += std::abs(v[i]);
  }
  EXPECT_EQ(others, 0);

  initital_data.intelligence = "2405 +";
  EXPECT_THROW(buf_base_values(initital_data, custom), std::invalid_argument);
}

TEST(BufRun, SearchFillsTheFourRankings) {
  CalcStepData state = buf_fixture::make_state(job_naima);
  state.position.current_index = 0;
  state.position.has_god = false;
  // The search builds the combination itself from position 0, so the fixture's ready one has to go
  // first.
  state.calc_data.selected_combination.clear();
  state.calc_data.selected_set_2_equips_map.clear();
  state.candidates.items[0].push_back("11240");
  state.candidates.items[3].push_back("12240");
  state.pruning.dont_pruning = false;
  state.pruning.start_parallel_computing_at_depth_n = -1;  // everything in this thread

  BufCalcInputs inputs;
  inputs.job_name = std::string(job_naima);
  inputs.base_values = buf_base_values({}, {});
  inputs.base_array_with_buf_bonus_attributes = buf_start_vector(inputs.base_values);
  inputs.opt_buflvl = buf_fixture::skill_table();
  inputs.opt_buf = {{"11240", buf_fixture::row_with({{1, 40}})}, {"12240", buf_fixture::row_with({{8, 1}})},
                    {"1312", buf_fixture::row_with({{1, 100}})}};
  for (int i = 0; i < buf_ranking_count; ++i) inputs.minheap_queues.push_back(std::make_shared<LocalHeapQueue>());
  // The inputs are moved away below; these shared pointers keep the queues reachable for the
  // check.
  std::vector<std::shared_ptr<HeapQueue>> queues = inputs.minheap_queues;
  Config config;
  fill_buf_calc_data(state, std::move(inputs), config);
  EXPECT_EQ(state.candidates.owned_set_2_equips_map.at("24"), (std::set<std::string>{"11240", "12240", "21240", "32240"}));

  parallel_dfs(state);

  // Scored: (11310, 12010) with 3 set steps plus its switch to 11240, then
  // (11310, 12240) with 4 steps (set 24 worn three times is no switch target);
  // the two combinations with 11240 stay below the raised best of 4.
  for (int i = 0; i < buf_ranking_count; ++i) {
    // The three processed results are the first combination worn and switched, and the second one
    // worn.
    MinHeap merged(5, 1000);
    while (auto heap = queues[i]->try_take()) merged.merge(*heap);
    EXPECT_EQ(merged.processed_result_count(), 3);
    ASSERT_FALSE(merged.getTop().empty());
  }
  EXPECT_EQ(state.best.max_setopt->load(), 4);
  EXPECT_EQ(buf_ranking_names()[3], "面板排行");
}

}  // namespace
}  // namespace velk
