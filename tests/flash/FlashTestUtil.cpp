#include "FlashTestUtil.h"

#include "TestSupport.h"

#include <QString>

#include <cstdlib>

namespace flashtest {

std::vector<std::uint8_t> DescriptorBytes() {
  const char* src = std::getenv("VELMIRA_TEST_SOURCE");
  if (!src) throw std::runtime_error("VELMIRA_TEST_SOURCE is not set");
  const std::string bytes = testing_support::ReadFile(std::string(src) + "/resources/FLASHOCX");
  return {bytes.begin(), bytes.end()};
}

void StartEngine() {
  flash::SelectEngine(flash::EngineKind::Script);
  flash::SetFlashCodeStream(TMemoryStream(DescriptorBytes()));
}

void StartRuffle() {
  flash::SelectEngine(flash::EngineKind::Ruffle);
  flash::SetFlashCodeStream(TMemoryStream(DescriptorBytes()));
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

Recorder::Recorder(flash::TFlashPlayerControl& player) {
  player.OnTrace = [this](flash::TFlashPlayerControl*, const WideString& m) { events.push_back("trace:" + U(m)); };
  player.OnFSCommand = [this](flash::TFlashPlayerControl*, const WideString& c, const WideString& a) {
    events.push_back("fs:" + U(c) + "|" + U(a));
  };
}

} // namespace flashtest
