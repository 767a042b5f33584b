/*
 * Runs the main window inside the test process. SetUp prepares the engine, settings and global
 * state, then Restart() builds the window, so whatever the window reads at its start must be set
 * before that call. Send() passes a command straight to the window's handler, and LastAnswer()
 * reads the reply from the player's FlashVars.
 */
#include "ShellFixture.h"

#include "FlashTestUtil.h"

#include "platform/flash/FlashPlayer.h"

#include <cstdlib>
#include <filesystem>

namespace testing_support {

void ShellTest::SetUp() {
  flashtest::StartEngine();
  UseTestSettings();
  AppDir = tmp_.ansi();
  DataDir = AppDir;
  std::filesystem::create_directories(tmp_.path() + "/folders");
  TMainForm::SetIniFileNameForTests(text::Utf8ToAnsi(iniPath()));
  DatabaseAvailable = false;
  CurrentUserId = 0;
  CurrentUserFolder.clear();
  FirstActivation = true;
  Restart();
}

void ShellTest::TearDown() {
  form_.reset();
  MainForm = nullptr;
  TMainForm::SetIniFileNameForTests({});
  ClearProgramFolders();
}

void ShellTest::Restart() {
  // Without this reset the new window would be built while the old one still exists.
  form_.reset();
  form_ = std::make_unique<TMainForm>();
  MainForm = form_.get();
}

void ShellTest::Send(const std::string& command, const std::string& args) {
  const QString c = QString::fromUtf8(command.c_str());
  const QString a = QString::fromUtf8(args.c_str());
  form_->ShPlayerFSCommand(form_->ShPlayer, WideString(reinterpret_cast<const char16_t*>(c.utf16()), c.size()),
                           WideString(reinterpret_cast<const char16_t*>(a.utf16()), a.size()));
}

std::string ShellTest::LastAnswer() const {
  const WideString w = form_->ShPlayer->FlashVars();
  return QString::fromUtf16(w.data(), static_cast<qsizetype>(w.size())).toStdString();
}

void ShellTest::ClearAnswer() { form_->ShPlayer->SetFlashVars(u""); }

} // namespace testing_support
