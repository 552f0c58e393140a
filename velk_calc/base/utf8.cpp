/*
 * Checks text for valid UTF-8 and counts its characters. The search steps from one sequence to the
 * next by the length sequence_length returns, and a length of 0 ends it with the position and
 * reason. Counting does not validate, so it relies on valid input.
 */
#include "utf8.h"

namespace velk {
namespace {

// Length of the sequence at `pos`, or 0 with `reason` set when it is invalid.
std::size_t sequence_length(std::string_view text, std::size_t pos, std::string& reason) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  // C0 and C1 could only start overlong forms, so they count as invalid start bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The narrowed ranges exclude overlong forms (E0, F0), surrogates (ED) and values beyond
    // U+10FFFF (F4).
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    reason = "invalid start byte";
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (pos + i >= text.size()) {
      reason = "unexpected end of data";
      return 0;
    }
    const unsigned char next = byte(pos + i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) {
      reason = "invalid continuation byte";
      return 0;
    }
  }
  return length;
}

}  // namespace

std::optional<Utf8Error> find_invalid_utf8(std::string_view text) {
  std::size_t line = 1, column = 1;
  for (std::size_t pos = 0; pos < text.size();) {
    std::string reason;
    const std::size_t length = sequence_length(text, pos, reason);
    if (length == 0) {
      return Utf8Error{pos, static_cast<unsigned char>(text[pos]), std::move(reason), line, column};
    }
    if (text[pos] == '\n') {
      ++line;
      // The increment below makes this 1 for the next line's first character.
      column = 0;
    }
    ++column;
    pos += length;
  }
  return std::nullopt;
}

std::size_t utf8_length(std::string_view text) {
  std::size_t length = 0;
  // Skips continuation bytes (10xxxxxx): C3 A9 counts once, for C3.
  for (char c : text) length += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return length;
}

}  // namespace velk
