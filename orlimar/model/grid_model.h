// The tick-state logic of the equipment grid, without widgets: the
// tick-state map `select_item`, the grid maps `equip_index_2_set_index` and
// `set_index_2_equip_indexes`, and the piece, set, reset and check-all
// operations. What the operations change on screen goes to a GridView (the
// equipment grid of the window, or a recorder in the tests).
//
// Threads: the window thread is the only writer. Readers on other threads (the
// calculation at its start) take snapshot(), which copies the map under the
// model's lock; every write holds the same lock.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "config.h"
#include "equip_layout.h"

namespace velk {

// What the model shows. Each call may fail on a dead widget (a closed nested
// window) or a missing picture: the view then returns the failure's text,
// which the model writes as an error line and otherwise ignores.
class GridView {
 public:
  virtual ~GridView() = default;
  // The piece's ticked (true) or unticked picture; an empty text on success.
  virtual std::string show_piece(const std::string& code, bool ticked) = 0;
  // The set's complete (true) or incomplete picture. A set without a set
  // button has nothing to show and succeeds.
  virtual std::string show_set(const std::string& set_index, bool complete) = 0;
};

// The four switches of ui.batch_op.
struct BatchFlags {
  bool check_all_including_god = true;
  bool reset_including_god = true;
  bool check_all_including_weapon = true;
  bool reset_including_weapon = true;
};
BatchFlags batch_flags_of(const Config& config);

// "无法找到套装{}相关的信息".
std::string set_not_found_message(const std::string& set_index);

class GridModel {
 public:
  explicit GridModel(GridView* view = nullptr) : view_(view) {}
  void set_view(GridView* view) { view_ = view; }

  // ---- building ----
  // Creates the state entry of `code` with 0 when it is missing and records
  // the piece under `set_index` (init_equip).
  void add_piece(const std::string& code, const std::string& set_index);

  // ---- reading ----
  // The state of a code: 1 ticked, 0 not ticked or no entry.
  int state(const std::string& code) const;
  bool has_entry(const std::string& code) const;
  // One consistent copy of select_item.
  TickStateMap snapshot() const;
  const std::unordered_map<std::string, std::string>& equip_index_2_set_index() const { return set_of_; }
  // Set indexes in the order of set_index_2_equip_indexes (first grouping).
  const std::vector<std::string>& set_indexes() const { return set_order_; }
  const std::vector<std::string>& pieces_of(const std::string& set_index) const;
  // Whether the set counts as complete (with a god piece: the ticked pieces
  // cover all slots but one; else: all ticked); nullopt
  // for a set index without pieces.
  std::optional<bool> set_complete(const std::string& set_index) const;

  // ---- operations ----
  void click_equipment(const std::string& code);
  void click_set(const std::string& set_index, const BatchFlags& flags);
  void check_set(const std::string& set_index);
  void check_equipment();
  // Clears the states of `layout`'s pieces (god columns of set blocks only
  // with reset_including_god). Returns the type of an unsupported block
  // (nothing after it is cleared); nullopt when the layout was walked.
  std::optional<std::string> reset_equips(const LayoutConfig& layout, const BatchFlags& flags);
  // reset_equips, then every piece and every set picture refreshed.
  std::optional<std::string> reset_all_equips(const LayoutConfig& layout, const BatchFlags& flags);
  // reset_all_equips, then a set click on every set in order.
  std::optional<std::string> check_all(const LayoutConfig& layout, const BatchFlags& flags);
  // Loading a save: sets the states of `ticks` (adding entries for codes
  // without a button), then refreshes every piece and every set.
  void apply_loaded_ticks(const TickStateMap& ticks);

  // Live-count figures: ticked pieces outside the rule sets 36, 37
  // and 38 among the per-slot lists is computed by the caller from the
  // candidate lists; this is the number of grid codes.
  std::size_t grid_piece_count() const { return set_of_.size(); }

 private:
  void set_state_locked(const std::string& code, int value);
  void show_piece(const std::string& code, bool ticked);
  void show_set(const std::string& set_index, bool complete);

  GridView* view_ = nullptr;
  mutable std::mutex mutex_;  // guards states_
  TickStateMap states_;
  std::unordered_map<std::string, std::string> set_of_;
  std::unordered_map<std::string, std::vector<std::string>> pieces_;
  std::vector<std::string> set_order_;
};

}  // namespace velk
