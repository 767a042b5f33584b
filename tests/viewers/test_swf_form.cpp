// The Flash viewer window: menus, size, the movie's commands and the save
// and print operations, on movies made here.
#include "FlashWindowsTestUtil.h"

#include "viewers/SwfFrm.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <optional>

namespace {

using namespace viewertest;

// One request to open a media object, as the callback installed by Make receives it. U has already
// converted the four strings, so they compare directly with the literals in this file.
// OpenArgsCase uses the same type for the expected request.
struct OpenCall {
  std::string file, type, id, folder;
};

class SwfFormTest : public ViewerTest {
protected:
  SwfFormTest() { owner = std::make_unique<QWidget>(); }
  // Members are destroyed in reverse order, which would leave owner for last, after calls and
  // nextResult. Resetting it here destroys the owner, and whatever it still owns, while the
  // members that the open callback reaches through this still exist.
  ~SwfFormTest() override { owner.reset(); }

  // The defaults describe a window with every permission and the fixed size, so a test changes
  // only the field it is about. Note that saveAllowed alone does not bring up the save menu: a
  // document must also lie in the media folder.
  struct Options {
    std::string fileName = "page12.dfg";
    std::string userFolder = "8А\\Фамилия Имя";
    bool printAllowed = true;
    bool saveAllowed = true;
    bool fixedSize = true;
    swfgen::Bytes movie = Movie();
  };

  // The caller gets a raw pointer and deletes the window at the end of the test; the exit test
  // instead leaves that to the window's delete-on-close attribute. The callback holds this, so the
  // window must not be used after the fixture is gone.
  TSwfForm* Make(const Options& o) {
    auto open = [this](const AnsiString& f, const AnsiString& t, const AnsiString& id, const AnsiString& u) {
      calls.push_back({U(f), U(t), U(id), U(u)});
      // Read at the time of the call, so a test can change the answer of a window that it has
      // already made.
      return nextResult;
    };
    return new TSwfForm(owner.get(), open, text::Utf8ToAnsi(o.fileName), MediaDir(), "17", Stream(o.movie),
                        "Таблица"_cp, text::Utf8ToAnsi(o.userFolder), "doc", o.printAllowed, o.saveAllowed,
                        o.fixedSize, 800, 563);
  }
  static AnsiString MediaDir() { return DataDir + "data\\table\\"; }
  // Calls the form's handler directly, so the command is served at once although most tests never
  // show the window. Commands that a movie sends through the player before the window opens are
  // held back instead.
  static void Send(TSwfForm* w, const std::string& command, const std::string& args = {}) {
    w->ShPlayerFSCommand(w->ShPlayer, W(command), W(args));
  }

  std::unique_ptr<QWidget> owner;
  std::vector<OpenCall> calls;
  int nextResult = omOk;
};

TEST_F(SwfFormTest, WindowCarriesItsObjectAndMenus) {
  TSwfForm* w = Make({});
  EXPECT_EQ(w->MediaId, "17");
  EXPECT_EQ(U(w->FileName), "page12.dfg");
  EXPECT_EQ(U(w->MediaCaption), "Таблица");
  EXPECT_EQ(w->windowTitle().toStdString(), "Таблица");
  EXPECT_TRUE(w->isWindow());
  EXPECT_TRUE(w->testAttribute(Qt::WA_DeleteOnClose));
  EXPECT_EQ(w->ShPlayer->TotalFrames(), 1);
  EXPECT_FALSE(w->ShPlayer->Menu());
  EXPECT_EQ(w->Stream, nullptr);  // handed to the player, which keeps its own copy

  struct Item {
    QAction* action;
    const char* caption;
    QKeySequence shortcut;
  };
  // Submenus are checked through their menuAction, which carries the caption. An empty key
  // sequence states that the entry must have no shortcut.
  const Item items[] = {
      {w->mnuFile->menuAction(), "Файл", {}},
      {w->mnuExit, "Выход", QKeySequence(Qt::CTRL | Qt::Key_X)},
      {w->mnuSave->menuAction(), "Сохранение", {}},
      {w->mnuSavePersonal, "Сохранить в личную папку", QKeySequence(Qt::CTRL | Qt::Key_S)},
      {w->mnuSaveOther, "Сохранить в ...", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S)},
      {w->mnuPrint, "Печать", {}},
  };
  for (const Item& item : items) {
    EXPECT_EQ(item.action->text().toStdString(), item.caption);
    EXPECT_EQ(item.action->shortcut(), item.shortcut) << item.caption;
  }
  // No document was put in the media folder, so the save menu is hidden here. It still counts
  // among the three, because actions() lists hidden entries too.
  const QList<QAction*> bar = w->MainMenu->actions();
  ASSERT_EQ(bar.size(), 3);
  EXPECT_EQ(bar[0], w->mnuFile->menuAction());
  EXPECT_EQ(bar[1], w->mnuSave->menuAction());
  EXPECT_EQ(bar[2], w->mnuPrint);
  delete w;
}

TEST_F(SwfFormTest, NoMovieIsAWindowThatCannotBeMade) {
  // The nullptr is the movie's stream. The constructor throws, so there is no window left to
  // delete.
  EXPECT_ANY_THROW(TSwfForm(owner.get(), {}, "a.dfg", MediaDir(), "1", nullptr, "", "", "doc", true, true, true,
                            800, 563));
}

struct SaveMenuCase {
  const char* name;
  const char* fileName;
  bool saveAllowed;
  const char* document;  // companion file put in the media folder, or null
  bool visible;
};

class SwfSaveMenuTest : public SwfFormTest, public ::testing::WithParamInterface<SaveMenuCase> {};

TEST_P(SwfSaveMenuTest, ShownForASavableTypeWithItsDocument) {
  const SaveMenuCase& c = GetParam();
  // Put in place before the window is made, so that the file is already there whenever the form
  // looks for it.
  if (c.document) Put(std::string("data/table/") + c.document, "document");
  Options o;
  o.fileName = c.fileName;
  o.saveAllowed = c.saveAllowed;
  TSwfForm* w = Make(o);
  EXPECT_EQ(w->mnuSave->menuAction()->isVisible(), c.visible);
  delete w;
}

// The cases fit one rule: the last three characters of the name give way to the document's
// extension. So "page12.dfg" needs "page12.doc", and the bare name "dfg" leaves nothing in front
// and needs a file called "doc". The document of another page does not count, nor does the right
// one when saving is not allowed.
INSTANTIATE_TEST_SUITE_P(
    Cases, SwfSaveMenuTest,
    ::testing::Values(SaveMenuCase{"DocumentThere", "page12.dfg", true, "page12.doc", true},
                      SaveMenuCase{"NoDocument", "page12.dfg", true, nullptr, false},
                      SaveMenuCase{"OtherDocument", "page12.dfg", true, "page13.doc", false},
                      SaveMenuCase{"TypeNotSavable", "page12.dfg", false, "page12.doc", false},
                      SaveMenuCase{"ShortNameUsesTheExtensionAlone", "dfg", true, "doc", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SwfFormTest, PrintMenuFollowsThePermission) {
  for (bool allowed : {true, false}) {
    Options o;
    o.printAllowed = allowed;
    TSwfForm* w = Make(o);
    EXPECT_EQ(w->mnuPrint->isVisible(), allowed);
    delete w;
  }
}

struct SizeCase {
  const char* name;
  bool fixedSize;
  const char* stageWidth;   // null: the movie does not set it
  const char* stageHeight;
  int width, height;
};

class SwfSizeTest : public SwfFormTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SwfSizeTest, ClientAreaFromTheMovieOrTheDefaults) {
  const SizeCase& c = GetParam();
  Options o;
  o.fixedSize = c.fixedSize;
  // A null entry leaves the variable unset in the movie, which is a different case from a variable
  // holding unusable text.
  o.movie = Movie([&](swfgen::Script& s) {
    if (c.stageWidth) s.setVariable("Stage_width", c.stageWidth);
    if (c.stageHeight) s.setVariable("Stage_height", c.stageHeight);
  });
  TSwfForm* w = Make(o);
  EXPECT_EQ(w->ClientWidth(), c.width);
  EXPECT_EQ(w->ClientHeight(), c.height);
  w->show();
  // The child widget gets its final size through events that follow the showing, so they must run
  // before it is measured.
  QCoreApplication::processEvents();
  EXPECT_EQ(w->ShPlayer->Widget()->size(), QSize(c.width, c.height));  // the movie fills the client area
  delete w;
}

// The stage counts only when the size is not fixed and both values are usable whole numbers above
// zero. One bad value discards both: width "640" with no height gives 800 by 563, not 640 by 563.
INSTANTIATE_TEST_SUITE_P(
    Cases, SwfSizeTest,
    ::testing::Values(SizeCase{"FixedIgnoresTheStage", true, "640", "480", 800, 563},
                      SizeCase{"FromTheMovie", false, "640", "480", 640, 480},
                      SizeCase{"HeightMissing", false, "640", nullptr, 800, 563},
                      SizeCase{"WidthMissing", false, nullptr, "480", 800, 563},
                      SizeCase{"FractionIsUnreadable", false, "640.5", "480", 800, 563},
                      SizeCase{"NotANumber", false, "wide", "480", 800, 563},
                      SizeCase{"ZeroIsNoSize", false, "0", "480", 800, 563},
                      SizeCase{"NegativeIsNoSize", false, "640", "-480", 800, 563},
                      SizeCase{"BeyondAnyScreen", false, "100000", "480", 800, 563}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SwfFormTest, ExitClosesAndFreesTheWindow) {
  // A QPointer turns null when its object is destroyed, so the last check can be made without
  // touching freed memory.
  QPointer<TSwfForm> w = Make({});
  w->show();
  w->mnuExit->trigger();
  EXPECT_FALSE(w->isVisible());
  // Closing hides the window at once but only schedules its deletion; the object goes when
  // deferred deletes are run.
  RunDeferredDeletes();
  EXPECT_TRUE(w.isNull());
}

TEST_F(SwfFormTest, PrintingAsksTheMovieWhenAPrinterIsThere) {
  TSwfForm* w = Make({});
  w->mnuPrint->trigger();
  EXPECT_EQ(Boxes(), std::vector<std::string>{"warning:" + kNoPrinter});
  EXPECT_EQ(U(w->ShPlayer->FlashVars()), "");

  boxes().clear();
  // The same window now prints, so the presence of a printer is looked up at each request, not
  // once when the window is made.
  dialogs.service.printers = {"office"};
  w->mnuPrint->trigger();
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(U(w->ShPlayer->FlashVars()), "print_mode=true");
  EXPECT_EQ(U(w->ShPlayer->GetVariable(u"print_mode")), "true");
  delete w;
}

TEST_F(SwfFormTest, SavingToThePersonalFolder) {
  TSwfForm* w = Make({});
  w->mnuSavePersonal->trigger();  // no document yet
  EXPECT_EQ(Boxes(), std::vector<std::string>{"warning:" + kCopyFailed});

  boxes().clear();
  Put("data/table/page12.doc", "the document");
  // The movie's command does the same work as the menu entry. The document arrived after the
  // window was made, so it is looked for at the time of saving.
  Send(w, "save_personal");
  EXPECT_EQ(Boxes(), std::vector<std::string>{"information:" + kCopied});
  // The backslash in the user folder separates two levels, a class folder and a folder inside it.
  EXPECT_EQ(testing_support::ReadFile(tmp.file("folders/8А/Фамилия Имя/page12.doc")), "the document");
  delete w;
}

TEST_F(SwfFormTest, SavingElsewhere) {
  Put("data/table/page12.doc", "the document");
  TSwfForm* w = Make({});

  w->mnuSaveOther->trigger();  // cancelled
  EXPECT_TRUE(boxes().empty());
  ASSERT_EQ(dialogs.service.saveRequests.size(), 1u);
  EXPECT_EQ(dialogs.service.saveRequests[0].defaultExt, "doc");
  EXPECT_EQ(U(dialogs.service.saveRequests[0].filter), "Документы Microsoft Word (*.doc)|*.doc|Все файлы (*.*)|*.*");

  dialogs.service.nextSavePath = tmp.ansi() + "copy.doc";
  Send(w, "save_other");
  EXPECT_TRUE(boxes().empty());  // success says nothing
  EXPECT_EQ(testing_support::ReadFile(tmp.file("copy.doc")), "the document");

  // The target folder does not exist. It is not created for the copy: the save fails and the user
  // is warned.
  dialogs.service.nextSavePath = tmp.ansi() + "missing\\copy.doc";
  Send(w, "save_other");
  EXPECT_EQ(Boxes(), std::vector<std::string>{"warning:" + kCopyFailed});
  delete w;
}

TEST_F(SwfFormTest, CommandsAreMatchedExactly) {
  Options o;
  o.printAllowed = false;
  TSwfForm* w = Make(o);
  Send(w, "print_false");  // also without the print menu
  EXPECT_EQ(Boxes(), std::vector<std::string>{"error:" + kNoPrinter});
  boxes().clear();
  // The arguments are well formed for open_file, so a match that ignored case would show up as a
  // recorded call.
  for (const char* other : {"print", "PRINT_FALSE", "Save_personal", "OPEN_FILE", "app_exit", ""})
    Send(w, other, "a.dfg table 17");
  EXPECT_TRUE(boxes().empty());
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(dialogs.service.saveRequests.empty());
  delete w;
}

struct OpenArgsCase {
  const char* name;
  const char* args;
  const char* userFolder;
  std::optional<OpenCall> call;  // none: nothing is opened
};

class SwfOpenFileTest : public SwfFormTest, public ::testing::WithParamInterface<OpenArgsCase> {};

TEST_P(SwfOpenFileTest, ArgumentSplitAtBlanks) {
  const OpenArgsCase& c = GetParam();
  Options o;
  o.userFolder = c.userFolder;
  TSwfForm* w = Make(o);
  Send(w, "open_file", c.args);
  if (!c.call) {
    EXPECT_TRUE(calls.empty());
  } else {
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].file, c.call->file);
    EXPECT_EQ(calls[0].type, c.call->type);
    EXPECT_EQ(calls[0].id, c.call->id);
    // The folder is not part of the movie's argument; it is the one the window was made with.
    EXPECT_EQ(calls[0].folder, c.call->folder);
  }
  EXPECT_TRUE(boxes().empty());
  delete w;
}

// Every single blank separates, so "a.dfg  table 17" splits into "a.dfg", an empty piece, "table"
// and "17". The type is then empty, the id is "table" and the fourth piece is dropped. At least
// two pieces are needed to open anything.
INSTANTIATE_TEST_SUITE_P(
    Cases, SwfOpenFileTest,
    ::testing::Values(
        OpenArgsCase{"ThreePieces", "a.dfg table 17", "8А\\Фамилия Имя",
                     OpenCall{"a.dfg", "table", "17", "8А\\Фамилия Имя"}},
        OpenArgsCase{"TwoPiecesNoId", "a.dfg table", "8А\\Фамилия Имя", OpenCall{"a.dfg", "table", "", "8А\\Фамилия Имя"}},
        OpenArgsCase{"FourthPieceIgnored", "a.dfg table 17 extra", "", OpenCall{"a.dfg", "table", "17", ""}},
        OpenArgsCase{"NobodyLoggedIn", "a.dfg table 17", "", OpenCall{"a.dfg", "table", "17", ""}},
        OpenArgsCase{"TwoBlanksMakeAnEmptyType", "a.dfg  table 17", "", OpenCall{"a.dfg", "", "table", ""}},
        OpenArgsCase{"OnePieceOpensNothing", "a.dfg", "", std::nullopt},
        OpenArgsCase{"EmptyOpensNothing", "", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A name that code page 1251 cannot hold is told; the player set is not
// asked to look for it under another name.
TEST_F(SwfFormTest, AFileNameTheCodePageCannotHoldIsTold) {
  TSwfForm* w = Make({});
  Send(w, "open_file", "łódź.dfg table 1");
  // One piece alone would open nothing and say nothing, yet this name is reported, so the name is
  // checked before a missing type ends the request.
  Send(w, "open_file", "日本.dfg");
  EXPECT_TRUE(calls.empty());
  const std::string told = "\" содержит знаки, которые программа не может передать файловой системе. Файл не открыт и не сохранён.";
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"warning:Имя файла \"??d?.dfg" + told, "warning:Имя файла \"??.dfg" + told}));
  boxes().clear();
  // Looking for question marks in the converted name would not do as a check, since this name
  // would be refused as well.
  Send(w, "open_file", "Петров?.dfg table 1");  // a question mark of its own is a name like any other
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].file, "Петров?.dfg");
  EXPECT_TRUE(boxes().empty());
  delete w;
}

TEST_F(SwfFormTest, OpenResultsAreReported) {
  const std::pair<int, std::vector<std::string>> cases[] = {
      {omOk, {}},
      {omUnknownType, {"warning:Нет такого типа медиаобъектов."}},
      {omCannotPlay, {"warning:Невозможно проиграть файл."}},
      {omFormError,
       {"error:Ошибка при создании формы плеера. Переустановка приложения может решить данную проблему."}},
  };
  TSwfForm* w = Make({});
  for (const auto& [result, expected] : cases) {
    boxes().clear();
    nextResult = result;
    Send(w, "open_file", "a.dfg table 17");
    EXPECT_EQ(Boxes(), expected) << result;
  }
  delete w;
}

TEST_F(SwfFormTest, FirstFrameCommandsWaitForTheWindowToOpen) {
  Options o;
  o.movie = Movie([](swfgen::Script& s) { s.fscommand("open_file", "b.dfg animation 5").fscommand("print_false", ""); });
  std::vector<std::size_t> boxesAtOpen;
  TSwfForm* w = Make(o);
  auto open = w->OnOpenMedia;
  // The callback from Make is copied first and captured by value; captured by reference or read
  // from the window again, the wrapper could end up calling itself.
  w->OnOpenMedia = [&, open](const AnsiString& f, const AnsiString& t, const AnsiString& id, const AnsiString& u) {
    boxesAtOpen.push_back(boxes().size());
    return open(f, t, id, u);
  };
  // Made but not open yet: nothing has been served.
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(w->HeldMovieEvents(), 2u);
  w->show();
  EXPECT_TRUE(calls.empty());  // not inside the showing either
  QCoreApplication::processEvents();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].file, "b.dfg");
  EXPECT_EQ(calls[0].type, "animation");
  EXPECT_EQ(calls[0].id, "5");
  EXPECT_EQ(boxesAtOpen, std::vector<std::size_t>{0u});  // in the movie's order: the opening before the box
  EXPECT_EQ(Boxes(), std::vector<std::string>{"error:" + kNoPrinter});
  EXPECT_EQ(w->HeldMovieEvents(), 0u);
  // Once open, the movie's commands are served as they come.
  w->ShPlayer->OnFSCommand(w->ShPlayer, u"print_false", u"");
  // One box from the held command and one from the command just sent.
  EXPECT_EQ(boxes().size(), 2u);
  delete w;
}

TEST_F(SwfFormTest, ExternalCallsAreAlwaysAnsweredTrue) {
  TSwfForm* w = Make({});
  // Empty, well-formed and malformed requests get the same answer, so the reply does not depend on
  // the request being readable.
  for (const char* request : {"", "<invoke name=\"x\"><arguments/></invoke>", "<<not xml"})
    EXPECT_EQ(U(w->ShPlayer->CallExternal(W(request))), "<string>true</string>") << request;
  delete w;
}

} // namespace
