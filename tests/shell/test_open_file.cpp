// "open_file" of the menu movie against the real player set: how the
// argument is split, the user folder handed on, and the three boxes.
#include "ShellFixture.h"

#include "platform/Streams.h"
#include "tools/swfgen/swfgen.h"
#include "viewers/SwfFrm.h"
#include "shell/uPlayerSet.h"

#include <filesystem>

using namespace testing_support;

namespace {

class OpenFileTest : public ShellTest {
protected:
  void PutMovie(const std::string& rel) {
    swfgen::Movie m;
    m.frame().stop();
    std::filesystem::create_directories(std::filesystem::path(tmp_.file(rel)).parent_path());
    WriteFile(tmp_.file(rel), m.build());
  }
  std::vector<TPlayerForm*> Windows() const { return form_->PlayerSet->Players(); }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& b : dialogs_.service.boxes) out.push_back(b.kind + ":" + text::AnsiToUtf8(b.text));
    return out;
  }
};

struct SplitCase {
  const char* name;
  const char* args;
  const char* userFolder;
  // The window opened: its file, folder below the content root, id and the
  // user folder it got; no file: nothing opened.
  const char* file;
  const char* folder;
  const char* id;
};

class OpenFileSplitTest : public OpenFileTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(OpenFileSplitTest, PiecesReachThePlayerSet) {
  const SplitCase& c = GetParam();
  PutMovie("data/table/a.dfg");
  PutMovie("a.dfg");  // for an empty type, right below the content root
  CurrentUserFolder = text::Utf8ToAnsi(c.userFolder);
  Send("open_file", c.args);
  EXPECT_TRUE(Boxes().empty());
  const auto windows = Windows();
  if (!c.file) {
    EXPECT_TRUE(windows.empty());
    return;
  }
  ASSERT_EQ(windows.size(), 1u);
  auto* w = dynamic_cast<TSwfForm*>(windows[0]);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->FileName, c.file);
  EXPECT_EQ(w->MediaDir, DataDir + c.folder);
  EXPECT_EQ(w->MediaId, c.id);
  EXPECT_EQ(text::AnsiToUtf8(w->UserFolder), c.userFolder);
  EXPECT_EQ(w->parentWidget(), form_.get());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFileSplitTest,
    ::testing::Values(
        SplitCase{"ThreePieces", "a.dfg table 17", "8a\\Petrov Ivan", "a.dfg", "data\\table\\", "17"},
        SplitCase{"TwoPiecesNoId", "a.dfg table", "8a\\Petrov Ivan", "a.dfg", "data\\table\\", ""},
        SplitCase{"FourthPieceIgnored", "a.dfg table 17 extra", "8А\\Петров Иван", "a.dfg", "data\\table\\", "17"},
        SplitCase{"NobodyLoggedIn", "a.dfg table 17", "", "a.dfg", "data\\table\\", "17"},
        SplitCase{"TwoBlanksEmptyType", "a.dfg  table 17", "", "a.dfg", "", "table"},
        SplitCase{"QuotesRemoved", "\"a.dfg\" table 17", "", "a.dfg", "data\\table\\", "17"},
        SplitCase{"OnePieceOpensNothing", "a.dfg", "", nullptr, nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpenFileTest, ResultsBecomeBoxes) {
  PutMovie("data/table/a.dfg");
  PutMovie("data/vocab/a.dfg");
  WriteFile(tmp_.file("data/table/n.uyt"), std::string("a document"));
  struct Case {
    const char* args;
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      {"a.dfg table 1", {}},
      {"missing.dfg table 2", {"warning:Невозможно проиграть файл."}},
      {"n.uyt table 3", {"warning:Нет такого типа медиаобъектов."}},
      {"a.dfg vocab 1",  // id 1 is a Flash window, not a vocabulary window
       {"error:Ошибка при создании формы плеера. Переустановка приложения может решить данную проблему."}},
      {"a.dfg table 1", {}},  // brought back
  };
  for (const Case& c : cases) {
    dialogs_.service.boxes.clear();
    Send("open_file", c.args);
    EXPECT_EQ(Boxes(), c.boxes) << c.args;
  }
  EXPECT_EQ(Windows().size(), 1u);
  EXPECT_EQ(LastAnswer(), "");  // the movie gets no answer
}

} // namespace
