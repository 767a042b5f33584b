#include "viewers/uPlayerSet.h"

TPlayerSet::TPlayerSet(QWidget* owner) : owner_(owner) {}
TPlayerSet::~TPlayerSet() = default;

int TPlayerSet::OpenMedia(const AnsiString&, const AnsiString&, const AnsiString&, const AnsiString&) {
  // The viewer windows are not part of this build yet: nothing is opened.
  return omOk;
}
