#include "viewers/JpegFrm.h"

#include "viewers/uJpegViewer.h"

#include <QCloseEvent>
#include <QPrinter>

TJpegForm::TJpegForm(QWidget* owner, const AnsiString& fileName, const AnsiString& mediaDir,
                     const AnsiString& mediaId, std::unique_ptr<TMemoryStream> stream, const AnsiString& mediaCaption,
                     const AnsiString& userFolder)
    : TPlayerForm(owner), FileName(fileName), MediaDir(mediaDir), MediaCaption(mediaCaption),
      UserFolder(userFolder), Stream(std::move(stream)) {
  MediaId = mediaId;
  setAttribute(Qt::WA_DeleteOnClose);
}

TJpegForm::~TJpegForm() = default;

void TJpegForm::SetPrinterFactory(TPrinterFactory) {}
void TJpegForm::FormCreate() {}
void TJpegForm::FormPaint() {}
void TJpegForm::FormResize() {}
void TJpegForm::FormMouseDown(int, int) {}
void TJpegForm::FormMouseMove(int, int) {}
void TJpegForm::FormMouseUp(int, int) {}
void TJpegForm::mnuExitClick() { close(); }
void TJpegForm::mnuZoomInClick() {}
void TJpegForm::mnuZoomOutClick() {}
void TJpegForm::mnuSavePersonalClick() {}
void TJpegForm::mnuSaveOtherClick() {}
void TJpegForm::mnuPrintClick() {}
void TJpegForm::UpdateMenu() {}
void TJpegForm::PrintImage() {}
void TJpegForm::closeEvent(QCloseEvent* event) { Closing = true; event->accept(); }
void TJpegForm::paintEvent(QPaintEvent*) {}
void TJpegForm::resizeEvent(QResizeEvent*) {}
void TJpegForm::mousePressEvent(QMouseEvent*) {}
void TJpegForm::mouseMoveEvent(QMouseEvent*) {}
void TJpegForm::mouseReleaseEvent(QMouseEvent*) {}
void TJpegForm::changeEvent(QEvent* e) { TPlayerForm::changeEvent(e); }
void TJpegForm::BuildMenu() {}
