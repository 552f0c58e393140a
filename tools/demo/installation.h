// Writes a complete demo installation: workbooks, configuration, settings,
// pictures, usage notes and (when built) the editor's folder.
#pragma once

#include <filesystem>

#include "tools/demo/validate.h"

namespace velk::demo {

// Builds the installation in a fresh folder beside `install_dir`, checks it
// and moves it into place. Returns the problems found; on problems the old
// installation is left as it was. `editor_dir` is copied in as
// "velk_calc_quennet_py" when it exists.
Problems make_installation(const std::filesystem::path& install_dir, const std::filesystem::path& editor_dir);

// Runs every check on an existing installation.
Problems verify_installation(const std::filesystem::path& install_dir);

}  // namespace velk::demo
