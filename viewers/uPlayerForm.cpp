#include "viewers/uPlayerForm.h"

#include "platform/Desktop.h"
#include "platform/Dialogs.h"

#include <QPointer>
#include <QTimer>

namespace {
// How often a drag of the frame is looked at, until the user lets go.
constexpr int kDragPollMs = 50;
} // namespace

void ReportOpenResult(int result) {
  switch (result) {
    case omUnknownType: MessageDlg("Нет такого типа медиаобъектов."_cp, TMsgDlgType::mtWarning); break;
    case omCannotPlay: MessageDlg("Невозможно проиграть файл."_cp, TMsgDlgType::mtWarning); break;
    case omFormError:
      MessageDlg("Ошибка при создании формы плеера. Переустановка приложения может решить данную проблему."_cp,
                 TMsgDlgType::mtError);
      break;
    default: break;
  }
}

void ReportUnrepresentableName(const WideString& name) {
  MessageDlg("Имя файла \""_cp + text::WideToAnsi(name) +
                 "\" содержит знаки, которые программа не может передать файловой системе. Файл не открыт и не сохранён."_cp,
             TMsgDlgType::mtWarning);
}

TPlayerForm::TPlayerForm(QWidget* owner) : QWidget(owner, Qt::Window) {}
TPlayerForm::~TPlayerForm() = default;

void TPlayerForm::BringToFront() {
  setWindowState((windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) |
                 Qt::WindowActive);
  raise();
  // The window manager raises and focuses a window at the request to make
  // it the active one (a plain raise may be refused), and brings it back
  // from the taskbar.
  activateWindow();
}

void TPlayerForm::ServeMovieEvent(std::function<void()> event) {
  if (opened_ && held_.empty() && !serving_) {
    event();
    return;
  }
  held_.push_back(std::move(event));
}

void TPlayerForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (opened_) return;
  opened_ = true;
  // Served from the event loop, once the opening that shows the window has
  // ended.
  if (!held_.empty()) QMetaObject::invokeMethod(this, &TPlayerForm::ServeHeldEvents, Qt::QueuedConnection);
}

void TPlayerForm::ServeHeldEvents() {
  if (serving_) return;
  serving_ = true;
  QPointer<TPlayerForm> alive(this);
  while (!held_.empty()) {
    std::function<void()> event = std::move(held_.front());
    held_.pop_front();
    event();  // may close the window: it is freed from the event loop, not here
    if (!alive) return;
  }
  serving_ = false;
}

void TPlayerForm::HoldSize(const QSize& size, bool maximizeAllowed) {
  heldSize_ = size;
  maximizeAllowed_ = maximizeAllowed;
}

void TPlayerForm::CheckHeldSize() {
  if (!heldSize_.isValid() || checkPending_) return;
  // The window manager reports a maximizing as a new size and a new state,
  // in either order: the size is judged once both have arrived.
  checkPending_ = true;
  QMetaObject::invokeMethod(this, &TPlayerForm::RestoreHeldSize, Qt::QueuedConnection);
}

void TPlayerForm::RestoreHeldSize() {
  checkPending_ = false;
  const Qt::WindowStates state = windowState() | desktop::WindowManagerState(this);
  if (state & Qt::WindowMinimized) return;
  if (state & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
    if (maximizeAllowed_) return;
    setWindowState(state & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
  }
  if (size() == heldSize_) return;
  // While the user still drags an edge or a corner, the window manager
  // sizes the window itself (a size given meanwhile would move it): the size
  // goes back once the user lets go.
  if (desktop::PointerButtonHeld()) {
    checkPending_ = true;
    QTimer::singleShot(kDragPollMs, this, &TPlayerForm::RestoreHeldSize);
    return;
  }
  resize(heldSize_);
}
