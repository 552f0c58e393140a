/*
 * Reads the editor form through a FormValues and turns it into one ordered list of entries.
 * build_entries hands a single EntryWriter to the add_ functions in turn, so their call order and
 * the order of steps inside them form the save order. Values come from typed numbers, from the
 * equipment formulas or from fixed amounts chosen by a combo index. Entries with the same name
 * stay separate, since nothing here merges them. A bad number or a value outside a formula table
 * unwinds by exception to build_entries, which then returns a failure without the partial list.
 */
#include "quennet/entry_rules.h"

#include <charconv>
#include <stdexcept>

#include "quennet/equipment_formulas.h"
#include "quennet/form_layout.h"

namespace velk::quennet {
namespace {

using namespace 装备函数;

constexpr int equipment_level = 100;
constexpr std::string_view epic = "史诗";
constexpr std::string_view mythic = "神话";

constexpr std::string_view attack_entry = "physical_magical_independent_attack_power";
constexpr std::string_view element_entry = "extra_all_element_strength";

// Carries the name of the widget, not the typed text, up to build_entries. It is no
// std::exception, so only its own handler there catches it.
struct NotWholeNumber {
  std::string field;
};

// Strength or intelligence (0, 1) count together; any other index, also none
// selected (-1), names the other pair.
std::string_view attribute_entry_name(int attribute_index) {
  return attribute_index == 0 || attribute_index == 1 ? "strength_and_intelligence"
                                                      : "physical_and_mental_strength";
}

// Appends entries in order; text fields are read as whole numbers.
class EntryWriter {
 public:
  // The form is held by reference and must outlive the writer. attributesBox is read once here, so
  // all attribute entries of one build share the same name.
  explicit EntryWriter(const FormValues& form)
      : form_(form),
        attribute_entry_(attribute_entry_name(form.combo_index("attributesBox"))) {}

  void add(std::string_view name, std::int64_t value) {
    entries_.push_back({std::string(name), value});
  }
  void attribute(std::int64_t value) { add(attribute_entry_, value); }

  // Adds an entry for a non-empty text field.
  void field(const std::string& widget, std::string_view entry_name) {
    // An empty field adds nothing, but "0" adds an entry of 0. A field holding only blanks is not
    // empty and fails as no number.
    const std::string text = form_.field_text(widget);
    if (text.empty()) return;
    const auto value = parse_whole_number(text);
    if (!value) throw NotWholeNumber{widget};
    add(entry_name, *value);
  }
  void attribute_field(const std::string& widget) { field(widget, attribute_entry_); }
  void attack_field(const std::string& widget) { field(widget, attack_entry); }
  void element_field(const std::string& widget) { field(widget, element_entry); }

  int index(const std::string& widget) const { return form_.combo_index(widget); }
  const FormValues& form() const { return form_; }
  std::vector<Entry> take() { return std::move(entries_); }

 private:
  const FormValues& form_;
  std::string attribute_entry_;
  std::vector<Entry> entries_;
};

std::string widget(std::string_view prefix, std::string_view suffix) {
  return std::string(prefix) + std::string(suffix);
}

void add_weapon(EntryWriter& out) {
  // The index of attackBox picks the formula (1 and 2 reinforcement, 3 forging), while its text
  // picks the coefficient inside 武器计算. With "短剑" at level 10 and the text "物理" the result is 423.
  const int attack_kind = out.index("attackBox");
  const int level = out.index("weaponBox");
  // A level of -1 (nothing selected) passes the test for 0 and makes the formula throw, so the
  // build fails instead of skipping the entry.
  if ((attack_kind == 1 || attack_kind == 2) && level != 0) {
    out.add(attack_entry, 武器计算(equipment_level, epic, level, out.form().combo_text("type"),
                                   out.form().combo_text("attackBox")));
  }
  if (attack_kind == 3) {
    out.add(attack_entry, 锻造计算(equipment_level, epic, out.index("weaponForge")));
  }
  // Amplification has no test for level 0, where it still adds the epic base value 7. Level 10
  // gives trunc(146 * 1.5 * 17 / 100) + 7 = 44.
  if (out.index("weaponType") == 0) out.attribute(增幅计算(equipment_level, epic, level));
  out.attribute_field("weaponAttributes");
  out.attack_field("weaponAttack");
  out.element_field("weaponEnh");
}

std::string_view slot_quality(int myth_index, std::string_view prefix) {
  // At most one slot is mythic. The prefixes must match the slot_prefixes spelling, "earrring"
  // included; a different spelling here would silently leave that slot at epic.
  const bool is_mythic = (myth_index == 1 && prefix == "coat") ||
                         (myth_index == 2 && prefix == "bracelet") ||
                         (myth_index == 3 && prefix == "earrring");
  return is_mythic ? mythic : epic;
}

void add_slot(EntryWriter& out, std::string_view p) {
  const std::string_view quality = slot_quality(out.index("mythBox"), p);
  const int level = out.index(widget(p, "Box"));
  // Epic can be passed directly here, because slot_quality has no mythic case for these two
  // prefixes.
  if ((p == "support" || p == "magicstone") && level != 0) {
    out.attribute(左右计算(equipment_level, epic, level));
  }
  // Earrings have their own formula and use the slot's quality: at level 10 an epic one gives 48
  // and a mythic one 52.
  if (p == "earrring" && level != 0) out.attribute(耳环计算(equipment_level, quality, level));
  if (out.index(widget(p, "Type")) == 0) out.attribute(增幅计算(equipment_level, quality, level));
  out.attribute_field(widget(p, "Attributes"));
  out.attack_field(widget(p, "Attack"));
  out.element_field(widget(p, "Enh"));
  switch (out.index(widget(p, "Skill"))) {
    case 1: out.add("extra_all_job_all_active_skill_lv_1_50", 1); break;
    case 2: out.add("extra_all_job_all_active_skill_lv_1_30", 1); break;
    default: break;
  }
  out.attribute_field(widget(p, "Badge"));
  out.attack_field(widget(p, "BadgeAttack"));
}

void add_dress(EntryWriter& out) {
  out.attribute_field("dressAttributes");
  out.attack_field("dressAttack");
  out.element_field("dressEnh");
  switch (out.index("dressSkill1")) {
    case 1: out.add("extra_deal_passive_transfer_skill", 1); break;
    case 2: out.add("extra_bless_skill", 1); break;
    case 3: out.add("extra_taiyang_skill", 1); break;
    default: break;
  }
  switch (out.index("dressSkill2")) {
    case 1: out.add("extra_all_job_all_skill_lv_1_50", 1); break;
    case 2: out.add("extra_all_job_all_active_skill_lv_1_30", 1); break;
    default: break;
  }
  out.attribute_field("dressBadge");
  out.attack_field("dressBadgeAttack");
}

void add_title(EntryWriter& out) {
  out.attribute_field("titleAttributes");
  out.attack_field("titleAttack");
  out.element_field("titleEnh");
  static constexpr std::array<std::string_view, 6> skill_entries{
      "extra_all_job_all_active_skill_lv_1_50", "extra_all_job_all_skill_lv_15_20",
      "extra_all_job_all_skill_lv_20_25",       "extra_all_job_all_skill_lv_25_30",
      "extra_all_job_all_skill_lv_30_35",       "extra_taiyang_skill"};
  const int skill = out.index("titleSkill");
  // Indexes 1 to 6 map to elements 0 to 5, so the test also keeps 0 and -1 out of the array. Only
  // the sixth choice has the value 2.
  if (skill >= 1 && skill <= 6) out.add(skill_entries[skill - 1], skill == 6 ? 2 : 1);

  // Index 1..6: switch-outfit skill levels 25~30 (1..3) or 30~35 (4..6), then
  // no, one or two bless levels.
  const int box = out.index("titleBox");
  if (box >= 1 && box <= 6) {
    out.add(box <= 3 ? "extra_all_job_all_skill_lv_25_30_in_buff_dress_up"
                     : "extra_all_job_all_skill_lv_30_35_in_buff_dress_up",
            1);
    // Box 3 gives (3 - 1) % 3 = 2 bless levels, box 4 starts over with none and box 5 gives one.
    const int bless = (box - 1) % 3;
    if (bless > 0) out.add("extra_bless_skill", bless);
  }
}

void add_remaining(EntryWriter& out) {
  out.attribute_field("groupAttributes");
  out.attribute_field("guildAttributes");
  out.attribute_field("trainerAttributes");
  out.attack_field("trainerAttack");
  for (const char* source : {"marriage", "collect", "medal"}) {
    out.attribute_field(widget(source, "Attributes"));
    out.attack_field(widget(source, "Attack"));
    out.element_field(widget(source, "Enh"));
  }
  out.attribute_field("decorationAttributes");
  out.attack_field("viceAttack");
  for (const char* source : {"grain", "petequipment", "pet"}) {
    out.attribute_field(widget(source, "Attributes"));
    out.attack_field(widget(source, "Attack"));
    out.element_field(widget(source, "Enh"));
  }
  out.field("petSkill", "creature_increase_owner_attack_power");
  out.field("perAttributes", "extra_percent_strength_and_intelligence");
  out.field("addtional", "extra_percent_addtional_damage");
  out.field("finall", "extra_percent_final_damage");
  out.field("crit", "extra_percent_crit_damage");
  out.field("skill", "other_rate_like_extra_percent_skill_attack_power");
  // The checkbox adds a fixed 40 as an attack entry of its own, beside those from the text fields.
  if (out.form().is_checked("contractCheck")) out.add(attack_entry, 40);
  out.field("darkResistance", "extra_dark_resistance");
  out.field("movingSpeed", "extra_percent_moving_speed");
}

// Only these six ASCII characters count as blanks; a full-width space stays in the text and makes
// the number invalid.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::optional<std::int64_t> parse_whole_number(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  // from_chars takes a leading minus but no plus, so the plus is removed by hand. The test after
  // it rejects "+-5", which from_chars would otherwise read as -5.
  const bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  if (text.empty() || text.front() == '+' || (plus && text.front() == '-')) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "12a" and "1.5" parse only in part, which the end check catches; a value beyond 64 bits is
  // reported through the error code.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

EntriesResult build_entries(const FormValues& form) {
  EntryWriter out(form);
  try {
    add_weapon(out);
    for (std::size_t g = 1; g < slot_prefixes.size(); ++g) add_slot(out, slot_prefixes[g]);
    add_dress(out);
    add_title(out);
    add_remaining(out);
  } catch (const NotWholeNumber& failure) {
    // The failure is a bare widget name here, but a full message such as "level not in table: -1"
    // in the handler below.
    return {false, {}, failure.field};
  } catch (const std::invalid_argument& failure) {
    return {false, {}, failure.what()};
  }
  return {true, out.take(), {}};
}

}  // namespace velk::quennet
