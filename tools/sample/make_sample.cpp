// Generates the sample program folder (see Sample.h) in the folder given.
#include "tools/sample/Sample.h"

#include <QGuiApplication>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velmira-make-sample PROGRAM_FOLDER\n");
    return 2;
  }
  try {
    QGuiApplication app(argc, argv);  // for drawing the photograph
    sample::WriteSample(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmira-make-sample: %s\n", e.what());
    return 1;
  }
  return 0;
}
