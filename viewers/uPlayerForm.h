// The common base of every media viewer window: a top-level window owned by
// the main window, carrying the id of the media object it shows, by which the
// player set finds it again.
#pragma once

#include "platform/Text.h"

#include <QSize>
#include <QWidget>

#include <deque>
#include <functional>

enum TOpenResult { omOk = 0, omUnknownType = 1, omCannotPlay = 2, omFormError = 4 };

// Tells the user why a media object did not open (a warning for an unknown
// type or an unplayable file, an error for a window that could not be made);
// nothing for omOk.
void ReportOpenResult(int result);
// Tells the user that a file name from a movie holds characters that code
// page 1251 cannot write: it would be looked for, or written, under another
// name, so nothing is done with it.
void ReportUnrepresentableName(const WideString& name);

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

  // Serves one event of the window's movie. A movie plays its first frame
  // while the window is being made, before the player set has listed,
  // placed and shown it; what the movie asks for then is held and served,
  // in the order it came, once the window is open (shown). Later events are
  // served at once, after any still held.
  void ServeMovieEvent(std::function<void()> event);
  // The window has been shown: its movie's events are served.
  bool Opened() const { return opened_; }
  // Events waiting for the window to open.
  std::size_t HeldMovieEvents() const { return held_.size(); }

  // The size the window keeps while it is not maximized (invalid: any).
  QSize HeldSize() const { return heldSize_; }

protected:
  void showEvent(QShowEvent* event) override;

  // The window keeps size while it is in the normal state: a window with a
  // single frame that may still be maximized, which the window manager
  // cannot be told (it offers no maximizing for a window that refuses other
  // sizes). maximizeAllowed false: a maximized window is restored as well.
  void HoldSize(const QSize& size, bool maximizeAllowed);
  // To be called on every resize: a size that the window manager gave the
  // window (an edge dragged) goes back to the held one, once the window's
  // state after the resize is known and the user has let go of the edge.
  void CheckHeldSize();

private:
  void ServeHeldEvents();
  void RestoreHeldSize();

  QSize heldSize_;
  bool maximizeAllowed_ = true;
  bool checkPending_ = false;

  bool opened_ = false;
  bool serving_ = false;
  std::deque<std::function<void()>> held_;
};
