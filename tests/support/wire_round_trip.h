// A value written with cereal's binary archive and read back, as the pool
// sends records between processes.
#pragma once

#include <cereal/archives/binary.hpp>
#include <sstream>

namespace testing_fixture {

template <class T>
T sent_and_received(const T& value) {
  std::stringstream wire;
  {
    cereal::BinaryOutputArchive out(wire);
    out(value);
  }
  T back;
  cereal::BinaryInputArchive in(wire);
  in(back);
  return back;
}

}  // namespace testing_fixture
