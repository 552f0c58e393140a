/*
 * Generates the demo data from one catalog, writes it to a staging folder, runs the checks on what
 * was written and swaps the folder in when no problem is found. The same catalog feeds writing and
 * checking.
 */
#include "tools/demo/installation.h"

#include "tools/demo/accounts.h"
#include "tools/demo/catalog.h"
#include "tools/demo/config_file.h"
#include "tools/demo/data_workbook.h"
#include "tools/demo/fixed_pictures.h"
#include "tools/demo/item_pictures.h"
#include "tools/demo/demo_saves.h"
#include "tools/demo/set_pictures.h"
#include "tools/demo/settings_files.h"
#include "tools/demo/usage_notes.h"

namespace velk::demo {

namespace fs = std::filesystem;

namespace {

// The accounts are built once and go into both the save workbook and the settings files, so the
// two agree. The folder should start empty: the recursive copy at the end has no overwrite option
// and fails on existing files.
void write_all(const Catalog& catalog, const fs::path& dir, const fs::path& editor_dir) {
  fs::create_directories(dir);
  auto accounts = demo_accounts(catalog);
  write_data_workbook(catalog, dir / "DATA.xlsx");
  write_save_workbook(catalog, accounts, dir / "preset.xlsx");
  write_config_file(dir / "config.toml");
  write_settings_files(accounts, dir / "setting");
  write_item_pictures(catalog, dir / "image");
  write_set_pictures(catalog, dir / "set_name");
  write_fixed_pictures(dir / "ext_img");
  write_usage_notes(dir);
  fs::create_directories(dir / "logs");
  if (!editor_dir.empty() && fs::is_directory(editor_dir))
    fs::copy(editor_dir, dir / "velk_calc_quennet_py", fs::copy_options::recursive);
}

void append(Problems& all, Problems more) { all.insert(all.end(), more.begin(), more.end()); }

Problems verify(const Catalog& catalog, const fs::path& dir) {
  Problems problems = check_readers(dir);
  append(problems, check_grid(catalog, dir));
  append(problems, check_pictures(dir));
  return problems;
}

}  // namespace

Problems make_installation(const fs::path& install_dir, const fs::path& editor_dir) {
  fs::path staging = install_dir;
  // Appends to the name instead of adding a path level: "demo" becomes "demo.new" beside it, so
  // the final rename stays within one parent folder.
  staging += ".new";
  // Drops leftovers of an earlier run, since a run that finds problems leaves its staging folder
  // behind.
  fs::remove_all(staging);
  Catalog catalog = build_catalog();
  write_all(catalog, staging, editor_dir);
  Problems problems = verify(catalog, staging);
  if (!problems.empty()) return problems;
  // A rename cannot replace a folder that still has content.
  fs::remove_all(install_dir);
  fs::rename(staging, install_dir);
  return problems;
}

Problems verify_installation(const fs::path& install_dir) { return verify(build_catalog(), install_dir); }

}  // namespace velk::demo
