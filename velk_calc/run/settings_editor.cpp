/*
 * Resolves the editor's folder and program, checks that the program is a regular file, then spawns
 * it detached; a missing file or a failed spawn ends in a warning line and false.
 */
#include "settings_editor.h"

#include <system_error>

#include "common.h"
#include "platform.h"

namespace velk {

bool open_quennet(const std::filesystem::path& install_dir) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path folder = fs::absolute(install_dir / quennet_folder, error);
  const fs::path program = folder / quennet_program;
  // `error` is tested first because is_regular_file overwrites it.
  if (error || !fs::is_regular_file(program, error)) {
    LOG_WARNING("settings editor not started: {} is missing", program.string());
    return false;
  }
  try {
    const platform::ProcessId pid = platform::spawn_detached(program.string(), {}, folder.string());
    LOG_INFO("settings editor started: {} (pid {})", program.string(), pid);
    return true;
  } catch (const std::exception& e) {
    LOG_WARNING("settings editor not started: {}", e.what());
    return false;
  }
}

}  // namespace velk
