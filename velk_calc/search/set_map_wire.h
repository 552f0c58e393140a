// The set map of a work item in one byte string: per key, in ascending key
// order, the key and its codes, each text preceded by its length (LEB128).
// One string reads at once where a string per key and code would each go
// through the stream; a worker reads one such map per item.
//
// read_set_map_wire keeps the nodes of the keys that `map` already holds (the
// items of one search share most keys) and throws std::invalid_argument for a
// truncated string or keys out of order.
#pragma once

#include <string>
#include <string_view>

#include "data_struct.h"

namespace velk {

// Appends one key with its codes.
void append_set_map_entry(std::string& wire, std::string_view key, const std::set<std::string>& codes);

std::string set_map_wire(const SetCodeMap& map);

// Makes `map` the map of `wire`.
void read_set_map_wire(std::string_view wire, SetCodeMap& map);

}  // namespace velk
