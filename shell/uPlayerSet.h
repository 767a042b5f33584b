// The set of media viewer windows of the main window: opens a media object
// in the window that fits its kind, brings back the window that already
// shows it, and places new windows in a cascade. It stands above every kind
// of window (the viewers and the 3D window) and chooses among them.
#pragma once

#include "content/uMediaTypes.h"
#include "platform/Text.h"
#include "viewers/uPlayerForm.h"

#include <QPointer>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <memory>
#include <vector>

class QWidget;

// The cascade of new viewer windows: each new window goes 30 pixels right of
// and below the one before, while it fits on the screen.
struct TCascade {
  static constexpr int kStep = 30;
  int NextLeft = 0;
  int NextTop = 0;

  // The step made by every opening that reaches the window stage; true when
  // the cascade restarts (no window open, or the position has left the
  // screen).
  bool Advance(bool noWindowOpen, const QSize& screen);
  // Where a new window of the outer size goes. A restart centres it in the
  // work area and continues the cascade from there; a window that would
  // overhang the screen is centred and leaves the position alone.
  QPoint Place(bool restart, const QSize& outerSize, const QSize& screen, const QRect& workArea);
};

class TPlayerSet {
public:
  // owner: the main window, which owns every viewer window.
  explicit TPlayerSet(QWidget* owner);
  ~TPlayerSet();
  TPlayerSet(const TPlayerSet&) = delete;
  TPlayerSet& operator=(const TPlayerSet&) = delete;

  // Opens the media object fileName (relative to the folder of mediaType;
  // for "browse" any text the desktop can open) under mediaId; userFolder
  // goes to the windows that save. Answers a TOpenResult.
  int OpenMedia(const AnsiString& fileName, const AnsiString& mediaType, const AnsiString& mediaId,
                const AnsiString& userFolder);

  // The viewer windows that the set made and that still exist, in the
  // order of creation.
  std::vector<TPlayerForm*> Players() const;
  const TCascade& Cascade() const { return cascade_; }

  QWidget* OwnerForm;
  TMediaObjects MediaObjects;

private:
  void DropDestroyed() const;

  TCascade cascade_;
  mutable std::vector<QPointer<TPlayerForm>> players_;
  // Lets the windows' open requests outlive the set harmlessly.
  std::shared_ptr<TPlayerSet*> self_;
};
