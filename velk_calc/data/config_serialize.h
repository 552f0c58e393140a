// cereal support for every configuration record, so that a whole Config can
// travel inside a work item. Fields are written in declaration order under
// their file keys. Include this only where a configuration is archived.
#pragma once

#include <cereal/cereal.hpp>
#include <cereal/types/array.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>

#include <concepts>

#include "config.h"

namespace velk {

template <class Archive>
void serialize(Archive& archive, SlotOrder& order) {
  archive(cereal::make_nvp("slot", order.slot), cereal::make_nvp("god", order.god));
}

template <class Archive, std::derived_from<ConfigInterface> Record>
void serialize(Archive& archive, Record& record) {
  Record::for_each_field(record, [&](const char* key, auto& field) {
    archive(cereal::make_nvp(key, field));
  });
}

}  // namespace velk
