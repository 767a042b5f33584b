// The remembered log-in and the window size, kept in the ini file beside the
// executable.
#include "content/uCrypto.h"
#include "content/uMisc.h"
#include "platform/IniFile.h"
#include "platform/flash/FlashPlayer.h"
#include "shell/MainFrm.h"

namespace {
constexpr const char* kUserSection = "UserSettings";
constexpr const char* kGeneralSection = "GeneralSettings";
// CmdAskLogin joins the values in this order and CmdAppExit stores its pieces by the same index,
// so reordering the keys changes both formats. Both loops count to four by hand.
constexpr const char* kLoginKeys[] = {"LastSurname", "LastName", "LastClass", "LastPassword"};
} // namespace

void TMainForm::CmdAskLogin(Command&) {
  TIniFile ini(IniFileName());
  bool all = true;
  for (const char* key : kLoginKeys) {
    // One missing key is enough to answer nil; a partly stored log-in is not passed on.
    if (!ini.ValueExists(kUserSection, key)) {
      all = false;
      break;
    }
  }
  if (!all) {
    AnswerText("askedLogin = nil");
    return;
  }
  AnsiString value;
  for (std::size_t i = 0; i < 4; ++i) {
    if (i) value += ";";
    value += DecodeText(ini.ReadString(kUserSection, kLoginKeys[i], ""), TextEncodingKey());
  }
  ini.UpdateFile();
  Answer("askedLogin", value);
}

void TMainForm::CmdAppExit(Command& c) {
  // The window closes whatever happens on the way.
  struct CloseAtEnd {
    TMainForm* form;
    ~CloseAtEnd() { form->Close(); }
  } closeAtEnd{this};

  // Declared after closeAtEnd and so destroyed before it: ini is already gone when Close() runs.
  TIniFile ini(IniFileName());
  if (c.args == "0") {
    // With the keys deleted, the next CmdAskLogin answers nil.
    for (const char* key : kLoginKeys) ini.DeleteKey(kUserSection, key);
  } else {
    TStringList pieces;
    SplitString(pieces, c.args, ';');
    for (std::size_t i = 0; i < 4; ++i) {
      if (i >= pieces.size()) return;  // fewer than four pieces: stop here
      ini.WriteString(kUserSection, kLoginKeys[i], EncodeText(pieces[i], TextEncodingKey()));
    }
  }
  // Reached after "0" or with at least four pieces; pieces beyond the fourth are ignored.
  const QRect frame = frameGeometry();
  ini.WriteInteger(kGeneralSection, "FWid", frame.width());
  ini.WriteInteger(kGeneralSection, "FHei", frame.height());
  ini.UpdateFile();
}
