/*
 * Fills four string maps from one table, then answers folder, caption, print and save queries by
 * looking the type key up in them. Unknown types need no error path: a missing key reads as an
 * empty string, which yields an empty caption and false for both flags. CheckMovie stands apart
 * from the catalogue and tests a file by loading it in a player.
 */
#include "content/uMediaTypes.h"

#include "platform/Files.h"
#include "platform/flash/FlashPlayer.h"

#include <array>

namespace {
struct MediaType {
  const char* key;
  const char* folder;
  const char* caption;  // UTF-8 here, code page 1251 in the catalogue
  bool printable;
  bool savable;
};

constexpr std::array<MediaType, 15> kTypes = {{
    {"table", "table", "Таблица", true, true},
    {"animation", "animation", "Анимация", false, false},
    {"video", "video", "Видео", false, false},
    {"biography", "biography", "Биография", true, true},
    {"description", "description", "Описание", false, true},
    {"geomap", "geomap", "Карта", true, true},
    {"interact", "interact", "Модель", true, true},
    {"interest", "interest", "Это интересно", true, true},
    {"photo", "photo", "Фотография", true, true},
    {"picture", "picture", "Рисунок", true, true},
    {"slide", "slide", "Слайд-шоу", false, true},
    {"sport", "sport", "Физкультура", false, true},
    {"vocab", "vocab", "Словарь", true, true},
    {"xrestomatia", "xrestomatia", "Хрестоматия", true, true},
    {"graphics_3D", "graphics_3D", "Трёхмерная модель", false, false},
}};

// The maps hold strings only, so flags are stored as text; IsPrintable and IsSavable compare with
// exactly "true".
const char* Flag(bool b) { return b ? "true" : "false"; }
} // namespace

TMediaObjects::TMediaObjects() {
  for (const auto& t : kTypes) Folders.Add(t.key, t.folder);
  for (const auto& t : kTypes) Captions.Add(t.key, text::Utf8ToAnsi(t.caption));
  for (const auto& t : kTypes) Printable.Add(t.key, Flag(t.printable));
  for (const auto& t : kTypes) Savable.Add(t.key, Flag(t.savable));
}

AnsiString TMediaObjects::GetFolder(const AnsiString& mediaType) const {
  // Without this test an unknown type would give a path with an empty level instead of ""; "photo"
  // gives "data\photo\".
  if (!Folders.Has(mediaType)) return {};
  return "data\\" + Folders.GetValue(mediaType) + "\\";
}

AnsiString TMediaObjects::GetCaption(const AnsiString& mediaType) const { return Captions.GetValue(mediaType); }
bool TMediaObjects::IsPrintable(const AnsiString& mediaType) const { return Printable.GetValue(mediaType) == "true"; }
bool TMediaObjects::IsSavable(const AnsiString& mediaType) const { return Savable.GetValue(mediaType) == "true"; }

bool TMediaObjects::CheckMovie(const AnsiString& fileName) const {
  if (!fs1251::FileExists(fileName)) return false;
  try {
    flash::TFlashPlayerControl player;  // a throw-away player, never shown
    player.SetMovie(text::AnsiToWide(fileName));
    // A load that raises nothing is not enough: the frame count must be positive, and an exception
    // counts as false.
    return player.TotalFrames() > 0;
  } catch (...) {
    return false;
  }
}
