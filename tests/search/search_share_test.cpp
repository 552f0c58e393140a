// The progress share of a handed-over prefix: hand-made prefixes, and the
// prefixes of a real root search without pruning, which must cover the space
// in order and end at the whole.
#include "search_share.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "min_heap_with_queue.h"
#include "parallel_dfs.h"
#include "search_fixture.h"

namespace velk {
namespace {

CalcStepData prefix(std::vector<CodeList> lists, CodeList placed, int current_index) {
  CalcStepData state;
  state.candidates.items = std::move(lists);
  state.calc_data.selected_combination = std::move(placed);
  state.position.current_index = current_index;
  return state;
}

TEST(SearchShare, PrefixesReadAsMixedRadixDigits) {
  const std::vector<CodeList> lists = {{"a", "b", "c"}, {"x", "y"}, {}};
  struct Case {
    CodeList placed;
    int current_index;
    double share;
  };
  const Case cases[] = {
      {{}, 0, 1.0},                        // the whole search is one item
      {{"a"}, 1, 1.0 / 3},                 // first subtree of three
      {{"b"}, 1, 2.0 / 3},                 // up to the end of the second
      {{"a", "x"}, 2, 1.0 / 6},            //
      {{"b", "y"}, 2, 4.0 / 6},            //
      {{"c", "y"}, 2, 1.0},                // the last prefix ends the search
      {{"c", "y", "q"}, 3, 1.0},           // an empty list is one choice
      {{"zz"}, 1, 1.0 / 3},                // a code not in its list counts as the first
      {{"b", "y"}, 1, 2.0 / 3},            // only the placed positions count
      {{"b"}, 4, 2.0 / 3},                 // a position without a code is not placed
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(search_share_through(prefix(lists, c.placed, c.current_index)), c.share, 1e-12)
        << c.placed.size() << " codes at " << c.current_index;
  }
}

std::vector<double> handed_over_shares(const std::vector<int>& sizes, int depth_d) {
  CalcStepData s = testing_fixture::random_deal_state(7, sizes, 5, std::make_shared<LocalHeapQueue>());
  s.pruning.dont_pruning = true;
  s.pruning.start_parallel_computing_at_depth_n = depth_d;
  std::vector<double> shares;
  s.operations.producer = [&shares](CalcStepData&& item) { shares.push_back(search_share_through(item)); };
  parallel_dfs(s);
  return shares;
}

TEST(SearchShare, RootSearchHandsOverInOrderUpToTheWhole) {
  const std::vector<int> sizes = {3, 2, 4, 2, 1, 2, 1, 2, 1, 2, 1};
  // every prefix of one or two positions is an item: item i ends at (i + 1) / items
  for (int depth_d : {0, 1}) {
    const std::vector<double> shares = handed_over_shares(sizes, depth_d);
    const int items = depth_d == 0 ? 3 : 6;
    ASSERT_EQ(static_cast<int>(shares.size()), items) << "D " << depth_d;
    for (std::size_t i = 0; i < shares.size(); ++i) {
      EXPECT_NEAR(shares[i], static_cast<double>(i + 1) / items, 1e-12) << "D " << depth_d << " item " << i;
    }
  }
  // three positions: the god rule leaves some prefixes out, the order stays
  const std::vector<double> shares = handed_over_shares(sizes, 2);
  ASSERT_FALSE(shares.empty());
  EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end(), std::less_equal<>()));
  EXPECT_GT(shares.front(), 0.0);
  EXPECT_LE(shares.back(), 1.0);
}

}  // namespace
}  // namespace velk
