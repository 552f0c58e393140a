// Invented Chinese display names of the demo items.
#pragma once

#include <string>

namespace velk::demo {

// Name of the set with this set code (1 .. 99); unique per code.
std::string set_name(int set_code);
// Name of a piece: set name, a variant word for 8-digit codes, slot name;
// god pieces get a prefix.
std::string piece_name(const std::string& code);
// Name of a set-bonus row ("1013" -> "<set>[3]").
std::string set_bonus_name(const std::string& bonus_code);
// One character that stands for the slot on a tile ("11" -> "衣").
std::string slot_glyph(const std::string& slot_code);

}  // namespace velk::demo
