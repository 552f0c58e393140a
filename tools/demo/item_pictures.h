// The folder "image": a ticked ("n") and an unticked ("d") PNG tile for every
// piece and weapon, and an animated GIF for every god piece's ticked picture.
#pragma once

#include <filesystem>

#include "tools/demo/catalog.h"

namespace velk::demo {

inline constexpr int kGodGifFrames = 4;

void write_item_pictures(const Catalog& catalog, const std::filesystem::path& image_dir);

}  // namespace velk::demo
