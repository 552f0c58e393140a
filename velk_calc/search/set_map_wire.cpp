/*
 * Packs a set map into one byte string and merges such a string back into an existing map. The
 * string has no entry count or end mark, so the reader goes on until the bytes run out. Both
 * directions depend on ascending keys, because reading moves through the map once, forwards.
 */
#include "set_map_wire.h"

#include <cstdint>
#include <stdexcept>

namespace velk {
namespace {

void append_size(std::string& wire, std::size_t size) {
  do {
    // Seven bits per byte, lowest first, with the high bit set while more follow: 300 becomes 0xAC
    // 0x02. Size 0 still takes one byte.
    const auto low = static_cast<unsigned char>(size & 0x7f);
    size >>= 7;
    wire.push_back(static_cast<char>(size != 0 ? (low | 0x80) : low));
  } while (size != 0);
}

void append_text(std::string& wire, std::string_view text) {
  append_size(wire, text.size());
  wire.append(text);
}

class WireReader {
 public:
  explicit WireReader(std::string_view wire) : rest_(wire) {}

  bool done() const { return rest_.empty(); }

  std::size_t size() {
    std::size_t size = 0;
    for (int shift = 0;; shift += 7) {
      // Stops after nine bytes, which keeps the shift below 64.
      if (rest_.empty() || shift > 56) throw std::invalid_argument("set map wire: bad length");
      const auto byte = static_cast<unsigned char>(rest_.front());
      rest_.remove_prefix(1);
      size |= static_cast<std::size_t>(byte & 0x7f) << shift;
      if ((byte & 0x80) == 0) return size;
    }
  }

  std::string_view text() {
    const std::size_t length = size();
    // substr would silently shorten the text instead of failing.
    if (length > rest_.size()) throw std::invalid_argument("set map wire: truncated");
    // A view into the wire, valid only as long as its bytes are.
    const std::string_view text = rest_.substr(0, length);
    rest_.remove_prefix(length);
    return text;
  }

 private:
  std::string_view rest_;
};

}  // namespace

void append_set_map_entry(std::string& wire, std::string_view key, const std::set<std::string>& codes) {
  append_text(wire, key);
  append_size(wire, codes.size());
  for (const std::string& code : codes) append_text(wire, code);
}

std::string set_map_wire(const SetCodeMap& map) {
  std::string wire;
  for (const auto& [key, codes] : map) append_set_map_entry(wire, key, codes);
  return wire;
}

void read_set_map_wire(std::string_view wire, SetCodeMap& map) {
  WireReader reader(wire);
  auto at = map.begin();
  std::string_view previous;
  // Without this flag an empty first key would be refused, as it isn't greater than the empty
  // `previous`.
  bool first = true;
  while (!reader.done()) {
    const std::string_view key = reader.text();
    // Equal keys are refused too. A throw here or later leaves the map partly rewritten.
    if (!first && !(previous < key)) throw std::invalid_argument("set map keys out of order");
    std::set<std::string>& codes = keep_set_map_key(map, at, key)->second;
    for (std::size_t count = reader.size(); count > 0; --count) {
      const std::string_view code = reader.text();
      // Codes were written in set order, so the hint at the end makes each insertion cheap;
      // another order would still insert correctly.
      codes.emplace_hint(codes.end(), code);
    }
    previous = key;
    first = false;
  }
  map.erase(at, map.end());
}

}  // namespace velk
