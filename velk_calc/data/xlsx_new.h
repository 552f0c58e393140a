// New workbooks written with libxlsxwriter (export, demo data, fixtures).
//
// The workbook is built in memory and written by save() into a temporary file
// beside the target, which then replaces the target; without save() nothing is
// left on disk. Rows and columns count from 1, as in xlsx.h.
//
// Errors: XlsxError (bad sheet name, cell out of range, write failure).
// Threads: one thread per NewWorkbook.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "xlsx.h"

struct lxw_workbook;
struct lxw_worksheet;

namespace velk::xlsx {

struct NewWorkbookOptions {
  // Rows are flushed as they are finished (rows must then be written in
  // order); strings are stored inline instead of in the shared table.
  bool constant_memory = false;
};

class NewSheet {
 public:
  void write_number(int row, int column, double value);
  void write_text(int row, int column, std::string_view value);
  void write_boolean(int row, int column, bool value);
  // A formula ("=A1*2") stored with the given cached result.
  void write_formula(int row, int column, const std::string& formula, double cached_value);
  // Absent values write nothing; errors are not supported.
  void write_value(int row, int column, const CellValue& value);
  void set_column_width(int first_column, int last_column, double width);

 private:
  friend class NewWorkbook;
  explicit NewSheet(lxw_worksheet* sheet) : sheet_(sheet) {}
  lxw_worksheet* sheet_;
};

class NewWorkbook {
 public:
  explicit NewWorkbook(std::filesystem::path target, NewWorkbookOptions options = {});
  NewWorkbook(const NewWorkbook&) = delete;
  NewWorkbook& operator=(const NewWorkbook&) = delete;
  ~NewWorkbook();

  // Appends a sheet. The handle stays valid until save() or destruction.
  NewSheet add_sheet(const std::string& name);

  // Writes the file and replaces the target. Call once.
  void save();

 private:
  std::filesystem::path target_;
  std::filesystem::path temp_;
  lxw_workbook* workbook_;
};

}  // namespace velk::xlsx
