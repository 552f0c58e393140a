// The window's logic without widgets (orlimar/model): tick states and set
// completeness, set clicks with the batch flags, reset and check-all, the
// picker's text rules, the tooltip geometry, the fixed-widget table, the
// option tables and the live count.
#include <gtest/gtest.h>

#include <map>

#include "config.h"
#include "equip_layout.h"
#include "orlimar/app_state.h"
#include "orlimar/model/fixed_widgets.h"
#include "orlimar/model/grid_model.h"
#include "orlimar/model/live_count.h"
#include "orlimar/model/option_texts.h"
#include "orlimar/model/picker_selection.h"
#include "orlimar/model/run_progress.h"
#include "orlimar/model/tip_geometry.h"

namespace velk {
namespace {

// Stands in for the window by keeping the last value shown for each code or set. A key that is
// missing from a map means the model never sent it to the view, which a plain false would not
// tell.
class RecordingView : public GridView {
 public:
  // The tick is stored even for a code in dead; only the returned text differs. A text that isn't
  // empty reports a button that can't be drawn, an empty one means success.
  std::string show_piece(const std::string& code, bool ticked) override {
    pieces[code] = ticked;
    return dead.count(code) ? "dead button " + code : "";
  }
  std::string show_set(const std::string& set_index, bool complete) override {
    sets[set_index] = complete;
    return {};
  }
  std::map<std::string, bool> pieces;
  std::map<std::string, bool> sets;
  std::set<std::string> dead;
};

LayoutConfig default_layout() {
  LayoutConfig layout;
  layout.use_default_equip_block_infos();
  return layout;
}

// The grid of the default layout as the window builds it.
void build(GridModel& model, const LayoutConfig& layout) {
  walk_layout_pieces(layout, [&](const LayoutPiece& piece) {
    // The set index is a "1" and the set code padded to two digits, so code 1 gives "101" and code
    // 47 gives "147". Pieces from outside the set blocks get an empty index.
    const std::string set_index =
        piece.from_set_block ? "1" + std::string(piece.set_code < 10 ? "0" : "") + std::to_string(piece.set_code) : "";
    model.add_piece(piece.code, set_index);
  });
}

TEST(GridModel, GodPieceCompletenessRuleOfSetOne) {
  RecordingView view;
  GridModel model(&view);
  build(model, default_layout());
  // Comparing vectors pins the order of the layout walk as well as the members. 11011 and 11010
  // share the slot 11, so these six pieces fill only five slots.
  EXPECT_EQ(model.pieces_of("101"), (std::vector<std::string>{"11011", "11010", "13010", "12010", "15010", "14010"}));
  // Four pieces in the slots 11, 13, 12 and 15. Slot 14 is still open, so the set must not count
  // as complete yet.
  for (const char* code : {"11011", "13010", "12010", "15010"}) model.click_equipment(code);
  EXPECT_FALSE(view.sets.at("101"));
  model.click_equipment("14010");
  EXPECT_TRUE(view.sets.at("101"));  // five distinct slots, 11010 not ticked
  EXPECT_TRUE(view.pieces.at("14010"));
  // With 11011 off and 11010 never ticked, slot 11 is empty again and the set falls back to four
  // slots.
  model.click_equipment("11011");
  EXPECT_FALSE(view.sets.at("101"));
  EXPECT_EQ(model.state("11011"), 0);
}

TEST(GridModel, SetWithoutGodPieceIsCompleteWhenAllAreTicked) {
  RecordingView view;
  GridModel model(&view);
  model.add_piece("22440", "145");
  model.add_piece("21440", "145");
  model.click_equipment("22440");
  EXPECT_FALSE(*model.set_complete("145"));
  model.click_equipment("21440");
  EXPECT_TRUE(*model.set_complete("145"));
  // An unknown set gives no value instead of false, so a caller has to test the result before
  // dereferencing it.
  EXPECT_FALSE(model.set_complete("999").has_value());
}

TEST(GridModel, SetClickTogglesConsideredPiecesAndLeavesTheGodPieceWithoutTheFlag) {
  RecordingView view;
  GridModel model(&view);
  build(model, default_layout());
  BatchFlags flags;
  flags.check_all_including_god = false;
  model.click_set("101", flags);
  EXPECT_EQ(model.state("11011"), 0);
  for (const char* code : {"11010", "13010", "12010", "15010", "14010"}) EXPECT_EQ(model.state(code), 1) << code;
  // The god piece isn't even redrawn: neither building the grid nor this click sent it to the
  // view.
  EXPECT_FALSE(view.pieces.count("11011"));
  EXPECT_TRUE(view.sets.at("101"));
  // The set counts as complete although 11011 is unticked, so the second click takes the other
  // five off. That leaves nothing ticked for the third click, which runs with the flag on.
  model.click_set("101", flags);
  for (const char* code : {"11010", "13010", "12010", "15010", "14010"}) EXPECT_EQ(model.state(code), 0) << code;
  flags.check_all_including_god = true;
  model.click_set("101", flags);
  EXPECT_EQ(model.state("11011"), 1);
}

TEST(GridModel, ResetAndCheckAllFollowTheGodFlags) {
  RecordingView view;
  GridModel model(&view);
  const LayoutConfig layout = default_layout();
  build(model, layout);
  // Ticked by hand first, because a reset that spares the piece can only be told from one that
  // clears it when the state starts at 1.
  model.click_equipment("11011");
  BatchFlags flags;
  flags.reset_including_god = false;
  flags.check_all_including_god = false;
  model.reset_all_equips(layout, flags);
  EXPECT_EQ(model.state("11011"), 1);  // both false: god pieces keep their states
  model.check_all(layout, flags);
  EXPECT_EQ(model.state("11011"), 1);
  EXPECT_EQ(model.state("11010"), 1);
  flags.reset_including_god = true;
  model.check_all(layout, flags);
  EXPECT_EQ(model.state("11011"), 0);  // reset clears it, check-all leaves it
  EXPECT_EQ(model.state("13390150"), 1);  // single block pieces of nested windows too
  // With both flags on, the reset clears the piece and the ticking that follows sets it again, so
  // it ends at 1.
  flags.check_all_including_god = true;
  model.check_all(layout, flags);
  EXPECT_EQ(model.state("11011"), 1);
}

TEST(GridModel, DeadButtonsAreLoggedAndStatesChangeRegardless) {
  RecordingView view;
  GridModel model(&view);
  build(model, default_layout());
  // Filled after the grid is built, so the set click is what meets the dead buttons. The model's
  // states must not depend on the view's answer.
  view.dead = {"11470", "13470"};
  model.click_set("147", BatchFlags{});
  EXPECT_EQ(model.state("11470"), 1);
  EXPECT_EQ(model.state("13470"), 1);
}

TEST(GridModel, LoadedTicksAddEntriesForCodesWithoutButtons) {
  // No view is passed here: adding pieces and loading ticks must work without one.
  GridModel model;
  model.add_piece("11010", "101");
  // Loaded keys carry the prefix "tg" before the code. The unknown code gets an entry of its own,
  // yet the count of grid pieces stays at 1.
  model.apply_loaded_ticks({{"tg11010", 1}, {"tg99990", 1}});
  EXPECT_EQ(model.state("11010"), 1);
  EXPECT_TRUE(model.has_entry("99990"));
  EXPECT_EQ(model.grid_piece_count(), 1u);
}

TEST(PickerSelection, HandMadeSelectionsAreSortedProgramSelectionsKeepTheirOrder) {
  // The clicks come as B, then A, and the text still reads "A,B": toggling sorts instead of
  // appending.
  EXPECT_EQ(toggle_selection(toggle_selection("", "B"), "A"), "A,B");
  EXPECT_EQ(toggle_selection("A,B", "A"), "B");
  EXPECT_EQ(toggle_selection("B", "B"), "");
  const std::vector<std::string> choices{"A", "B"};
  const std::vector<std::string> b_a{"B", "A"};
  EXPECT_EQ(set_selection(choices, &b_a).text, "B,A");
  const std::vector<std::string> with_unknown{"C", "A"};
  // C isn't among the choices, so it is dropped and A remains.
  EXPECT_EQ(set_selection(choices, &with_unknown).text, "A");
  // Three inputs that look alike are kept apart: a list holding one empty string and a null
  // pointer don't run the change handler, while a list without elements does.
  const std::vector<std::string> one_empty{""};
  EXPECT_FALSE(set_selection(choices, &one_empty).run_change_handler);
  EXPECT_FALSE(set_selection(choices, nullptr).run_change_handler);
  const std::vector<std::string> none;
  EXPECT_TRUE(set_selection(choices, &none).run_change_handler);
  // Splitting an empty text gives one empty string, not an empty list. Passed on to set_selection,
  // that is the case which leaves the handler alone.
  EXPECT_EQ(split_selection(""), std::vector<std::string>{""});
  EXPECT_EQ(split_selection("a,b"), (std::vector<std::string>{"a", "b"}));
}

TEST(TipGeometry, SizesAndPlacementsOfTheEdgeCases) {
  EXPECT_EQ(tip_size("修改配置表或配置文件后\n需要点击该按钮方可生效"), (TipBox{0, 0, 165, 40}));
  // An empty text still gets the room of one character on one line.
  EXPECT_EQ(tip_size(""), (TipBox{0, 0, 15, 20}));
  // the first piece of the armour block at (100, 100), offsets 28, -28
  const TipBox first = place_tip("布甲上衣", 100, 100, 28, -28, 710);
  // 100 + 28 + a gap of 5 = 133. The tip is 4 * 15 = 60 wide and ends at 193, well within 710.
  EXPECT_EQ(first.x, 133);
  EXPECT_EQ(first.y, 72);
  // near the right edge the tip goes left of the anchor
  const TipBox right = place_tip("很长的装备名字", 650, 100, 28, -28, 710);
  // Seven characters are 105 wide. To the right the tip would end at 650 + 28 + 5 + 105 = 788,
  // beyond 710, so it ends 5 before the anchor and the x offset is not used.
  EXPECT_EQ(right.x, 650 - 105 - 5);
  // a y' of 0 or less becomes the anchor's y
  EXPECT_EQ(place_tip("名字", 100, 20, 28, -28, 710).y, 20);
  // The exact boundary: 28 - 28 = 0 already falls back to the anchor's y.
  EXPECT_EQ(place_tip("名字", 100, 28, 28, -28, 710).y, 28);
}

TEST(FixedWidgets, TheTableHasTheFortyRowsInOrderWithTheirPositions) {
  const std::vector<FixedWidget>& rows = main_window_widgets();
  ASSERT_EQ(rows.size(), 40u);
  // Row numbers start at 1 while the index starts at 0, so a row inserted or moved without
  // renumbering fails here.
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].row, static_cast<int>(i) + 1);
  EXPECT_EQ(fixed_widget(FixedId::calculate).content, "calc.png");
  EXPECT_EQ(fixed_widget(FixedId::calculate).x, 355);
  EXPECT_EQ(fixed_widget(FixedId::save_slot).width, 8);
  EXPECT_EQ(fixed_widget(FixedId::grid).row, 34);
  ASSERT_TRUE(fixed_widget(FixedId::reload).tip.has_value());
  EXPECT_TRUE(fixed_widget(FixedId::reload).tip->automatic);
  EXPECT_EQ(fixed_widget(FixedId::open_editor).tip->y_offset, -64);
}

TEST(OptionTexts, OneTablePerOptionWithItsInitialText) {
  EXPECT_EQ(speed_options().initial_text(), "中速");
  EXPECT_EQ(speed_options().texts.size(), 5u);
  EXPECT_EQ(work_uniform_options().texts.size(), 12u);
  EXPECT_EQ(work_uniform_options().texts[11], "材料够升级十一件");
  EXPECT_EQ(transfer_count_options().texts.back(), "11");
  EXPECT_EQ(cooldown_options().initial_text(), "X(纯伤害)");
  EXPECT_EQ(legend_options().initial_text(), "不加入备选池");
  EXPECT_EQ(baibianguai_options().initial_text(), "No(没有百变怪)");
  EXPECT_EQ(fight_time_options().initial_text(), "20秒(觉醒占比↑)");
}

TEST(LiveCount, TextOfTheLabelAndTheEmptyGridFailure) {
  // 3 / 400 = 0.0075, shown as a percentage with two decimals.
  EXPECT_EQ(live_count_text({3, 400, "1234"}), "3/400(0.75%) N=1234");
  const LayoutConfig layout = default_layout();
  TickStateMap states = make_tick_state_map(layout);
  const LiveCountOptions options{"中速", "No(没有百变怪)", "材料够升级零件", "不加入备选池"};
  // A fresh tick map has nothing ticked, and the count then throws instead of returning zero. One
  // tick is enough to get a result.
  EXPECT_THROW(live_count(states, layout, 0, options), std::domain_error);
  states["tg11010"] = 1;
  const LiveCount count = live_count(states, layout, 500, options);
  EXPECT_EQ(count.total, 500u);
  EXPECT_GE(count.ticked, 1u);
}

TEST(RunProgress, DoneShareAndTimeLeftOfTheBar) {
  struct Case {
    RunCounters counters;
    std::optional<double> done;
  };
  const Case cases[] = {
      {{0, 0, true, 0.0}, std::nullopt},  // busy before the first item
      {{0, 0, false, 1.0}, std::nullopt},
      {{40, 20, true, 0.25}, 0.125},      // half the items put, which cover a quarter
      {{40, 20, true, 1.5}, 0.5},         // a share beyond the whole counts as the whole
      {{40, 30, false, 0.25}, 0.75},      // all put: the items alone
      {{40, 45, false, 1.0}, 1.0},        // more done than put (a counter read late)
      {{40, -3, false, 1.0}, 0.0},
  };
  // The counters are produced, done, whether items are still being put, and the share covered.
  // While items are being put, the result is done / produced times the share capped at 1, so 20 /
  // 40 * 0.25 = 0.125. Afterwards the share is ignored, and the result is kept within 0 and 1.
  for (const Case& c : cases) {
    const std::optional<double> done = done_share(c.counters);
    // Stops the test on a mismatch, so the dereference below can't hit an empty optional.
    ASSERT_EQ(done.has_value(), c.done.has_value()) << c.counters.produced << "/" << c.counters.done;
    if (done) EXPECT_DOUBLE_EQ(*done, *c.done) << c.counters.produced << "/" << c.counters.done;
  }
  EXPECT_EQ(time_left(0.09, 100), std::nullopt);  // not before a tenth
  EXPECT_EQ(time_left(0.5, 0), std::nullopt);
  // The time left is elapsed * (1 - done) / done: 30 * 0.9 / 0.1 = 270. A share of exactly 0.1
  // already gives an estimate.
  EXPECT_DOUBLE_EQ(*time_left(0.1, 30), 270);
  EXPECT_DOUBLE_EQ(*time_left(0.75, 30), 10);
  EXPECT_DOUBLE_EQ(*time_left(1.0, 30), 0);
}

TEST(AppState, SaveSlotStateAndRenames) {
  AppState state;
  state.set_save_names({"存档1", "小号"});
  EXPECT_EQ(state.save_name(1), "小号");
  // Slots count from 0, so index 2 is past the end of two names and reads as empty text.
  EXPECT_EQ(state.save_name(2), "");
  EXPECT_TRUE(state.rename_slot(1, "大号"));
  // A rename outside the list is refused and must not lengthen it, as the comparison of the names
  // shows.
  EXPECT_FALSE(state.rename_slot(5, "x"));
  EXPECT_EQ(state.save_names(), (std::vector<std::string>{"存档1", "大号"}));
  state.set_current_save_index(1);
  EXPECT_EQ(state.current_save_index(), 1);
  // Choosing a current slot leaves the index of the last load or save where it was.
  EXPECT_EQ(state.last_load_or_save_index(), 0);
}

}  // namespace
}  // namespace velk
