// The set of media viewer windows of the main window: opens a media object
// in the window that fits its kind.
#pragma once

#include "platform/Text.h"

class QWidget;

enum TOpenResult { omOk = 0, omUnknownType = 1, omCannotPlay = 2, omFormError = 4 };

class TPlayerSet {
public:
  // owner: the main window, which owns every viewer window.
  explicit TPlayerSet(QWidget* owner);
  ~TPlayerSet();
  TPlayerSet(const TPlayerSet&) = delete;
  TPlayerSet& operator=(const TPlayerSet&) = delete;

  int OpenMedia(const AnsiString& fileName, const AnsiString& mediaType, const AnsiString& mediaId,
                const AnsiString& userFolder);

private:
  QWidget* owner_;
};
