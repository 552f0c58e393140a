// The folder "ext_img": backgrounds, buttons, labels, the tooltip background
// and the window icon of the main and result windows.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velk::demo {

struct FixedPicture {
  std::string file;  // name inside "ext_img"
  int width;
  int height;
};

// Every fixed picture the windows load, with its size.
const std::vector<FixedPicture>& fixed_pictures();

void write_fixed_pictures(const std::filesystem::path& ext_img_dir);

}  // namespace velk::demo
