/*
 * Turns each catalog code into a TileSpec (glyph, label, colour, god flag) and has the tile
 * painter draw it. Pieces and weapons share the step that saves the ticked and unticked pair; god
 * pieces also go through the GIF writer with the shimmer step advancing per frame.
 */
#include "tools/demo/item_pictures.h"

#include <vector>

#include "tools/demo/gif_writer.h"
#include "tools/demo/names.h"
#include "tools/demo/tile_painter.h"
#include "equipment.h"

namespace velk::demo {

namespace {

// The legend and pulei tests come first, because those codes would otherwise get a colour by their
// first digit.
QColor group_colour(const std::string& code) {
  if (is_legend(code)) return QColor(176, 96, 32);
  if (is_pulei(code)) return QColor(28, 120, 132);
  switch (code[0]) {
    case '1': return QColor(52, 96, 160);   // armour
    case '2': return QColor(40, 128, 88);   // accessories
    default: return QColor(120, 70, 150);   // special equipment
  }
}

// For "21390340" the label is "03", the fifth and sixth digits. Codes of other lengths are
// labelled with their set name.
TileSpec piece_tile(const std::string& code) {
  // 8-digit pieces tell themselves apart by their middle digits
  std::string label = code.size() == 8 ? code.substr(4, 2) : get_set_name(code);
  return {QString::fromStdString(slot_glyph(get_slot_index(code))), QString::fromStdString(label),
          group_colour(code), is_god(code)};
}

// Weapon "111001" is labelled "01"; a code of fewer than four characters would make substr throw.
TileSpec weapon_tile(const std::string& code) {
  return {QStringLiteral("武"), QString::fromStdString(code.substr(4)), QColor(150, 48, 44), false};
}

// Takes the spec by value, so switching bright here does not change the caller's copy, which is
// used again for the GIF.
void write_pair(TileSpec spec, const std::filesystem::path& dir, const std::string& code) {
  spec.bright = true;
  save_picture(draw_item_tile(spec), dir / (code + "n.png"));
  spec.bright = false;
  save_picture(draw_item_tile(spec), dir / (code + "d.png"));
}

void write_god_gif(TileSpec spec, const std::filesystem::path& dir, const std::string& code) {
  std::vector<QImage> frames;
  for (int step = 0; step < kGodGifFrames; ++step) {
    spec.shimmer_step = step;
    frames.push_back(draw_item_tile(spec));
  }
  // With four frames at 12 hundredths of a second, one round lasts 0.48 s.
  write_animated_gif(dir / (code + "n.gif"), frames, 12);
}

}  // namespace

void write_item_pictures(const Catalog& catalog, const std::filesystem::path& image_dir) {
  std::filesystem::create_directories(image_dir);
  for (const auto& piece : catalog.pieces) {
    TileSpec spec = piece_tile(piece.code);
    write_pair(spec, image_dir, piece.code);
    if (is_god(piece.code)) write_god_gif(spec, image_dir, piece.code);
  }
  for (const auto& weapon : catalog.weapons) write_pair(weapon_tile(weapon.code), image_dir, weapon.code);
}

}  // namespace velk::demo
