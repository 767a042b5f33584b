/*
 * Turns an argument text into one call on the connection object. An operation with an argument
 * splits it into a list of its own, checks the count before it indexes a field, and hands the
 * fields on. Conversions follow the count check, so a wrong count answers "false" even when a
 * number field is bad too. The parser and the connection are created together and serve the calls
 * until destruction.
 */
#include "store/uDBTransaction.h"

#include "content/uCrypto.h"
#include "platform/Errors.h"

namespace {
const AnsiString kFalse = "false";
}

TDBTransaction::TDBTransaction() {
  DBInt = std::make_unique<TDBInt>();
  Parser = std::make_unique<TDBParser>(SplitString);
}

TDBTransaction::~TDBTransaction() {
  Parser.reset();
  DBInt.reset();
}

AnsiString TDBTransaction::AddUser(const AnsiString& args) {
  TStringList f;
  if (Parser->Parse(f, args) != 11) return kFalse;
  // Must be the same encoding and key as in ValidateUser and SetPassword, or the stored password
  // would not match at log-in.
  f[5] = EncodeText(f[5], TextEncodingKey());
  if (f[6].empty()) throw ERangeError("the class letter is empty");
  // Passes on the first byte alone: "ab" becomes "a".
  f[6] = f[6].substr(0, 1);
  const int classNumber = StrToInt(f[9]);
  const int privileges = StrToInt(f[10]);
  return DBInt->AddUser(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], classNumber, privileges);
}

AnsiString TDBTransaction::AddTestResult(const AnsiString& args) {
  TStringList f;
  if (Parser->Parse(f, args) != 6) return kFalse;
  const int testNumber = StrToInt(f[2]);
  const int score = StrToInt(f[3]);
  const int section = StrToInt(f[1]);
  const int chapter = StrToInt(f[0]);
  return DBInt->AddTestResult(chapter, section, testNumber, score, f[4], f[5]);
}

AnsiString TDBTransaction::GetUserResults(const AnsiString& args) {
  TStringList f;
  if (Parser->Parse(f, args) != 1) return kFalse;
  return DBInt->GetUserResults(f[0]);
}

AnsiString TDBTransaction::ValidateUser(const AnsiString& args) {
  TStringList f;
  const int count = Parser->Parse(f, args);
  // A lone field is a user id and goes on as text, without a conversion here.
  if (count == 1) return DBInt->GetUser(f[0]);
  if (count != 4) return kFalse;
  f[3] = EncodeText(f[3], TextEncodingKey());
  return DBInt->ValidateUser(f[0], f[1], f[2], f[3]);
}

AnsiString TDBTransaction::GetUsersData() { return DBInt->GetUsersData(); }

AnsiString TDBTransaction::DeleteUser(const AnsiString& args) {
  TStringList f;
  if (Parser->Parse(f, args) != 1) return kFalse;
  const int id = StrToInt(f[0]);
  return DBInt->DeleteUser(id);
}

AnsiString TDBTransaction::SetPassword(const AnsiString& args) {
  TStringList f;
  if (Parser->Parse(f, args) != 2) return kFalse;
  f[1] = EncodeText(f[1], TextEncodingKey());
  const int id = StrToInt(f[0]);
  return DBInt->SetPassword(id, f[1]);
}
