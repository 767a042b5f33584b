/*
 * Turns a JPEG stream into a fitted, zoomable and draggable view held in an off-screen surface.
 * The pure functions work out scales, limits and rectangles, TJpegPicture decodes lazily and
 * caches one bitmap, and TJpegViewer applies both to the host window. A zoom sets the scale, moves
 * DrawRect, paints the placeholder and then draws; the drawing is what triggers decoding. Output
 * goes to surface_ first, then Present has the host show it and Paint copies it out, with three
 * flags keeping these steps from re-entering one another.
 */
#include "viewers/uJpegViewer.h"

#include "platform/Errors.h"
#include "platform/Text.h"
#include "platform/jpeg/Jpeg.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <cmath>
#include <limits>

namespace jpegview {

namespace {

// Takes a 64-bit value so that Add and Sub can finish their arithmetic before the range is tested;
// in plain int the overflow would already have happened.
int Checked(long long v) {
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
    throw EIntOverflow("Integer overflow");
  return static_cast<int>(v);
}
int Add(int a, int b) { return Checked(static_cast<long long>(a) + b); }
int Sub(int a, int b) { return Checked(static_cast<long long>(a) - b); }

} // namespace

int Round(double value) {
  // NaN compares false with both limits below, so without this test it would reach the cast, which
  // is undefined for it.
  if (!std::isfinite(value)) throw EIntOverflow("Integer overflow");
  const double r = std::nearbyint(value);  // the default mode: nearest, a half to even
  if (r < std::numeric_limits<int>::min() || r > std::numeric_limits<int>::max())
    throw EIntOverflow("Integer overflow");
  return static_cast<int>(r);
}

int ZoomScale(int level) {
  static constexpr int kScales[] = {8, 4, 2, 1};
  if (level < 1 || level > 4) throw ERangeError("Range check error");
  return kScales[level - 1];
}

// An extent of 1001 at denominator 8 gives (1001 + 7) / 8 = 126, where plain division would give
// 125.
int ScaledExtent(int extent, int denom) { return (extent + denom - 1) / denom; }

std::optional<TRect> TaskbarFromWorkArea(const QRect& screen, const QRect& work) {
  const bool lower = work.height() < screen.height();
  const bool narrower = work.width() < screen.width();
  if (lower == narrower) return std::nullopt;  // the whole screen, or no single band
  if (lower) {
    const bool atTop = work.top() > screen.top();
    // QRect's bottom is the last row inside, so one more is the first row of the band. A 1920 x
    // 1080 screen with a work area 1040 high at the top gives the band 0, 1040, 1920, 1080.
    const int top = atTop ? screen.top() : work.bottom() + 1;
    return TRect{screen.left(), top, screen.right() + 1, top + screen.height() - work.height()};
  }
  const bool atLeft = work.left() > screen.left();
  const int left = atLeft ? screen.left() : work.right() + 1;
  return TRect{left, screen.top(), left + screen.width() - work.width(), screen.bottom() + 1};
}

TMaxArea MaxClientArea(int screenW, int screenH, const std::optional<TRect>& taskbar) {
  if (!taskbar) return {screenW, screenH};
  const int th = Sub(taskbar->Bottom, taskbar->Top);
  const int tw = Sub(taskbar->Right, taskbar->Left);
  if (th < tw) return {screenW, Sub(screenH, th)};
  return {Sub(screenW, tw), screenH};
}

std::uint8_t FindFitLevel(int w, int h, int maxW, int maxH, int nonClientH) {
  std::uint8_t result = 0;
  // Runs from one eighth up to full size, so the last scale that fits overwrites the smaller ones.
  // A 4000 x 3000 picture in 1920 x 1040 with a non-client height of 30 fits at 500 x 375 and 1000
  // x 750 but not at 2000 x 1500, giving level 2.
  for (int n = 3; n >= 0; --n) {
    const double div = static_cast<double>(1 << n);
    if (maxH > h / div + nonClientH + 2 && maxW > w / div + 2) result = static_cast<std::uint8_t>(4 - n);
  }
  return result;
}

// Whether a picture too large even at one eighth takes the width rule (the
// whole width less 2) rather than the height rule (the whole height less
// the non-client height).
bool FitByWidth(int w8, int h8, int maxW, int maxH, int nonClientH) {
  const bool tooWide = w8 > maxW;
  const bool tooTall = h8 > maxH;
  if (tooWide && !tooTall) return true;
  if (tooTall && !tooWide) return false;
  if (tooWide && tooTall) {
    // Too large both ways, the flatter shape decides: 2400 x 1200 in 1920 x 1040 compares 0.54
    // with 0.5 and takes the width rule, which FitToArea turns into 1918 x 959.
    const double area = static_cast<double>(maxH) / maxW;
    const double picture = static_cast<double>(h8) / w8;
    if (area < picture) return false;
    if (area > picture) return true;
  }
  // A picture within the area that failed the fit test only through its
  // margins, or one of exactly the area's proportions: the rule whose other
  // extent still lies within the area.
  const int h = Round(static_cast<double>(maxW - 2) / w8 * h8);
  return h <= maxH - nonClientH;
}


QSize FitToArea(int w8, int h8, int maxW, int maxH, int nonClientH) {
  if (FitByWidth(w8, h8, maxW, maxH, nonClientH)) {
    const int cw = Sub(maxW, 2);
    return {cw, Round(static_cast<double>(cw) / w8 * h8)};
  }
  const int ch = Sub(maxH, nonClientH);
  return {Round(static_cast<double>(ch) / h8 * w8), ch};
}

TRect UpdateViewRect(const TRect& current, char mode, int cw, int ch, int w, int h, bool startView,
                     bool* placeholder) {
  if (placeholder) *placeholder = false;
  if (startView) return {0, 0, cw, ch};
  TRect r = current;
  const double hw = cw / 2.0;
  const double hh = ch / 2.0;
  // Scales the corner's distance from the client's centre. With a client 800 wide, Left = -100
  // becomes (-100 - 400) * 2 + 400 = -600, and zooming out again brings back -100.
  if (mode == '+') {
    r.Left = Round((r.Left - hw) * 2 + hw);
    r.Top = Round((r.Top - hh) * 2 + hh);
  } else if (mode == '-') {
    r.Left = Round((r.Left - hw) / 2 + hw);
    r.Top = Round((r.Top - hh) / 2 + hh);
  }
  r.Right = Add(r.Left, w);
  r.Bottom = Add(r.Top, h);
  if (w < cw) {
    // Narrower than the client: centred on both axes.
    r.Left = Round(Sub(cw, w) / 2.0);
    r.Right = Add(r.Left, w);
    r.Top = Round(Sub(ch, h) / 2.0);
    r.Bottom = Add(r.Top, h);
    // Returns before the edge rules below, which would push the centred picture against the left
    // edge.
    if (placeholder) *placeholder = true;
    return r;
  }
  // No gap may show at an edge.
  if (r.Left > 0) {
    // The far edge must move before Left is zeroed, since Left still holds the distance; the other
    // three cases depend on the same order.
    r.Right = Sub(r.Right, r.Left);
    r.Left = 0;
  } else if (r.Right < cw) {
    r.Left = Add(r.Left, Sub(cw, r.Right));
    r.Right = cw;
  }
  if (r.Top > 0) {
    r.Bottom = Sub(r.Bottom, r.Top);
    r.Top = 0;
  } else if (r.Bottom < ch) {
    r.Top = Add(r.Top, Sub(ch, r.Bottom));
    r.Bottom = ch;
  }
  return r;
}

void DragAxis(int pos, int size, int view, int& down, int& off, int& lo, int& hi) {
  if (size == view) return;
  // A smaller picture must stay inside the view and a larger one must keep covering it, so the two
  // stops reverse their comparisons with the size.
  const int n = Add(Sub(pos, down), off);
  const bool stopLow = size < view ? n < 0 : n > 0;
  const bool stopHigh = size < view ? Add(n, size) > view : Add(n, size) < view;
  if (stopLow) {
    lo = 0;
    hi = size;
    // Re-anchoring at the stop makes the picture follow as soon as the mouse turns back. With size
    // 1000, view 800, off -100 and down 300, position 450 gives n = 50 and stops at 0; position
    // 440 then gives -10 at once, not 40.
    off = 0;
    down = pos;
  } else if (stopHigh) {
    lo = Sub(view, size);
    hi = view;
    off = lo;
    down = pos;
  } else {
    lo = n;
    hi = Add(n, size);
  }
}

float PrintRatio(int picW, int picH, int pageW, int pageH) {
  const bool pictureTall = picH > picW;
  const bool pageTall = pageH > pageW;
  if (pictureTall != pageTall) return static_cast<float>(pageW) / static_cast<float>(picW);
  return static_cast<float>(pageH) / static_cast<float>(picH);
}

TRect PrintTarget(int picW, int picH, int pageW, int pageH) {
  const double r = PrintRatio(picW, picH, pageW, pageH);
  // An 800 x 600 picture on a 4800 x 6800 page has ratio 4800 / 800 = 6, so the right and bottom
  // edges are 4780 and 3580.
  return {10, 10, Sub(Round(picW * r), 20), Sub(Round(picH * r), 20)};
}

QPoint PlaceholderTextOrigin(int viewW, int viewH) {
  return {Sub(Round(viewW / 2.0), 70), Sub(Round(viewH / 2.0), 20)};
}

TMaxArea MaxClientAreaOf(const QRect& screen, const QRect& work) {
  // No band can mean an unreduced screen or one reduced on both axes; the next two lines tell
  // these apart, and an empty work area counts as the whole screen.
  if (auto taskbar = TaskbarFromWorkArea(screen, work)) return MaxClientArea(screen.width(), screen.height(), taskbar);
  if (work == screen || work.isEmpty()) return {screen.width(), screen.height()};
  return {work.width(), work.height()};  // reduced on both axes: the work area itself
}

} // namespace jpegview

// ---- TJpegPicture -----------------------------------------------------------

TJpegPicture::TJpegPicture(std::vector<std::uint8_t> data, bool blockSmoothing)
    : data_(std::move(data)), smoothing_(blockSmoothing) {
  // Only the header is read here; damaged picture data show up later, in Bitmap.
  const auto header = jpeg::ReadHeader(data_.data(), data_.size());
  if (!header || header->width <= 0 || header->height <= 0) throw Exception("JPEG error: not a picture");
  fullW_ = header->width;
  fullH_ = header->height;
}

void TJpegPicture::SetScale(int denom) {
  if (denom == scale_) return;
  scale_ = denom;
  bitmap_.reset();
  // A failure belongs to one scale, so the new scale gets its own attempt.
  failed_ = false;
}

int TJpegPicture::Width() const { return jpegview::ScaledExtent(fullW_, scale_); }
int TJpegPicture::Height() const { return jpegview::ScaledExtent(fullH_, scale_); }

const QImage* TJpegPicture::Bitmap() {
  if (bitmap_) return &*bitmap_;
  if (failed_) return nullptr;
  // Counted before the attempt, so failures count too; DrawInRect relies on this to notice a fresh
  // failure. The returned pointer holds only until SetScale changes the scale.
  ++decodings_;
  auto image = jpeg::Decode(data_.data(), data_.size(), scale_, smoothing_);
  if (!image) {
    failed_ = true;
    return nullptr;
  }
  bitmap_ = std::move(*image);
  return &*bitmap_;
}

// ---- TJpegViewer ------------------------------------------------------------

using jpegview::Round;

TJpegViewer::TJpegViewer(TMemoryStream& stream, IJpegViewerHost* form) {
  // Must come before SetupInitialLevel, which needs the area limits and the non-client height
  // measured here. The form is used at once and must not be null.
  Init(form);
  // A position past the end is clamped, which gives an empty range rather than an iterator beyond
  // the data.
  const std::size_t from = std::min(stream.Position, stream.Size());
  Image = std::make_unique<TJpegPicture>(
      std::vector<std::uint8_t>(stream.Data.begin() + static_cast<std::ptrdiff_t>(from), stream.Data.end()));
  SetupInitialLevel();
}

TJpegViewer::~TJpegViewer() = default;

void TJpegViewer::Init(IJpegViewerHost* form) {
  MaxLevel = jpegview::kMaxLevel;
  Form = form;
  NonClientH = Form->OuterHeight() - Form->ClientHeight();
  GetMaxClientArea();
  OffX = 0;
  OffY = 0;
  AutoZoomed = false;
}

void TJpegViewer::GetMaxClientArea() {
  const auto area = jpegview::MaxClientAreaOf(Form->ScreenRect(), Form->WorkArea());
  MaxW = area.MaxW;
  MaxH = area.MaxH;
}

std::uint8_t TJpegViewer::FindFitLevel() const {
  return jpegview::FindFitLevel(Image->FullWidth(), Image->FullHeight(), MaxW, MaxH, NonClientH);
}

void TJpegViewer::SetupInitialLevel() {
  const std::uint8_t l = FindFitLevel();
  // The start level is also the floor for ZoomOut; it is 0 when the picture fits at no scale.
  MinLevel = l;
  if (l >= 1) {
    Image->SetScale(jpegview::ZoomScale(l));
    Level = l;
    // At full size no zoom step is left for maximizing to use.
    if (l == MaxLevel) Form->RemoveMaximizeButton();
    Form->SetClientHeight(Image->Height());
    Form->SetClientWidth(Image->Width());
    ViewW = Image->Width();
    ViewH = Image->Height();
  } else {
    FitToArea();
  }
  DrawRect = {0, 0, Form->ClientWidth(), Form->ClientHeight()};
}

void TJpegViewer::FitToArea() {
  // Has to precede the two reads below, which report the size at the current scale. Both are at
  // least 1, because the header's extents are positive and are rounded up, so the divisions are
  // sound.
  Image->SetScale(jpegview::ZoomScale(1));
  const int w8 = Image->Width();
  const int h8 = Image->Height();
  // The second extent follows the first as the window reports it after the
  // assignment.
  if (jpegview::FitByWidth(w8, h8, MaxW, MaxH, NonClientH)) {
    Form->SetClientWidth(MaxW - 2);
    Form->SetClientHeight(Round(static_cast<double>(Form->ClientWidth()) / w8 * h8));
  } else {
    Form->SetClientHeight(MaxH - NonClientH);
    Form->SetClientWidth(Round(static_cast<double>(Form->ClientHeight()) / h8 * w8));
  }
}

void TJpegViewer::SetLevelScale() {
  // Level 0 (a picture fitted at one eighth) shows the one-eighth picture.
  Image->SetScale(Level == 0 ? jpegview::ZoomScale(1) : jpegview::ZoomScale(Level));
}

void TJpegViewer::UpdateViewRect(char mode) {
  // At the minimum level the view shows the start view: the picture stretched
  // into the whole client. Level 0 always shows it (its picture at one eighth
  // is never as wide as the recorded view).
  const bool startView = Level == MinLevel && (Image->Width() == ViewW || Level == 0);
  bool placeholder = false;
  DrawRect = jpegview::UpdateViewRect(DrawRect, mode, Form->ClientWidth(), Form->ClientHeight(), Image->Width(),
                                      Image->Height(), startView, &placeholder);
  if (placeholder) DrawPlaceholder();
  // The next drag starts from these offsets, so they must follow the rectangle after each zoom or
  // resize.
  OffX = DrawRect.Left;
  OffY = DrawRect.Top;
}

bool TJpegViewer::ZoomIn() {
  if (Level >= MaxLevel) return false;
  ++Level;
  // The scale comes before UpdateViewRect, which reads the picture's new size, and the placeholder
  // before Draw, which may spend time decoding.
  SetLevelScale();
  UpdateViewRect('+');
  DrawPlaceholder();
  Draw();
  return true;
}

bool TJpegViewer::ZoomOut() {
  if (Level <= MinLevel) return false;
  --Level;
  SetLevelScale();
  UpdateViewRect('-');
  DrawPlaceholder();
  Draw();
  return true;
}

bool TJpegViewer::Resized() {
  // Runs before ViewW is renewed, because the start view test compares the picture with the width
  // recorded earlier.
  UpdateViewRect('0');
  ViewW = Form->ClientWidth();
  ViewH = Form->ClientHeight();
  bool result = false;
  // A client as wide as the work area is taken as maximized, and only a picture still at its start
  // level is zoomed.
  if (Form->ClientWidth() == Form->WorkArea().width() && Level == MinLevel && Level < MaxLevel) {
    if (ZoomIn()) {
      AutoZoomed = true;
      result = true;
    }
  } else if (Form->WasMaximized() && AutoZoomed) {
    // (Only when this resize did not zoom in: a window system that reports
    // the maximized state before the resize must not zoom straight back.)
    if (ZoomOut()) {
      AutoZoomed = false;
      result = true;
    }
  }
  DrawPlaceholder();
  // After a zoom this draws a second time, but a bitmap already decoded is reused.
  Draw();
  return result;
}

void TJpegViewer::BeginDrag(int x, int y) {
  // At the minimum level there is nothing to drag, and DragTo and EndDrag then do nothing because
  // Dragging stays false.
  if (Level == MinLevel) return;
  Dragging = true;
  DownX = x;
  DownY = y;
}

void TJpegViewer::DragTo(int x, int y) {
  if (!Dragging) return;
  jpegview::DragAxis(x, Image->Width(), ViewW, DownX, OffX, DrawRect.Left, DrawRect.Right);
  jpegview::DragAxis(y, Image->Height(), ViewH, DownY, OffY, DrawRect.Top, DrawRect.Bottom);
  Draw();
}

void TJpegViewer::EndDrag(int x, int y) {
  if (!Dragging) return;
  Dragging = false;
  // Adds the travel since the anchor: off -100, pressed at 300 and released at 350 gives -50. If a
  // stop moved the anchor, only the travel since that stop counts.
  OffX = jpegview::Round(static_cast<double>(OffX) + (static_cast<double>(x) - DownX));
  OffY = jpegview::Round(static_cast<double>(OffY) + (static_cast<double>(y) - DownY));
}

void TJpegViewer::Draw() { DrawInRect(DrawRect); }

QImage& TJpegViewer::Canvas() {
  // Kept to at least 1 x 1, since a QImage of zero size is null and cannot be painted on. A change
  // of size starts a fresh white surface.
  const QSize size(std::max(1, Form->ClientWidth()), std::max(1, Form->ClientHeight()));
  if (surface_.size() != size) {
    surface_ = QImage(size, QImage::Format_RGB32);
    surface_.fill(Qt::white);
  }
  return surface_;
}

void TJpegViewer::DrawInRect(const jpegview::TRect& r) {
  QImage& canvas = Canvas();
  if (!Image->HasBitmap() && OnDecoding && !drawing_) {
    // A repaint asked for meanwhile shows the surface as it is.
    drawing_ = true;
    OnDecoding();
    drawing_ = false;
  }
  // A picture whose data fail to decode although its header was read draws
  // nothing: the view keeps what it shows (white or the placeholder), and
  // the window is told once.
  const int decodings = Image->Decodings();
  const QImage* bitmap = Image->Bitmap();
  if (bitmap && r.Width() > 0 && r.Height() > 0) {
    QPainter p(&canvas);
    // Stretches the bitmap to the rectangle, which is how a level 0 picture fills the client.
    p.drawImage(QRect(r.Left, r.Top, r.Width(), r.Height()), *bitmap);
  }
  // The count rises only on a real attempt, so a remembered failure does not notify again on later
  // repaints.
  if (!bitmap && Image->Decodings() != decodings && OnDecodeFailed) OnDecodeFailed();
  Show();
}

void TJpegViewer::DrawPlaceholder() {
  QImage& canvas = Canvas();
  {
    QPainter p(&canvas);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    // Filled white inside the view, the outline outside it.
    p.drawRect(QRect(QPoint(-10, -10), QPoint(ViewW + 9, ViewH + 9)));
    QFont font = p.font();
    font.setPointSize(12);
    p.setFont(font);
    const QPoint at = jpegview::PlaceholderTextOrigin(ViewW, ViewH);
    // drawText places the baseline, so the ascent is added to make the origin the top of the text.
    p.drawText(at + QPoint(0, QFontMetrics(font).ascent()), text::ToQString("загрузка изображения ..."_cp));
  }
  Show();
}

void TJpegViewer::Show() {
  // Paint copies the surface itself when it has finished, so presenting from inside it would only
  // ask for another repaint.
  if (inPaint_) return;
  showing_ = true;
  Form->Present();
  showing_ = false;
}

void TJpegViewer::Paint(QPainter& painter) {
  // During Show or OnDecoding the surface is copied as it stands; drawing here would erase the
  // placeholder and start decoding from within the paint handler.
  if (!showing_ && !drawing_) {
    // A plain repaint: the window erases to white, then the picture is drawn.
    inPaint_ = true;
    Canvas().fill(Qt::white);
    Draw();
    inPaint_ = false;
  }
  painter.drawImage(0, 0, surface_);
}
