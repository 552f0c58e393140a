// UTF-8 validation for the text files the program reads. Pure; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velk {

struct Utf8Error {
  std::size_t position = 0;  // byte offset of the offending sequence
  unsigned char byte = 0;    // its first byte
  std::string reason;        // "invalid start byte", "invalid continuation byte", ...
  std::size_t line = 1;      // 1-based line and column of that byte
  std::size_t column = 1;
};

// The first invalid sequence (bad lead byte, truncated, overlong, surrogate,
// beyond U+10FFFF), or nullopt when the whole text is valid UTF-8.
std::optional<Utf8Error> find_invalid_utf8(std::string_view text);

// Number of characters (code points) of valid UTF-8 text.
std::size_t utf8_length(std::string_view text);

}  // namespace velk
