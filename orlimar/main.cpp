#include <cstdio>

#include "velk_calc/version.h"

int main() {
  std::printf("orlimar %s (%s)\n", velk::now_version.data(), velk::ver_time.data());
  return 0;
}
