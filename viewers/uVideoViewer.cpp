#include "viewers/uVideoViewer.h"

#include <QPainter>
#include <QTimer>

TVideoWindow::TVideoWindow(QWidget* parent) : QWidget(parent) {}
void TVideoWindow::Deliver(QImage) {}
void TVideoWindow::paintEvent(QPaintEvent*) {}

TVideoViewer::TVideoViewer(QWidget*, const AnsiString&) {}
TVideoViewer::~TVideoViewer() = default;
void TVideoViewer::Play() {}
void TVideoViewer::Pause() {}
void TVideoViewer::Stop() {}
int TVideoViewer::GetVideoWidth() const { return 0; }
int TVideoViewer::GetVideoHeight() const { return 0; }
void TVideoViewer::SetVideoWidth(int) {}
void TVideoViewer::SetVideoHeight(int) {}
std::int64_t TVideoViewer::PositionMs() const { return -1; }
void TVideoViewer::SetDiscardAudio(bool) {}
void TVideoViewer::PollBus() {}
