/*
 * Builds new workbooks through libxlsxwriter, which counts rows and columns from 0 and returns
 * error codes, where callers here count from 1 and get an XlsxError. NewWorkbook hands out
 * NewSheet handles that borrow the library's worksheet, so cells are written between add_sheet()
 * and save(). save() closes the library's workbook into the temporary file, then moves that over
 * the target. A null workbook_ marks the saved state for add_sheet(), save() and the destructor.
 */
#include "xlsx_new.h"

#include <xlsxwriter.h>

#include <fmt/format.h>

namespace velk::xlsx {
namespace {

void check(lxw_error error, int row, int column) {
  if (error != LXW_NO_ERROR) {
    throw XlsxError(fmt::format("cannot write cell {}: {}", cell_name(row, column), lxw_strerror(error)));
  }
}

lxw_row_t row_of(int row) {
  // Tested before the cast: the library's row type is unsigned, so 0 - 1 would wrap to a huge row.
  // Row 1 becomes 0.
  if (row < 1) throw XlsxError(fmt::format("row {} is out of range", row));
  return static_cast<lxw_row_t>(row - 1);
}

lxw_col_t column_of(int column) {
  if (column < 1) throw XlsxError(fmt::format("column {} is out of range", column));
  return static_cast<lxw_col_t>(column - 1);
}

}  // namespace

void NewSheet::write_number(int row, int column, double value) {
  check(worksheet_write_number(sheet_, row_of(row), column_of(column), value, nullptr), row, column);
}

void NewSheet::write_text(int row, int column, std::string_view value) {
  // The library wants a NUL-terminated string, which a string_view does not promise.
  std::string text(value);
  check(worksheet_write_string(sheet_, row_of(row), column_of(column), text.c_str(), nullptr), row, column);
}

void NewSheet::write_boolean(int row, int column, bool value) {
  check(worksheet_write_boolean(sheet_, row_of(row), column_of(column), value, nullptr), row, column);
}

void NewSheet::write_formula(int row, int column, const std::string& formula, double cached_value) {
  check(worksheet_write_formula_num(sheet_, row_of(row), column_of(column), formula.c_str(), nullptr,
                                    cached_value),
        row, column);
}

void NewSheet::write_value(int row, int column, const CellValue& value) {
  switch (value.type) {
    case CellType::absent:
      return;
    case CellType::number:
      return write_number(row, column, value.number);
    case CellType::text:
      return write_text(row, column, value.text);
    case CellType::boolean:
      return write_boolean(row, column, value.number != 0);
    case CellType::error:
      throw XlsxError(fmt::format("cannot write the error value {} into cell {}", value.text,
                                  cell_name(row, column)));
  }
}

void NewSheet::set_column_width(int first_column, int last_column, double width) {
  // A width has no row, so check() gets row 1 just to name a cell: a failure for column 3 reports
  // C1.
  check(worksheet_set_column(sheet_, column_of(first_column), column_of(last_column), width, nullptr), 1,
        first_column);
}

NewWorkbook::NewWorkbook(std::filesystem::path target, NewWorkbookOptions options)
    : target_(std::move(target)), temp_(temp_path_beside(target_)) {
  lxw_workbook_options lxw_options{};
  lxw_options.constant_memory = options.constant_memory ? LXW_TRUE : LXW_FALSE;
  workbook_ = workbook_new_opt(temp_.c_str(), &lxw_options);
  if (workbook_ == nullptr) throw XlsxError(fmt::format("cannot create a workbook for {}", target_.string()));
}

NewWorkbook::~NewWorkbook() {
  if (workbook_ == nullptr) return;
  // Closing is how the library frees its workbook, but it also writes the file, so the temporary
  // file is removed afterwards.
  workbook_close(workbook_);
  std::error_code ignored;
  std::filesystem::remove(temp_, ignored);
}

NewSheet NewWorkbook::add_sheet(const std::string& name) {
  if (workbook_ == nullptr) throw XlsxError("the workbook is already saved");
  // Asked first because adding a worksheet reports failure as a bare null, without a reason.
  lxw_error invalid = workbook_validate_sheet_name(workbook_, name.c_str());
  if (invalid != LXW_NO_ERROR) {
    throw XlsxError(fmt::format("invalid sheet name \"{}\": {}", name, lxw_strerror(invalid)));
  }
  lxw_worksheet* sheet = workbook_add_worksheet(workbook_, name.c_str());
  if (sheet == nullptr) throw XlsxError(fmt::format("cannot add sheet \"{}\"", name));
  return NewSheet(sheet);
}

void NewWorkbook::save() {
  if (workbook_ == nullptr) throw XlsxError("the workbook is already saved");
  lxw_error error = workbook_close(workbook_);
  // The close frees the workbook even when it fails; clearing the pointer before the throw keeps
  // the destructor from closing it again.
  workbook_ = nullptr;
  if (error != LXW_NO_ERROR) {
    std::error_code ignored;
    std::filesystem::remove(temp_, ignored);
    throw XlsxError(fmt::format("cannot write {}: {}", target_.string(), lxw_strerror(error)));
  }
  replace_with_temp(temp_, target_);
}

}  // namespace velk::xlsx
