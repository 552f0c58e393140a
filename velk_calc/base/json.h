// JSON through rapidjson: a writer whose numbers are the shortest text that
// reads back as the same double, texts escaped by rapidjson, and reading into a
// rapidjson document. Pure; a JsonWriter is used by one thread at a time.
#pragma once

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Compact JSON text, built in memory.
class JsonWriter {
 public:
  void start_object() { w_.StartObject(); }
  void end_object() { w_.EndObject(); }
  void start_array() { w_.StartArray(); }
  void end_array() { w_.EndArray(); }
  void key(std::string_view name) { w_.Key(name.data(), static_cast<rapidjson::SizeType>(name.size())); }
  void string(std::string_view text) {
    w_.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  }
  void null() { w_.Null(); }
  void boolean(bool value) { w_.Bool(value); }
  void integer(std::int64_t value) { w_.Int64(value); }
  // Shortest round-trip text ("2", "0.1", "1e+21"); null when not finite.
  void number(double value);
  // A number already in JSON form, e.g. a count wider than 64 bits.
  void raw_number(std::string_view text);
  // A whole JSON value already in text form, written as it is.
  void raw_value(std::string_view json);
  void strings(const std::vector<std::string>& texts);

  // The text so far.
  std::string text() const { return {buffer_.GetString(), buffer_.GetSize()}; }

 private:
  rapidjson::StringBuffer buffer_;
  rapidjson::Writer<rapidjson::StringBuffer> w_{buffer_};
};

// JSON string literal of UTF-8 text.
std::string json_string(std::string_view text);
// Shortest round-trip text of a double; "null" when not finite.
std::string json_number(double value);

// Compact JSON text with a blank after every "," and ":" between values, the
// layout Python's json.dumps gives; texts are left as they are.
std::string json_spaced(std::string_view compact);

// Parses JSON text; throws JsonError with the offset and reason on a syntax
// error.
rapidjson::Document parse_json(std::string_view text);

// A value back as compact JSON text.
std::string to_json_text(const rapidjson::Value& value);

}  // namespace velk
