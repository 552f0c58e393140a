// Turns the editor form into the `entries` list of a settings item, using the
// equipment formulas at equipment level 100. Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::quennet {

// Read access to the form's widgets by object name. Implemented by the window
// over the real widgets and by tests over plain maps.
class FormValues {
 public:
  virtual ~FormValues() = default;
  virtual int combo_index(const std::string& name) const = 0;
  virtual std::string combo_text(const std::string& name) const = 0;
  virtual std::string field_text(const std::string& name) const = 0;
  virtual bool is_checked(const std::string& name) const = 0;
};

struct Entry {
  std::string name;  // an entry name of the settings vocabulary
  std::int64_t value;
  bool operator==(const Entry&) const = default;
};

struct EntriesResult {
  bool ok = false;
  std::vector<Entry> entries;  // in save order when ok
  std::string failure;         // the offending field or value when !ok
};

// Decimal whole number with optional sign; blanks around it are ignored.
// nullopt for anything else (also for values beyond 64 bits).
std::optional<std::int64_t> parse_whole_number(std::string_view text);

// Builds the entries in save order. Fails (ok false) when a non-empty text field
// does not hold a whole number or the weapon type is not a known one.
EntriesResult build_entries(const FormValues& form);

}  // namespace velk::quennet
