/*
 * Inspects an installation on disk and collects readable messages in Problems lists, so one run
 * can report many faults. The helpers append to a list owned by the public function that calls
 * them. check_pictures decodes image files, check_grid compares the catalog with the game data and
 * the files present, and check_readers loads the configuration and workbooks. Exceptions become
 * messages in check_readers alone; in the other two they reach the caller.
 */
#include "tools/demo/validate.h"

#include <QImageReader>

#include <set>

#include "tools/demo/fixed_pictures.h"
#include "config.h"
#include "const.h"
#include "game_data.h"
#include "setting.h"
#include "xlsx.h"

namespace velk::demo {

namespace fs = std::filesystem;

namespace {

QString q(const fs::path& path) { return QString::fromStdString(path.string()); }

// Decodes all frames; returns the frame count, 0 when the file does not decode.
int decoded_frames(const fs::path& path, QSize* size = nullptr) {
  QImageReader reader(q(path));
  int frames = 0;
  // read() gives a null image at the end and on an error alike, so a file damaged after its third
  // frame counts as 3.
  for (QImage image = reader.read(); !image.isNull(); image = reader.read()) {
    // Overwritten for each frame, so the caller gets the size of the last one; it is left
    // untouched when nothing decodes.
    if (size) *size = image.size();
    ++frames;
    // For a format without animation, one decoded image is the whole answer, and another read
    // would not be a further frame.
    if (!reader.supportsAnimation()) break;
  }
  return frames;
}

// Looks at the direct entries of the folder and expects each to be a picture, so a stray text file
// or a subfolder is reported as well.
void check_folder(const fs::path& dir, Problems& problems) {
  if (!fs::is_directory(dir)) {
    problems.push_back("missing folder " + dir.string());
    return;
  }
  for (const auto& entry : fs::directory_iterator(dir)) {
    const fs::path& path = entry.path();
    int frames = decoded_frames(path);
    if (frames == 0) problems.push_back("does not decode: " + path.string());
    // A GIF that doesn't decode has 0 frames and therefore gets both messages.
    if (path.extension() == ".gif" && frames < 2) problems.push_back("gif without animation: " + path.string());
  }
}

// Records a missing path and also returns the result, so a caller can skip work that needs the
// file.
bool exists(const fs::path& path, Problems& problems) {
  if (fs::exists(path)) return true;
  problems.push_back("missing " + path.string());
  return false;
}

void check_config(const fs::path& install_dir, Problems& problems) {
  ConfigLoadOutcome outcome = try_load_config((install_dir / "config.toml").string(), false);
  // The layout is compared only after a successful load, because the comparison reads config().
  if (!outcome.ok) problems.push_back("config.toml does not load: " + outcome.message);
  else if (config()->ui.layout.equip_block_infos != default_equip_block_infos())
    problems.push_back("config.toml does not leave the default block layout");
}

void check_game_data(const fs::path& install_dir, Problems& problems) {
  xlsx::Workbook workbook = xlsx::Workbook::open(install_dir / "DATA.xlsx");
  StartupGameData startup = read_startup_game_data(workbook);
  for (const std::string& job : startup.jobs)
    if (get_job_weapons(startup, job).empty()) problems.push_back("job without weapons: " + job);
  CalcGameData calc = read_calc_game_data(workbook);
  for (const NumberTable* table : {&calc.opt_one, &calc.opt_buf})
    for (const auto& [code, row] : *table)
      if (code.size() != 3 && !row.all_numbers()) problems.push_back("row with empty cells: " + code);
  // Each skill needs one value more than its maximum level: a maximum of 20 calls for at least 21.
  // The end() test comes first, so a missing skill is never dereferenced.
  for (const auto& [skill, max_level] : max_skill_level_map()) {
    auto it = calc.opt_buflvl.find(skill);
    if (it == calc.opt_buflvl.end() || it->second.values.size() < static_cast<size_t>(max_level) + 1)
      problems.push_back("skill row missing or short: " + skill);
  }
}

// Works by elimination: it starts with the codes that need a row, erases each one found in the
// sheet "one", and reports what is left.
void check_save_workbook(const fs::path& install_dir, Problems& problems) {
  xlsx::Workbook data = xlsx::Workbook::open(install_dir / "DATA.xlsx");
  std::set<std::string> need_save = read_startup_game_data(data).need_save_equip_indexes;
  xlsx::Workbook save = xlsx::Workbook::open(install_dir / "preset.xlsx");
  if (!save.has_sheet("custom")) problems.push_back("preset.xlsx without sheet custom");
  const xlsx::Sheet& one = save.sheet("one");
  // Stops at row 1300 because the save area checked below starts at A1301. Erasing a text that
  // isn't in the set does nothing, so blank or additional rows do no harm.
  for (int row = 1; row <= 1300; ++row) need_save.erase(one.cell(row, 1).to_text());
  for (const auto& code : need_save) problems.push_back("preset.xlsx lacks a row for " + code);
  if (one.cell("A1301").to_text() != "存档名" || one.cell("A1313").to_text().empty())
    problems.push_back("preset.xlsx without save area");
}

// The settings files load and pass their checks; every named save has its
// own item in the per-account file.
void check_settings_files(const fs::path& install_dir, Problems& problems) {
  SettingsLoadOutcome outcome = read_settings(install_dir);
  if (!outcome.ok) {
    problems.push_back("settings do not load: " + outcome.message);
    // The checks below dereference outcome.settings, so a failed load has to end here.
    return;
  }
  if (setting_names(*outcome.settings, setting_styles).empty() || setting_names(*outcome.settings, setting_creatures).empty())
    problems.push_back("settings without titles or pets");
  xlsx::Workbook save = xlsx::Workbook::open(install_dir / "preset.xlsx");
  const xlsx::Sheet& custom = save.sheet("custom");
  // Save names are taken from column 5 of the sheet "custom"; rows with an empty cell there are
  // skipped.
  for (int row = 1; row <= custom.max_row(); ++row) {
    std::string name = custom.cell(row, 5).to_text();
    if (!name.empty() && !get_setting(*outcome.settings, setting_account_other_bonus_attributes, name))
      problems.push_back("no settings item for save " + name);
  }
}

}  // namespace

Problems check_pictures(const fs::path& install_dir) {
  Problems problems;
  for (const char* folder : {"image", "set_name", "ext_img"}) check_folder(install_dir / folder, problems);
  for (const FixedPicture& picture : fixed_pictures()) {
    fs::path path = install_dir / "ext_img" / picture.file;
    QSize size;
    // The conditions run in order: a missing file is recorded by exists, and one that doesn't
    // decode has no size to compare, so neither is reported as having the wrong size.
    if (exists(path, problems) && decoded_frames(path, &size) > 0 && size != QSize(picture.width, picture.height))
      problems.push_back("wrong size: " + path.string());
  }
  return problems;
}

Problems check_grid(const Catalog& catalog, const fs::path& install_dir) {
  Problems problems;
  xlsx::Workbook data = xlsx::Workbook::open(install_dir / "DATA.xlsx");
  StartupGameData startup = read_startup_game_data(data);
  for (const std::string& code : catalog.grid.codes()) {
    if (!startup.equip_index_to_realname.count(code)) problems.push_back("grid code without name: " + code);
    // The result of exists is ignored on purpose; the call is made for the message it adds.
    exists(install_dir / "image" / (code + "n.png"), problems);
    exists(install_dir / "image" / (code + "d.png"), problems);
  }
  for (const std::string& set_index : catalog.grid.set_indexes) {
    exists(install_dir / "set_name" / (set_index + ".png"), problems);
    exists(install_dir / "set_name" / (set_index + "f.png"), problems);
  }
  return problems;
}

Problems check_readers(const fs::path& install_dir) {
  Problems problems;
  // Turns an exception into a message under the given label, so an unreadable workbook doesn't
  // keep the later checks from running. Problems added before the exception stay in the list.
  auto guarded = [&](const std::string& what, auto&& check) {
    try {
      check();
    } catch (const std::exception& error) {
      problems.push_back(what + ": " + error.what());
    }
  };
  guarded("config.toml", [&] { check_config(install_dir, problems); });
  guarded("DATA.xlsx", [&] { check_game_data(install_dir, problems); });
  guarded("preset.xlsx", [&] { check_save_workbook(install_dir, problems); });
  guarded("setting", [&] { check_settings_files(install_dir, problems); });
  return problems;
}

}  // namespace velk::demo
