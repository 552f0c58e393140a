/*
 * Maps QImage frames onto one fixed 256-colour palette and streams them through giflib as a
 * looping GIF. The palette depends on no image, so each pixel's index is computed arithmetically
 * instead of being searched for. The write order matters: version, screen descriptor with the
 * palette, loop extension, then each frame as a control block, an image descriptor and its lines.
 * Calls routed through check() close the file before throwing.
 */
#include "tools/demo/gif_writer.h"

#include <gif_lib.h>

#include <array>
#include <stdexcept>
#include <string>

namespace velk::demo {

namespace {

constexpr int kTransparentIndex = 0;
constexpr int kCubeSteps = 6;
constexpr int kCubeBase = 1;  // 1 .. 216
constexpr int kGreyBase = kCubeBase + kCubeSteps * kCubeSteps * kCubeSteps;  // 217 .. 255
constexpr int kGreyCount = 256 - kGreyBase;

// Nearest of the six cube levels; 127 is half of 255, so the integer division rounds. For 100:
// (500 + 127) / 255 = 2, which cube_value turns back into 102.
int cube_level(int value) { return (value * (kCubeSteps - 1) + 127) / 255; }
int cube_value(int level) { return level * 255 / (kCubeSteps - 1); }
int grey_value(int level) { return level * 255 / (kGreyCount - 1); }

// Entry 0 keeps its zero colour and is reserved for transparency. The cube fills 1 to 216 and the
// 39 greys fill 217 to 255, so the two ranges must stay in step with palette_index.
std::array<GifColorType, 256> fixed_palette() {
  std::array<GifColorType, 256> palette{};
  for (int r = 0; r < kCubeSteps; ++r)
    for (int g = 0; g < kCubeSteps; ++g)
      for (int b = 0; b < kCubeSteps; ++b) {
        auto& c = palette[kCubeBase + (r * kCubeSteps + g) * kCubeSteps + b];
        c.Red = static_cast<GifByteType>(cube_value(r));
        c.Green = static_cast<GifByteType>(cube_value(g));
        c.Blue = static_cast<GifByteType>(cube_value(b));
      }
  for (int i = 0; i < kGreyCount; ++i) {
    auto v = static_cast<GifByteType>(grey_value(i));
    palette[kGreyBase + i] = {v, v, v};
  }
  return palette;
}

int distance(int r, int g, int b, int r2, int g2, int b2) {
  return (r - r2) * (r - r2) + (g - g2) * (g - g2) + (b - b2) * (b - b2);
}

// Tries the nearest cube colour and the nearest grey and takes the closer one. Grey 100 is 12 away
// from cube value 102 (three channels, 4 each), but grey level 15 is exactly 100, so the result is
// 217 + 15 = 232. A tie goes to the cube: opaque black becomes 1, not the transparent 0.
GifByteType palette_index(QRgb pixel) {
  if (qAlpha(pixel) < 128) return kTransparentIndex;
  int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
  int cr = cube_level(r), cg = cube_level(g), cb = cube_level(b);
  int cube_distance = distance(r, g, b, cube_value(cr), cube_value(cg), cube_value(cb));
  int grey = (r + g + b) / 3;
  int grey_level = (grey * (kGreyCount - 1) + 127) / 255;
  int gv = grey_value(grey_level);
  if (distance(r, g, b, gv, gv, gv) < cube_distance) return static_cast<GifByteType>(kGreyBase + grey_level);
  return static_cast<GifByteType>(kCubeBase + (cr * kCubeSteps + cg) * kCubeSteps + cb);
}

void check(int status, GifFileType* gif, const char* step) {
  if (status == GIF_OK) return;
  int ignored = 0;
  // Read the error code first, because closing frees the gif structure.
  int code = gif ? gif->Error : 0;
  if (gif) EGifCloseFile(gif, &ignored);
  throw std::runtime_error(std::string("gif ") + step + " failed: " + GifErrorString(code));
}

void put_loop_extension(GifFileType* gif) {
  static const unsigned char kApp[] = "NETSCAPE2.0";
  static const unsigned char kLoopForever[] = {1, 0, 0};
  check(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE), gif, "extension");
  // The application block is exactly 11 bytes, without the string's terminator. In the next block,
  // 1 selects the loop setting and the two zero bytes are a repeat count of 0, meaning endless.
  check(EGifPutExtensionBlock(gif, 11, kApp), gif, "extension");
  check(EGifPutExtensionBlock(gif, 3, kLoopForever), gif, "extension");
  check(EGifPutExtensionTrailer(gif), gif, "extension");
}

void put_frame(GifFileType* gif, const QImage& frame, int delay_centiseconds) {
  GraphicsControlBlock control{};
  // Each frame is cleared before the next one; otherwise old pixels would show through the
  // transparent parts of its successor.
  control.DisposalMode = DISPOSE_BACKGROUND;
  control.DelayTime = delay_centiseconds;
  control.TransparentColor = kTransparentIndex;
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension), gif, "frame control");
  check(EGifPutImageDesc(gif, 0, 0, frame.width(), frame.height(), false, nullptr), gif, "frame");
  // The lines below are read as QRgb, which needs 32-bit pixels whose colours are not
  // premultiplied by alpha.
  QImage argb = frame.convertToFormat(QImage::Format_ARGB32);
  std::vector<GifPixelType> line(static_cast<size_t>(argb.width()));
  for (int y = 0; y < argb.height(); ++y) {
    const auto* pixels = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x) line[static_cast<size_t>(x)] = palette_index(pixels[x]);
    check(EGifPutLine(gif, line.data(), argb.width()), gif, "line");
  }
}

}  // namespace

void write_animated_gif(const std::filesystem::path& path, const std::vector<QImage>& frames,
                        int delay_centiseconds) {
  if (frames.empty()) throw std::runtime_error("gif without frames: " + path.string());
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) throw std::runtime_error("cannot create " + path.string() + ": " + GifErrorString(error));
  // The extensions need GIF89a, and the version goes out with the screen descriptor, so it must be
  // set before that.
  EGifSetGifVersion(gif, true);
  auto palette = fixed_palette();
  ColorMapObject* map = GifMakeMapObject(256, palette.data());
  int status = EGifPutScreenDesc(gif, frames[0].width(), frames[0].height(), 8, kTransparentIndex, map);
  // giflib keeps its own copy of the map. Freeing ours before the check avoids a leak when the
  // check throws.
  GifFreeMapObject(map);
  check(status, gif, "screen");
  put_loop_extension(gif);
  for (const QImage& frame : frames) put_frame(gif, frame, delay_centiseconds);
  if (EGifCloseFile(gif, &error) != GIF_OK)
    throw std::runtime_error("cannot close " + path.string() + ": " + GifErrorString(error));
}

}  // namespace velk::demo
