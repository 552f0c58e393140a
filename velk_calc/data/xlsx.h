// Reading stored cell values of .xlsx workbooks and writing cells into them.
//
// Workbook::open reads the whole package into memory (bounded by PackageLimits)
// and closes the file at once; sheets are parsed on first use. Cells hold stored
// values only: a formula cell gives its cached value, never the formula.
//
// Writing sets cells to a number, a text (inline string) or empty, creating rows
// and cells in order where needed; the written cell loses its formula and style
// is kept. Only the edited sheets change; when a formula was removed the
// calculation chain is dropped (with its relationship and content type) so that
// spreadsheet programs rebuild it. save() writes a new package beside the file
// and renames it over the old one.
//
// Rows and columns count from 1. Memory grows with the cells a sheet holds, not
// with its extent; a sheet of more than kMaxCellsPerSheet cells is refused
// (XlsxError) before it is parsed. Errors: XlsxError. Threads: a Workbook is
// used by one thread at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xlsx_package.h"

namespace velk::xlsx {

// Far more than the program's workbooks hold; parsing this many takes about
// 100 MB.
inline constexpr std::size_t kMaxCellsPerSheet = 500000;

enum class CellType { absent, number, text, boolean, error };

// A stored cell value. `text` holds the text of a text cell and the code of an
// error cell ("#DIV/0!"); `number` holds numbers and booleans (0 or 1).
struct CellValue {
  CellType type = CellType::absent;
  double number = 0;
  std::string text;

  static CellValue of_number(double value) { return {CellType::number, value, {}}; }
  static CellValue of_text(std::string value) { return {CellType::text, 0, std::move(value)}; }
  static CellValue of_boolean(bool value) { return {CellType::boolean, value ? 1.0 : 0.0, {}}; }
  static CellValue of_error(std::string code) { return {CellType::error, 0, std::move(code)}; }

  bool is_absent() const { return type == CellType::absent; }
  bool is_number() const { return type == CellType::number; }
  bool is_text() const { return type == CellType::text; }
  // Absent or empty text.
  bool is_empty() const { return is_absent() || (is_text() && text.empty()); }

  // The value as text: texts as they are, numbers as their shortest digits
  // (11360 -> "11360", 0.5 -> "0.5"), booleans "TRUE"/"FALSE", errors their
  // code, absent "".
  std::string to_text() const;

  bool operator==(const CellValue&) const = default;
};

// "A" -> 1, "AD" -> 30. Throws XlsxError for anything but 1 to 3 letters up to XFD.
int column_index(std::string_view letters);
// 1 -> "A", 30 -> "AD".
std::string column_letters(int column);

struct CellRef {
  int row = 0;
  int column = 0;
  bool operator==(const CellRef&) const = default;
};
// "B14" -> {14, 2}. Throws XlsxError on a malformed address.
CellRef parse_cell_ref(std::string_view address);
std::string cell_name(int row, int column);

// One row that holds at least one cell element; cells sorted by column.
struct SheetRow {
  int index = 0;
  std::vector<std::pair<int, CellValue>> cells;

  // The cell at `column`, or an absent value.
  const CellValue& cell(int column) const;
};

// The stored values of one worksheet. Rows sorted by index; a styled cell
// without a value counts as used.
class Sheet {
 public:
  explicit Sheet(std::string name) : name_(std::move(name)) {}

  const std::string& name() const { return name_; }
  const std::vector<SheetRow>& rows() const { return rows_; }
  // Last row and column holding a cell; 0 for an empty sheet.
  int max_row() const { return rows_.empty() ? 0 : rows_.back().index; }
  int max_column() const { return max_column_; }

  const CellValue& cell(int row, int column) const;
  const CellValue& cell(std::string_view address) const;

  // Records a value (used by the parser and by writes).
  void put(int row, int column, CellValue value);

 private:
  std::string name_;
  std::vector<SheetRow> rows_;
  int max_column_ = 0;
};

class Workbook {
 public:
  // Reads the package and its sheet list. Throws XlsxError when the file is
  // missing, not a zip, has no workbook part or a malformed workbook part.
  static Workbook open(const std::filesystem::path& path, const PackageLimits& limits = {});

  Workbook(Workbook&&) noexcept;
  Workbook& operator=(Workbook&&) noexcept;
  ~Workbook();

  const std::filesystem::path& path() const;
  // Sheet names in workbook order.
  const std::vector<std::string>& sheet_names() const;
  bool has_sheet(std::string_view name) const;
  // Parses the sheet on first use. Throws XlsxError for a missing sheet or
  // malformed sheet XML.
  const Sheet& sheet(std::string_view name);

  void set_number(std::string_view sheet_name, int row, int column, double value);
  void set_text(std::string_view sheet_name, int row, int column, std::string_view value);
  // Removes the value (and formula) but keeps the cell's style.
  void set_empty(std::string_view sheet_name, int row, int column);

  // Writes the package to path() (or `path`) through a temporary file.
  void save();
  void save_as(const std::filesystem::path& path);

 private:
  struct State;
  explicit Workbook(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace velk::xlsx
