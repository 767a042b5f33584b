#include "viewers/JpegFrm.h"

#include "content/uMisc.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/Text.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace {

// The picture's view below the menu bar: its paint and mouse events go to
// the window's handlers, in client coordinates.
class TJpegClientArea : public QWidget {
public:
  explicit TJpegClientArea(TJpegForm* form) : QWidget(form), form_(form) {
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    form_->FormPaint(p);
  }
  void mousePressEvent(QMouseEvent* e) override { form_->FormMouseDown(e->position().x(), e->position().y()); }
  void mouseMoveEvent(QMouseEvent* e) override { form_->FormMouseMove(e->position().x(), e->position().y()); }
  void mouseReleaseEvent(QMouseEvent* e) override { form_->FormMouseUp(e->position().x(), e->position().y()); }

private:
  TJpegForm* form_;
};

// Runs a handler's use of the view engine; its errors (a checked integer
// overflow, a level without a scale) end the handler and go no further.
template <class F>
void Guarded(F&& f) {
  try {
    f();
  } catch (...) {
  }
}

} // namespace

TJpegForm::TJpegForm(QWidget* owner, const AnsiString& fileName, const AnsiString& mediaDir,
                     const AnsiString& mediaId, std::unique_ptr<TMemoryStream> stream, const AnsiString& mediaCaption,
                     const AnsiString& userFolder)
    : TPlayerForm(owner), FileName(fileName), MediaDir(mediaDir), MediaCaption(mediaCaption),
      UserFolder(userFolder), Stream(std::move(stream)) {
  MediaId = mediaId;
  Closing = false;
  setAttribute(Qt::WA_DeleteOnClose);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  setAutoFillBackground(true);
  QFont f = font();
  f.setFamily(QStringLiteral("Sans Serif"));
  f.setPixelSize(11);
  setFont(f);
  BuildMenu();
  client_ = new TJpegClientArea(this);
  client_->setMouseTracking(false);
  resize(870, 640);
  move(284, 98);
  Layout();
  FormCreate();
}

TJpegForm::~TJpegForm() {
  Viewer.reset();
  Stream.reset();
}

void TJpegForm::BuildMenu() {
  using text::ToQString;
  MainMenu1 = new QMenuBar(this);
  auto item = [this](QMenu* menu, const char* caption, const QKeySequence& key, void (TJpegForm::*handler)()) {
    QAction* a = menu->addAction(ToQString(text::Utf8ToAnsi(caption)));
    a->setShortcut(key);
    addAction(a);  // the shortcut works while the window is active
    connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return a;
  };
  mnuFile = MainMenu1->addMenu(ToQString("Файл"_cp));
  mnuZoom = MainMenu1->addMenu(ToQString("Масштаб"_cp));
  mnuZoomIn = item(mnuZoom, "Увеличить изображение", QKeySequence(Qt::CTRL | Qt::Key_Z), &TJpegForm::mnuZoomInClick);
  mnuZoomOut = item(mnuZoom, "Уменьшить изображение", QKeySequence(Qt::CTRL | Qt::Key_Y), &TJpegForm::mnuZoomOutClick);
  mnuExit = item(mnuFile, "Выход", QKeySequence(Qt::CTRL | Qt::Key_X), &TJpegForm::mnuExitClick);
  mnuSave = MainMenu1->addMenu(ToQString("Сохранение"_cp));
  mnuSavePersonal =
      item(mnuSave, "Сохранить в личную папку", QKeySequence(Qt::CTRL | Qt::Key_S), &TJpegForm::mnuSavePersonalClick);
  mnuSaveOther =
      item(mnuSave, "Сохранить в ...", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S), &TJpegForm::mnuSaveOtherClick);
  mnuPrint = MainMenu1->addAction(ToQString("Печать"_cp));
  connect(mnuPrint, &QAction::triggered, this, [this] { mnuPrintClick(); });
}

int TJpegForm::MenuHeight(int width) const {
  const int h = MainMenu1->heightForWidth(std::max(1, width));
  return h > 0 ? h : MainMenu1->sizeHint().height();
}

void TJpegForm::Layout() {
  const int mh = MenuHeight(width());
  MainMenu1->setGeometry(0, 0, width(), mh);
  client_->setGeometry(0, mh, width(), std::max(0, height() - mh));
}

// ---- the window as the view engine sees it ----------------------------------

int TJpegForm::ClientWidth() const { return width(); }
int TJpegForm::ClientHeight() const { return std::max(0, height() - MenuHeight(width())); }

void TJpegForm::SetClientWidth(int w) {
  // The client height stays; a menu bar that wraps at the new width takes
  // its extra line from the outer height.
  const int ch = ClientHeight();
  resize(w, ch + MenuHeight(w));
  heldClient_ = size();
  Layout();
}

void TJpegForm::SetClientHeight(int h) {
  resize(width(), h + MenuHeight(width()));
  heldClient_ = size();
  Layout();
}

int TJpegForm::OuterHeight() const {
  // The frame that the window manager draws, also before the first show.
  return desktop::OuterSize(const_cast<TJpegForm*>(this)).height();
}

void TJpegForm::RemoveMaximizeButton() {
  setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                  Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) &
                 ~Qt::WindowMaximizeButtonHint);
}

bool TJpegForm::HasMaximizeButton() const {
  return !windowFlags().testFlag(Qt::CustomizeWindowHint) || windowFlags().testFlag(Qt::WindowMaximizeButtonHint);
}

bool TJpegForm::WasMaximized() const { return isMaximized() || leftMaximized_; }

QRect TJpegForm::ScreenRect() const {
  const QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

QRect TJpegForm::WorkArea() const {
  const QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

void TJpegForm::Present() { client_->repaint(); }

// ---- creation and the handlers -----------------------------------------------

void TJpegForm::FormCreate() {
  setWindowTitle(text::ToQString(MediaCaption));
  try {
    if (!Stream) throw Exception("no picture");
    Viewer = std::make_unique<TJpegViewer>(*Stream, this);
    // Told after the drawing that found it, outside any paint.
    Viewer->OnDecodeFailed = [this] {
      QMetaObject::invokeMethod(
          this, [] { MessageDlg("Невозможно показать изображение в этом масштабе."_cp, TMsgDlgType::mtWarning); },
          Qt::QueuedConnection);
    };
    // A window without a maximize button keeps the size the view engine
    // gave it, and the window manager is told so: it then offers neither
    // maximizing nor resizing. Otherwise the border stays sizeable for the
    // window manager, which offers no maximizing else: the size is held on
    // resizing (resizeEvent) instead.
    if (!HasMaximizeButton()) setFixedSize(size());
    CenterOnWorkArea(this);
    UpdateMenu();
  } catch (...) {
    MessageDlg("Невозможно загрузить изображение."_cp, TMsgDlgType::mtWarning);
    Viewer.reset();
    close();
  }
}

void TJpegForm::UpdateMenu() {
  if (IsObjectInvalid(Viewer)) return;
  mnuZoomIn->setEnabled(Viewer->Level != Viewer->MaxLevel);
  if (Viewer->Level == Viewer->MinLevel) {
    mnuZoomOut->setEnabled(false);
    client_->setCursor(Qt::ArrowCursor);
  } else {
    mnuZoomOut->setEnabled(true);
    client_->setCursor(Qt::PointingHandCursor);
  }
  if (Viewer->Level == Viewer->MaxLevel && Viewer->MaxLevel == Viewer->MinLevel) mnuZoom->menuAction()->setVisible(false);
}

void TJpegForm::FormPaint(QPainter& canvas) {
  if (IsObjectInvalid(Viewer)) {
    canvas.fillRect(client_->rect(), Qt::white);
    return;
  }
  Guarded([&] { Viewer->Paint(canvas); });
}

void TJpegForm::FormResize() {
  if (Closing || IsObjectInvalid(Viewer)) return;
  Guarded([&] {
    if (Viewer->Resized()) UpdateMenu();
  });
}

void TJpegForm::FormMouseDown(int x, int y) {
  if (IsObjectInvalid(Viewer)) return;
  Guarded([&] { Viewer->BeginDrag(x, y); });
}

void TJpegForm::FormMouseMove(int x, int y) {
  if (IsObjectInvalid(Viewer)) return;
  Guarded([&] { Viewer->DragTo(x, y); });
}

void TJpegForm::FormMouseUp(int x, int y) {
  if (IsObjectInvalid(Viewer)) return;
  Guarded([&] { Viewer->EndDrag(x, y); });
}

void TJpegForm::mnuExitClick() { close(); }

void TJpegForm::mnuZoomInClick() {
  if (IsObjectInvalid(Viewer)) return;
  Guarded([&] {
    if (Viewer->ZoomIn()) UpdateMenu();
  });
}

void TJpegForm::mnuZoomOutClick() {
  if (IsObjectInvalid(Viewer)) return;
  Guarded([&] {
    if (Viewer->ZoomOut()) UpdateMenu();
  });
}

void TJpegForm::mnuSavePersonalClick() {
  if (SaveToPersonalFolder(MediaDir, FileName, UserFolder, "jpg"))
    MessageDlg("Файл успешно скопирован в Вашу личную директорию."_cp, TMsgDlgType::mtInformation);
  else
    MessageDlg("Не удалось скопировать файл."_cp, TMsgDlgType::mtWarning);
}

void TJpegForm::mnuSaveOtherClick() {
  TSaveDialogOptions options;
  options.defaultExt = "jpg";
  options.filter = "Изображения в формате JPEG (*.jpg)|*.jpg|Все файлы (*.*)|*.*"_cp;
  const auto path = Dialogs().SaveDialog(options);
  if (!path) return;
  if (!SaveToPath(MediaDir, FileName, *path, "jpg")) MessageDlg("Не удалось скопировать файл."_cp, TMsgDlgType::mtWarning);
}

void TJpegForm::mnuPrintClick() { PrintImage(); }

void TJpegForm::PrintImage() {
  if (Dialogs().Printers().empty()) {
    MessageDlg("Принтеров не обнаружено. Перед началом печати требуется установить принтер!"_cp,
               TMsgDlgType::mtWarning);
    return;
  }
  try {
    // The job goes to the printer as the user set it up in the dialog: the
    // printer (or a file), copies, orientation, paper.
    QPrinter printer(QPrinter::HighResolution);
    if (!Dialogs().PrintDialog(printer)) return;
    // The picture is one page: a range without the first page prints nothing.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 1) return;
    QPainter job;
    if (!job.begin(&printer)) return;  // the printer did not take the job
    struct EndDoc {
      QPainter& p;
      ~EndDoc() { p.end(); }
    } endDoc{job};
    // A picture object of its own, at full size with block smoothing, read
    // from the stream's start.
    if (!Stream) return;
    TJpegPicture picture(Stream->Data, true);
    picture.SetScale(1);
    const QImage* bitmap = picture.Bitmap();
    if (!bitmap) return;
    const jpegview::TRect r =
        jpegview::PrintTarget(picture.Width(), picture.Height(), job.device()->width(), job.device()->height());
    // Copies that the printer does not make itself are pages of the job.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    for (int copy = 0; copy < copies; ++copy) {
      if (copy > 0 && !printer.newPage()) return;
      if (r.Width() > 0 && r.Height() > 0) job.drawImage(QRect(r.Left, r.Top, r.Width(), r.Height()), *bitmap);
    }
  } catch (...) {
    // Any failure after the dialog ends the print without a message.
  }
}

// ---- Qt events ---------------------------------------------------------------

void TJpegForm::closeEvent(QCloseEvent* event) {
  Closing = true;
  event->accept();  // the window frees itself (WA_DeleteOnClose)
}

void TJpegForm::paintEvent(QPaintEvent*) {}

void TJpegForm::resizeEvent(QResizeEvent*) {
  // The size that the view engine gave the window stays; it may be
  // maximized where it kept its maximize button.
  if (!IsObjectInvalid(Viewer) && !Closing) {
    HoldSize(heldClient_, HasMaximizeButton());
    CheckHeldSize();
  }
  Layout();
  FormResize();
  leftMaximized_ = false;
}

void TJpegForm::mousePressEvent(QMouseEvent*) {}
void TJpegForm::mouseMoveEvent(QMouseEvent*) {}
void TJpegForm::mouseReleaseEvent(QMouseEvent*) {}

void TJpegForm::changeEvent(QEvent* e) {
  if (e->type() == QEvent::WindowStateChange) {
    // A maximized window that the user restores or minimizes (a spontaneous
    // change) zooms back out on the resize that follows, whichever of the
    // two the window system reports first. A state that the program sets
    // (OpenMedia restoring a window it reuses) does not.
    auto* change = static_cast<QWindowStateChangeEvent*>(e);
    if (e->spontaneous() && change->oldState().testFlag(Qt::WindowMaximized) && !isMaximized())
      leftMaximized_ = true;
  }
  TPlayerForm::changeEvent(e);
}
