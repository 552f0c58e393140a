/*
 * Checks that a search cut into text work items ends with the same entries as the search run whole
 * in one thread. A state from variant_state goes two ways: in_process searches it without a
 * hand-over, while hand_over writes its tables once and collects one item at each prefix the
 * search gives to the producer. RoutineRunner then plays the worker, feeding tables and items to
 * search_work_routine and merging the payloads. expect_same_entries compares both lists bit for
 * bit after sorting, because items finish in a different order than the plain search.
 */
#include "search_work.h"

#include "search_fixture.h"
#include "parallel_dfs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <tuple>

namespace velk {
namespace {

using testing_fixture::random_deal_state;

constexpr int kAllResults = 1 << 20;  // heaps keep every scored result
const std::vector<int> kSizes = {2, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1};

// A damage-dealer state with shapeshifter, work-uniform and transfer variants
// in the first positions, searched without pruning.
CalcStepData variant_state(std::uint64_t seed) {
  CalcStepData s = random_deal_state(seed, kSizes, kAllResults, std::make_shared<LocalHeapQueue>());
  std::mt19937_64 rng(seed * 3 + 5);
  s.pruning.dont_pruning = true;
  testing_fixture::add_variants(
      s, rng,
      {1, 1, [](int k) -> std::size_t { return k < 2 || k == 5 ? 1 : 0; },
       [](int k) -> std::size_t { return k < 2 ? 1 : 0; }, [](int k) { return k != 1 && k != 6; }});
  return s;
}

// Takes the heaps out as it merges them, so the queue is empty afterwards and a second call on it
// finds nothing.
std::vector<ResultEntry> all_entries(HeapQueue& queue) {
  MinHeap merged(kAllResults, 1 << 30);
  while (auto heap = queue.try_take()) merged.merge(*heap);
  return merged.getTop();
}

// The whole search in this thread.
std::vector<ResultEntry> in_process(CalcStepData s) {
  s.pruning.start_parallel_computing_at_depth_n = -1;
  parallel_dfs(s);
  return all_entries(*s.calc_data.minheap_queues[0]);
}

// Runs items as a worker does, over one result queue.
class RoutineRunner {
 public:
  // The queue is built over a counter inside shared_, which is declared before queues_ and
  // therefore constructed first and destroyed last.
  RoutineRunner() { queues_.push_back(std::make_shared<ResultQueue>(shared_.queue_length[0])); }

  // processed_ goes up before the routine runs, so the first item sees 1 and an item that throws
  // still uses up a number. The exception passes on to the test.
  void run(int calc_index, const std::string& tables, const std::string& item) {
    LocalResultSink sink(queues_);
    static const std::string name = "worker#1";
    WorkContext context{calc_index, tables, shared_, exit_calc_, sink, name, ++processed_};
    search_work_routine(context, item);
  }

  int payloads() const { return queues_[0]->size(); }

  // Empties the result queue, so payloads() has to be asked before this is called.
  std::vector<ResultEntry> results() {
    MinHeap merged(kAllResults, 1 << 30);
    while (auto payload = queues_[0]->try_get()) merged.merge(deserialize_heap(*payload));
    return merged.getTop();
  }

 private:
  CalcShared shared_{};
  std::atomic<int> exit_calc_{0};
  ResultQueues queues_;
  int processed_ = 0;
};

// items[i] and copies[i] come from the same hand-over; tests rely on the shared index to pair
// them.
struct HandedOver {
  std::string tables;
  std::vector<std::string> items;
  std::vector<CalcStepData> copies;
};

HandedOver hand_over(CalcStepData s, int depth_d) {
  HandedOver out;
  s.pruning.start_parallel_computing_at_depth_n = depth_d;
  // The tables are written from the starting state, before parallel_dfs works on s.
  out.tables = serialize_search_tables(s);
  s.operations.producer = [&out](CalcStepData&& copy) {
    // The text has to be made first, since the next line moves the state away.
    out.items.push_back(serialize_work_item(copy));
    out.copies.push_back(std::move(copy));
  };
  parallel_dfs(s);
  return out;
}

// Unlike ==, this tells 0.0 from -0.0 and accepts a NaN that has the same bits on both sides.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// std::tie keeps references into e, so a key must not outlive its entry. base_array is left out of
// the key and compared later.
auto order_key(const ResultEntry& e) {
  return std::tie(e.score, e.record.equips, e.record.baibianguai, e.record.not_owned_equips);
}

// Same entries, scores and vectors bit for bit; the order of ties is free.
void expect_same_entries(std::vector<ResultEntry> actual, std::vector<ResultEntry> expected) {
  auto by_key = [](const ResultEntry& a, const ResultEntry& b) { return order_key(a) < order_key(b); };
  std::sort(actual.begin(), actual.end(), by_key);
  std::sort(expected.begin(), expected.end(), by_key);
  // The loop indexes both lists by the size of actual, so unequal sizes must stop here. A failed
  // ASSERT leaves only this helper; the calling test goes on.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    const ResultRecord& a = actual[i].record;
    const ResultRecord& e = expected[i].record;
    ASSERT_TRUE(same_bits(actual[i].score, expected[i].score)) << i;
    ASSERT_EQ(a.equips, e.equips) << i;
    ASSERT_EQ(a.baibianguai, e.baibianguai) << i;
    ASSERT_EQ(a.not_owned_equips, e.not_owned_equips) << i;
    ASSERT_EQ(a.base_array.size(), e.base_array.size()) << i;
    for (std::size_t j = 0; j < a.base_array.size(); ++j) {
      ASSERT_TRUE(same_bits(a.base_array[j], e.base_array[j])) << i << " entry " << j;
    }
  }
}

TEST(SearchWork, ItemsRunFromTheTablesGiveTheInProcessResultBitForBit) {
  const CalcStepData state = variant_state(11);
  const std::vector<ResultEntry> expected = in_process(state);
  ASSERT_GT(expected.size(), 100u);

  for (int depth_d : {0, 1, 3}) {
    SCOPED_TRACE(depth_d);
    HandedOver handed = hand_over(state, depth_d);
    ASSERT_GT(handed.items.size(), 1u);
    bool bbg = false, uniform = false, transfer = false;
    for (const CalcStepData& copy : handed.copies) {
      bbg |= copy.calc_data.baibianguai.has_value();
      uniform |= !copy.calc_data.upgrade_work_uniforms.empty();
      transfer |= !copy.calc_data.transfered_equips.empty();
    }
    // At depth 0 the prefixes are not required to hold a variant yet, so this is asked only of the
    // deeper splits.
    if (depth_d >= 1) {
      EXPECT_TRUE(bbg && uniform && transfer) << "the prefixes should hold every variant";
    }

    RoutineRunner runner;
    for (const std::string& item : handed.items) runner.run(7, handed.tables, item);
    // An item may add no payload, hence at most and not exactly one for each item on balance.
    EXPECT_LE(runner.payloads(), static_cast<int>(handed.items.size()));
    expect_same_entries(runner.results(), expected);
  }
}

TEST(SearchWork, AnItemCarriesOnlyItsPrefixAndRebuildsTheCopiedState) {
  const CalcStepData state = variant_state(12);
  HandedOver handed = hand_over(state, 1);
  ASSERT_FALSE(handed.items.empty());
  for (std::size_t i = 0; i < handed.items.size(); ++i) {
    // An item must stay below a twentieth of the tables: with 20000 bytes of tables, 999 bytes
    // pass and 1000 fail.
    EXPECT_LT(handed.items[i].size() * 20, handed.tables.size()) << "item " << i << " carries tables";
    CalcStepData rebuilt = deserialize_work_item(handed.tables, handed.items[i]);
    CalcStepData copy = handed.copies[i];
    // Handles and callbacks belong to the running process and are not part of the text, so both
    // sides drop them before their data is compared.
    for (CalcStepData* s : {&rebuilt, &copy}) {
      attach_shared_handles(*s, {});
      s->operations.producer = nullptr;
      s->operations.process_func = nullptr;
    }
    EXPECT_EQ(to_string(rebuilt), to_string(copy)) << "item " << i;
    EXPECT_EQ(rebuilt.calc_data.deal.opt_one.size(), copy.calc_data.deal.opt_one.size());
    EXPECT_EQ(rebuilt.calc_data.minheaps.size(), copy.calc_data.minheaps.size());
  }
}

TEST(SearchWork, APrefixProducerGetsTheItemsOfTheCopiesWithoutCopying) {
  const CalcStepData state = variant_state(13);
  for (int depth_d : {0, 2}) {
    SCOPED_TRACE(depth_d);
    HandedOver copied = hand_over(state, depth_d);
    CalcStepData s = state;
    s.pruning.start_parallel_computing_at_depth_n = depth_d;
    std::vector<std::string> items;
    // The address shows that the producer is given the search's own state. Since that is no
    // private copy, the text is made within the call.
    const CalcStepData* live = &s;
    s.operations.producer = PrefixProducer{[&](const CalcStepData& handed) {
      EXPECT_EQ(&handed, live);
      items.push_back(serialize_work_item(handed));
    }};
    ASSERT_NE(prefix_producer(s.operations.producer), nullptr);
    parallel_dfs(s);
    // Compares the order of the items too, not just their contents.
    EXPECT_EQ(items, copied.items);
  }
}

TEST(SearchWork, NewTablesUnderAnOldCalculationNumberAreNotMistakenForTheCachedOnes) {
  const CalcStepData first = variant_state(21);
  const CalcStepData second = variant_state(22);
  HandedOver a = hand_over(first, 1);
  HandedOver b = hand_over(second, 1);

  RoutineRunner runner_a;
  // The first calculation runs to its end under number 3, so whatever this thread keeps for that
  // number is filled when the second set of tables arrives.
  for (const std::string& item : a.items) runner_a.run(3, a.tables, item);
  expect_same_entries(runner_a.results(), in_process(first));

  // Same calculation number in the same thread, other tables (a new run of the
  // program's numbering, or another pool).
  RoutineRunner runner_b;
  for (const std::string& item : b.items) runner_b.run(3, b.tables, item);
  expect_same_entries(runner_b.results(), in_process(second));
}

TEST(SearchWork, AFailedItemLeavesTheNextItemsOfItsCalculationIntact) {
  const CalcStepData state = variant_state(31);
  HandedOver handed = hand_over(state, 1);
  ASSERT_GT(handed.items.size(), 2u);

  CalcStepData bad = handed.copies[0];
  bad.calc_data.selected_combination[0] = "99999999";  // no code of this search
  RoutineRunner runner;
  runner.run(4, handed.tables, handed.items[0]);
  // A good item has already run under number 4, so the failure hits tables in use. The comparison
  // below also proves that the failed item left no entries behind.
  EXPECT_THROW(runner.run(4, handed.tables, serialize_work_item(bad)), std::invalid_argument);
  for (std::size_t i = 1; i < handed.items.size(); ++i) runner.run(4, handed.tables, handed.items[i]);
  expect_same_entries(runner.results(), in_process(state));

  EXPECT_THROW(runner.run(5, "", handed.items[0]), std::invalid_argument);
}

}  // namespace
}  // namespace velk
