// The sample program folder: the menu movie start.swf and the media objects
// it opens.
//
// The menu movie asks for the remembered log-in and logs the sample teacher
// in, shows both answers in its fields, opens a 3D model, a table (a Flash
// movie with its companion document) and a photograph (with its plain
// picture) of the sample content, and waits: its buttons open each object
// (and the vocabulary) again, "Выход" ends the program with "app_exit", and
// so does the close button ("exit=true"). The table's and the vocabulary's
// buttons send their windows' own commands.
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

constexpr std::uint32_t kWhite = 0xFFFFFF;

// A colour moved towards white (amount > 0) or black (amount < 0), in 1/8ths.
std::uint32_t Shade(std::uint32_t rgb, int amount) {
  std::uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int c = static_cast<int>((rgb >> shift) & 0xFF);
    const int to = amount > 0 ? 255 : 0;
    const int v = c + (to - c) * (amount > 0 ? amount : -amount) / 8;
    out |= static_cast<std::uint32_t>(v) << shift;
  }
  return out;
}

// Draws into a movie's current frame, each thing at the next depth.
class Drawing {
public:
  explicit Drawing(swfgen::Movie& m) : m_(m) {}

  void Boxes(const std::vector<swfgen::Box>& boxes) { m_.place(m_.shape(boxes), depth_++); }

  // A text in the device font "_sans"; centred in its box when asked.
  void Text(const swfgen::Box& box, const std::string& text, int size, bool bold = false, bool centred = false) {
    swfgen::EditText t{.x = box.x, .y = box.y, .width = box.width, .height = box.height, .size = size, .rgb = box.rgb};
    if (bold) t.font = Bold();
    if (centred) {
      t.html = true;
      t.text = "<p align=\"center\">" + text + "</p>";
    } else {
      t.text = text;
    }
    m_.place(m_.editText(t), depth_++);
  }

  // A field showing a variable's value.
  void Field(const swfgen::Box& box, const std::string& variable, int size) {
    m_.place(m_.editText({.x = box.x, .y = box.y, .width = box.width, .height = box.height,
                          .variable = variable, .size = size, .rgb = box.rgb}),
             depth_++);
  }

  // A rectangle with its label, lighter under the pointer and darker while
  // pressed; a click sends the button's command.
  void Button(const sample::MovieButton& b) {
    const auto box = [&](std::uint32_t rgb) { return m_.shape({{b.x, b.y, b.width, b.height, rgb}}); };
    const int size = 16;
    swfgen::EditText label{.x = b.x + 4, .y = b.y + (b.height - size) / 2 - 4, .width = b.width - 8,
                           .height = size + 8, .text = "<p align=\"center\">" + b.label + "</p>",
                           .font = Bold(), .size = size, .rgb = kWhite, .html = true};
    swfgen::Button button;
    button.state(box(b.rgb), swfgen::kUp | swfgen::kHitTest)
        .state(box(Shade(b.rgb, 2)), swfgen::kOver)
        .state(box(Shade(b.rgb, -2)), swfgen::kDown)
        .state(m_.editText(label), swfgen::kUp | swfgen::kOver | swfgen::kDown);
    button.on(swfgen::kRelease).fscommand(b.command, b.args);
    m_.place(m_.button(button), depth_++);
  }

  void Title(const sample::MovieLayout& layout, int size, const std::string& subtitle) {
    const swfgen::Box& t = layout.title;
    Boxes({t});
    Text({t.x + 20, t.y + 6, t.width - 40, size + 12, kWhite}, layout.titleText, size, true);
    if (!subtitle.empty()) Text({t.x + 22, t.y + size + 16, t.width - 44, 24, Shade(t.rgb, 7)}, subtitle, 15);
  }

  void Buttons(const sample::MovieLayout& layout) {
    for (const auto& b : layout.buttons) Button(b);
  }

private:
  std::uint16_t Bold() {
    if (bold_ == 0) bold_ = m_.font("_sans", true);
    return bold_;
  }

  swfgen::Movie& m_;
  std::uint16_t depth_ = 1;
  std::uint16_t bold_ = 0;
};

// A row of buttons of one height, left to right from x with gaps of 16.
std::vector<sample::MovieButton> Row(int x, int y, int height, std::vector<sample::MovieButton> buttons) {
  for (auto& b : buttons) {
    b.x = x;
    b.y = y;
    b.height = height;
    x += b.width + 16;
  }
  return buttons;
}

swfgen::Movie MenuMovie() {
  const sample::MovieLayout& layout = sample::MenuLayout();
  swfgen::Movie m;
  m.stage(layout.width, layout.height).background(layout.background).frameRate(12);
  // Frame 1: the questions; the fields show the answers as they come.
  m.frame()
      .setVariable("askedLogin", "не запомнен")
      .fscommand("askLogin", "")
      .fscommand("validateUser", "Учитель;Анна;а;teacher");
  Drawing d(m);
  d.Title(layout, 40, "Образец содержимого: меню, вход и окна просмотра");
  d.Text({24, 112, 752, 28, 0x5A5448}, "Окна образца открываются поверх меню; кнопки внизу открывают их снова.", 16);
  d.Boxes({{0, 440, layout.width, layout.height - 440, 0xE6DDC8}});
  for (const sample::AnswerField& f : sample::MenuAnswers()) {
    d.Text({18, f.box.y, f.box.x - 22, f.box.height, 0x5A5448}, f.caption, 14, true);
    d.Field(f.box, f.variable, 14);
  }
  d.Buttons(layout);
  // Frame 2: the sample's media objects.
  swfgen::Script& open = m.frame();
  for (const sample::Opening& o : sample::Openings()) open.fscommand("open_file", o.args());
  // Frames 3 and 4: wait for the close button, then end the program.
  m.waitUntilTrue("exit", [](swfgen::Script& s) { s.fscommand("app_exit", "0"); });
  return m;
}

// A table of the book: a Flash movie (stored under its disguised extension)
// with its companion document.
swfgen::Movie TableMovie() {
  const sample::MovieLayout& layout = sample::TableLayout();
  swfgen::Movie m;
  m.stage(layout.width, layout.height).background(layout.background);
  m.frame().stop();
  Drawing d(m);
  d.Title(layout, 30, "");
  d.Text({300, 22, 480, 24, Shade(layout.title.rgb, 7)}, "Образец таблицы книги", 15);
  const int columns[][2] = {{40, 260}, {300, 180}, {480, 280}};
  const char* const rows[][3] = {{"Река", "Длина, км", "Впадает в"},
                                 {"Волга", "3530", "Каспийское море"},
                                 {"Днепр", "2201", "Чёрное море"},
                                 {"Дон", "1870", "Азовское море"},
                                 {"Урал", "2428", "Каспийское море"}};
  for (int r = 0; r < 5; ++r) {
    const int y = 96 + r * 40;
    const std::uint32_t fill = r == 0 ? 0x5B8DB8 : (r % 2 ? 0xFFFFFF : 0xEAF1F8);
    d.Boxes({{40, y, 720, 38, fill}});
    for (int c = 0; c < 3; ++c)
      d.Text({columns[c][0] + 10, y + 8, columns[c][1] - 20, 26, r == 0 ? kWhite : 0x1A2A3A}, rows[r][c], 16, r == 0);
  }
  d.Text({40, 420, 720, 24, 0x3A4A5A}, "Кнопки ниже — команды окна: сохранение документа и сообщение об отсутствии принтера.", 14);
  d.Buttons(layout);
  return m;
}

// The vocabulary: a movie for the shaped window, which it closes itself.
// Frame 1 says that it is there (its window ignores the command) and stops.
swfgen::Movie VocabMovie() {
  const sample::MovieLayout& layout = sample::VocabLayout();
  swfgen::Movie m;
  m.stage(layout.width, layout.height).background(layout.background);
  m.frame().fscommand(sample::kVocabReady, "").stop();
  Drawing d(m);
  d.Title(layout, 24, "");
  d.Boxes({{0, 40, layout.width, 8, layout.title.rgb}});
  const char* const entries[][2] = {
      {"Вельмира", "название учебника, на примере которого показана программа."},
      {"Медиаобъект", "таблица, фотография, видео, модель или словарь книги в окне просмотра."},
      {"Личная папка", "папка ученика, в которую сохраняются материалы и результаты тестов."}};
  for (int i = 0; i < 3; ++i) {
    const int y = 84 + i * 80;
    d.Text({40, y, 720, 28, 0x5A3310}, entries[i][0], 20, true);
    d.Text({40, y + 30, 720, 26, 0x3A2A1A}, entries[i][1], 16);
  }
  d.Buttons(layout);
  return m;
}

void WriteMovie(const swfgen::Movie& m, const std::filesystem::path& file) {
  m.writeFile(file.string(), swfgen::Compression::Zlib);
}

// A Flash object of the book with its companion document.
void WriteFlashObject(const swfgen::Movie& m, const std::filesystem::path& folder) {
  WriteMovie(m, folder / "sample.dfg");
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

// The menu: the title above the windows that open at the start, the
// answers and the buttons below them, where they stay in sight.
const MovieLayout& MenuLayout() {
  static const MovieLayout layout = [] {
    MovieLayout l{.width = 800, .height = 600, .background = 0xF3F0E6};
    l.title = {0, 0, l.width, 92, 0x2E5A4C};
    l.titleText = "Вельмира";
    const char* const labels[] = {"3D-модель", "Таблица", "Фотография"};
    std::vector<MovieButton> row;
    for (std::size_t i = 0; i < Openings().size(); ++i)
      row.push_back({.width = 140, .rgb = 0x3A6EA5, .label = labels[i], .command = "open_file",
                     .args = Openings()[i].args()});
    row.push_back({.width = 140, .rgb = 0x3A6EA5, .label = "Словарь", .command = "open_file",
                   .args = Opening{"sample.dfg", "vocab", "v1"}.args()});
    row.push_back({.width = 140, .rgb = 0xA53A3A, .label = "Выход", .command = "app_exit", .args = "0"});
    l.buttons = Row(18, 540, 46, std::move(row));
    return l;
  }();
  return layout;
}

const std::vector<AnswerField>& MenuAnswers() {
  static const std::vector<AnswerField> fields = {
      {{190, 452, 592, 22, 0x1A1A1A}, "Запомненный вход:", "askedLogin"},
      {{190, 478, 592, 44, 0x1A1A1A}, "Вход учителя:", "validated"},
  };
  return fields;
}

const MovieLayout& TableLayout() {
  static const MovieLayout layout = [] {
    MovieLayout l{.width = 800, .height = 563, .background = 0xD8E8F8};
    l.title = {0, 0, l.width, 64, 0x1F4E79};
    l.titleText = "Таблица";
    l.buttons = Row(40, 470, 48,
                    {{.width = 260, .rgb = 0x2E7D5B, .label = "Сохранить в личную папку", .command = "save_personal"},
                     {.width = 200, .rgb = 0x2E7D5B, .label = "Сохранить в ...", .command = "save_other"},
                     {.width = 228, .rgb = 0x9A5B1E, .label = "Печать без принтера", .command = "print_false"}});
    return l;
  }();
  return layout;
}

// The vocabulary window's outline leaves a tab over the left of its top
// edge: the title lies on it.
const MovieLayout& VocabLayout() {
  static const MovieLayout layout = [] {
    MovieLayout l{.width = 800, .height = 563, .background = 0xFFF6E0};
    l.title = {0, 0, 202, 48, 0x8D5524};
    l.titleText = "Словарь";
    l.buttons = Row(40, 460, 48,
                    {{.width = 160, .rgb = 0x8D5524, .label = "Печать", .command = "print"},
                     {.width = 170, .rgb = 0x8D5524, .label = "Сохранить", .command = "save_file"},
                     {.width = 190, .rgb = 0x8D5524, .label = "Сохранить в ...", .command = "save_other"},
                     {.width = 140, .rgb = 0xA53A3A, .label = "Закрыть", .command = "app_exit"}});
    return l;
  }();
  return layout;
}

void WriteSample(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  fs::create_directories(root / "folders");
  fs::create_directories(root / "database");
  for (const char* type : {"table", "animation", "video", "biography", "description", "geomap", "interact",
                           "interest", "photo", "picture", "slide", "sport", "vocab", "xrestomatia", "graphics_3D"})
    fs::create_directories(root / "data" / type);
  WriteMovie(MenuMovie(), root / "start.swf");
  WriteFlashObject(TableMovie(), root / "data" / "table");
  WriteFlashObject(VocabMovie(), root / "data" / "vocab");
  WriteModel(root / "data" / "graphics_3D");
  if (!WritePhoto(root / "data" / "photo")) throw std::runtime_error("the photograph could not be written");
}

} // namespace sample
