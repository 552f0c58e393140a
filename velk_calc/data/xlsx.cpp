/*
 * Reads and edits spreadsheet packages. Opening resolves the sheet list through the package
 * relationships; a sheet's XML is parsed only when first asked for, into a model sorted by row and
 * column that look-ups bisect. A setter changes two cached copies of the sheet: an XML document
 * kept for editing and the model that readers see. The package receives the edited documents only
 * on saving, which also drops the calculation chain if a formula was removed, and then writes the
 * file. Malformed content and bad positions are reported as XlsxError.
 */
#include "xlsx.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

#include <fmt/format.h>
#include <pugixml.hpp>

namespace velk::xlsx {
namespace {

constexpr int kMaxRow = 1048576;
constexpr int kMaxColumn = 16384;
const std::string kCalcChainType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain";

// ---- element names (producers may use a namespace prefix) ----

std::string_view local_name(const pugi::xml_node& node) {
  // The result is a view into the node's own name, so it must not outlive the document.
  std::string_view name = node.name();
  std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view prefix_of(const pugi::xml_node& node) {
  // The colon stays in the result, so a caller can build a tag by plain concatenation: "x:" +
  // "row" gives "x:row", and an unprefixed element gives an empty string.
  std::string_view name = node.name();
  std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? std::string_view{} : name.substr(0, colon + 1);
}

// Looks at direct children only and returns the first match. Without one it returns a null node,
// on which pugixml calls are harmless, so chained calls such as child_named(part,
// "t").child_value() then give an empty string.
pugi::xml_node child_named(const pugi::xml_node& parent, std::string_view name) {
  for (pugi::xml_node node = parent.first_child(); node; node = node.next_sibling()) {
    if (node.type() == pugi::node_element && local_name(node) == name) return node;
  }
  return {};
}

// An attribute by local name, e.g. "id" of "r:id".
pugi::xml_attribute attribute_named(const pugi::xml_node& node, std::string_view name, bool prefixed) {
  // The presence of a prefix must agree with `prefixed`: asking for "id" with true finds "r:id"
  // and passes over a plain "id".
  for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
    std::string_view full = attribute.name();
    std::size_t colon = full.rfind(':');
    bool has_prefix = colon != std::string_view::npos;
    if (has_prefix == prefixed && (has_prefix ? full.substr(colon + 1) : full) == name) return attribute;
  }
  return {};
}

// load_buffer parses a private copy of the bytes, so the returned document does not depend on
// `data` staying alive or unchanged.
pugi::xml_document parse_xml(const std::string& data, const std::string& part_name, unsigned options) {
  pugi::xml_document document;
  pugi::xml_parse_result result = document.load_buffer(data.data(), data.size(), options, pugi::encoding_utf8);
  if (!result) {
    throw XlsxError(fmt::format("malformed XML in {} at offset {}: {}", part_name, result.offset,
                                result.description()));
  }
  return document;
}

// Cell elements ("c", with any prefix) in a sheet's XML, counted on the text
// before the document is built; stops counting past `limit`.
std::size_t count_cell_elements(std::string_view xml, std::size_t limit) {
  std::size_t count = 0;
  // Counting ends at `limit` + 1, which is enough to tell that the limit is exceeded. A closing
  // tag is not counted: the name scan stops at once on its '/', leaving an empty name.
  for (std::size_t at = xml.find('<'); at != std::string_view::npos && count <= limit; at = xml.find('<', at + 1)) {
    std::size_t end = at + 1;
    while (end < xml.size() && xml[end] != ' ' && xml[end] != '>' && xml[end] != '/' && xml[end] != '\t' &&
           xml[end] != '\n' && xml[end] != '\r') {
      ++end;
    }
    const std::string_view name = xml.substr(at + 1, end - at - 1);
    if (name == "c" || (name.size() > 2 && name.ends_with(":c"))) ++count;
  }
  return count;
}

// Runs on the raw text so that an oversized sheet is refused before memory is spent on its
// document tree. A sheet with exactly kMaxCellsPerSheet cells passes.
void check_cell_count(const std::string& xml, std::string_view sheet_name) {
  if (count_cell_elements(xml, kMaxCellsPerSheet) > kMaxCellsPerSheet) {
    throw XlsxError(fmt::format("sheet \"{}\" holds more than {} cells, more than this program reads", sheet_name,
                                kMaxCellsPerSheet));
  }
}

// For reading, whitespace-only text is kept only where it is the sole content of an element, so
// <t> </t> keeps its space while indentation between elements is dropped. For editing, the
// declaration and all whitespace text stay in the tree, so they are written back on saving.
constexpr unsigned kReadOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;
constexpr unsigned kEditOptions = pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata;

std::string serialize(const pugi::xml_document& document) {
  struct Writer : pugi::xml_writer {
    std::string out;
    void write(const void* data, std::size_t size) override { out.append(static_cast<const char*>(data), size); }
  } writer;
  // Raw format adds no indentation, which would otherwise become part of the sheet's text. The
  // no-declaration flag only stops pugixml from adding a default declaration; one that was parsed
  // as a node is still written.
  document.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return writer.out;
}

// ---- text escapes of the format: "_xHHHH_" stands for one UTF-16 unit ----

void append_utf8(std::string& out, unsigned code) {
  // Codes come from four hex digits and so end at 0xFFFF, which three bytes can hold. For example
  // 0xE9 takes the second branch and becomes the bytes C3 A9.
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

bool read_escape(std::string_view text, std::size_t at, unsigned& code) {
  // An escape is exactly seven characters, and the number must use up the four between "_x" and
  // the last underscore: "_x000D_" gives 13, while "_x00G0_" is left as ordinary text.
  if (at + 7 > text.size() || text[at] != '_' || text[at + 1] != 'x' || text[at + 6] != '_') return false;
  auto [end, error] = std::from_chars(text.data() + at + 2, text.data() + at + 6, code, 16);
  return error == std::errc{} && end == text.data() + at + 6;
}

std::string decode_escapes(std::string_view text) {
  if (text.find("_x") == std::string_view::npos) return std::string(text);
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    unsigned code = 0;
    // Decoding is a single pass that never looks again at its own output. "_x005F_x0041_"
    // therefore yields the literal text "_x0041_": the first seven characters become "_", and the
    // rest no longer starts with an underscore.
    if (read_escape(text, i, code)) {
      append_utf8(out, code);
      i += 7;
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::string encode_escapes(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    unsigned code = 0;
    if (c == '_' && read_escape(text, i, code)) {
      out += "_x005F_";  // a literal "_xHHHH_" keeps its underscore
    } else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      // XML 1.0 does not allow these control characters, so they are stored as escapes: byte 0x01
      // becomes "_x0001_". Tab, line feed and carriage return are legal and pass through.
      out += fmt::format("_x{:04X}_", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Text of <si> or <is>: the plain <t> or the <t> of every rich-text run;
// phonetic runs are not part of the value.
std::string rich_text(const pugi::xml_node& node) {
  std::string text;
  for (pugi::xml_node part = node.first_child(); part; part = part.next_sibling()) {
    std::string_view name = local_name(part);
    if (name == "t") {
      text += part.child_value();
    } else if (name == "r") {
      text += child_named(part, "t").child_value();
    }
  }
  return decode_escapes(text);
}

// ---- numbers ----

template <typename Place>
double parse_number(std::string_view text, const Place& where) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  // std::from_chars does not accept a leading plus sign, so it is taken off first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must fill the whole trimmed text, so "12a" and an empty value throw instead of
  // giving a partial result.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
    throw XlsxError(fmt::format("{} holds a malformed number \"{}\"", std::string(where), text));
  }
  return value;
}

std::string shortest_number_text(double value) {
  // Negative zero also compares equal to 0 and so loses its sign. Whole numbers below 1e15 are
  // printed in full, because the shortest form of 100000 would be "1e+05". Other values get the
  // shortest text that reads back as the same double.
  if (value == 0) return "0";
  if (std::floor(value) == value && std::fabs(value) < 1e15) return fmt::format("{:.0f}", value);
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end);
}

// ---- package paths and relationships ----

std::string resolve_target(const std::string& base_dir, const std::string& target) {
  // A leading slash means the package root; any other target is relative to `base_dir`, which must
  // be empty or end in a slash. With base "xl/", the target "../docProps/app.xml" becomes
  // "docProps/app.xml". A ".." at the root is ignored, so the result cannot climb out of the
  // package.
  std::string joined = target.starts_with('/') ? target.substr(1) : base_dir + target;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= joined.size()) {
    std::size_t slash = joined.find('/', start);
    if (slash == std::string::npos) slash = joined.size();
    std::string piece = joined.substr(start, slash - start);
    if (piece == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!piece.empty() && piece != ".") {
      parts.push_back(piece);
    }
    start = slash + 1;
  }
  std::string path;
  for (const std::string& piece : parts) path += (path.empty() ? "" : "/") + piece;
  return path;
}

// Keeps the trailing slash that resolve_target and rels_part_of rely on when they join names; a
// part at the root gives an empty string.
std::string directory_of(const std::string& part) {
  std::size_t slash = part.rfind('/');
  return slash == std::string::npos ? "" : part.substr(0, slash + 1);
}

// "xl/workbook.xml" maps to "xl/_rels/workbook.xml.rels". An empty name maps to "_rels/.rels", the
// relationships of the package itself, which is how the workbook part is found.
std::string rels_part_of(const std::string& part) {
  std::size_t slash = part.rfind('/');
  std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
  return directory_of(part) + "_rels/" + file + ".rels";
}

struct Relationship {
  std::string id;
  std::string type;
  std::string target;  // resolved part name
};

std::vector<Relationship> read_relationships(const Package& package, const std::string& source_part) {
  std::string rels = rels_part_of(source_part);
  std::vector<Relationship> result;
  // Having no relationships part is normal and gives an empty list.
  if (!package.has_part(rels)) return result;
  pugi::xml_document document = parse_xml(package.part(rels), rels, kReadOptions);
  std::string base = directory_of(source_part);
  for (pugi::xml_node node = document.document_element().first_child(); node; node = node.next_sibling()) {
    if (local_name(node) != "Relationship") continue;
    // External targets point outside the package and do not name a part, so they are not resolved.
    if (std::string_view(node.attribute("TargetMode").value()) == "External") continue;
    result.push_back({node.attribute("Id").value(), node.attribute("Type").value(),
                      resolve_target(base, node.attribute("Target").value())});
  }
  return result;
}

// Compares only the last path segment of the type, whatever URI stands before it. The slash check
// keeps a longer word that merely ends in `kind` from matching.
bool type_is(const Relationship& relationship, std::string_view kind) {
  std::string_view type = relationship.type;
  return type.size() > kind.size() && type.ends_with(kind) && type[type.size() - kind.size() - 1] == '/';
}

// ---- cell references ----

int parse_column_part(std::string_view address, std::size_t& at) {
  // Moves `at` past the letters, so the caller can go on with the digits: "BC12" returns 55 and
  // leaves `at` at 2. An address that starts with anything but a letter throws in column_index.
  std::size_t start = at;
  while (at < address.size() && std::isalpha(static_cast<unsigned char>(address[at]))) ++at;
  return column_index(address.substr(start, at - start));
}

}  // namespace

// ---------------------------------------------------------------- values

std::string CellValue::to_text() const {
  switch (type) {
    case CellType::absent:
      return {};
    case CellType::number:
      return shortest_number_text(number);
    case CellType::boolean:
      return number != 0 ? "TRUE" : "FALSE";
    case CellType::text:
    case CellType::error:
      return text;
  }
  return {};
}

// Letters are base-26 digits running from 1 to 26, with no zero, in either case: XFD is 24 * 676 +
// 6 * 26 + 4 = 16384, the last column. The limit of three letters also keeps the sum well inside
// an int.
int column_index(std::string_view letters) {
  if (letters.empty() || letters.size() > 3) {
    throw XlsxError(fmt::format("malformed column \"{}\"", letters));
  }
  int column = 0;
  for (char c : letters) {
    char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper < 'A' || upper > 'Z') throw XlsxError(fmt::format("malformed column \"{}\"", letters));
    column = column * 26 + (upper - 'A' + 1);
  }
  if (column > kMaxColumn) throw XlsxError(fmt::format("column \"{}\" is beyond XFD", letters));
  return column;
}

std::string column_letters(int column) {
  std::string letters;
  // Taking one off before dividing undoes the missing zero digit. For 28, 27 % 26 gives 'B' and 27
  // / 26 leaves 1, which gives 'A', so the result is "AB". Zero or a negative column gives an
  // empty string.
  for (; column > 0; column = (column - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (column - 1) % 26));
  }
  return letters;
}

CellRef parse_cell_ref(std::string_view address) {
  std::size_t at = 0;
  CellRef ref;
  ref.column = parse_column_part(address, at);
  std::string_view digits = address.substr(at);
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), ref.row);
  // The digits must reach the end of the address, so "A1:B2" is refused here; callers split ranges
  // first. Absolute forms such as "$A$1" already fail in the column part.
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || ref.row < 1 ||
      ref.row > kMaxRow) {
    throw XlsxError(fmt::format("malformed cell address \"{}\"", address));
  }
  return ref;
}

std::string cell_name(int row, int column) { return column_letters(column) + std::to_string(row); }

// ---------------------------------------------------------------- sheet model

namespace {
// Look-ups return references, so a missing cell needs a value that outlives the call.
const CellValue kAbsent;
}

const CellValue& SheetRow::cell(int column) const {
  // Bisection depends on the ascending column order that Sheet::put maintains.
  auto it = std::lower_bound(cells.begin(), cells.end(), column,
                             [](const auto& entry, int c) { return entry.first < c; });
  return it != cells.end() && it->first == column ? it->second : kAbsent;
}

const CellValue& Sheet::cell(int row, int column) const {
  auto it = std::lower_bound(rows_.begin(), rows_.end(), row,
                             [](const SheetRow& entry, int r) { return entry.index < r; });
  return it != rows_.end() && it->index == row ? it->cell(column) : kAbsent;
}

const CellValue& Sheet::cell(std::string_view address) const {
  CellRef ref = parse_cell_ref(address);
  return cell(ref.row, ref.column);
}

// Keeps rows and cells in ascending order without duplicates. Input in file order takes the cheap
// append path; a late row or column is inserted at its place, and a repeated position replaces the
// old value. Insertion can move existing entries, so a reference obtained from cell() must not be
// held across a call.
void Sheet::put(int row, int column, CellValue value) {
  auto row_it = rows_.end();
  if (rows_.empty() || rows_.back().index < row) {
    rows_.push_back(SheetRow{row, {}});
    row_it = rows_.end() - 1;
  } else {
    row_it = std::lower_bound(rows_.begin(), rows_.end(), row,
                              [](const SheetRow& entry, int r) { return entry.index < r; });
    if (row_it == rows_.end() || row_it->index != row) row_it = rows_.insert(row_it, SheetRow{row, {}});
  }
  auto& cells = row_it->cells;
  if (cells.empty() || cells.back().first < column) {
    cells.emplace_back(column, std::move(value));
  } else {
    auto it = std::lower_bound(cells.begin(), cells.end(), column,
                               [](const auto& entry, int c) { return entry.first < c; });
    if (it != cells.end() && it->first == column) {
      it->second = std::move(value);
    } else {
      cells.insert(it, {column, std::move(value)});
    }
  }
  // This only grows: storing an empty value counts too, and clearing the rightmost cell does not
  // bring it back down.
  max_column_ = std::max(max_column_, column);
}

// ---------------------------------------------------------------- workbook state

namespace {

// A worksheet opened for editing: its DOM plus an index of its rows.
struct EditableSheet {
  std::string part_name;
  pugi::xml_document document;
  // This node and those in `rows` are handles into `document` and are valid only while it lives.
  pugi::xml_node sheet_data;
  std::map<int, pugi::xml_node> rows;
  std::string prefix;  // element prefix used by the producer, e.g. "x:"
};

// Names a cell in error texts; formatted only when something fails.
struct CellPlace {
  // Held by reference, so the place must not outlive the sheet name it was made from.
  const std::string& sheet;
  int row;
  int column;
  operator std::string() const { return fmt::format("cell {} of sheet {}", cell_name(row, column), sheet); }
};

CellValue read_cell_value(const pugi::xml_node& cell, const std::vector<std::string>& shared_strings,
                          const CellPlace& where) {
  std::string_view type = cell.attribute("t").value();
  pugi::xml_node value_node = child_named(cell, "v");
  // Inline text lives in <is> and has no <v>, so it has to be handled before the test for a
  // missing value, which would report the cell as absent.
  if (type == "inlineStr") return CellValue::of_text(rich_text(child_named(cell, "is")));
  if (!value_node) return {};
  std::string_view value = value_node.child_value();
  if (type == "s") {
    double index = parse_number(value, where);
    // The index counts from zero and must be a whole number inside the table: index 3 needs at
    // least four strings. The test comes before the cast, which would be undefined for an
    // out-of-range double.
    if (index < 0 || index >= static_cast<double>(shared_strings.size()) || std::floor(index) != index) {
      throw XlsxError(fmt::format("{} refers to missing shared string {}", std::string(where), value));
    }
    return CellValue::of_text(shared_strings[static_cast<std::size_t>(index)]);
  }
  // "str" is the cached text of a formula and "d" an ISO 8601 date, which stays text here.
  if (type == "str" || type == "d") return CellValue::of_text(decode_escapes(value));
  if (type == "b") return CellValue::of_boolean(parse_number(value, where) != 0);
  if (type == "e") return CellValue::of_error(std::string(value));
  // A cell without a type attribute is a number, as the format defines.
  return CellValue::of_number(parse_number(value, where));
}

int checked_index(int value, int limit, const std::string& what) {
  if (value < 1 || value > limit) throw XlsxError(fmt::format("{} is out of range", what));
  return value;
}

int row_number_of(const pugi::xml_node& row, int previous, const std::string& sheet_name) {
  pugi::xml_attribute r = row.attribute("r");
  // The row number is optional in the format; without it the row follows the one before. An
  // unreadable number becomes 0, which the range check then rejects.
  int index = r ? r.as_int(0) : previous + 1;
  return checked_index(index, kMaxRow, fmt::format("row {} of sheet {}", r ? r.value() : std::to_string(index),
                                                    sheet_name));
}

int column_number_of(const pugi::xml_node& cell, int previous) {
  pugi::xml_attribute r = cell.attribute("r");
  // A cell without a reference sits one column after the previous cell, so after "C3" it is in
  // column 4. With a reference only the letters are read, and column_index enforces the upper
  // limit.
  if (!r) return checked_index(previous + 1, kMaxColumn, "a cell column");
  std::size_t at = 0;
  return parse_column_part(r.value(), at);
}

}  // namespace

// `sheets` holds the models for reading and `edits` the documents for writing; both are filled on
// first use and keyed by sheet name. The transparent comparator lets a string_view be looked up
// without building a string. The map entries stay in place, so references to them survive the
// loading of further sheets.
struct Workbook::State {
  std::filesystem::path path;
  Package package;
  std::string workbook_part;
  std::vector<std::string> sheet_names;
  std::vector<std::string> sheet_parts;  // parallel to sheet_names
  std::string shared_strings_part;
  bool shared_strings_loaded = false;
  std::vector<std::string> shared_strings;
  std::map<std::string, std::unique_ptr<Sheet>, std::less<>> sheets;
  std::map<std::string, std::unique_ptr<EditableSheet>, std::less<>> edits;
  // Set by clear_value and consulted on saving, where it decides whether the calculation chain has
  // to go.
  bool formula_removed = false;

  const std::string& part_of_sheet(std::string_view name) const;
  Sheet& model(std::string_view name);
  void load_shared_strings();
  std::unique_ptr<Sheet> parse_sheet(std::string_view name);
  EditableSheet& editable(std::string_view name);
  pugi::xml_node cell_node(EditableSheet& edit, int row, int column);
  void clear_value(EditableSheet& edit, pugi::xml_node cell);
  void drop_calc_chain();
};

const std::string& Workbook::State::part_of_sheet(std::string_view name) const {
  // The match is exact, including letter case.
  for (std::size_t i = 0; i < sheet_names.size(); ++i) {
    if (sheet_names[i] == name) return sheet_parts[i];
  }
  throw XlsxError(fmt::format("{} has no sheet named \"{}\"", path.filename().string(), name));
}

void Workbook::State::load_shared_strings() {
  if (shared_strings_loaded) return;
  shared_strings_loaded = true;
  if (shared_strings_part.empty() || !package.has_part(shared_strings_part)) return;
  pugi::xml_document document = parse_xml(package.part(shared_strings_part), shared_strings_part, kReadOptions);
  for (pugi::xml_node si = document.document_element().first_child(); si; si = si.next_sibling()) {
    // A cell refers to a string by its position, so empty items must be stored as well; skipping
    // one would shift all later indexes.
    if (local_name(si) == "si") shared_strings.push_back(rich_text(si));
  }
}

std::unique_ptr<Sheet> Workbook::State::parse_sheet(std::string_view name) {
  const std::string& part = part_of_sheet(name);
  // The size check comes before parsing, and the shared strings must be loaded before the cells,
  // since read_cell_value turns indexes into text at once.
  check_cell_count(package.part(part), name);
  load_shared_strings();
  pugi::xml_document document = parse_xml(package.part(part), part, kReadOptions);
  auto sheet = std::make_unique<Sheet>(std::string(name));
  // Without <sheetData> this is a null node, the loop does not run, and the sheet reads as empty.
  // Opening the same sheet for editing throws instead, because there is nowhere to add rows.
  pugi::xml_node sheet_data = child_named(document.document_element(), "sheetData");
  int row_index = 0;
  for (pugi::xml_node row = sheet_data.first_child(); row; row = row.next_sibling()) {
    if (local_name(row) != "row") continue;
    row_index = row_number_of(row, row_index, sheet->name());
    // The column count starts anew in each row, because implied positions run from the row's first
    // cell.
    int column = 0;
    for (pugi::xml_node cell = row.first_child(); cell; cell = cell.next_sibling()) {
      if (local_name(cell) != "c") continue;
      column = column_number_of(cell, column);
      sheet->put(row_index, column, read_cell_value(cell, shared_strings, CellPlace{sheet->name(), row_index, column}));
    }
  }
  return sheet;
}

Sheet& Workbook::State::model(std::string_view name) {
  auto found = sheets.find(name);
  // Later calls return the same object, so a sheet reference held by a caller shows values set
  // afterwards.
  if (found != sheets.end()) return *found->second;
  return *sheets.emplace(std::string(name), parse_sheet(name)).first->second;
}

EditableSheet& Workbook::State::editable(std::string_view name) {
  auto found = edits.find(name);
  if (found != edits.end()) return *found->second;
  auto edit = std::make_unique<EditableSheet>();
  edit->part_name = part_of_sheet(name);
  check_cell_count(package.part(edit->part_name), name);
  // Built from the package part and not from the model, so styles, formulas and other markup that
  // the model does not hold survive a save.
  edit->document = parse_xml(package.part(edit->part_name), edit->part_name, kEditOptions);
  pugi::xml_node root = edit->document.document_element();
  edit->prefix = std::string(prefix_of(root));
  edit->sheet_data = child_named(root, "sheetData");
  if (!edit->sheet_data) throw XlsxError(fmt::format("sheet \"{}\" has no cell data", name));
  int row_index = 0;
  for (pugi::xml_node row = edit->sheet_data.first_child(); row; row = row.next_sibling()) {
    if (local_name(row) != "row") continue;
    row_index = row_number_of(row, row_index, std::string(name));
    // Implied numbers are written out now, because a row inserted later would otherwise shift the
    // rows that count from their predecessor.
    if (!row.attribute("r")) row.append_attribute("r") = row_index;
    edit->rows[row_index] = row;
  }
  return *edits.emplace(std::string(name), std::move(edit)).first->second;
}

// Finds or creates the <c> element of (row, column), keeping rows and cells in
// order. Cells of the row get explicit "r" attributes.
pugi::xml_node Workbook::State::cell_node(EditableSheet& edit, int row, int column) {
  auto found = edit.rows.find(row);
  pugi::xml_node row_node;
  if (found != edit.rows.end()) {
    row_node = found->second;
  } else {
    // The new row goes before the first row with a higher number: with rows 2 and 9 present, row 5
    // is inserted before 9. The map is updated too, so the next call finds it.
    auto next = edit.rows.upper_bound(row);
    std::string row_tag = edit.prefix + "row";
    row_node = next == edit.rows.end() ? edit.sheet_data.append_child(row_tag.c_str())
                                       : edit.sheet_data.insert_child_before(row_tag.c_str(), next->second);
    row_node.append_attribute("r") = row;
    edit.rows[row] = row_node;
  }
  row_node.remove_attribute("spans");  // an optional hint that may no longer hold
  // References are completed before anything is inserted: a cell without one counts from its
  // predecessor and would change column once a new cell stood in front of it.
  int previous = 0;
  for (pugi::xml_node cell = row_node.first_child(); cell; cell = cell.next_sibling()) {
    if (local_name(cell) != "c") continue;
    previous = column_number_of(cell, previous);
    if (!cell.attribute("r")) cell.append_attribute("r") = cell_name(row, previous).c_str();
  }
  previous = 0;
  for (pugi::xml_node cell = row_node.first_child(); cell; cell = cell.next_sibling()) {
    if (local_name(cell) != "c") continue;
    int current = column_number_of(cell, previous);
    if (current == column) return cell;
    // Cells are taken to be in ascending order, so the first one beyond the wanted column marks
    // the insertion point. If none is found, the new cell is appended after the loop.
    if (current > column) {
      pugi::xml_node created = row_node.insert_child_before((edit.prefix + "c").c_str(), cell);
      created.append_attribute("r") = cell_name(row, column).c_str();
      return created;
    }
    previous = current;
  }
  pugi::xml_node created = row_node.append_child((edit.prefix + "c").c_str());
  created.append_attribute("r") = cell_name(row, column).c_str();
  return created;
}

// Removes value and formula of a cell. When the cell is the anchor of a shared
// formula, the other cells of that group keep their cached values as constants
// (their formula text lived in the anchor).
void Workbook::State::clear_value(EditableSheet& edit, pugi::xml_node cell) {
  for (pugi::xml_node child = cell.first_child(); child;) {
    // The successor is fetched first, because removing `child` invalidates it.
    pugi::xml_node next = child.next_sibling();
    std::string_view name = local_name(child);
    if (name == "f") {
      formula_removed = true;
      // In a shared group only the anchor carries `ref`. Clearing an ordinary member leaves the
      // rest of the group alone.
      bool shared_anchor = std::string_view(child.attribute("t").value()) == "shared" && child.attribute("ref");
      std::string group = child.attribute("si").value();
      if (shared_anchor) {
        // Members are matched by their `si` number over all rows of the sheet. Only <f> is removed
        // from them, so <v> remains as a constant; the anchor's own formula is passed over here
        // and removed below.
        for (auto& [index, row] : edit.rows) {
          for (pugi::xml_node other = row.first_child(); other; other = other.next_sibling()) {
            pugi::xml_node f = child_named(other, "f");
            if (f && f != child && std::string_view(f.attribute("t").value()) == "shared" &&
                group == f.attribute("si").value()) {
              other.remove_child(f);
            }
          }
        }
      }
    }
    if (name == "f" || name == "v" || name == "is") cell.remove_child(child);
    child = next;
  }
  // The old type would misread the next value: a number written under t="s" would be taken for a
  // shared string index. `cm` and `vm` point to metadata of the old content. The style attribute
  // is not touched, so the cell keeps its formatting.
  cell.remove_attribute("t");
  cell.remove_attribute("cm");
  cell.remove_attribute("vm");
}

// Removes the calculation chain, its relationship and its content type.
void Workbook::State::drop_calc_chain() {
  // The chain lists the cells that hold formulas, and an entry for a cell without one can make
  // Excel report a damaged file. It is optional and gets rebuilt on calculation, so it can be
  // dropped whole.
  std::string chain_part;
  for (const Relationship& relationship : read_relationships(package, workbook_part)) {
    if (type_is(relationship, "calcChain")) chain_part = relationship.target;
  }
  if (chain_part.empty()) return;
  package.remove_part(chain_part);

  // This part is known to exist, since the chain was found through it.
  std::string rels = rels_part_of(workbook_part);
  pugi::xml_document rels_document = parse_xml(package.part(rels), rels, kEditOptions);
  pugi::xml_node rels_root = rels_document.document_element();
  for (pugi::xml_node node = rels_root.first_child(); node;) {
    pugi::xml_node next = node.next_sibling();
    if (local_name(node) == "Relationship" && node.attribute("Type").value() == kCalcChainType) {
      rels_root.remove_child(node);
    }
    node = next;
  }
  package.set_part(rels, serialize(rels_document));

  const std::string types = "[Content_Types].xml";
  if (!package.has_part(types)) return;
  pugi::xml_document types_document = parse_xml(package.part(types), types, kEditOptions);
  pugi::xml_node types_root = types_document.document_element();
  for (pugi::xml_node node = types_root.first_child(); node;) {
    pugi::xml_node next = node.next_sibling();
    // Content types name parts with a leading slash; resolving "/xl/calcChain.xml" gives
    // "xl/calcChain.xml", the form used for `chain_part`.
    if (local_name(node) == "Override" && resolve_target("", node.attribute("PartName").value()) == chain_part) {
      types_root.remove_child(node);
    }
    node = next;
  }
  package.set_part(types, serialize(types_document));
}

// ---------------------------------------------------------------- workbook

namespace {

// The relationship decides first, because the format does not fix the workbook's name; the
// customary path is only a fallback. A relationship whose target is not in the package is passed
// over.
std::string find_workbook_part(const Package& package, const std::filesystem::path& path) {
  for (const Relationship& relationship : read_relationships(package, "")) {
    if (type_is(relationship, "officeDocument") && package.has_part(relationship.target)) {
      return relationship.target;
    }
  }
  if (package.has_part("xl/workbook.xml")) return "xl/workbook.xml";
  throw XlsxError(fmt::format("{} is not a workbook file: it holds no workbook part", path.filename().string()));
}

}  // namespace

Workbook::Workbook(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defined here because State is complete only in this file, which unique_ptr needs to destroy it.
// A moved-from workbook has no state and may only be destroyed or assigned to.
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;
Workbook::~Workbook() = default;

Workbook Workbook::open(const std::filesystem::path& path, const PackageLimits& limits) {
  auto state = std::make_unique<State>();
  state->path = path;
  state->package = Package::read(path, limits);
  state->workbook_part = find_workbook_part(state->package, path);

  // Sheets refer to their parts by relationship id, so the ids are collected before the sheet list
  // is read. No cell data is parsed yet.
  std::map<std::string, std::string> targets;
  for (const Relationship& relationship : read_relationships(state->package, state->workbook_part)) {
    targets[relationship.id] = relationship.target;
    if (type_is(relationship, "sharedStrings")) state->shared_strings_part = relationship.target;
  }
  pugi::xml_document document =
      parse_xml(state->package.part(state->workbook_part), state->workbook_part, kReadOptions);
  pugi::xml_node sheets = child_named(document.document_element(), "sheets");
  for (pugi::xml_node sheet = sheets.first_child(); sheet; sheet = sheet.next_sibling()) {
    if (local_name(sheet) != "sheet") continue;
    // The link is the prefixed "r:id" attribute; sheet names and parts are then pushed together so
    // that the two lists stay parallel.
    auto target = targets.find(attribute_named(sheet, "id", true).value());
    if (target == targets.end()) {
      throw XlsxError(fmt::format("sheet \"{}\" of {} has no part", sheet.attribute("name").value(),
                                  path.filename().string()));
    }
    state->sheet_names.push_back(sheet.attribute("name").value());
    state->sheet_parts.push_back(target->second);
  }
  if (state->shared_strings_part.empty() && state->package.has_part("xl/sharedStrings.xml")) {
    state->shared_strings_part = "xl/sharedStrings.xml";
  }
  return Workbook(std::move(state));
}

const std::filesystem::path& Workbook::path() const { return state_->path; }

const std::vector<std::string>& Workbook::sheet_names() const { return state_->sheet_names; }

bool Workbook::has_sheet(std::string_view name) const {
  return std::find(state_->sheet_names.begin(), state_->sheet_names.end(), name) != state_->sheet_names.end();
}

const Sheet& Workbook::sheet(std::string_view name) { return state_->model(name); }

namespace {

void expand_dimension(pugi::xml_node root, int row, int column) {
  pugi::xml_node dimension = child_named(root, "dimension");
  if (!dimension) return;
  std::string_view ref = dimension.attribute("ref").value();
  std::size_t colon = ref.find(':');
  try {
    // Without a colon, substr takes the whole text and both corners are the same cell. The range
    // then grows to take in the new cell: "B2:C5" with row 7, column 1 becomes "A2:C7".
    CellRef first = parse_cell_ref(ref.substr(0, colon));
    CellRef last = colon == std::string_view::npos ? first : parse_cell_ref(ref.substr(colon + 1));
    first = {std::min(first.row, row), std::min(first.column, column)};
    last = {std::max(last.row, row), std::max(last.column, column)};
    dimension.attribute("ref").set_value(
        (cell_name(first.row, first.column) + ":" + cell_name(last.row, last.column)).c_str());
  } catch (const XlsxError&) {
    dimension.parent().remove_child(dimension);  // unreadable hint: leave it out
  }
}

void check_position(int row, int column) {
  checked_index(row, kMaxRow, fmt::format("row {}", row));
  checked_index(column, kMaxColumn, fmt::format("column {}", column));
}

}  // namespace

void Workbook::set_number(std::string_view sheet_name, int row, int column, double value) {
  check_position(row, column);
  // Infinity and NaN have no number form in a cell.
  if (!std::isfinite(value)) throw XlsxError(fmt::format("cannot store {} in a cell", value));
  // Both copies are fetched before either value changes, so an unknown sheet or malformed XML
  // throws with the cell as it was. The model is updated last, after the document has been edited.
  Sheet& model = state_->model(sheet_name);
  EditableSheet& edit = state_->editable(sheet_name);
  pugi::xml_node cell = state_->cell_node(edit, row, column);
  state_->clear_value(edit, cell);
  // No type attribute is written, because clear_value removed the old one and a missing type means
  // a number.
  cell.append_child((edit.prefix + "v").c_str()).text().set(shortest_number_text(value).c_str());
  expand_dimension(edit.document.document_element(), row, column);
  model.put(row, column, CellValue::of_number(value));
}

void Workbook::set_text(std::string_view sheet_name, int row, int column, std::string_view value) {
  check_position(row, column);
  Sheet& model = state_->model(sheet_name);
  EditableSheet& edit = state_->editable(sheet_name);
  pugi::xml_node cell = state_->cell_node(edit, row, column);
  state_->clear_value(edit, cell);
  // The text is stored in the cell itself, so the shared string table, which other cells may use,
  // needs no change.
  cell.append_attribute("t") = "inlineStr";
  pugi::xml_node text = cell.append_child((edit.prefix + "is").c_str()).append_child((edit.prefix + "t").c_str());
  std::string stored = encode_escapes(value);
  // Without this attribute, programs reading the file may strip whitespace at either end of the
  // text.
  if (!stored.empty() && (std::isspace(static_cast<unsigned char>(stored.front())) ||
                          std::isspace(static_cast<unsigned char>(stored.back())))) {
    text.append_attribute("xml:space") = "preserve";
  }
  text.text().set(stored.c_str());
  expand_dimension(edit.document.document_element(), row, column);
  // The model takes the original text, not the escaped form, which matches what decoding the
  // stored cell would give.
  model.put(row, column, CellValue::of_text(std::string(value)));
}

void Workbook::set_empty(std::string_view sheet_name, int row, int column) {
  check_position(row, column);
  Sheet& model = state_->model(sheet_name);
  EditableSheet& edit = state_->editable(sheet_name);
  // The <c> element stays, and is created if it was not there, so an existing cell keeps its style
  // while its value reads as absent.
  state_->clear_value(edit, state_->cell_node(edit, row, column));
  expand_dimension(edit.document.document_element(), row, column);
  model.put(row, column, CellValue{});
}

void Workbook::save() { save_as(state_->path); }

void Workbook::save_as(const std::filesystem::path& path) {
  // The edited documents stay open after saving, so later setters build on them and a further save
  // writes them again. The stored path does not change either: save() still goes to the file that
  // was opened.
  for (auto& [name, edit] : state_->edits) {
    state_->package.set_part(edit->part_name, serialize(edit->document));
  }
  // Must come before the write, so that the file does not carry a chain naming removed formulas.
  // On later saves the chain's relationship is no longer found and the call returns early.
  if (state_->formula_removed) state_->drop_calc_chain();
  state_->package.write(path);
}

}  // namespace velk::xlsx
