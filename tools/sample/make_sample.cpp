// Generates the sample program folder: the menu movie start.swf, the media
// folders below data/ and the folder of the personal folders.
//
// The sample movie asks for the remembered log-in and logs the sample
// teacher in, shows both answers in a box, and then waits for the close
// button ("exit=true") to end the program with "app_exit".
#include "tools/swfgen/swfgen.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

swfgen::Movie SampleMovie() {
  swfgen::Movie m;
  m.background(0xF3F0E6).frameRate(12);
  // Frame 1: the questions.
  m.frame().fscommand("askLogin", "").fscommand("validateUser", "Учитель;Анна;а;teacher");
  // Frame 2: what the program answered.
  m.frame()
      .push("FSCommand:debug")
      .push("Образец содержимого «Вельмиры».\nЗапомненный вход: ")
      .getVariable("askedLogin")
      .add2()
      .push("\nВход учителя: ")
      .add2()
      .getVariable("validated")
      .add2()
      .push("\nЗакройте окно, чтобы выйти.")
      .add2()
      .getURL2();  // the command and its text from the stack
  // Frames 3 and 4: wait for the close button, then end the program.
  m.frame()
      .getVariable("exit")
      .push("true")
      .equals2()
      .not_()
      .ifTrue("wait")
      .fscommand("app_exit", "0")
      .stop()
      .label("wait");
  m.frame().gotoFrame(3).play();
  return m;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velmira-make-sample PROGRAM_FOLDER\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path root = argv[1];
  try {
    fs::create_directories(root / "folders");
    fs::create_directories(root / "database");
    for (const char* type : {"table", "animation", "video", "biography", "description", "geomap", "interact",
                             "interest", "photo", "picture", "slide", "sport", "vocab", "xrestomatia", "graphics_3D"})
      fs::create_directories(root / "data" / type);
    SampleMovie().writeFile((root / "start.swf").string(), swfgen::Compression::Zlib);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmira-make-sample: %s\n", e.what());
    return 1;
  }
  return 0;
}
