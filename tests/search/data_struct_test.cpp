/*
 * Checks what survives when a search state, CalcStepData, is copied with copy_step, printed with
 * to_string or sent through a cereal archive. filled_state gives many fields distinctive values so
 * that a lost one shows up as a difference, and running_state adds the runtime part of a run. A
 * copy has its own containers but shares the handles; a received state has no handles until
 * attach_shared_handles puts them back. Neither carries the runtime part over. The last tests read
 * set maps into a reused state and feed the reader broken bytes.
 */
#include "data_struct.h"

#include "search_fixture.h"
#include "data_struct_serialize.h"
#include "wire_round_trip.h"

#include <cereal/archives/binary.hpp>
#include <gtest/gtest.h>

#include <sstream>

namespace velk {
namespace {

// Starts from the fixture's random damage dealer state and sets further fields by hand. Tests
// below rely on values chosen here: two codes in selected_combination, two under "01", and one
// heap entry with score 1.5.
CalcStepData filled_state() {
  CalcStepData s = testing_fixture::random_deal_state(8, std::vector<int>(11, 2), 5,
                                                     std::make_shared<LocalHeapQueue>());
  // The per-slot containers get 11 elements to match the eleven 2s passed to the fixture.
  s.candidates.not_select_items = std::vector<CodeList>(11, CodeList{"11020"});
  s.candidates.transfer_slots_equips = std::vector<std::set<std::string>>(11, {"11030"});
  s.candidates.has_uniforms = std::vector<bool>(11, true);
  s.candidates.work_uniforms_items = CodeList(11, "11150");
  s.candidates.owned_set_2_equips_map["01"] = {"11010"};
  s.candidates.has_baibianguai = true;
  s.candidates.can_upgrade_work_unifrom_nums = 2;
  s.candidates.transfer_max_count = 1;
  s.candidates.last_god_slot = 4;
  s.position = {3, true};
  s.best.local_max_setop = 5;
  s.best.max_possiable_setopt = 7;
  // This replaces the whole pruning part, so the prune_cfg value must be set after it or it would
  // be lost.
  s.pruning = {true, 1, false, {}, 2};
  s.pruning.prune_cfg.delta_between_lower_bound_and_max = 0.5;
  s.calc_data.selected_combination = {"11010", "21010"};
  s.calc_data.selected_set_2_equips_map["01"] = {"11010", "21010"};
  s.calc_data.upgrade_work_uniforms = {"11150"};
  s.calc_data.transfered_equips = {"21030"};
  s.calc_data.baibianguai = "33020";
  s.calc_data.minheaps[0].add({1.5, 0.25, {}});
  s.settings.data_transfer.batch_size = 7;
  s.settings.check_junshen_moving_speed = false;
  // An empty function is enough, since the tests look at whether a producer is set and do not call
  // it.
  s.operations.producer = [](CalcStepData&&) {};
  return s;
}

// A filled state that a run is using.
CalcStepData running_state(SearchStats& stats) {
  CalcStepData s = filled_state();
  // The state keeps the address of the caller's stats, so these must outlive it. Both callers
  // declare them before the state.
  s.runtime.search_stats = &stats;
  s.runtime.count_leaves_only = true;
  return s;
}

void expect_no_runtime(const CalcStepData& s) {
  EXPECT_EQ(s.runtime.search_context, nullptr);
  EXPECT_EQ(s.runtime.search_stats, nullptr);
  EXPECT_FALSE(s.runtime.count_leaves_only);
}

TEST(CopyStep, ContainersAreIndependentAndHandlesShared) {
  SearchStats stats;
  CalcStepData s = running_state(stats);
  CalcStepData copy = copy_step(s);
  // The comparisons with the source have to come before the edits below, which make the two states
  // differ on purpose.
  EXPECT_EQ(copy.candidates, s.candidates);
  EXPECT_EQ(copy.position, s.position);
  EXPECT_EQ(copy.best, s.best);
  EXPECT_EQ(copy.pruning, s.pruning);
  expect_no_runtime(copy);
  // The edits go to the source and the sizes are then read from the copy. For example, items[0]
  // grows from 2 to 3 in the source and must still be 2 in the copy; selected_combination shrinks
  // to 1 and must still be 2. A container shared by mistake would show the edited size.
  s.candidates.items[0].push_back("11990");
  s.calc_data.selected_combination.pop_back();
  s.calc_data.selected_set_2_equips_map["01"].erase("21010");
  s.calc_data.deal.opt_one.clear();
  s.calc_data.minheaps[0].reset();
  s.calc_data.upgrade_work_uniforms.clear();
  s.calc_data.transfered_equips.clear();
  s.candidates.transfer_slots_equips[3].clear();
  EXPECT_EQ(copy.candidates.items[0].size(), 2u);
  EXPECT_EQ(copy.calc_data.selected_combination.size(), 2u);
  EXPECT_EQ(copy.calc_data.selected_set_2_equips_map["01"].size(), 2u);
  EXPECT_FALSE(copy.calc_data.deal.opt_one.empty());
  EXPECT_EQ(copy.calc_data.minheaps[0].size(), 1u);
  EXPECT_EQ(copy.calc_data.upgrade_work_uniforms.size(), 1u);
  EXPECT_EQ(copy.calc_data.transfered_equips.size(), 1u);
  EXPECT_EQ(copy.candidates.transfer_slots_equips[3].size(), 1u);
  EXPECT_EQ(copy.settings, s.settings);
  // Handles are the opposite case: both states must refer to the same objects, so that what one
  // writes through them is seen by the other.
  EXPECT_EQ(copy.best.max_setopt, s.best.max_setopt);
  EXPECT_EQ(copy.calc_data.minheap_queues[0], s.calc_data.minheap_queues[0]);
  EXPECT_EQ(copy.calc_data.exit_calc, s.calc_data.exit_calc);
  EXPECT_TRUE(copy.operations.producer && copy.operations.process_func);
}

TEST(TextForm, CalcDataListsItsFieldsInOrder) {
  const std::string text = to_string(filled_state().calc_data);
  const std::vector<std::string> names = {"weapon_indexs=", "selected_combination=", "baibianguai=",
                                          "upgrade_work_uniforms=", "transfered_equips=",
                                          "selected_set_2_equips_map=", "base_array_with_deal_bonus_attributes=",
                                          "cool_on=", "ele_skill=", "job_name=", "const="};
  std::size_t previous = 0;
  for (const std::string& name : names) {
    const std::size_t at = text.find(name);
    // ASSERT rather than EXPECT, because npos is the largest size_t: stored in previous, it would
    // make the order check fail for the names that follow as well.
    ASSERT_NE(at, std::string::npos) << name;
    // Each name must be found no earlier than the one before it, which ties the test to the order
    // of the list above.
    EXPECT_GE(at, previous) << name;
    previous = at;
  }
  EXPECT_NE(text.find("baibianguai='33020'"), std::string::npos);
  EXPECT_NE(text.find("selected_set_2_equips_map={'01': {'11010', '21010'}}"), std::string::npos);
  // The filled state does hold opt_one, as the copy test shows, but the text form leaves it out.
  EXPECT_EQ(text.find("opt_one"), std::string::npos);
}

TEST(TextForm, CalcStepDataListsAllFieldsThenTheCalcData) {
  const std::string text = to_string(filled_state());
  // Apart from the names, this pins how special members print: a shared value as shared(0), with
  // the number it holds, and a callable as a placeholder, since it has no text of its own.
  for (const char* name : {"items=",
                           "has_baibianguai=",
                           "not_select_items=",
                           "has_uniforms=",
                           "can_upgrade_work_unifrom_nums=",
                           "work_uniforms_items=",
                           "transfer_max_count=",
                           "transfer_slots_equips=",
                           "last_god_slot=",
                           "owned_set_2_equips_map=",
                           "current_index=",
                           "has_god=",
                           "local_max_setop=",
                           "max_setopt=shared(0)",
                           "max_possiable_setopt=",
                           "dont_pruning=",
                           "set_perfect=",
                           "prefer_god=",
                           "prune_cfg=",
                           "start_parallel_computing_at_depth_n=",
                           "settings=",
                           "producer=<operation>",
                           "process_func=<operation>"}) {
    EXPECT_NE(text.find(name), std::string::npos) << name;
  }
  // The fields of the calc data start with weapon_indexs, so they must come after the last field
  // of the step itself.
  EXPECT_LT(text.find("process_func="), text.find("weapon_indexs="));
}

TEST(Serialize, StateRoundTripsWithoutHandles) {
  SearchStats stats;
  CalcStepData s = running_state(stats);
  CalcStepData back = ::testing_fixture::sent_and_received(s);
  // The absence of handles has to be checked before attach_shared_handles fills them in again.
  EXPECT_FALSE(back.best.max_setopt);
  EXPECT_FALSE(back.operations.producer || back.operations.process_func);
  expect_no_runtime(back);
  // The receiving side supplies the handles, here those of the sender. From this point max_setopt
  // in both states is the same shared object, which the last check relies on.
  attach_shared_handles(back, get_shared_handles(s));
  EXPECT_EQ(back.candidates, s.candidates);
  EXPECT_EQ(back.position, s.position);
  EXPECT_EQ(back.best, s.best);
  EXPECT_EQ(back.pruning, s.pruning);
  ASSERT_EQ(back.calc_data.deal.opt_one.size(), s.calc_data.deal.opt_one.size());
  EXPECT_EQ(back.calc_data.deal.opt_one.at("1401").values,
            s.calc_data.deal.opt_one.at("1401").values);
  EXPECT_EQ(back.calc_data.selected_set_2_equips_map, s.calc_data.selected_set_2_equips_map);
  EXPECT_EQ(back.calc_data.baibianguai, s.calc_data.baibianguai);
  EXPECT_EQ(back.calc_data.deal.job_lv4, s.calc_data.deal.job_lv4);
  EXPECT_EQ(back.calc_data.minheaps[0].getTop()[0].score, 1.5);
  EXPECT_EQ(back.settings, s.settings);
  EXPECT_EQ(back.best.max_setopt, s.best.max_setopt);
}

// Only the part of the job's kind travels: a buffer's item carries the buffer
// part whole and leaves the damage-dealer part behind.
TEST(Serialize, BufferStateCarriesOnlyTheBufferPart) {
  // The state starts as a damage dealer's and keeps that part filled when the kind is switched. An
  // empty opt_one on arrival therefore proves that the part was left out, not that it was never
  // there.
  CalcStepData s = filled_state();
  BufJobData& buf = s.calc_data.buf;
  s.calc_data.job_kind = JobKind::buf;
  buf.job_name = "(奶系)炽天使";
  buf.base_array_with_buf_bonus_attributes = make_base_array(JobKind::buf);
  buf.base_array_with_buf_bonus_attributes[index_buf_amplification] = 3;
  // Moves the constant off its initial value. Otherwise a const_ that was never sent could still
  // compare equal to the one the receiver creates.
  buf.const_.naima_intelligence_divisor += 1;
  buf.huanzhuang_slot_fixup["11"] = make_base_array(JobKind::buf);
  testing_fixture::cell(buf.opt_buf, "11010", index_buf_intelligence) = 40;
  buf.base_bless_level = 12;
  CalcStepData back = ::testing_fixture::sent_and_received(s);
  EXPECT_EQ(back.calc_data.job_kind, JobKind::buf);
  EXPECT_EQ(back.calc_data.buf.job_name, buf.job_name);
  EXPECT_EQ(back.calc_data.buf.base_array_with_buf_bonus_attributes,
            buf.base_array_with_buf_bonus_attributes);
  EXPECT_EQ(back.calc_data.buf.const_, buf.const_);
  EXPECT_EQ(back.calc_data.buf.huanzhuang_slot_fixup, buf.huanzhuang_slot_fixup);
  EXPECT_EQ(back.calc_data.buf.opt_buf.at("11010").values, buf.opt_buf.at("11010").values);
  EXPECT_EQ(back.calc_data.buf.base_bless_level, 12);
  EXPECT_TRUE(back.calc_data.deal.opt_one.empty());
  // The heaps do not belong to either job part and arrive for a buffer as well.
  EXPECT_EQ(back.calc_data.minheaps[0].getTop()[0].score, 1.5);
}

// The prefix fields of an item read into the state of the item before: the set
// map ends up as sent, whatever keys and codes it held.
TEST(Serialize, PrefixFieldsReplaceTheSetMapOfTheItemBefore) {
  // The same search_prefix_fields writes and reads, so both directions go through the fields in
  // one order.
  const auto read_into = [](CalcStepData& target, const CalcStepData& sent) {
    std::stringstream wire;
    {
      // The inner scope destroys the output archive before reading starts; cereal guarantees
      // complete output only once the archive is gone.
      cereal::BinaryOutputArchive out(wire);
      search_prefix_fields(out, sent);
    }
    cereal::BinaryInputArchive in(wire);
    search_prefix_fields(in, target);
  };
  // Each map is read over the one before it. The second adds a key in front, one in the middle and
  // one at the end, drops 100 and 150, and empties the codes of 120. The third must clear the map,
  // and the fourth must fill it again from nothing.
  const SetCodeMap maps[] = {
      {{"100", {"11000"}}, {"120", {"12001", "12002"}}, {"150", {}}},
      {{"090", {}}, {"120", {}}, {"130", {"13001"}}, {"160", {"16001"}}},
      {},
      {{"100", {"11000", "11001"}}},
  };
  // The target is built once, outside the loop, so that it still holds the previous keys at each
  // read. A new target per map would hide entries left over from the last one.
  CalcStepData target = filled_state();
  for (const SetCodeMap& map : maps) {
    CalcStepData sent = filled_state();
    sent.calc_data.selected_set_2_equips_map = map;
    read_into(target, sent);
    EXPECT_EQ(target.calc_data.selected_set_2_equips_map, map);
  }
}

TEST(Serialize, MalformedSetMapsAreRefused) {
  // Keys must arrive in ascending order, so 200 followed by 100 is refused even though each entry
  // is well formed.
  std::string out_of_order;
  append_set_map_entry(out_of_order, "200", {});
  append_set_map_entry(out_of_order, "100", {});
  std::string truncated;
  append_set_map_entry(truncated, "100", {"11000", "11001"});
  // Cuts the last byte off an entry that was complete, so the data ends too early.
  truncated.pop_back();
  for (const std::string& wire : {out_of_order, truncated, std::string("\x80")}) {
    std::stringstream stream;
    {
      cereal::BinaryOutputArchive out(stream);
      // The bytes go out as an ordinary std::string, for which the archive writes a correct
      // length. What is broken is the content alone.
      out(wire);
    }
    SetCodeMap map;
    SetMapInPlace<SetCodeMap> field{map};
    cereal::BinaryInputArchive in(stream);
    EXPECT_THROW(in(field), cereal::Exception);
  }
}

}  // namespace
}  // namespace velk
