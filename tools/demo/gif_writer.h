// Animated GIF files from QImage frames, written with giflib. Colours are
// mapped onto a fixed palette (colour cube and grey ramp); pixels with less
// than half opacity become transparent.
#pragma once

#include <QImage>
#include <filesystem>
#include <vector>

namespace velk::demo {

// Writes the frames (all of one size) as a looping GIF with the given delay
// per frame in hundredths of a second. Throws std::runtime_error on failure.
void write_animated_gif(const std::filesystem::path& path, const std::vector<QImage>& frames,
                        int delay_centiseconds);

}  // namespace velk::demo
