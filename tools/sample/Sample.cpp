// The sample program folder: the menu movie start.swf, the media folders
// below data/ and the folder of the personal folders.
//
// The sample movie asks for the remembered log-in and logs the sample
// teacher in, shows both answers in a box, opens a 3D model, a table (a
// Flash movie with its companion document) and a photograph (with its plain
// picture) of the sample content, and then waits for the close button
// ("exit=true") to end the program with "app_exit".
#include "tools/sample/Sample.h"

#include "platform/jpeg/Jpeg.h"
#include "tools/swfgen/swfgen.h"

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

swfgen::Movie SampleMovie() {
  swfgen::Movie m;
  m.background(0xF3F0E6).frameRate(12);
  // Frame 1: the questions.
  m.frame().fscommand("askLogin", "").fscommand("validateUser", "Учитель;Анна;а;teacher");
  // Frame 2: what the program answered, then the sample's media objects.
  swfgen::Script& answers = m.frame();
  answers.push("FSCommand:debug")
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
  for (const sample::Opening& o : sample::Openings()) answers.fscommand("open_file", o.file + " " + o.type + " " + o.id);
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

// A table of the book: a Flash movie (stored under its disguised extension)
// with its companion document.
void WriteTable(const std::filesystem::path& folder) {
  swfgen::Movie m;
  m.background(0xD8E8F8).stage(640, 420);
  m.frame().stop();
  m.writeFile((folder / "sample.dfg").string(), swfgen::Compression::Zlib);
  std::ofstream(folder / "sample.doc", std::ios::binary) << "Sample companion document.\r\n";
}

// A photograph: a JPEG picture stored as "vcx", with the plain picture
// beside it ("jpg"), which the picture window's save commands copy.
bool WritePhoto(const std::filesystem::path& folder) {
  QImage image(560, 372, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient g(0, 0, 560, 372);
  g.setColorAt(0, QColor(0x2e, 0x7d, 0x32));
  g.setColorAt(1, QColor(0xf9, 0xa8, 0x25));
  p.fillRect(image.rect(), g);
  p.setPen(Qt::white);
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(48);
  p.setFont(f);
  p.drawText(image.rect(), Qt::AlignCenter, QString::fromUtf8("Фотография"));
  p.end();
  std::vector<std::uint8_t> bytes;
  if (!jpeg::Encode(image, 88, bytes)) return false;
  for (const char* name : {"sample.vcx", "sample.jpg"}) {
    std::ofstream out(folder / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  return true;
}

// A 3D model: a pyramid of four triangles in the book's model text format.
void WriteModel(const std::filesystem::path& folder) {
  std::ofstream(folder / "sample.gms", std::ios::binary)
      << "sample model\n"
         "New object\nname: pyramid\nnumverts numfaces\n4 4\n"
         "vertices:\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n\n"
         "faces:\n1 3 2\n1 2 4\n1 4 3\n2 3 4\n\n"
         "face normals:\n0 0 -1\n0 -1 0\n-1 0 0\n0.577 0.577 0.577\n\n"
         "vertex normals:\n-0.577 -0.577 -0.577\n1 0 0\n0 1 0\n0 0 1\n"
         "end of object\n";
}

} // namespace

namespace sample {

const std::vector<Opening>& Openings() {
  // Largest first: each window opens one cascade step further on, in front
  // of the ones before, and all three stay in sight.
  static const std::vector<Opening> openings = {
      {"sample.gms", "graphics_3D", "m1"},
      {"sample.dfg", "table", "t1"},
      {"sample.vcx", "photo", "p1"},
  };
  return openings;
}

void WriteSample(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  fs::create_directories(root / "folders");
  fs::create_directories(root / "database");
  for (const char* type : {"table", "animation", "video", "biography", "description", "geomap", "interact",
                           "interest", "photo", "picture", "slide", "sport", "vocab", "xrestomatia", "graphics_3D"})
    fs::create_directories(root / "data" / type);
  SampleMovie().writeFile((root / "start.swf").string(), swfgen::Compression::Zlib);
  WriteTable(root / "data" / "table");
  WriteModel(root / "data" / "graphics_3D");
  if (!WritePhoto(root / "data" / "photo")) throw std::runtime_error("the photograph could not be written");
}

} // namespace sample

