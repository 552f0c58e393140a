// Drawing of the small item tiles (pieces and weapons) and of the set labels.
// Needs a QGuiApplication (fonts); draws into QImage only.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <filesystem>

namespace velk::demo {

inline constexpr int kTileSize = 28;
inline constexpr int kSetPictureWidth = 68;
inline constexpr int kSetPictureHeight = 28;

struct TileSpec {
  QString glyph;   // one character naming the slot ("衣") or the weapon ("武")
  QString label;   // small text in the corner, the set code or weapon number
  QColor base;     // colour of the slot group
  bool god = false;
  bool bright = true;     // ticked (bright) or unticked (dark)
  int shimmer_step = -1;  // >= 0: a light band for animation frame n
};

QImage draw_item_tile(const TileSpec& spec);

// A set label: the set number and a short name, bright (complete) or dark.
QImage draw_set_picture(const QString& number, const QString& name, bool bright);

// A flat button or label picture with a centred caption.
QImage draw_button(int width, int height, const QString& caption, const QColor& colour);

// Writes the picture in the format its extension names (.png, .ico).
// Throws std::runtime_error on failure.
void save_picture(const QImage& image, const std::filesystem::path& path);

// Font of every drawn text, in pixels.
QFont demo_font(int pixel_size, bool bold = true);

}  // namespace velk::demo
