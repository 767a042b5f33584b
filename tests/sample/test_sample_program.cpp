// The program on the sample folder as a new user meets it, the folder and
// its database made by the tools that scripts/run.sh runs: the menu's title
// area drawn in the main window, a button of the table reaching its window,
// a menu button opening a closed window again, the vocabulary opened from
// the menu and closing itself, "Выход" ending the program.
#include "DesktopUser.h"
#include "tests/shell/ProgramRunner.h"

#include "tools/sample/Sample.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace testing_support;

namespace {

// Each window's page compiles the engine's WebAssembly module on its own
// (about 15 MB): on a loaded machine, and under the sanitizers, a movie may
// take far longer to come up than on a user's desktop.
constexpr std::chrono::seconds kMovieUp{150};

struct Point {
  int x = 0, y = 0;
};

// Where a point of a movie lies on the screen when the movie is shown whole
// and centred in an area (the players' "ShowAll").
Point OnScreen(const desktop::Area& a, const sample::MovieLayout& l, double x, double y) {
  const double s = std::min(double(a.width) / l.width, double(a.height) / l.height);
  return {static_cast<int>(a.x + (a.width - l.width * s) / 2 + x * s),
          static_cast<int>(a.y + (a.height - l.height * s) / 2 + y * s)};
}

const sample::MovieButton& ButtonFor(const sample::MovieLayout& l, const std::string& command,
                                     const std::string& args = {}) {
  const auto b = std::find_if(l.buttons.begin(), l.buttons.end(),
                              [&](const auto& b) { return b.command == command && b.args == args; });
  if (b == l.buttons.end()) throw std::runtime_error("no button for " + command);
  return *b;
}

// Waits until the button is drawn (its colour by its corner), then clicks its middle.
::testing::AssertionResult ClickButton(const desktop::Area& a, const sample::MovieLayout& l,
                                       const sample::MovieButton& b) {
  const Point corner = OnScreen(a, l, b.x + 4, b.y + 4);
  if (!desktop::WaitForScreen(corner.x, corner.y, b.rgb, kMovieUp))
    return ::testing::AssertionFailure() << "the button " << b.label << " is not on the screen";
  const Point middle = OnScreen(a, l, b.x + b.width / 2.0, b.y + b.height / 2.0);
  desktop::Click(middle.x, middle.y);
  return ::testing::AssertionSuccess();
}

// The program started on a sample folder and its database, made in the
// run's program folder with the tools and settings the run uses; its main
// window shown.
class SampleProgramTest : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string tools = "XDG_CONFIG_DIRS=" + run.configDir() + " QT_QPA_PLATFORM=offscreen ";
    int status = -1;
    desktop::Run(tools + VELMIRA_MAKE_SAMPLE " " + run.programDir(), &status);
    ASSERT_EQ(status, 0);
    desktop::Run(tools + VELMIRA_DB " create " + run.programDir(), &status);
    ASSERT_EQ(status, 0);
    desktop::Run(tools + VELMIRA_DB " add-privileged " + run.programDir() + " Учитель Анна teacher", &status);
    ASSERT_EQ(status, 0);
    // The engine's log names every command a movie sends: the sign that a
    // movie runs and takes clicks.
    run.env["VELMIRA_ENGINE_LOG"] = "1";
    run.captureOutput = true;
    run.Start();
    const auto main = desktop::WaitForWindow(run.pid(), "^Вельмира$");
    ASSERT_TRUE(main);
    const auto client = desktop::ClientArea(*main);
    ASSERT_TRUE(client);
    area = *client;
  }

  ProgramRunner run;
  desktop::Area area;  // the main window's client area
  const sample::MovieLayout& menu = sample::MenuLayout();
};

TEST_F(SampleProgramTest, TheMenuIsDrawnAndItsButtonsAndTheTablesAreServed) {
  const Point title = OnScreen(area, menu, menu.title.x + menu.title.width - 10, menu.title.y + menu.title.height - 6);
  EXPECT_TRUE(desktop::WaitForScreen(title.x, title.y, menu.title.rgb, kMovieUp)) << "no title area in the main window";

  // The windows of the start; the photograph closed by the user.
  const auto table = desktop::WaitForWindow(run.pid(), "^Таблица$");
  const auto photo = desktop::WaitForWindow(run.pid(), "^Фотография$");
  ASSERT_TRUE(table && photo);
  desktop::Run("wmctrl -i -c " + std::to_string(*photo));
  ASSERT_TRUE(desktop::WaitUntilGone(*photo));

  // The table's movie lies below its window's menu bar, at its own size.
  const sample::MovieLayout& sheet = sample::TableLayout();
  auto tableArea = desktop::ClientArea(*table);
  ASSERT_TRUE(tableArea);
  tableArea->y += tableArea->height - sheet.height;
  tableArea->height = sheet.height;
  ASSERT_TRUE(ClickButton(*tableArea, sheet, ButtonFor(sheet, "print_false")));
  ASSERT_TRUE(run.WaitForBoxes(1));
  EXPECT_EQ(run.Boxes(), (std::vector<LoggedBox>{
                             {"error", "Принтеров не обнаружено. Перед началом печати требуется установить принтер!"}}));

  const sample::Opening& photograph = sample::Openings().back();
  ASSERT_EQ(photograph.type, "photo");
  ASSERT_TRUE(ClickButton(area, menu, ButtonFor(menu, "open_file", photograph.args())));
  EXPECT_TRUE(desktop::WaitForWindow(run.pid(), "^Фотография$")) << "the menu's button did not open the photograph";

  ASSERT_TRUE(ClickButton(area, menu, ButtonFor(menu, "app_exit", "0")));
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_EQ(run.Boxes().size(), 1u);
}

TEST_F(SampleProgramTest, TheVocabularyOpensFromTheMenuAndClosesItself) {
  ASSERT_TRUE(desktop::WaitForWindow(run.pid(), "^Фотография$"));  // the start's windows are open
  ASSERT_TRUE(ClickButton(area, menu, ButtonFor(menu, "open_file", "sample.dfg vocab v1")));
  const auto vocab = desktop::WaitForWindow(run.pid(), "^Словарь$");
  ASSERT_TRUE(vocab);
  const sample::MovieLayout& words = sample::VocabLayout();
  const auto vocabArea = desktop::ClientArea(*vocab);
  ASSERT_TRUE(vocabArea);
  // A click is the movie's only once it runs: it says so by its command.
  ASSERT_TRUE(run.WaitForOutput(std::string("engine: fscommand ") + sample::kVocabReady + " ", kMovieUp))
      << "the vocabulary's movie does not run\n" << run.Output();
  const Point tab = OnScreen(*vocabArea, words, words.title.x + words.title.width - 10, words.title.y + words.title.height - 6);
  EXPECT_TRUE(desktop::WaitForScreen(tab.x, tab.y, words.title.rgb, kMovieUp)) << "the vocabulary's movie is not drawn";
  ASSERT_TRUE(ClickButton(*vocabArea, words, ButtonFor(words, "app_exit")));
  EXPECT_TRUE(desktop::WaitUntilGone(*vocab)) << "the vocabulary did not close itself\n" << run.Output();

  ASSERT_TRUE(ClickButton(area, menu, ButtonFor(menu, "app_exit", "0")));
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_TRUE(run.Boxes().empty());
}

} // namespace
