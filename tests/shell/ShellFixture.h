// An in-process main window on a temporary program folder, with the boxes
// recorded and the ini file inside the folder.
#pragma once

#include "TestSupport.h"

#include "content/uMisc.h"
#include "platform/Text.h"
#include "shell/MainFrm.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace testing_support {

class ShellTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Sends a command as the movie does (texts given in UTF-8).
  void Send(const std::string& command, const std::string& args = {});
  // The last text handed to the movie through FlashVars, in UTF-8.
  std::string LastAnswer() const;
  void ClearAnswer();
  // A fresh main window (as at the next start of the program).
  void Restart();

  std::string dir() const { return tmp_.path(); }
  std::string iniPath() const { return tmp_.path() + "/velmira.ini"; }

  TempDir tmp_;
  ScopedDialogs dialogs_;
  std::unique_ptr<TMainForm> form_;
};

} // namespace testing_support
