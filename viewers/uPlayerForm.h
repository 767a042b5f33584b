// The common base of every media viewer window: a top-level window owned by
// the main window, carrying the id of the media object it shows, by which the
// player set finds it again.
#pragma once

#include "platform/Text.h"

#include <QWidget>

#include <functional>

// The player set's OpenMedia(file name, media type, media id, user folder),
// answering omOk, omUnknownType, omCannotPlay or omFormError: the Flash
// viewer windows open further media objects through it.
using TOpenMediaEvent =
    std::function<int(const AnsiString& fileName, const AnsiString& mediaType, const AnsiString& mediaId,
                      const AnsiString& userFolder)>;

class TPlayerForm : public QWidget {
  Q_OBJECT
public:
  // owner: the main window; it destroys the windows still existing when it
  // is destroyed itself.
  explicit TPlayerForm(QWidget* owner);
  ~TPlayerForm() override;

  AnsiString MediaId;

  // Back in the normal state (neither minimized nor maximized), in front of
  // the other windows and the active window, as the pupil expects of an
  // object opened once more.
  void BringToFront();
};
