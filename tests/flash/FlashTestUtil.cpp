/*
 * Prepares the player's engine for tests and turns what a movie reports into UTF-8 texts that can
 * be compared. StartEngine and StartRuffle hand over the same cached pack and differ in the engine
 * factory they set first. That factory is shared state, so it has to be chosen before a player is
 * made.
 */
#include "FlashTestUtil.h"

#include "ScriptEngine.h"
#include "TestSupport.h"

#include <QString>

#include <stdexcept>

namespace flashtest {

const std::vector<std::uint8_t>& EnginePackBytes() {
  // Read once, on the first call. If the lambda throws, the static stays unset and the next call
  // tries again.
  static const std::vector<std::uint8_t> bytes = [] {
    const std::string b = testing_support::ReadFile(VELMIRA_ENGINE_PACK);
    if (b.empty()) throw std::runtime_error("the engine pack " VELMIRA_ENGINE_PACK " is missing");
    return std::vector<std::uint8_t>(b.begin(), b.end());
  }();
  return bytes;
}

void UseScriptEngine() { flash::SetEngineFactory(flash::ScriptEngineFactory()); }

void StartEngine() {
  UseScriptEngine();
  flash::SetFlashCodeStream(TMemoryStream(EnginePackBytes()));
}

void StartRuffle() {
  // The empty factory replaces a script engine that an earlier test may have set.
  flash::SetEngineFactory({});
  flash::SetFlashCodeStream(TMemoryStream(EnginePackBytes()));
}

void Load(flash::TFlashPlayerControl& player, const swfgen::Bytes& bytes) {
  player.LoadLayerFromStream(0, TMemoryStream(bytes));
}

void Load(flash::TFlashPlayerControl& player, const swfgen::Movie& movie, swfgen::Compression c) {
  Load(player, movie.build(c));
}

WideString W(const std::string& utf8) {
  const QString s = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  return WideString(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<std::size_t>(s.size()));
}

std::string U(const WideString& wide) {
  return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size())).toStdString();
}

// The handlers keep this recorder's address, so it must stay in place, neither moved nor copied,
// while the movie can report.
Recorder::Recorder(flash::TFlashPlayerControl& player) {
  player.OnTrace = [this](flash::TFlashPlayerControl*, const WideString& m) { events.push_back("trace:" + U(m)); };
  player.OnFSCommand = [this](flash::TFlashPlayerControl*, const WideString& c, const WideString& a) {
    events.push_back("fs:" + U(c) + "|" + U(a));
  };
}

} // namespace flashtest
