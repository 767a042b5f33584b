// Shared helpers of the store's tests: program folders with a database,
// direct access to a database file, and child processes.
#pragma once

#include "TestSupport.h"
#include "platform/Text.h"

#include <string>
#include <vector>

namespace store_test {

// A program folder in a fresh temporary folder; AppDir points at it while
// the object lives. With a database, the file is a copy of one made once per
// test process, so that the key is derived once.
class ProgramFolder {
public:
  explicit ProgramFolder(bool withDatabase = true);
  ~ProgramFolder();
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

  const AnsiString& appDir() const { return appDir_; }
  const std::string& path() const { return dir_.path(); }
  std::string dbPath() const { return dir_.path() + "/database/qov_db.adb"; }

private:
  testing_support::TempDir dir_;
  AnsiString appDir_;
};

// Runs statements on a database file through a connection of its own (no
// other may be open).
void Exec(const std::string& dbPath, const std::string& sql);
// The first column of every row of a selection, as UTF-8 text ("NULL" for null).
std::vector<std::string> Column(const std::string& dbPath, const std::string& sql);
// The single value of a selection.
std::string Value(const std::string& dbPath, const std::string& sql);
// The key text: the encoded form of a clear password.
AnsiString Encoded(const AnsiString& password);

// A child process running the store's test helper with arguments; its
// standard output is read line by line.
class Helper {
public:
  explicit Helper(const std::vector<std::string>& args);
  ~Helper();  // kills the child if it still runs
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

  // The next line of output (without "\n"); empty at the end of the output.
  std::string ReadLine();
  void Kill();           // SIGKILL, then reaps the child
  int Wait();            // the exit code; -signal when a signal ended it

private:
  int pid_ = -1;
  int out_ = -1;
  std::string buffered_;
  int status_ = 0;
  bool reaped_ = false;
};

} // namespace store_test
