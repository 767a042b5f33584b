// The picture view engine of the picture window: decodes the picture at one
// of four JPEG scales, chooses the start scale and the window's client size
// so that the window fits the screen, zooms one scale at a time about the
// window's centre, lets a zoomed picture be dragged within limits, zooms one
// step automatically on maximizing and back on restoring, and paints a white
// placeholder with a loading text while a new scale is being decoded.
//
// The arithmetic is kept in pure functions (namespace jpegview) so that it
// can be checked against tables; TJpegViewer applies it to a window through
// the small interface IJpegViewerHost.
#pragma once

#include "platform/Streams.h"

#include <QImage>
#include <QRect>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace jpegview {

// A rectangle as left, top, right and bottom (right and bottom exclusive).
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool operator==(const TRect&) const = default;
};

// Rounds to the nearest integer, a half to the even neighbour; EIntOverflow
// when the value does not fit a 32-bit integer.
int Round(double value);

// The levels 1..4 and their JPEG scale denominators 8, 4, 2, 1; ERangeError
// for any other level.
int ZoomScale(int level);
inline constexpr std::uint8_t kMaxLevel = 4;

// libjpeg's output size of an extent decoded at 1/denom (rounded up).
int ScaledExtent(int extent, int denom);

// The taskbar's rectangle as the difference between the primary screen and
// its work area: a band along one edge; nullopt when the work area is the
// whole screen.
std::optional<TRect> TaskbarFromWorkArea(const QRect& screen, const QRect& workArea);

struct TMaxArea {
  int MaxW = 0;
  int MaxH = 0;
  bool operator==(const TMaxArea&) const = default;
};
// The largest window size: a flat taskbar (lower than wide) takes its height
// off the screen height, an upright one its width off the screen width;
// without a taskbar the whole screen.
TMaxArea MaxClientArea(int screenW, int screenH, const std::optional<TRect>& taskbar);
// The largest window size from the primary screen and its work area: the
// taskbar rule for a work area reduced along one edge; the work area itself
// when it is reduced on both axes; the whole screen when it is not reduced.
TMaxArea MaxClientAreaOf(const QRect& screen, const QRect& workArea);

// The largest level at which a picture of w x h (full size) fits the area
// with its margins; 0 when it does not fit even at one eighth.
std::uint8_t FindFitLevel(int w, int h, int maxW, int maxH, int nonClientH);

// The client size of a picture too large even at one eighth (w8 x h8 is its
// size at one eighth): the whole area's width less 2, or its height less the
// non-client height, in the picture's proportions.
QSize FitToArea(int w8, int h8, int maxW, int maxH, int nonClientH);
// Whether FitToArea takes the width rule (else the height rule). A picture
// that failed the fit test only through its margins, or one of exactly the
// area's proportions, takes the rule whose other extent stays in the area.
bool FitByWidth(int w8, int h8, int maxW, int maxH, int nonClientH);

// The drawing rectangle after a zoom ('+' or '-') or a resize ('0').
// startView: the view shows the start view (the minimum level with the
// picture as wide as the recorded view); the result is then the whole
// client. placeholder is set when the picture was centred because it is
// narrower than the client.
TRect UpdateViewRect(const TRect& current, char mode, int clientW, int clientH, int w, int h, bool startView,
                     bool* placeholder);

// One axis of a drag move: pos the mouse position, size the picture's extent,
// view the view's extent; down and off the anchor (moved at a stop), lo and
// hi the picture's edges.
void DragAxis(int pos, int size, int view, int& down, int& off, int& lo, int& hi);

// The printing scale of a picture on a page: the page's width over the
// picture's when exactly one of the two is higher than wide, else the
// heights.
float PrintRatio(int picW, int picH, int pageW, int pageH);
// Where the picture goes on the page, in printer pixels.
TRect PrintTarget(int picW, int picH, int pageW, int pageH);

// Where the loading text starts in a view of viewW x viewH.
QPoint PlaceholderTextOrigin(int viewW, int viewH);

} // namespace jpegview

// The JPEG picture: its data, its current scale and the bitmap decoded at
// that scale, kept until the scale changes.
class TJpegPicture {
public:
  // Raises Exception when the data hold no readable JPEG header.
  explicit TJpegPicture(std::vector<std::uint8_t> data, bool blockSmoothing = false);

  int FullWidth() const { return fullW_; }
  int FullHeight() const { return fullH_; }
  int Scale() const { return scale_; }  // denominator 1, 2, 4 or 8
  void SetScale(int denom);              // discards the bitmap when it changes
  int Width() const;                     // at the current scale
  int Height() const;
  // The bitmap at the current scale, decoded on first use; nullptr when the
  // data cannot be decoded (the failure is remembered for this scale).
  const QImage* Bitmap();
  bool HasBitmap() const { return bitmap_.has_value(); }
  int Decodings() const { return decodings_; }

private:
  std::vector<std::uint8_t> data_;
  bool smoothing_;
  int fullW_ = 0;
  int fullH_ = 0;
  int scale_ = 1;
  std::optional<QImage> bitmap_;
  bool failed_ = false;
  int decodings_ = 0;
};

// What the viewer needs of its window.
class IJpegViewerHost {
public:
  virtual ~IJpegViewerHost() = default;
  virtual int ClientWidth() const = 0;
  virtual int ClientHeight() const = 0;
  virtual void SetClientWidth(int w) = 0;
  virtual void SetClientHeight(int h) = 0;
  virtual int OuterHeight() const = 0;
  virtual void RemoveMaximizeButton() = 0;
  // The window state as it reads while a resize is handled; true also when
  // the user has just left the maximized state and this resize follows.
  virtual bool WasMaximized() const = 0;
  // The primary screen and its work area.
  virtual QRect ScreenRect() const = 0;
  virtual QRect WorkArea() const = 0;
  // The surface has changed: show it on the screen now.
  virtual void Present() = 0;
};

class TJpegViewer {
public:
  // Reads the picture from the stream's position to its end, chooses the
  // start level and sets the window's client size. Raises when the stream
  // holds no readable JPEG picture.
  TJpegViewer(TMemoryStream& stream, IJpegViewerHost* form);
  ~TJpegViewer();
  TJpegViewer(const TJpegViewer&) = delete;
  TJpegViewer& operator=(const TJpegViewer&) = delete;

  bool ZoomIn();
  bool ZoomOut();
  // After every change of the window's size; true when it zoomed itself.
  bool Resized();
  void BeginDrag(int x, int y);
  void DragTo(int x, int y);
  void EndDrag(int x, int y);
  void Draw();
  void DrawInRect(const jpegview::TRect& r);
  void DrawPlaceholder();

  // The window's paint handler: a plain repaint erases to white and draws
  // the picture; a repaint that shows what the viewer just drew copies it.
  void Paint(QPainter& painter);
  // What the window shows (the client area's contents).
  const QImage& Surface() const { return surface_; }

  // Called while the placeholder is on the screen, just before the picture
  // is decoded at a new scale.
  std::function<void()> OnDecoding;
  // Called once a scale, when the picture cannot be decoded at it (too
  // large to hold, or its data broken): the view stays as it was.
  std::function<void()> OnDecodeFailed;

  IJpegViewerHost* Form = nullptr;
  int MaxW = 0;
  int MaxH = 0;
  int ViewW = 0;
  int ViewH = 0;
  int NonClientH = 0;
  std::unique_ptr<TJpegPicture> Image;
  std::uint8_t Level = 0;
  std::uint8_t MaxLevel = 0;
  std::uint8_t MinLevel = 0;
  bool AutoZoomed = false;
  jpegview::TRect DrawRect;
  bool Dragging = false;
  int DownX = 0;
  int DownY = 0;
  int OffX = 0;
  int OffY = 0;

private:
  void Init(IJpegViewerHost* form);
  void GetMaxClientArea();
  std::uint8_t FindFitLevel() const;
  void SetupInitialLevel();
  void FitToArea();
  void UpdateViewRect(char mode);
  void SetLevelScale();
  QImage& Canvas();
  void Show();

  QImage surface_;
  bool inPaint_ = false;
  bool showing_ = false;
  bool drawing_ = false;
};
