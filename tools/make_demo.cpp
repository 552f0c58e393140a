// Demo installation generator.
//
//   make_demo <install dir> [<editor dir>]   writes and checks the installation
//   make_demo --verify <install dir>         checks an existing installation
//
// Exit status 0 when the installation passed every check, 1 otherwise.
#include <QGuiApplication>

#include <cstdio>
#include <exception>
#include <string>

#include "tools/demo/installation.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_demo <install dir> [<editor dir>] | --verify <install dir>\n");
    return 2;
  }
  try {
    std::string first = argv[1];
    velk::demo::Problems problems =
        first == "--verify" && argc >= 3
            ? velk::demo::verify_installation(argv[2])
            : velk::demo::make_installation(first, argc >= 3 ? argv[2] : std::string());
    for (const auto& problem : problems) std::fprintf(stderr, "%s\n", problem.c_str());
    if (!problems.empty()) return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_demo failed: %s\n", error.what());
    return 1;
  }
  return 0;
}
