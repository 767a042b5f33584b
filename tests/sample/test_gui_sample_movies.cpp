// The sample's movies on Ruffle, on a real desktop: each movie's title area
// and buttons drawn where its layout puts them, with their Cyrillic texts;
// a real click on every button sending its command; the menu's fields
// showing the program's answers.
#include "FlashTestUtil.h"
#include "RuffleTestUtil.h"
#include "TestSupport.h"

#include "platform/flash/Engine.h"
#include "tools/sample/Sample.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

using namespace flashtest;
using testing_support::TempDir;

namespace {

struct MovieCase {
  const char* name;
  const char* file;  // below the sample folder
  const sample::MovieLayout& (*layout)();
  std::vector<std::string> start;  // the commands it sends at its start, before any click
  std::set<std::string> commands;  // the commands its buttons must offer
};

// What each movie's buttons are for: the menu opens every object of the
// sample again and ends the program; the table and the vocabulary offer
// their windows' own commands.
std::set<std::string> MenuCommands() {
  std::set<std::string> out{"app_exit|0", "open_file|sample.dfg vocab v1"};
  for (const sample::Opening& o : sample::Openings()) out.insert("open_file|" + o.args());
  return out;
}

void PrintTo(const MovieCase& c, std::ostream* os) { *os << c.name; }

// The commands the menu sends at its start, as the program's run script and
// the README rely on them: the log-in questions, then the automatic openings.
std::vector<std::string> MenuStartCommands() {
  std::vector<std::string> out{"askLogin|", "validateUser|Учитель;Анна;а;teacher"};
  for (const sample::Opening& o : sample::Openings()) out.push_back("open_file|" + o.args());
  return out;
}

const MovieCase kMovies[] = {
    {"Menu", "start.swf", &sample::MenuLayout, MenuStartCommands(), MenuCommands()},
    {"Table", "data/table/sample.dfg", &sample::TableLayout, {}, {"save_personal|", "save_other|", "print_false|"}},
    // The vocabulary says that it is there (the real-program test waits for it).
    {"Vocabulary", "data/vocab/sample.dfg", &sample::VocabLayout, {std::string(sample::kVocabReady) + "|"},
     {"print|", "save_file|", "save_other|", "app_exit|"}},
};

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}


// A player in a window of the stage's size (the movie at scale 1) on the
// sample folder written for the test.
class SamplePlayerTest : public ::testing::Test {
protected:
  SamplePlayerTest() {
    StartRuffle();
    sample::WriteSample(tmp.path());
    auto* box = new QVBoxLayout(&window);
    box->setContentsMargins(0, 0, 0, 0);
    player = new flash::TFlashPlayerControl(&window);
    box->addWidget(player->Widget());
    player->OnFSCommand = [this](flash::TFlashPlayerControl* p, const WideString& c, const WideString& a) {
      events.push_back(U(c) + "|" + U(a));
      if (answer) answer(p, U(c));
    };
  }
  ~SamplePlayerTest() override {
    delete player;
    flash::ResetEngine();
    flashtest::UseScriptEngine();
  }

  void Play(const char* file, const sample::MovieLayout& layout) {
    window.resize(layout.width, layout.height);
    window.show();
    // The pointer away from the movie, so that no button shows its hover state.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(screen.right()),
                                                  QString::number(screen.bottom())});
    Load(*player, ReadBytes(tmp.file(file)));
  }
  QImage Screen(const swfgen::Box& b) const {
    const QPoint at = player->Widget()->mapToGlobal(QPoint(b.x, b.y));
    return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), b.width, b.height).toImage();
  }
  // Pixels of the area that are not its fill colour: its text.
  int TextPixels(const swfgen::Box& b) const {
    const QImage image = Screen(b);
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) != (b.rgb & 0xFFFFFF);
    return n;
  }

  TempDir tmp;
  QWidget window;
  flash::TFlashPlayerControl* player = nullptr;
  std::vector<std::string> events;
  std::function<void(flash::TFlashPlayerControl*, const std::string&)> answer;
};

class SampleMovieTest : public SamplePlayerTest, public ::testing::WithParamInterface<MovieCase> {
protected:
  void LoadMovie() { Play(GetParam().file, layout); }
  // The movie's own commands at its start, which come before any click.
  void WaitForStart() {
    const std::vector<std::string>& start = GetParam().start;
    if (start.empty()) return;
    ASSERT_TRUE(WaitFor([&] { return events.size() >= start.size(); }));
    EXPECT_EQ(events, start);
    events.clear();
  }

  const sample::MovieLayout& layout = GetParam().layout();
};

TEST_P(SampleMovieTest, TitleAndButtonsAreDrawnWithTheirTexts) {
  LoadMovie();
  const swfgen::Box& t = layout.title;
  ASSERT_TRUE(WaitForPixel(*player->Widget(), {t.x + t.width - 3, t.y + t.height - 3}, t.rgb))
      << "no title area at its place";
  EXPECT_TRUE(WaitForPixel(*player->Widget(), {layout.width - 2, t.y + t.height + 4}, layout.background));
  // The title's Cyrillic text: glyphs cover a part of the area, not nothing.
  EXPECT_GT(TextPixels(t) * 100, t.width * t.height) << layout.titleText << " is not drawn";
  for (const sample::MovieButton& b : layout.buttons) {
    EXPECT_TRUE(WaitForPixel(*player->Widget(), {b.x + 3, b.y + 3}, b.rgb)) << b.label;
    EXPECT_GT(TextPixels({b.x, b.y, b.width, b.height, b.rgb}) * 100, b.width * b.height)
        << "the label " << b.label << " is not drawn";
  }
}

TEST_P(SampleMovieTest, EveryButtonClickedSendsItsCommand) {
  std::set<std::string> offered;
  for (const sample::MovieButton& b : layout.buttons) offered.insert(b.command + "|" + b.args);
  EXPECT_EQ(offered, GetParam().commands);
  LoadMovie();
  WaitForStart();
  for (const sample::MovieButton& b : layout.buttons) {
    ASSERT_TRUE(WaitForPixel(*player->Widget(), {b.x + 3, b.y + 3}, b.rgb, 60000)) << b.label;
    RealClick(*player->Widget(), {b.x + b.width / 2, b.y + b.height / 2});
    ASSERT_TRUE(WaitFor([&] { return !events.empty(); })) << b.label << ": no command";
    EXPECT_EQ(events, std::vector<std::string>{b.command + "|" + b.args}) << b.label;
    events.clear();
    if (b.command == "open_file") {
      // The object it opens is in the sample: file, type, id.
      const auto blank = b.args.find(' ');
      const std::string file = b.args.substr(0, blank);
      const std::string type = b.args.substr(blank + 1, b.args.find(' ', blank + 1) - blank - 1);
      EXPECT_TRUE(std::filesystem::is_regular_file(tmp.file("data/" + type + "/" + file))) << b.args;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Movies, SampleMovieTest, ::testing::ValuesIn(kMovies),
                         [](const auto& info) { return std::string(info.param.name); });

// The menu's fields show what the program answered; the remembered log-in
// shows a word of its own when nothing is remembered, and a question left
// unanswered leaves its field blank.
struct AnswerCase {
  const char* name;
  const char16_t* askedLogin;  // the program's answer to "askLogin" (none when null)
  const char16_t* validated;   // ... and to "validateUser"
  bool loginShown, validatedShown;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

const AnswerCase kAnswers[] = {
    {"LoggedIn", u"askedLogin=Учитель;Анна;а;teacher", u"validated=1;Анна;;Учитель", true, true},
    {"NothingRememberedNoDatabase", u"askedLogin = nil", u"validated=nety_basi", true, true},
    {"NotAnswered", nullptr, nullptr, true, false},
};

class MenuAnswerTest : public SamplePlayerTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(MenuAnswerTest, TheFieldsShowTheAnswers) {
  const AnswerCase& c = GetParam();
  bool answered = false;
  answer = [&](flash::TFlashPlayerControl* p, const std::string& command) {
    if (command == "askLogin" && c.askedLogin) p->SetFlashVars(c.askedLogin);
    if (command == "validateUser") {
      if (c.validated) p->SetFlashVars(c.validated);
      answered = true;
    }
  };
  const sample::MovieLayout& layout = sample::MenuLayout();
  Play("start.swf", layout);
  ASSERT_TRUE(WaitFor([&] { return answered; }));
  const sample::MovieButton& first = layout.buttons.front();
  ASSERT_TRUE(WaitForPixel(*player->Widget(), {first.x + 3, first.y + 3}, first.rgb));
  const auto darkPixels = [&](const swfgen::Box& b) {
    const QImage image = Screen(b);
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += qGray(image.pixel(x, y)) < 128;
    return n;
  };
  const auto& fields = sample::MenuAnswers();
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].variable, "askedLogin");
  EXPECT_EQ(fields[1].variable, "validated");
  EXPECT_EQ(WaitFor([&] { return darkPixels(fields[0].box) > 0; }, 10000), c.loginShown);
  // A blank field stays blank: looked at for a while once the movie is drawn.
  EXPECT_EQ(WaitFor([&] { return darkPixels(fields[1].box) > 0; }, c.validatedShown ? 10000 : 2000),
            c.validatedShown);
}

INSTANTIATE_TEST_SUITE_P(Answers, MenuAnswerTest, ::testing::ValuesIn(kAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
