#include "parallel_dfs.h"

#include "search_fixture.h"
#include "step_cover.h"
#include "subtree_memory.h"
#include "equipment.h"
#include "search_context.h"
#include "huanzhuang.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <tuple>

namespace velk {
namespace {

using testing_fixture::random_deal_state;
using testing_fixture::sample;
using testing_fixture::not_owned;
using testing_fixture::slot_pool;

// A visited combination with its variant fields.
struct Visit {
  CodeList codes;
  std::optional<std::string> baibianguai;
  CodeList upgrades;
  CodeList transfers;
  auto key() const { return std::tie(codes, baibianguai, upgrades, transfers); }
  bool operator<(const Visit& other) const { return key() < other.key(); }
  bool operator==(const Visit& other) const { return key() == other.key(); }
};

// A shared integer that counts its stores.
class CountingSharedInt final : public SharedInt {
 public:
  int load() const override { return value_; }
  void store(int value) override {
    value_ = value;
    ++stores;
  }
  int stores = 0;

 private:
  int value_ = 0;
};

// Every combination the options allow, enumerated without any pruning.
void enumerate_all(const CalcStepData& s, int k, Visit& v, bool has_god, std::vector<Visit>& out) {
  if (k == 11) {
    out.push_back(v);
    return;
  }
  auto take = [&](const std::string& code) {
    if (has_god && is_god(code)) return;
    v.codes.push_back(code);
    enumerate_all(s, k + 1, v, has_god || is_god(code), out);
    v.codes.pop_back();
  };
  for (const std::string& code : s.candidates.items[k]) take(code);
  if (s.candidates.has_baibianguai && !v.baibianguai) {
    for (const std::string& code : s.candidates.not_select_items[k]) {
      v.baibianguai = code;
      take(code);
      v.baibianguai.reset();
    }
  }
  if (!s.candidates.has_uniforms.empty() && !s.candidates.has_uniforms[k] &&
      static_cast<int>(v.upgrades.size()) < s.candidates.can_upgrade_work_unifrom_nums) {
    v.upgrades.push_back(s.candidates.work_uniforms_items[k]);
    take(s.candidates.work_uniforms_items[k]);
    v.upgrades.pop_back();
  }
  if (static_cast<int>(v.transfers.size()) < s.candidates.transfer_max_count) {
    for (const std::string& code : s.candidates.transfer_slots_equips[k]) {
      v.transfers.push_back(code);
      take(code);
      v.transfers.pop_back();
    }
  }
}

std::vector<Visit> enumerate_all(const CalcStepData& s) {
  std::vector<Visit> out;
  Visit v;
  enumerate_all(s, 0, v, false, out);
  std::sort(out.begin(), out.end());
  return out;
}

// 70 pieces of position k's slot (more than a mask holds), every ninth a god piece.
CodeList more_than_a_mask(int k) {
  CodeList many;
  for (int set = 0; set < 70; ++set) {
    many.push_back(fmt::format("{}{:02d}{}", testing_fixture::kSlots[k], set % 64, set % 9 == 0 ? 1 : 0));
  }
  return many;
}

// A single-thread search of the state's lists as they are now.
void search_in_one_thread(CalcStepData& s) {
  s.candidates.last_god_slot = get_last_god_slot(s.candidates.items);
  s.pruning.start_parallel_computing_at_depth_n = -1;
  s.best.max_possiable_setopt = max_possiable_setopt(s.pruning.set_perfect, s.pruning.prefer_god, s.candidates.last_god_slot);
}

// Random state with every variant: shapeshifter, work uniforms, transfers, gods.
CalcStepData variant_state(std::uint64_t seed, const std::vector<int>& sizes) {
  CalcStepData s = random_deal_state(seed, sizes, 5, std::make_shared<LocalHeapQueue>());
  std::mt19937_64 rng(seed * 7 + 1);
  testing_fixture::add_variants(
      s, rng,
      {2, 1, [](int k) -> std::size_t { return k % 3 == 0 ? 1 : 0; },
       [](int k) -> std::size_t { return k % 4 == 1 ? 2 : 0; }, [](int k) { return k % 5 != 2; }});
  return s;
}

std::map<std::string, std::set<std::string>> grouped(const CodeList& codes) {
  std::map<std::string, std::set<std::string>> map;
  for (const std::string& code : codes) map[get_set_name(code)].insert(code);
  return map;
}

// Records every scored combination; checks the set map it sees on the way.
ProcessFunc recorder(std::vector<Visit>& visits) {
  return [&visits](CalcStepData& s) {
    const CalcData& d = s.calc_data;
    ASSERT_EQ(s.position.current_index, 11);
    std::map<std::string, std::set<std::string>> non_empty;
    for (const auto& [key, codes] : d.selected_set_2_equips_map) {
      if (!codes.empty()) non_empty[key] = codes;
    }
    ASSERT_EQ(non_empty, grouped(d.selected_combination));
    visits.push_back({d.selected_combination, d.baibianguai, d.upgrade_work_uniforms, d.transfered_equips});
  };
}

const std::vector<int> kSmallSizes = {2, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1};

// The set map written for readers, again and again while pieces come and go:
// the keys on entry and of every set ever placed, with the pieces placed now.
TEST(SearchContextSetMap, HoldsTheEntryKeysEveryTouchedSetAndThePlacedPieces) {
  CalcStepData state = random_deal_state(23, std::vector<int>(11, 4), 5, std::make_shared<LocalHeapQueue>());
  state.calc_data.selected_set_2_equips_map = {{"000", {}}, {"zz", {}}};
  SearchContext context(state);
  std::mt19937_64 rng(4);
  std::vector<std::string> ever_placed;
  for (int step = 0; step < 200; ++step) {
    InternedCombination& combination = context.combination;
    if (combination.size() == 11 || (combination.size() > 0 && rng() % 3 == 0)) {
      combination.remove_last();
    } else {
      const auto& ids = context.tables.items[static_cast<std::size_t>(combination.size())];
      const CodeId id = ids[rng() % ids.size()];
      combination.place(id, context.tables.info(id));
      ever_placed.push_back(context.tables.code(id));
    }
    context.materialize_set_map(state);

    SetCodeMap expected = {{"000", {}}, {"zz", {}}};
    for (const std::string& code : ever_placed) expected[get_set_name(code)];
    for (CodeId id : combination) expected[get_set_name(context.tables.code(id))].insert(context.tables.code(id));
    ASSERT_EQ(state.calc_data.selected_set_2_equips_map, expected) << "step " << step;
  }
}

TEST(SearchHelpers, SetBonusCountBoundAndGodValue) {
  const CodeList codes = {"11010", "12010", "13010", "14010", "21390340", "22390240", "15020"};
  EXPECT_EQ(calc_equip_value(codes), 2);  // set 01 x4 -> 2; set 39 never counts; set 02 alone -> 0
  EXPECT_EQ(upper_bound({}, codes, false, 7, true, 8), 2 + 4 + 1);
  EXPECT_EQ(upper_bound({}, codes, false, 7, true, 6), 2 + 4 + 0);
  EXPECT_EQ(upper_bound({}, codes, true, 7, false, 8), 2 + 4 + 0);
  struct GodCase { bool has_god; int start; bool prefer; int last; int value; };
  for (const GodCase& c : {GodCase{true, 11, true, -1, 1}, GodCase{false, 3, true, 2, 0},
                           GodCase{false, 2, true, 2, 1}, GodCase{true, 1, false, 5, 0}}) {
    EXPECT_EQ(get_god_value(c.has_god, c.start, c.prefer, c.last), c.value);
  }
}

// Lanes count per position the sets that can add a step; a position is covered
// while its lane is not zero.
TEST(SearchHelpers, StepCoverCountsSetsPerPosition) {
  const std::uint64_t a = step_cover_lanes(0b111'0000'0000);  // positions 8-10
  const std::uint64_t b = step_cover_lanes(0b100'1111'0000);  // positions 4-7 and 10
  EXPECT_EQ(a, std::uint64_t{0x111} << 32);
  StepCover cover;
  EXPECT_TRUE(cover.covers_from(11));
  EXPECT_FALSE(cover.covers_from(10));
  cover.add(a);
  EXPECT_TRUE(cover.covers_from(8));
  EXPECT_FALSE(cover.covers_from(7));
  EXPECT_TRUE(cover.covers_from(4, b));
  cover.add(b);
  cover.add(b);  // two sets with the same positions
  cover.remove(b);
  EXPECT_TRUE(cover.covers_from(4));
  EXPECT_FALSE(cover.covers_from(4, 0, b));
  EXPECT_TRUE(cover.covers_from(8, 0, b));
  for (int n = 0; n < 11; ++n) cover.add(a);  // eleven more sets: lanes hold 12
  EXPECT_TRUE(cover.covers_from(4));
  EXPECT_FALSE(cover.covers_from(3));
}

TEST(SearchHelpers, SpeedFlagsAndHighestCount) {
  struct Case { const char* speed; bool dont_pruning; int set_perfect; bool prefer_god; };
  for (const Case& c : {Case{"快速", false, 0, true}, Case{"中速", false, 0, true},
                        Case{"中速(不偏好神话)", false, 0, false}, Case{"慢速", false, 1, true},
                        Case{"超慢速", true, 0, true}}) {
    SpeedFlags f = speed_flags(*parse_speed(c.speed));
    EXPECT_EQ(f.dont_pruning, c.dont_pruning) << c.speed;
    EXPECT_EQ(f.set_perfect, c.set_perfect) << c.speed;
    EXPECT_EQ(f.prefer_god, c.prefer_god) << c.speed;
  }
  EXPECT_EQ(max_possiable_setopt(0, true, 2), 8);
  EXPECT_EQ(max_possiable_setopt(1, true, 2), 7);
  EXPECT_EQ(max_possiable_setopt(0, false, 2), 7);
  EXPECT_EQ(max_possiable_setopt(0, true, -1), 7);
}

TEST(SearchHelpers, RootPositions) {
  EXPECT_TRUE(is_root_position(-1, 0));
  EXPECT_TRUE(is_root_position(10, 0));
  EXPECT_TRUE(is_root_position(1, 2));
  EXPECT_FALSE(is_root_position(1, 0));
  EXPECT_TRUE(is_root_position(9, 10));
  EXPECT_TRUE(is_root_position(0, 1));
}

TEST(ParallelDfs, WithoutPruningScoresEveryAllowedCombinationAndNeverWritesTheBest) {
  for (std::uint64_t seed : {11u, 12u, 13u}) {
    CalcStepData s = variant_state(seed, kSmallSizes);
    auto best = std::make_shared<CountingSharedInt>();
    s.best.max_setopt = best;
    s.pruning.dont_pruning = true;
    std::vector<Visit> visits;
    s.operations.process_func = recorder(visits);
    parallel_dfs(s);
    std::sort(visits.begin(), visits.end());
    EXPECT_EQ(visits, enumerate_all(s)) << "seed " << seed;
    EXPECT_GT(visits.size(), 100u);
    EXPECT_EQ(best->stores, 0);
    EXPECT_EQ(s.best.local_max_setop, 0);
  }
}

TEST(ParallelDfs, AtMostOneGodPieceFromEverySource) {
  CalcStepData s = variant_state(3, kSmallSizes);
  s.pruning.dont_pruning = true;
  s.candidates.items[0] = {"11011"};
  s.candidates.not_select_items[1] = {"21011"};
  s.candidates.transfer_slots_equips[2] = {"33011", "33020"};
  s.candidates.work_uniforms_items[3] = "12151";  // a god work uniform, for the rule's sake
  s.candidates.has_uniforms[3] = false;
  std::vector<Visit> visits;
  s.operations.process_func = recorder(visits);
  parallel_dfs(s);
  for (const Visit& v : visits) {
    EXPECT_LE(std::count_if(v.codes.begin(), v.codes.end(), [](const std::string& c) { return is_god(c); }), 1);
  }
  std::sort(visits.begin(), visits.end());
  EXPECT_EQ(visits, enumerate_all(s));
}

TEST(ParallelDfs, PruningKeepsEveryCombinationThatReachesTheFinalBest) {
  for (std::uint64_t seed : {21u, 22u, 23u, 24u}) {
    for (const char* speed : {"中速", "慢速", "中速(不偏好神话)"}) {
      CalcStepData s = variant_state(seed, kSmallSizes);
      const SpeedFlags flags = speed_flags(*parse_speed(speed));
      const double margin = seed % 2;  // configured pruning margin
      s.pruning.prune_cfg.delta_between_lower_bound_and_max = margin;
      s.pruning.set_perfect = flags.set_perfect;
      s.pruning.prefer_god = flags.prefer_god;
      s.best.max_possiable_setopt = max_possiable_setopt(s.pruning.set_perfect, s.pruning.prefer_god, s.candidates.last_god_slot);
      std::vector<Visit> visits;
      s.operations.process_func = recorder(visits);
      parallel_dfs(s);

      int best = 0;
      const std::vector<Visit> all = enumerate_all(s);
      auto god_of = [&](const Visit& v) {
        return s.pruning.prefer_god && std::any_of(v.codes.begin(), v.codes.end(), [](const std::string& c) { return is_god(c); }) ? 1 : 0;
      };
      for (const Visit& v : all) best = std::max(best, calc_equip_value(v.codes) + god_of(v) - god_of(v) * s.pruning.set_perfect);
      EXPECT_EQ(s.best.max_setopt->load(), best) << speed << " seed " << seed;
      std::sort(visits.begin(), visits.end());
      for (const Visit& v : all) {
        if (calc_equip_value(v.codes) + god_of(v) >= best - s.pruning.set_perfect - margin) {
          EXPECT_TRUE(std::binary_search(visits.begin(), visits.end(), v)) << speed << " seed " << seed;
        }
      }
      EXPECT_TRUE(std::includes(all.begin(), all.end(), visits.begin(), visits.end()));
      // The state is back where it started.
      EXPECT_EQ(s.position.current_index, 0);
      EXPECT_FALSE(s.position.has_god);
      EXPECT_TRUE(s.calc_data.selected_combination.empty());
      EXPECT_TRUE(s.calc_data.upgrade_work_uniforms.empty());
      EXPECT_FALSE(s.calc_data.baibianguai);
    }
  }
}

// Position 0 offers a god piece first; set 01 fills positions 3 to 6.
CalcStepData slow_speed_state(const SpeedFlags& flags) {
  CalcStepData s = random_deal_state(1, std::vector<int>(11, 1), 5, std::make_shared<LocalHeapQueue>());
  s.candidates.items = {{"11011", "11050"}, {"21070"}, {"33080"}, {"12010"}, {"13010"}, {"14010"},
             {"15010"}, {"22090"}, {"23100"}, {"31110"}, {"32120"}};
  s.candidates.last_god_slot = 0;
  s.pruning.set_perfect = flags.set_perfect;
  s.pruning.prefer_god = flags.prefer_god;
  s.best.max_possiable_setopt = max_possiable_setopt(s.pruning.set_perfect, s.pruning.prefer_god, s.candidates.last_god_slot);
  return s;
}

TEST(ParallelDfs, SlowSpeedScoresOneBelowTheBestAndRecordsWithoutTheGodStep) {
  std::vector<Visit> visits;
  CalcStepData slow = slow_speed_state(speed_flags(Speed::slow));
  slow.operations.process_func = recorder(visits);
  parallel_dfs(slow);
  // 11011 + five of set 01 (3 steps) + god = 4; recorded 3. 11050: 4 of set 01 = 2 >= 3 - 1.
  EXPECT_EQ(slow.best.max_setopt->load(), 3);
  ASSERT_EQ(visits.size(), 2u);
  EXPECT_EQ(visits[1].codes[0], "11050");

  visits.clear();
  CalcStepData medium = slow_speed_state(speed_flags(Speed::middle));
  medium.operations.process_func = recorder(visits);
  parallel_dfs(medium);
  EXPECT_EQ(medium.best.max_setopt->load(), 4);
  ASSERT_EQ(visits.size(), 1u);
}

TEST(ParallelDfs, EmptyCandidateListStillFlushesOneEmptyHeapPerRanking) {
  for (int depth_d : {-1, 10}) {
    auto q0 = std::make_shared<LocalHeapQueue>();
    auto q1 = std::make_shared<LocalHeapQueue>();
    CalcStepData s = random_deal_state(2, std::vector<int>(11, 2), 5, q0);
    s.candidates.items[6].clear();
    s.pruning.start_parallel_computing_at_depth_n = depth_d;
    s.calc_data.minheaps = {MinHeap(5, 1000), MinHeap(5, 1000)};
    s.calc_data.minheap_queues = {q0, q1};
    int produced = 0;
    s.operations.producer = [&produced](CalcStepData&&) { ++produced; };
    parallel_dfs(s);
    EXPECT_EQ(produced, 0);
    ASSERT_EQ(q0->size(), 1u);
    ASSERT_EQ(q1->size(), 1u);
    EXPECT_TRUE(q0->try_take()->empty());
  }
}

// The first `length` positions of a visit, with the variant fields that fall in them.
Visit prefix_of(const Visit& v, std::size_t length) {
  Visit p{CodeList(v.codes.begin(), v.codes.begin() + length), std::nullopt, {}, {}};
  auto in_prefix = [&p](const std::string& code) {
    return std::find(p.codes.begin(), p.codes.end(), code) != p.codes.end();
  };
  if (v.baibianguai && in_prefix(*v.baibianguai)) p.baibianguai = v.baibianguai;
  std::copy_if(v.upgrades.begin(), v.upgrades.end(), std::back_inserter(p.upgrades), in_prefix);
  std::copy_if(v.transfers.begin(), v.transfers.end(), std::back_inserter(p.transfers), in_prefix);
  return p;
}

TEST(ParallelDfs, HandOverGivesOneCopyPerPrefixAndWorkersFinishTheSearch) {
  for (int depth_d : {0, 1, 9}) {
    CalcStepData s = variant_state(31, kSmallSizes);
    s.pruning.dont_pruning = true;
    s.pruning.start_parallel_computing_at_depth_n = depth_d;
    std::vector<CalcStepData> items;
    s.operations.producer = [&items](CalcStepData&& copy) { items.push_back(std::move(copy)); };
    std::vector<Visit> visits;
    s.operations.process_func = recorder(visits);
    parallel_dfs(s);
    EXPECT_TRUE(visits.empty());  // nothing scored in the calculation thread
    auto queue = std::dynamic_pointer_cast<LocalHeapQueue>(s.calc_data.minheap_queues[0]);
    EXPECT_EQ(queue->size(), 0u);  // no root flush in the calculation thread

    // One work item per prefix of D + 1 positions, variants included.
    const std::size_t length = static_cast<std::size_t>(depth_d) + 1;
    std::set<Visit> prefixes;
    for (const Visit& v : enumerate_all(s)) prefixes.insert(prefix_of(v, length));
    std::set<Visit> item_prefixes;
    for (CalcStepData& item : items) {
      EXPECT_EQ(item.position.current_index, depth_d + 1);
      const CalcData& d = item.calc_data;
      item_prefixes.insert({d.selected_combination, d.baibianguai, d.upgrade_work_uniforms, d.transfered_equips});
      EXPECT_EQ(item.calc_data.selected_set_2_equips_map.size() >= 1, true);
      parallel_dfs(item);  // as a worker would
    }
    EXPECT_EQ(item_prefixes.size(), items.size()) << "D " << depth_d;
    EXPECT_EQ(item_prefixes, prefixes) << "D " << depth_d;
    EXPECT_EQ(queue->size(), items.size());  // one root flush per work item
    std::sort(visits.begin(), visits.end());
    EXPECT_EQ(visits, enumerate_all(s)) << "D " << depth_d;
  }
}

TEST(ParallelDfs, ALargeSubtreeThatCannotBePrunedIsHandedOverFurtherDown) {
  // 4^7 * 2^4 completions (fewer with the god rule): a placement at position 0
  // leaves 65,536 of them, more than one item takes; one at position 1 leaves 16,384.
  const std::vector<int> sizes = {4, 4, 4, 4, 4, 4, 4, 2, 2, 2, 2};
  const struct {
    int depth_d;
    std::size_t items;
    int item_depth;
  } cases[] = {{0, 16, 1}, {1, 16, 1}, {2, 64, 2}};
  auto state = [&sizes] {
    CalcStepData s = random_deal_state(5, sizes, 5, std::make_shared<LocalHeapQueue>());
    s.pruning.dont_pruning = true;
    s.runtime.count_leaves_only = true;
    return s;
  };
  SearchStats whole;
  CalcStepData one_thread = state();
  one_thread.runtime.search_stats = &whole;
  parallel_dfs(one_thread);
  for (const auto& c : cases) {
    CalcStepData s = state();
    s.pruning.start_parallel_computing_at_depth_n = c.depth_d;
    std::vector<CalcStepData> items;
    s.operations.producer = [&items](CalcStepData&& copy) { items.push_back(std::move(copy)); };
    parallel_dfs(s);
    EXPECT_EQ(s.pruning.start_parallel_computing_at_depth_n, c.depth_d);
    ASSERT_EQ(items.size(), c.items) << "D " << c.depth_d;
    SearchStats stats;
    for (CalcStepData& item : items) {
      // the item starts after the position it was handed over at, as a worker runs it
      EXPECT_EQ(item.pruning.start_parallel_computing_at_depth_n, c.item_depth);
      EXPECT_EQ(item.position.current_index, c.item_depth + 1);
      item.runtime.search_stats = &stats;
      parallel_dfs(item);
    }
    EXPECT_EQ(stats.leaves, whole.leaves) << "D " << c.depth_d;
  }
}

// A shared best that other processes raise: every third load sees it one higher,
// up to `cap`. Counts loads and records stores.
class RisingSharedInt final : public SharedInt {
 public:
  explicit RisingSharedInt(int cap) : cap_(cap) {}
  int load() const override {
    if (++loads % 3 == 0 && value_ < cap_) ++value_;
    return value_;
  }
  void store(int value) override {
    value_ = value;
    stores.push_back(value);
  }
  mutable int loads = 0;
  std::vector<int> stores;

 private:
  mutable int value_ = 0;
  int cap_;
};

// The search rules written out literally over code strings, without any of the
// interned shortcuts: nodes, scored combinations in order, shared reads and writes.
struct ReferenceSearch {
  ReferenceSearch(const CalcStepData& state, SharedInt& best, int cached_best)
      : s(state), shared(best), local(cached_best) {}

  const CalcStepData& s;
  SharedInt& shared;
  int local = 0;
  std::int64_t nodes = 0;
  std::vector<Visit> scored;
  Visit v;
  int hand_over_at = -1;  // D
  std::vector<Visit> handed_over;
  // Runs after a combination is scored, like a leaf operation that may raise the
  // best (the bless outfit search); gets and updates the cached best.
  std::function<void(const Visit&, int& local)> after_scoring;

  double threshold() const { return local - s.pruning.set_perfect - s.pruning.prune_cfg.delta_between_lower_bound_and_max; }

  void dfs(int k, bool has_god) {
    for (const std::string& code : s.candidates.items[k]) take(code, k, has_god);
    if (s.candidates.has_baibianguai && !v.baibianguai) {
      for (const std::string& code : s.candidates.not_select_items[k]) {
        v.baibianguai = code;
        take(code, k, has_god);
        v.baibianguai.reset();
      }
    }
    if (static_cast<int>(v.upgrades.size()) < s.candidates.can_upgrade_work_unifrom_nums && !s.candidates.has_uniforms[k]) {
      v.upgrades.push_back(s.candidates.work_uniforms_items[k]);
      take(s.candidates.work_uniforms_items[k], k, has_god);
      v.upgrades.pop_back();
    }
    if (static_cast<int>(v.transfers.size()) < s.candidates.transfer_max_count) {
      for (const std::string& code : s.candidates.transfer_slots_equips[k]) {
        v.transfers.push_back(code);
        take(code, k, has_god);
        v.transfers.pop_back();
      }
    }
  }

  void take(const std::string& code, int k, bool had_god) {
    if (had_god && is_god(code)) return;
    ++nodes;
    v.codes.push_back(code);
    const bool g = had_god || is_god(code);
    if (k < 10) {
      bool pruned = false;
      if (!s.pruning.dont_pruning) {
        const int ub = upper_bound(s.candidates.items, v.codes, g, k + 1, s.pruning.prefer_god, s.candidates.last_god_slot);
        pruned = ub < threshold();
        if (!pruned && local < s.best.max_possiable_setopt) {
          local = shared.load();
          pruned = ub < threshold();
        }
      }
      if (pruned) {
      } else if (k == hand_over_at) {
        handed_over.push_back(v);
      } else {
        dfs(k + 1, g);
      }
    } else if (s.pruning.dont_pruning) {
      scored.push_back(v);
    } else {
      const int god = (s.pruning.prefer_god && g) ? 1 : 0;
      const int value = calc_equip_value(v.codes) + god;
      if (value >= threshold()) {
        if (local < s.best.max_possiable_setopt) local = shared.load();
        if (value >= threshold()) {
          if (local <= value - god * s.pruning.set_perfect) {
            shared.store(value - god * s.pruning.set_perfect);
            local = value - god * s.pruning.set_perfect;
          }
          scored.push_back(v);
          if (after_scoring) after_scoring(v, local);
        }
      }
    }
    v.codes.pop_back();
  }
};

struct SearchRun {
  SearchStats stats;
  std::vector<Visit> visits;
  std::shared_ptr<RisingSharedInt> best;
  int local = 0;
};

SearchRun run_search(CalcStepData s, int cap, bool shortcuts) {
  SearchRun run;
  run.best = std::make_shared<RisingSharedInt>(cap);
  s.best.max_setopt = run.best;
  s.operations.process_func = recorder(run.visits);
  s.runtime.search_stats = &run.stats;
  use_search_shortcuts(shortcuts);
  parallel_dfs(s);
  use_search_shortcuts(true);
  run.local = s.best.local_max_setop;
  return run;
}

// What the search's shortcuts saved against the literal rules.
struct Savings {
  bool reads = false;
  bool nodes = false;
  Savings& operator|=(const Savings& other) {
    reads |= other.reads;
    nodes |= other.nodes;
    return *this;
  }
};

// Compares parallel_dfs without its shortcuts with the literal rules: same node
// count, same scored combinations in the same order, same shared reads and
// writes. The shortcuts read the shared best less often and count no nodes in the
// subtrees the step-cover test cuts, so they are compared separately with a
// shared best that only this search writes (cap 0): the same scored combinations
// in the same order and the same writes, at most as many reads and nodes.
Savings expect_same_as_reference(const CalcStepData& s, int cap, const std::string& what) {
  RisingSharedInt reference_best(cap);
  ReferenceSearch reference{s, reference_best, 0};
  reference.dfs(0, false);

  const SearchRun plain = run_search(s, cap, false);
  EXPECT_EQ(plain.stats.nodes, reference.nodes) << what;
  EXPECT_EQ(plain.stats.leaves, static_cast<std::int64_t>(reference.scored.size())) << what;
  EXPECT_TRUE(plain.visits == reference.scored) << what << ": " << plain.visits.size() << " vs " << reference.scored.size();
  EXPECT_EQ(plain.best->loads, reference_best.loads) << what;
  EXPECT_EQ(plain.best->stores, reference_best.stores) << what;
  EXPECT_EQ(plain.local, reference.local) << what;
  if (cap != 0) return {};

  const SearchRun fast = run_search(s, cap, true);
  EXPECT_TRUE(fast.visits == reference.scored) << what << " (shortcuts): " << fast.visits.size() << " vs " << reference.scored.size();
  EXPECT_EQ(fast.best->stores, reference_best.stores) << what << " (shortcuts)";
  EXPECT_EQ(fast.local, reference.local) << what << " (shortcuts)";
  EXPECT_LE(fast.best->loads, reference_best.loads) << what << " (shortcuts)";
  EXPECT_LE(fast.stats.nodes, reference.nodes) << what << " (shortcuts)";
  return {fast.best->loads < reference_best.loads, fast.stats.nodes < reference.nodes};
}

TEST(ParallelDfs, MatchesTheLiteralRulesNodeForNode) {
  const std::vector<int> sizes = {3, 2, 2, 1, 3, 2, 1, 2, 2, 1, 3};
  Savings saved;
  for (std::uint64_t seed : {41u, 42u, 43u}) {
    for (const char* speed : {"中速", "慢速", "中速(不偏好神话)"}) {
      for (int cap : {0, 3, 9}) {
        for (bool variants : {false, true}) {
          CalcStepData s = variants ? variant_state(seed, sizes)
                                    : random_deal_state(seed, sizes, 5, std::make_shared<LocalHeapQueue>());
          const SpeedFlags flags = speed_flags(*parse_speed(speed));
          s.pruning.dont_pruning = flags.dont_pruning;
          s.pruning.set_perfect = flags.set_perfect;
          s.pruning.prefer_god = flags.prefer_god;
          s.pruning.prune_cfg.delta_between_lower_bound_and_max = seed == 42 ? 1 : (seed == 43 ? 0.5 : 0);
          s.pruning.start_parallel_computing_at_depth_n = -1;
          s.best.max_possiable_setopt = max_possiable_setopt(s.pruning.set_perfect, s.pruning.prefer_god, s.candidates.last_god_slot);
          saved |= expect_same_as_reference(
              s, cap, std::string(speed) + " seed " + std::to_string(seed) + " cap " +
                          std::to_string(cap) + (variants ? " variants" : ""));
        }
      }
    }
  }
  EXPECT_TRUE(saved.reads);  // dead subtrees were met again
  EXPECT_TRUE(saved.nodes);  // subtrees were cut by the step-cover test
}

// Only a shapeshifter piece brings a god step, at the last position: no owned
// list holds a god piece, so the rules' bound counts none. Sets 13 and 20 fill
// positions 0-4 and 5-9 (3 + 3 steps); under a best of 7 the one completion that
// reaches it ends in the copied god piece, which adds no step. The step-cover
// test must count the god step a copied piece can bring, or it cuts that subtree.
TEST(ParallelDfs, AGodStepOnlyACopiedPieceBringsIsNotCut) {
  CalcStepData s = variant_state(8, kSmallSizes);
  s.candidates.items = {{"11130"}, {"21130"}, {"33130"}, {"12130"}, {"13130"}, {"14200"},
             {"15200"}, {"22200"}, {"23200"}, {"31200"}, {"32300"}};
  s.candidates.not_select_items.assign(11, {});
  s.candidates.not_select_items[10] = {"32011"};
  s.candidates.transfer_max_count = 0;
  s.candidates.can_upgrade_work_unifrom_nums = 0;
  search_in_one_thread(s);
  ASSERT_EQ(s.candidates.last_god_slot, -1);
  s.best.local_max_setop = 7;
  s.best.max_setopt = std::make_shared<LocalSharedInt>(7);

  LocalSharedInt reference_best(7);
  ReferenceSearch reference{s, reference_best, 7};
  reference.dfs(0, false);
  ASSERT_EQ(reference.scored.size(), 1u);
  std::vector<Visit> visits;
  s.operations.process_func = recorder(visits);
  parallel_dfs(s);
  EXPECT_TRUE(visits == reference.scored) << visits.size();
}

// Dead prefixes before the hand-over are handed over all the same: the workers'
// node counts and the number of work items stay those of the rules.
TEST(ParallelDfs, HandsOverThePrefixesOfTheRulesUnderAHighBest) {
  for (std::uint64_t seed : {71u, 72u}) {
    CalcStepData s = variant_state(seed, {2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 1});
    search_in_one_thread(s);
    s.pruning.start_parallel_computing_at_depth_n = 6;
    s.best.local_max_setop = 6;
    s.best.max_setopt = std::make_shared<LocalSharedInt>(6);
    std::vector<Visit> items;
    s.operations.producer = [&items](CalcStepData&& copy) {
      const CalcData& d = copy.calc_data;
      items.push_back({d.selected_combination, d.baibianguai, d.upgrade_work_uniforms, d.transfered_equips});
    };
    parallel_dfs(s);

    LocalSharedInt reference_best(6);
    ReferenceSearch reference{s, reference_best, 6};
    reference.hand_over_at = 6;
    reference.dfs(0, false);
    EXPECT_GT(reference.handed_over.size(), 10u) << "seed " << seed;
    EXPECT_TRUE(items == reference.handed_over) << "seed " << seed << ": " << items.size() << " vs "
                                                << reference.handed_over.size();
  }
}

TEST(ParallelDfs, MatchesTheLiteralRulesWithMoreThan64CandidatesAtAPosition) {
  for (int position : {0, 9, 10}) {
    CalcStepData s = random_deal_state(50 + position, {2, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1}, 5,
                                       std::make_shared<LocalHeapQueue>());
    s.candidates.items[position] = more_than_a_mask(position);
    search_in_one_thread(s);
    expect_same_as_reference(s, 9, "position " + std::to_string(position));
    expect_same_as_reference(s, 2, "position " + std::to_string(position) + " cap 2");
  }
}

// Shapeshifter and transfer lists of several pieces (masked), and one shapeshifter
// list longer than a mask.
TEST(ParallelDfs, MatchesTheLiteralRulesWithLongVariantLists) {
  for (std::uint64_t seed : {61u, 62u}) {
    CalcStepData s = variant_state(seed, kSmallSizes);
    std::mt19937_64 rng(seed);
    for (int k = 0; k < 11; ++k) {
      const CodeList rest = not_owned(s, k);
      s.candidates.not_select_items[k] = sample(rng, rest, std::min<std::size_t>(rest.size(), 6));
      s.candidates.transfer_slots_equips[k].clear();
      for (const std::string& code : sample(rng, rest, std::min<std::size_t>(rest.size(), 3))) {
        s.candidates.transfer_slots_equips[k].insert(code);
      }
    }
    const int position = seed == 61 ? 3 : 10;
    s.candidates.not_select_items[position] = more_than_a_mask(position);
    search_in_one_thread(s);
    for (int cap : {2, 9}) expect_same_as_reference(s, cap, "seed " + std::to_string(seed) + " cap " + std::to_string(cap));
  }
}

// Set 19 has no piece but the work uniforms of positions 1 and 8; the prefix
// takes one uniform, at position 1 (set 19) or at position 2 (set 23), so the
// subtrees after position 7 differ only in what the uniform at 8 adds, and a
// remembered subtree must not stand in for the other.
TEST(ParallelDfs, RemembersSubtreesByTheCountsOfSetsOnlyWorkUniformsHold) {
  for (const char* speed : {"中速", "慢速"}) {
    CalcStepData s = variant_state(7, kSmallSizes);
    s.candidates.items = {{"11010"}, {"21610"}, {"33610"}, {"12010"}, {"13010"}, {"14010"},
               {"15010"}, {"22020"}, {"23020"}, {"31020"}, {"32020"}};
    s.candidates.has_baibianguai = false;
    s.candidates.transfer_max_count = 0;
    s.candidates.has_uniforms.assign(11, true);
    s.candidates.has_uniforms[1] = s.candidates.has_uniforms[2] = s.candidates.has_uniforms[8] = false;
    s.candidates.can_upgrade_work_unifrom_nums = 2;
    s.pruning.set_perfect = speed_flags(*parse_speed(speed)).set_perfect;
    search_in_one_thread(s);
    expect_same_as_reference(s, 0, speed);
  }
}

// Two work items of one prefix in one worker's context, under a best that no
// completion reaches: the second is counted from memory, and its root still
// sends one heap per ranking.
TEST(ParallelDfs, ARepeatedDeadWorkItemCountsTheSameNodesAndStillFlushes) {
  auto queue = std::make_shared<LocalHeapQueue>();
  CalcStepData s = random_deal_state(5, kSmallSizes, 5, queue);
  s.pruning.start_parallel_computing_at_depth_n = 1;  // roots at position 2
  s.best.max_possiable_setopt = 8;
  s.best.local_max_setop = 8;
  s.best.max_setopt = std::make_shared<LocalSharedInt>(8);
  s.calc_data.selected_combination = {s.candidates.items[0][0], s.candidates.items[1][0]};
  s.position.current_index = 2;
  SearchContext context(s);
  s.runtime.search_context = &context;

  std::vector<std::int64_t> nodes;
  for (int item = 0; item < 2; ++item) {
    context.start_prefix(s);
    const std::int64_t before = context.stats.nodes;
    parallel_dfs(s);
    nodes.push_back(context.stats.nodes - before);
  }
  EXPECT_GT(nodes[0], 0);
  EXPECT_EQ(nodes[1], nodes[0]);
  EXPECT_EQ(context.stats.leaves, 0);
  EXPECT_EQ(queue->size(), 2 * s.calc_data.minheaps.size());
}

// Positions 7 to 10 hold every pool piece but sets 01, 02 and 58, so both pieces
// of position 6 (sets 01 and 02) lead to one state whose subtree scores more
// completions than the search logs: it is searched twice, never half replayed.
TEST(ParallelDfs, ASubtreeTooBigToLogIsSearchedAgain) {
  CalcStepData s = random_deal_state(9, std::vector<int>(11, 1), 5, std::make_shared<LocalHeapQueue>());
  for (int k = 0; k < 6; ++k) s.candidates.items[k] = {testing_fixture::kSlots[k] + "580"};
  s.candidates.items[6] = {"15010", "15020"};
  for (int k = 7; k < 11; ++k) {
    s.candidates.items[k].clear();
    for (const std::string& code : slot_pool(k)) {
      const std::string set = code.substr(2, 2);
      if (set != "01" && set != "02" && set != "58") s.candidates.items[k].push_back(code);
    }
  }
  search_in_one_thread(s);
  s.pruning.prune_cfg.delta_between_lower_bound_and_max = 100;  // every completion is scored
  s.best.local_max_setop = s.best.max_possiable_setopt;

  auto run = [&](bool memory) {
    std::pair<std::int64_t, std::size_t> leaves{0, 0};  // count, hash of the order
    CalcStepData copy = s;
    copy.best.max_setopt = std::make_shared<LocalSharedInt>(s.best.max_possiable_setopt);
    copy.operations.process_func = [&leaves](CalcStepData& state) {
      ++leaves.first;
      for (const std::string& code : state.calc_data.selected_combination)
        leaves.second = leaves.second * 31 + std::hash<std::string>{}(code);
    };
    SearchStats stats;
    copy.runtime.search_stats = &stats;
    use_search_shortcuts(memory);
    parallel_dfs(copy);
    use_search_shortcuts(true);
    return std::make_tuple(stats.nodes, leaves.first, leaves.second);
  };
  const auto searched = run(false);
  EXPECT_GT(std::get<1>(searched), 2 * 65536);
  EXPECT_EQ(run(true), searched);
}

// A buffer search whose leaf operation is the bless outfit search. Positions 0-5
// hold set 20 only (4 steps); positions 6-10 offer a piece of a set of its own
// first, then one of set 21. The first combination counts 4, but its switch
// outfits that wear two set-21 pieces count 5 and raise the best, so that
// combinations of count 4 met afterwards are no longer scored.
CalcStepData bless_switch_state(int max_replaced_count) {
  CalcStepData s;
  const std::vector<std::string>& slots = testing_fixture::kSlots;
  s.candidates.items.resize(11);
  for (int k = 0; k < 6; ++k) s.candidates.items[k] = {slots[k] + "200"};
  for (int k = 6; k < 11; ++k) s.candidates.items[k] = {slots[k] + std::to_string(45 + k) + "0", slots[k] + "210"};
  search_in_one_thread(s);
  s.candidates.owned_set_2_equips_map = build_owned_set_2_equips_map(s.candidates.items);
  CalcData& data = s.calc_data;
  data.job_kind = JobKind::buf;
  data.buf.huan_zhuang.max_replaced_count = max_replaced_count;
  for (const CodeList& slot : s.candidates.items) {
    for (const std::string& code : slot) data.buf.opt_buf[code].values.assign(buf_entry_count, 0.0);
  }
  return s;
}

// The rules read the cached best afresh at every test, also right after a leaf
// operation raised it: the search scores what the literal rules score, alone
// and through work items, in both switch modes.
TEST(ParallelDfs, PrunesWithTheBestThatTheBlessOutfitSearchRaised) {
  for (int mode : {1, 2}) {
    SCOPED_TRACE(fmt::format("max_replaced_count {}", mode));
    const CalcStepData s = bless_switch_state(mode);

    RisingSharedInt reference_best(0);
    ReferenceSearch reference{s, reference_best, 0};
    reference.after_scoring = [&](const Visit& v, int& local) {
      CalcStepData leaf = s;
      leaf.calc_data.selected_combination = v.codes;
      leaf.calc_data.selected_set_2_equips_map.clear();
      for (const auto& [set, codes] : grouped(v.codes)) leaf.calc_data.selected_set_2_equips_map[set.substr(1)] = codes;
      leaf.position.current_index = 11;
      leaf.best.local_max_setop = local;
      leaf.best.max_setopt = std::shared_ptr<SharedInt>(&reference_best, [](SharedInt*) {});
      get_bless_huanzhuang_equips_list(leaf);
      local = leaf.best.local_max_setop;
    };
    reference.dfs(0, false);
    if (mode != 1) {
      EXPECT_EQ(reference.local, 7);
      EXPECT_LT(reference.scored.size(), enumerate_all(s).size());
    }

    for (bool shortcuts : {false, true}) {
      SCOPED_TRACE(shortcuts ? "shortcuts" : "plain");
      for (int depth_n : {-1, 3}) {
        SCOPED_TRACE(fmt::format("hand-over at {}", depth_n));
        CalcStepData run = s;
        auto best = std::make_shared<LocalSharedInt>(0);
        run.best.max_setopt = best;
        run.pruning.start_parallel_computing_at_depth_n = depth_n;
        std::vector<Visit> visits;
        run.operations.process_func = [&visits](CalcStepData& state) {
          const CalcData& d = state.calc_data;
          visits.push_back({d.selected_combination, d.baibianguai, d.upgrade_work_uniforms, d.transfered_equips});
          get_bless_huanzhuang_equips_list(state);
        };
        // Work items run after the search that handed them over, one after the
        // other, each on a copy as a worker gets it.
        std::vector<CalcStepData> items;
        run.operations.producer = [&items](CalcStepData&& copy) { items.push_back(std::move(copy)); };
        use_search_shortcuts(shortcuts);
        parallel_dfs(run);
        for (CalcStepData& item : items) {
          item.best.max_setopt = best;
          parallel_dfs(item);
        }
        use_search_shortcuts(true);
        EXPECT_EQ(items.empty(), depth_n < 0);
        EXPECT_TRUE(visits == reference.scored) << visits.size() << " vs " << reference.scored.size();
        EXPECT_EQ(best->load(), reference_best.load());
      }
    }
  }
}

TEST(ParallelDfs, MissingPerSlotListsAreRejected) {
  CalcStepData s = random_deal_state(4, std::vector<int>(11, 1), 5, std::make_shared<LocalHeapQueue>());
  s.candidates.has_baibianguai = true;  // but no shapeshifter lists
  EXPECT_THROW(parallel_dfs(s), std::invalid_argument);
  s.candidates.has_baibianguai = false;
  s.candidates.items.pop_back();
  EXPECT_THROW(parallel_dfs(s), std::invalid_argument);
}

}  // namespace
}  // namespace velk
