#include "viewers/FigureSwfFrm.h"

#include "viewers/SwfFrm.h"

#include <QCloseEvent>
#include <QCursor>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <array>

namespace {

// The point of the last press, shared by all vocabulary windows: there is
// one mouse, so one drag at a time.
int DragStartX = 0;
int DragStartY = 0;

constexpr int kMaskWidth = 800;
constexpr int kMaskHeight = 563;

void CutRun(QImage& mask, int y, int fromX, int toX) {
  for (int x = fromX; x < toX; ++x) mask.setPixel(x, y, 1);
}

} // namespace

QImage TFigureSwfForm::VocabularyMask() {
  QImage mask(kMaskWidth, kMaskHeight, QImage::Format_Mono);
  mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  mask.fill(0);
  // A tab over the left part of the top edge: the first 13 rows are cut
  // away from x = 202 (first row) to 211 (13th row) onward.
  for (int y = 0; y < 13; ++y) CutRun(mask, y, 202 + 3 * y / 4, kMaskWidth);
  // A strip along the right edge, 6 pixels wide in row 13 narrowing to 2 in
  // row 50.
  for (int y = 13; y <= 50; ++y) {
    const int width = 6 - ((y - 13) * 4 + 18) / 37;
    CutRun(mask, y, kMaskWidth - width, kMaskWidth);
  }
  // Rounded bottom corners: 17 rows at the left (15 pixels in the last row),
  // 11 at the right (10 pixels in the last row).
  static constexpr std::array<int, 17> kLeft = {1, 1, 1, 1, 2, 2, 2, 3, 3, 4, 5, 6, 7, 8, 10, 12, 15};
  static constexpr std::array<int, 11> kRight = {1, 1, 1, 2, 2, 3, 4, 5, 6, 8, 10};
  for (std::size_t i = 0; i < kLeft.size(); ++i)
    CutRun(mask, kMaskHeight - static_cast<int>(kLeft.size()) + static_cast<int>(i), 0, kLeft[i]);
  for (std::size_t i = 0; i < kRight.size(); ++i)
    CutRun(mask, kMaskHeight - static_cast<int>(kRight.size()) + static_cast<int>(i), kMaskWidth - kRight[i],
           kMaskWidth);
  return mask;
}

std::optional<QRegion> TFigureSwfForm::CreateRegionFromMask(const QImage& bitmap) {
  if (bitmap.width() <= 0 || bitmap.height() <= 0) return std::nullopt;
  const QImage pixels = bitmap.convertToFormat(QImage::Format_RGB32);
  const int width = pixels.width();
  QRegion region(0, 0, width, pixels.height());
  for (int y = 0; y < pixels.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
    int x = 0;
    while (x < width) {
      // One maximal run of equal colours.
      const QRgb colour = row[x] & 0xFFFFFFu;
      int end = x + 1;
      while (end < width && (row[end] & 0xFFFFFFu) == colour) ++end;
      if (colour == 0xFFFFFFu) region -= QRegion(x, y, end - x, 1);
      x = end;
    }
  }
  return region;
}

TFigureSwfForm::TFigureSwfForm(QWidget* owner, const AnsiString& fileName, const AnsiString& mediaDir,
                               const AnsiString& mediaId, std::unique_ptr<TMemoryStream> stream,
                               const AnsiString& mediaCaption, const AnsiString& userFolder)
    : TPlayerForm(owner),
      MaskBmp(VocabularyMask()),
      sdSaveOther(moviecommands::SaveOtherDialog()),
      FileName(fileName),
      MediaDir(mediaDir),
      MediaCaption(mediaCaption),
      UserFolder(userFolder),
      Stream(std::move(stream)) {
  MediaId = mediaId;
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FormCreate();
}

TFigureSwfForm::~TFigureSwfForm() = default;

void TFigureSwfForm::FormCreate() {
  // A step that fails ends the building silently: the window keeps what
  // the steps before it made and is shown all the same.
  try {
    resize(MaskBmp.width(), MaskBmp.height());
    Region = CreateRegionFromMask(MaskBmp);
    if (Region) setMask(*Region);

    FlashPlayer = new TMyCustomFlash(this);
    if (QWidget* view = FlashPlayer->Widget()) layout()->addWidget(view);
    FlashPlayer->OnMouseMoveEx = [this](flash::TFlashPlayerControl*, int, int) { FormMouseMove(true); };
    FlashPlayer->OnMouseDownEx = [this](flash::TFlashPlayerControl*, int x, int y) { FormMouseDown(x, y); };
    FlashPlayer->OnFSCommand = [this](flash::TFlashPlayerControl* sender, const WideString& command,
                                      const WideString& args) {
      ServeMovieEvent([this, sender, command, args] { FlashFSCommand(sender, command, args); });
    };
    FlashPlayer->OnFlashCall = [this](flash::TFlashPlayerControl* sender, const WideString& request) {
      FlashFlashCall(sender, request);
    };

    if (!Stream) return;  // no movie: an empty player, its full menu, no caption
    FlashPlayer->LoadLayerFromStream(0, *Stream);
    Stream.reset();  // the player keeps its own copy
    FlashPlayer->SetMenu(false);
    setWindowTitle(text::ToQString(MediaCaption));
  } catch (...) {
  }
}

void TFigureSwfForm::FormMouseDown(int x, int y) {
  DragStartX = x;
  DragStartY = y;
}

void TFigureSwfForm::FormMouseMove(bool leftButtonHeld) {
  if (!leftButtonHeld) return;
  const QPoint cursor = QCursor::pos();
  move(cursor.x() - DragStartX, cursor.y() - DragStartY);
}

void TFigureSwfForm::mousePressEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  FormMouseDown(p.x(), p.y());
}

void TFigureSwfForm::mouseMoveEvent(QMouseEvent* e) { FormMouseMove(e->buttons() & Qt::LeftButton); }

void TFigureSwfForm::closeEvent(QCloseEvent* e) {
  // Hidden now, freed once the current event (the movie's own command
  // included) has been handled.
  e->accept();
}

void TFigureSwfForm::FlashFSCommand(flash::TFlashPlayerControl*, const WideString& command, const WideString&) {
  // A command that fails ends here; nothing reaches the player.
  try {
    ServeCommand(command);
  } catch (...) {
  }
}

void TFigureSwfForm::ServeCommand(const WideString& command) {
  if (command == u"app_exit") {
    close();
  } else if (command == u"print") {
    if (FlashPlayer) moviecommands::PrintMovie(*FlashPlayer, TMsgDlgType::mtWarning);
  } else if (command == u"save_file") {
    moviecommands::SaveToPersonal(MediaDir, FileName, UserFolder, "doc");
  } else if (command == u"save_other") {
    moviecommands::SaveToOther(MediaDir, FileName, "doc");
  }
}

void TFigureSwfForm::FlashFlashCall(flash::TFlashPlayerControl* sender, const WideString&) {
  if (sender) sender->SetReturnValue(moviecommands::kFlashCallAnswer);
}
