// Helpers of the Flash and vocabulary window tests: the player engine,
// movies made with swfgen, and a program folder in a temporary folder.
#pragma once

#include "FlashTestUtil.h"
#include "TestSupport.h"

#include "content/uDecryptor.h"
#include "content/uMisc.h"
#include "platform/Streams.h"
#include "platform/Text.h"
#include "platform/flash/FlashPlayer.h"
#include "tools/swfgen/swfgen.h"

#include <QCoreApplication>
#include <QEvent>
#include <QString>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace viewertest {

inline WideString W(const std::string& utf8) {
  const QString s = QString::fromUtf8(utf8.c_str());
  return WideString(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<std::size_t>(s.size()));
}
inline std::string U(const WideString& w) {
  return QString::fromUtf16(w.data(), static_cast<qsizetype>(w.size())).toStdString();
}
inline std::string U(const AnsiString& a) { return text::AnsiToUtf8(a); }

// A movie of one frame whose script runs as it loads.
inline swfgen::Bytes Movie(const std::function<void(swfgen::Script&)>& script = {}) {
  swfgen::Movie m;
  swfgen::Script& s = m.frame();
  if (script) script(s);
  s.stop();
  return m.build();
}

inline std::unique_ptr<TMemoryStream> Stream(const swfgen::Bytes& bytes) {
  return std::make_unique<TMemoryStream>(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// Enciphered as the content files are.
inline swfgen::Bytes Enciphered(swfgen::Bytes bytes) {
  XorBytes(bytes.data(), bytes.data(), bytes.size(), DefaultMediaKey());
  return bytes;
}

// Windows that free themselves are gone after this.
inline void RunDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The player engine, the test settings, AppDir and DataDir in a temporary
// folder with "folders" below it, and the boxes recorded.
class ViewerTest : public ::testing::Test {
protected:
  ViewerTest() {
    flashtest::StartEngine();
    testing_support::UseTestSettings();
    AppDir = tmp.ansi();
    DataDir = AppDir;
    std::filesystem::create_directories(tmp.path() + "/folders");
  }
  ~ViewerTest() override {
    RunDeferredDeletes();
    ClearProgramFolders();
    flash::ResetEngine();
  }

  // A file below the program folder ("/" between levels, UTF-8 names).
  void Put(const std::string& rel, const swfgen::Bytes& bytes) {
    std::filesystem::create_directories(std::filesystem::path(tmp.file(rel)).parent_path());
    testing_support::WriteFile(tmp.file(rel), bytes);
  }
  void Put(const std::string& rel, const std::string& bytes) { Put(rel, swfgen::Bytes(bytes.begin(), bytes.end())); }

  std::vector<TRecordingDialogService::Box>& boxes() { return dialogs.boxes(); }
  // The boxes as "kind:text" in UTF-8.
  std::vector<std::string> Boxes() {
    std::vector<std::string> out;
    for (const auto& b : dialogs.boxes()) out.push_back(b.kind + ":" + text::AnsiToUtf8(b.text));
    return out;
  }

  testing_support::TempDir tmp;
  testing_support::ScopedDialogs dialogs;
};

inline const std::string kNoPrinter =
    "Принтеров не обнаружено. Перед началом печати требуется установить принтер!";
inline const std::string kCopied = "Файл успешно скопирован в Вашу личную директорию.";
inline const std::string kCopyFailed = "Не удалось скопировать файл.";

} // namespace viewertest
