#include "shell/uPlayerSet.h"

#include "content/uCrypto.h"
#include "content/uDecryptor.h"
#include "content/uMisc.h"
#include "model3d/ThreeDimFrm.h"
#include "platform/Desktop.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/ShellOpen.h"
#include "viewers/AviFrm.h"
#include "viewers/FigureSwfFrm.h"
#include "viewers/JpegFrm.h"
#include "viewers/SwfFrm.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>

// ---- Cascade ----------------------------------------------------------------

bool TCascade::Advance(bool noWindowOpen, const QSize& screen) {
  if (noWindowOpen) return true;
  NextLeft += kStep;
  NextTop += kStep;
  return screen.width() <= NextLeft || screen.height() <= NextTop;
}

QPoint TCascade::Place(bool restart, const QSize& outerSize, const QSize& screen, const QRect& workArea) {
  const QPoint centred = CenteredPosition(workArea, outerSize);
  if (restart) {
    NextLeft = centred.x();
    NextTop = centred.y();
    return centred;
  }
  // Exactly reaching the screen's edge still fits.
  if (outerSize.width() + NextLeft > screen.width() || outerSize.height() + NextTop > screen.height()) return centred;
  return {NextLeft, NextTop};
}

// ---- Player set -------------------------------------------------------------

namespace {

enum class TWindowKind { Flash, Video, Model, Picture, Vocabulary, None };

// The first rule that holds wins.
TWindowKind ChooseKind(const AnsiString& ext, const AnsiString& mediaType) {
  const bool vocab = mediaType == "vocab";
  if (ext == "swf" && !vocab) return TWindowKind::Flash;
  if (ext == "avi") return TWindowKind::Video;
  if (ext == "gms") return TWindowKind::Model;
  if (ext == "jpg") return TWindowKind::Picture;
  if (vocab) return TWindowKind::Vocabulary;
  return TWindowKind::None;
}

bool IsOfKind(TPlayerForm* w, TWindowKind kind) {
  switch (kind) {
    case TWindowKind::Flash: return dynamic_cast<TSwfForm*>(w) != nullptr;
    case TWindowKind::Video: return dynamic_cast<TAviForm*>(w) != nullptr;
    case TWindowKind::Model: return dynamic_cast<TThreeDimForm*>(w) != nullptr;
    case TWindowKind::Picture: return dynamic_cast<TJpegForm*>(w) != nullptr;
    case TWindowKind::Vocabulary: return dynamic_cast<TFigureSwfForm*>(w) != nullptr;
    case TWindowKind::None: break;
  }
  return false;
}

const QScreen& PrimaryScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) throw Exception("no screen to place a window on");
  return *screen;
}

// Gives the window the stay-on-top style, on its native window when that
// exists already, without re-creating it: QWidget::setWindowFlags re-parents
// the window, and re-parenting a window that holds an OpenGL surface marks its
// parent, the main window, as composing OpenGL content, after which the main
// window's own repaints no longer reach the screen.
void StayOnTop(TPlayerForm* w) {
  const Qt::WindowFlags flags = w->windowFlags() | Qt::WindowStaysOnTopHint;
  w->overrideWindowFlags(flags);
  if (QWindow* native = w->windowHandle()) native->setFlags(flags);
}

} // namespace

TPlayerSet::TPlayerSet(QWidget* owner) : OwnerForm(owner), self_(std::make_shared<TPlayerSet*>(this)) {}

// The windows belong to the owner; the set forgets them.
TPlayerSet::~TPlayerSet() = default;

void TPlayerSet::DropDestroyed() const {
  players_.erase(std::remove_if(players_.begin(), players_.end(), [](const QPointer<TPlayerForm>& p) { return !p; }),
                 players_.end());
}

std::vector<TPlayerForm*> TPlayerSet::Players() const {
  DropDestroyed();
  std::vector<TPlayerForm*> out;
  for (const auto& p : players_) out.push_back(p.data());
  return out;
}

int TPlayerSet::OpenMedia(const AnsiString& fileName, const AnsiString& mediaType, const AnsiString& mediaId,
                          const AnsiString& userFolder) {
  // Anything the desktop can open; whatever it answers, nothing else happens.
  if (mediaType == "browse") {
    shellopen::OpenDocument(fileName);
    return omOk;
  }

  const AnsiString folder = MediaObjects.GetFolder(mediaType);
  const AnsiString caption = MediaObjects.GetCaption(mediaType);
  const bool printable = MediaObjects.IsPrintable(mediaType);
  const bool savable = MediaObjects.IsSavable(mediaType);
  const AnsiString ext = UnmaskName(GetExtension(fileName));
  const bool vocab = mediaType == "vocab";
  const int defaultWidth = vocab ? 400 : 800;
  const int defaultHeight = vocab ? 281 : 563;

  // The file must be there, and inside the content root: a name that climbs
  // out of it ("..") names no media object.
  const AnsiString mediaDir = DataDir + folder;
  const AnsiString path = mediaDir + fileName;
  if (!fs1251::IsInside(path, DataDir) || !fs1251::FileExists(path)) return omCannotPlay;
  // Videos play from their files; the test only asks whether they can.
  if (ext == "avi" && !CanRenderVideo(path)) return omCannotPlay;
  std::unique_ptr<TMemoryStream> stream;
  if (ext == "swf" || ext == "jpg") {
    stream = TDecryptor().Decrypt(path, AnsiString(), ext);
    if (!stream) return omCannotPlay;
  }

  // The window stage: whatever fails in it is a window that could not be
  // made. A stream not handed to a window is freed on the way out.
  try {
    const QScreen& screen = PrimaryScreen();
    const QSize screenSize = screen.geometry().size();
    DropDestroyed();
    const bool restart = cascade_.Advance(players_.empty(), screenSize);

    TPlayerForm* found = nullptr;
    for (const auto& p : players_) {
      if (p && p->MediaId == mediaId) {
        found = p.data();
        break;
      }
    }
    const TWindowKind kind = ChooseKind(ext, mediaType);
    if (kind == TWindowKind::None) return omUnknownType;

    if (found) {
      if (!IsOfKind(found, kind)) throw Exception("the media id is shown by a window of another kind");
      if (kind == TWindowKind::Model) found->show();
      found->BringToFront();
      return omOk;
    }

    TPlayerForm* w = nullptr;
    switch (kind) {
      case TWindowKind::Flash: {
        std::weak_ptr<TPlayerSet*> set = self_;
        TOpenMediaEvent open = [set](const AnsiString& f, const AnsiString& t, const AnsiString& id,
                                     const AnsiString& u) {
          const auto alive = set.lock();
          return alive ? (*alive)->OpenMedia(f, t, id, u) : static_cast<int>(omFormError);
        };
        w = new TSwfForm(OwnerForm, std::move(open), fileName, mediaDir, mediaId, std::move(stream), caption,
                         userFolder, "doc", printable, savable, mediaType != "video", defaultWidth, defaultHeight);
        break;
      }
      case TWindowKind::Video:
        w = new TAviForm(OwnerForm, fileName, mediaDir, mediaId, caption, defaultWidth, defaultHeight);
        break;
      case TWindowKind::Model: w = new TThreeDimForm(OwnerForm, fileName, mediaDir, mediaId, caption); break;
      case TWindowKind::Picture:
        w = new TJpegForm(OwnerForm, fileName, mediaDir, mediaId, std::move(stream), caption, userFolder);
        break;
      case TWindowKind::Vocabulary:
        w = new TFigureSwfForm(OwnerForm, fileName, mediaDir, mediaId, std::move(stream), caption, userFolder);
        break;
      case TWindowKind::None: break;
    }
    players_.emplace_back(w);

    // On top of other windows, with a taskbar entry of its own (a top-level
    // window, not a tool window); set before it is first shown.
    StayOnTop(w);
    desktop::MoveFrameTo(w, cascade_.Place(restart, desktop::OuterSize(w), screenSize, screen.availableGeometry()));
    w->show();
    return omOk;
  } catch (...) {
    return omFormError;
  }
}
