/*
 * Puts a thin layer over rapidjson: the JsonWriter methods append to one in-memory buffer, doubles
 * are formatted by fmt, and a parse failure becomes a JsonError. Raw text is inserted without
 * being checked, so its caller must supply valid JSON.
 */
#include "json.h"

#include <fmt/format.h>
#include <rapidjson/error/en.h>

#include <cmath>

namespace velk {

void JsonWriter::number(double value) {
  // JSON has no notation for NaN or infinity.
  if (!std::isfinite(value)) {
    w_.Null();
    return;
  }
  raw_number(fmt::format("{}", value));
}

void JsonWriter::raw_number(std::string_view text) {
  w_.RawValue(text.data(), text.size(), rapidjson::kNumberType);
}

void JsonWriter::raw_value(std::string_view json) {
  // The type only steers rapidjson's own bookkeeping; any non-container will do.
  w_.RawValue(json.data(), json.size(), rapidjson::kStringType);
}

void JsonWriter::strings(const std::vector<std::string>& texts) {
  start_array();
  for (const std::string& text : texts) string(text);
  end_array();
}

std::string json_string(std::string_view text) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  return {buffer.GetString(), buffer.GetSize()};
}

std::string json_number(double value) {
  if (!std::isfinite(value)) return "null";
  return fmt::format("{}", value);
}

std::string json_spaced(std::string_view compact) {
  std::string out;
  out.reserve(compact.size() + compact.size() / 4);
  bool in_string = false;
  bool escaped = false;
  for (char c : compact) {
    out += c;
    if (in_string) {
      // The character after a backslash is passed over, so an escaped quote doesn't end the
      // string. {"a,b":1,"c":2} becomes {"a,b": 1, "c": 2}, with the comma inside the key
      // untouched.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == ',' || c == ':') {
      out += ' ';
    }
  }
  return out;
}

rapidjson::Document parse_json(std::string_view text) {
  rapidjson::Document doc;
  doc.Parse(text.data(), text.size());
  if (doc.HasParseError()) {
    throw JsonError(fmt::format("JSON error at offset {}: {}", doc.GetErrorOffset(),
                                rapidjson::GetParseError_En(doc.GetParseError())));
  }
  return doc;
}

std::string to_json_text(const rapidjson::Value& value) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  // Doubles are formatted by rapidjson here, not by fmt, so 2.0 comes out as "2.0" where
  // JsonWriter::number writes "2".
  value.Accept(writer);
  return {buffer.GetString(), buffer.GetSize()};
}

}  // namespace velk
