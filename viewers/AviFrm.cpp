#include "viewers/AviFrm.h"

#include <QCloseEvent>

TAviForm::TAviForm(QWidget* owner, const AnsiString&, const AnsiString&, const AnsiString& mediaId,
                   const AnsiString& mediaCaption, int defaultWidth, int defaultHeight)
    : TPlayerForm(owner), MediaCaption(mediaCaption), DefaultWidth(defaultWidth), DefaultHeight(defaultHeight) {
  MediaId = mediaId;
  setAttribute(Qt::WA_DeleteOnClose);
}
TAviForm::~TAviForm() = default;
void TAviForm::FormCreate() {}
void TAviForm::FormShow() {}
void TAviForm::FormClose() { Viewer.reset(); }
void TAviForm::FormCanResize(int&, int&, bool& resize) { resize = true; }
void TAviForm::mnuExitClick() { close(); }
void TAviForm::mnuPlayClick() {}
void TAviForm::mnuPauseClick() {}
void TAviForm::mnuStopClick() {}
void TAviForm::showEvent(QShowEvent* event) { TPlayerForm::showEvent(event); }
void TAviForm::closeEvent(QCloseEvent* event) { FormClose(); event->accept(); }
void TAviForm::resizeEvent(QResizeEvent* event) { TPlayerForm::resizeEvent(event); }
