/*
 * Tests MinHeap, which keeps a fixed number of the largest results, ordered by score and then by
 * tie-breaker, along with a count of processed results and a batch size. The helper entry builds a
 * result, and keys reduces results to comparable pairs. The later tests cover batches: a heap is
 * merged into a ranking and then emptied with reset_after_hand_over, which keeps a bound so that
 * would_keep and may_keep can still refuse results too small to matter. Tests that draw random
 * tie-breakers seed the shared generator first, so their runs repeat.
 */
#include "min_heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace velk {
namespace {

// The tag travels in the record, so a test can tell which entry was kept and not just which key.
ResultEntry entry(double score, double tie, std::string tag = "") {
  ResultEntry e;
  e.score = score;
  e.tie_breaker = tie;
  e.record.equips = {std::move(tag)};
  return e;
}

std::vector<std::pair<double, double>> keys(const std::vector<ResultEntry>& entries) {
  std::vector<std::pair<double, double>> out;
  for (const ResultEntry& e : entries) out.emplace_back(e.score, e.tie_breaker);
  return out;
}

TEST(MinHeap, KeepsTheLargestNAndDropsTheSmallest) {
  MinHeap heap(5, 1000);
  // The first five scores fill the heap. The sixth, 4, is larger than the smallest held, 1, and
  // replaces it, which leaves 6 down to 2.
  for (double score : {3.0, 1.0, 6.0, 2.0, 5.0, 4.0}) heap.add(entry(score, 0.5));
  EXPECT_EQ(heap.size(), 5u);
  EXPECT_EQ(keys(heap.getTop()),
            (std::vector<std::pair<double, double>>{{6, .5}, {5, .5}, {4, .5}, {3, .5}, {2, .5}}));
  // Not larger than the smallest: dropped at once.
  heap.add(entry(1.5, 0.9));
  EXPECT_EQ(heap.getTop().back().score, 2.0);
}

TEST(MinHeap, EqualScoresAreOrderedByTieBreaker) {
  MinHeap heap(5, 1000);
  for (double tie : {0.5, 0.1, 0.7, 0.3, 0.9}) heap.add(entry(1.0, tie));
  // Equal score, smaller tie-breaker than the smallest held: dropped.
  EXPECT_FALSE(heap.would_keep(1.0, 0.05));
  heap.add(entry(1.0, 0.05, "low"));
  // Equal score and tie-breaker: not larger, dropped.
  EXPECT_FALSE(heap.would_keep(1.0, 0.1));
  heap.add(entry(1.0, 0.1, "same"));
  // Equal score, larger tie-breaker: replaces the smallest.
  EXPECT_TRUE(heap.would_keep(1.0, 0.2));
  heap.add(entry(1.0, 0.2, "high"));
  std::vector<ResultEntry> top = heap.getTop();
  EXPECT_EQ(keys(top), (std::vector<std::pair<double, double>>{{1, .9}, {1, .7}, {1, .5}, {1, .3}, {1, .2}}));
  // The new entry pushed out 0.1 and is now the smallest at 0.2. The tag confirms that its record
  // came in together with its key.
  EXPECT_EQ(top.back().record.equips[0], "high");
}

TEST(MinHeap, GetTopOnEmptyHeapAndLeavesHeapUnchanged) {
  MinHeap heap(5, 1000);
  EXPECT_TRUE(heap.getTop().empty());
  heap.add(entry(2, 0));
  heap.add(entry(9, 0));
  EXPECT_EQ(heap.getTop().front().score, 9.0);
  EXPECT_EQ(heap.size(), 2u);
  EXPECT_EQ(heap.entries().front().score, 2.0);  // smallest at the top of the heap array
}

TEST(MinHeap, MergeAddsEntriesAndCountsAndTakesBatchSize) {
  MinHeap main(3, 1000);
  main.add(entry(1, 0));
  main.add(entry(5, 0));
  main.add_processed(10);
  MinHeap other(3, 4000);
  other.add(entry(4, 0));
  other.add(entry(7, 0));
  other.add(entry(0.5, 0));
  other.add_processed(25);
  // Five entries compete for three places, so 1 and 0.5 fall out. The counts add up to 10 + 25 =
  // 35, untouched by the add calls, and the batch size is taken from the other heap.
  main.merge(other);
  EXPECT_EQ(keys(main.getTop()), (std::vector<std::pair<double, double>>{{7, 0}, {5, 0}, {4, 0}}));
  EXPECT_EQ(main.processed_result_count(), 35);
  EXPECT_EQ(main.batch_size(), 4000);
}

TEST(MinHeap, MergeOfEmptyHeapChangesOnlyBatchSize) {
  MinHeap main(5, 1000);
  main.add(entry(3, 0.25));
  main.add_processed(7);
  main.merge(MinHeap(5, 2000));
  EXPECT_EQ(keys(main.getTop()), (std::vector<std::pair<double, double>>{{3, .25}}));
  EXPECT_EQ(main.processed_result_count(), 7);
  EXPECT_EQ(main.batch_size(), 2000);
}

TEST(MinHeap, ResetKeepsBatchSize) {
  MinHeap heap(5, 2000);
  heap.add(entry(1, 0));
  heap.add_processed(3);
  heap.reset();
  EXPECT_TRUE(heap.empty());
  EXPECT_EQ(heap.processed_result_count(), 0);
  EXPECT_EQ(heap.batch_size(), 2000);
}

TEST(MinHeap, BatchSizeDoublesThenGrowsLinearly) {
  MinHeap heap(5, 1000);
  BatchPolicy policy;  // bound 8000, linear 1000
  std::vector<std::int64_t> sizes;
  for (int i = 0; i < 5; ++i) {
    // The size doubles until it reaches the bound, 1000 to 8000 in three steps, and then grows by
    // 1000 each time.
    heap.update_batch_size(policy);
    sizes.push_back(heap.batch_size());
  }
  EXPECT_EQ(sizes, (std::vector<std::int64_t>{2000, 4000, 8000, 9000, 10000}));
}

TEST(MinHeap, CopiesAreIndependent) {
  MinHeap heap(5, 1000);
  heap.add(entry(1, 0));
  heap.add_processed(1);
  MinHeap copy = heap;
  heap.add(entry(2, 0));
  heap.reset();
  EXPECT_EQ(copy.size(), 1u);
  EXPECT_EQ(copy.processed_result_count(), 1);
}

TEST(MinHeap, RandomOffersKeepExactlyTheTopN) {
  seed_tie_breaker(7);
  MinHeap heap(10, 1000);
  std::vector<std::pair<double, double>> all;
  // The score 96 turns up 20 times in 2000 offers, more than the 10 places, so the tie-breaker
  // alone decides which of them stay.
  for (int i = 0; i < 2000; ++i) {
    double score = static_cast<double>(i % 97);
    double tie = draw_tie_breaker();
    ASSERT_GE(tie, 0.0);
    ASSERT_LT(tie, 1.0);
    all.emplace_back(score, tie);
    heap.add(entry(score, tie));
  }
  // Sorting through reverse iterators puts the largest pair first, the order getTop returns.
  std::sort(all.rbegin(), all.rend());
  all.resize(10);
  EXPECT_EQ(keys(heap.getTop()), all);
}

TEST(MinHeap, HandedOverPairsBoundWhatCanStillEnter) {
  // The capacity of 2 matters: a bound exists only once two pairs have been handed over.
  MinHeap heap(2, 1000);
  heap.add(entry(5, 0.5));
  heap.reset_after_hand_over();
  EXPECT_TRUE(heap.would_keep(1, 0.1));  // one pair handed over: no bound yet
  heap.add(entry(3, 0.5));
  heap.add(entry(1, 0.5));
  heap.reset_after_hand_over();          // best two handed over: (5, .5) and (3, .5)
  EXPECT_TRUE(heap.empty());
  EXPECT_FALSE(heap.would_keep(2, 0.9));
  EXPECT_FALSE(heap.would_keep(3, 0.5));  // equal pair: the ranking drops it too
  EXPECT_TRUE(heap.would_keep(3, 0.6));
  // The copy is empty as well, so its refusal shows that the bound is copied along with the heap.
  const MinHeap copy = heap;
  EXPECT_FALSE(copy.would_keep(2, 0.9));
}

TEST(MinHeap, HandingOverInBatchesKeepsTheSameTopNAsOneHeap) {
  seed_tie_breaker(11);
  MinHeap whole(5, 1000);
  MinHeap ranking(5, 1000);
  MinHeap batch(5, 1000);
  for (int i = 0; i < 5000; ++i) {
    const double score = static_cast<double>((i * 7919) % 1013);  // rises and falls, with ties
    const double tie = draw_tie_breaker();
    whole.add(entry(score, tie));
    // The filter is what is being tested: whatever the batch refuses must also be missing from the
    // top 5 of the unfiltered heap.
    if (batch.would_keep(score, tie)) batch.add(entry(score, tie));
    // Refused results count as processed too; otherwise the total of 5000 at the end would not be
    // reached.
    batch.add_processed(1);
    if (batch.processed_result_count() == 37) {
      // Merging has to come before the reset, which drops the entries. The reset also sets the
      // count back to zero, so the next batch can reach 37 again.
      ranking.merge(batch);
      batch.reset_after_hand_over();
    }
  }
  // 5000 is 135 batches of 37 plus 5, so the last 5 results are still waiting here.
  ranking.merge(batch);
  EXPECT_EQ(keys(ranking.getTop()), keys(whole.getTop()));
  EXPECT_EQ(ranking.processed_result_count(), 5000);
}

// Scoring draws a tie-breaker only when may_keep allows the score: it may refuse
// only scores that no tie-breaker would let in, before and after hand-overs.
TEST(MinHeap, MayKeepRefusesOnlyWhatNoTieBreakerWouldLetIn) {
  seed_tie_breaker(5);
  MinHeap heap(4, 1000);
  int refused = 0;
  for (int i = 0; i < 3000; ++i) {
    const double score = static_cast<double>((i * 37) % 101);  // with ties
    const bool may = heap.may_keep(score);
    // Draws lie in [0, 1), so the last value, the largest double below 1, is the best tie-breaker
    // a score could get.
    for (double tie : {0.0, 0.5, std::nextafter(1.0, 0.0)}) {
      // The implication runs one way: may_keep may let through a score that would_keep then
      // refuses, but not the reverse.
      ASSERT_TRUE(may || !heap.would_keep(score, tie)) << "score " << score << " at " << i;
    }
    refused += may ? 0 : 1;
    if (may) heap.add(entry(score, draw_tie_breaker()));
    if (i % 50 == 49) heap.reset_after_hand_over();
  }
  // Without this count, a may_keep that accepts everything would pass the loop.
  EXPECT_GT(refused, 1000);
}

TEST(TieBreaker, SeedMakesDrawsReproducible) {
  seed_tie_breaker(42);
  double a = draw_tie_breaker();
  seed_tie_breaker(42);
  EXPECT_EQ(a, draw_tie_breaker());
}

}  // namespace
}  // namespace velk
