// The OpenGL view of one model: the model's orientation and zoom as one 4x4
// matrix that rotations and zoom steps premultiply, a fixed camera and fixed
// lighting, and the drawing surface (an OpenGL widget) that renders it.
#pragma once

#include "model3d/uMesh.h"
#include "platform/Text.h"

#include <QOpenGLWidget>

#include <array>
#include <functional>

namespace meshmath {

// 16 singles in OpenGL's column-major order: element (row r, column c) is
// m[c * 4 + r].
using TMatrix4 = std::array<float, 16>;

TMatrix4 Identity();
// The rotation that glRotatef(angle, x, y, z) makes: angle in degrees,
// counter-clockwise looking from the axis' tip towards the origin. An axis of
// length 0 gives the identity.
TMatrix4 Rotation(float angle, float x, float y, float z);
// The uniform scale of glScalef(f, f, f).
TMatrix4 Scaling(float f);
// a x b.
TMatrix4 Multiply(const TMatrix4& a, const TMatrix4& b);
// The projection of gluPerspective(fovy, aspect, zNear, zFar).
TMatrix4 Perspective(double fovy, double aspect, double zNear, double zFar);
// m x (x, y, z, 1), divided by w (normalised device coordinates for a
// projection matrix).
std::array<double, 3> TransformPoint(const TMatrix4& m, double x, double y, double z);

} // namespace meshmath

// The camera: the model's origin 3 units in front of the eye, a vertical
// field of view of 40 degrees, near plane 0.1, far plane 10.
inline constexpr double ViewDistance = 3.0;
inline constexpr double ViewFieldOfView = 40.0;
inline constexpr double ViewNear = 0.1;
inline constexpr double ViewFar = 10.0;

class TMeshView {
public:
  // Reads the model file (fileName: its full path) and starts with the model
  // turned so that its Z axis points up. Raises when the file does not read
  // or holds no object. height and width: the drawing area in pixels.
  TMeshView(const AnsiString& fileName, int height, int width, float maxScale, float minScale);

  int ViewWidth;
  int ViewHeight;
  float CurrentScale = 1.0f;
  float MaxScale;
  float MinScale;
  meshmath::TMatrix4 Matrix;
  TGLMultyMesh Mesh;

  // Sets the fixed drawing state (background, lighting, colour) in the
  // current context; once, when the context is made.
  void InitializeGL();
  // Renders one frame into the current context's framebuffer.
  void Paint() const;
  // The drawing area has a new size (pixels of the framebuffer).
  void Resize(int width, int height);
  // Turns the model by angle degrees about the axis (x, y, z) of the view.
  void Rotate(float angle, float x, float y, float z);
  // True when ApplyScale(factor) would be carried out: the exact product of
  // the current scale and factor lies within MinScale..MaxScale.
  bool CanScale(float factor) const;
  // Zooms by factor when the bounds allow it; otherwise nothing changes.
  void ApplyScale(float factor);

  // The projection of the next frame (from ViewWidth and ViewHeight).
  meshmath::TMatrix4 Projection() const;
  // Where a point of the model file's coordinates lands, in normalised
  // device coordinates of the next frame.
  std::array<double, 3> ProjectModelPoint(double x, double y, double z) const;
};

// The drawing surface of a view: a double-buffered RGBA OpenGL widget with a
// depth buffer and a compatibility-profile context. It takes no focus and
// leaves the mouse to its parent window.
class TMeshSurface : public QOpenGLWidget {
  Q_OBJECT
public:
  TMeshSurface(TMeshView& view, QWidget* parent);
  // The surface format the view asks for.
  static QSurfaceFormat Format();

  // Frames rendered so far.
  int FramesPainted() const { return framesPainted_; }

protected:
  void initializeGL() override;
  void resizeGL(int w, int h) override;
  void paintGL() override;

private:
  TMeshView& view_;
  int framesPainted_ = 0;
};
