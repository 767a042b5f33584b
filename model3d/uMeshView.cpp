/*
 * Turns a model file into a lit picture that can be turned and zoomed. The view gathers all
 * turning and zooming in one matrix; painting loads the projection, moves the model away from the
 * eye, applies that matrix and draws the mesh. The same chain is also worked out without OpenGL,
 * to tell where a model point lands, so a change to one must be made in the other. The widget
 * passes Qt's callbacks on to the view, which it holds by reference and which must outlive it.
 */
#include "model3d/uMeshView.h"

#include "platform/Errors.h"

#include <QSurfaceFormat>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <numbers>

namespace meshmath {

TMatrix4 Identity() {
  TMatrix4 m{};
  m[0] = m[5] = m[10] = m[15] = 1.0f;
  return m;
}

TMatrix4 Rotation(float angle, float x, float y, float z) {
  const double len = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
  // Written as a negation so that a NaN length also gives the identity.
  if (!(len > 0.0)) return Identity();
  const double ux = x / len, uy = y / len, uz = z / len;
  const double a = double(angle) * std::numbers::pi / 180.0;
  const double c = std::cos(a), s = std::sin(a), t = 1.0 - c;
  TMatrix4 m = Identity();
  // Takes row and column as written on paper. For 90 degrees about z, set(1, 0) stores 1 in m[1],
  // which sends the x axis to y.
  auto set = [&m](int row, int col, double v) { m[col * 4 + row] = static_cast<float>(v); };
  set(0, 0, ux * ux * t + c);
  set(0, 1, ux * uy * t - uz * s);
  set(0, 2, ux * uz * t + uy * s);
  set(1, 0, uy * ux * t + uz * s);
  set(1, 1, uy * uy * t + c);
  set(1, 2, uy * uz * t - ux * s);
  set(2, 0, uz * ux * t - uy * s);
  set(2, 1, uz * uy * t + ux * s);
  set(2, 2, uz * uz * t + c);
  return m;
}

TMatrix4 Scaling(float f) {
  TMatrix4 m = Identity();
  m[0] = m[5] = m[10] = f;
  return m;
}

TMatrix4 Multiply(const TMatrix4& a, const TMatrix4& b) {
  TMatrix4 r{};
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += double(a[k * 4 + row]) * b[col * 4 + k];
      r[col * 4 + row] = static_cast<float>(sum);
    }
  return r;
}

TMatrix4 Perspective(double fovy, double aspect, double zNear, double zFar) {
  // as gluPerspective builds it
  const double f = 1.0 / std::tan(fovy * std::numbers::pi / 360.0);
  TMatrix4 m{};
  m[0] = static_cast<float>(f / aspect);
  m[5] = static_cast<float>(f);
  m[10] = static_cast<float>((zFar + zNear) / (zNear - zFar));
  // Puts -z into w, so the later division shrinks what is farther away: a point 3 units in front
  // of the eye gets w = 3.
  m[11] = -1.0f;
  m[14] = static_cast<float>(2.0 * zFar * zNear / (zNear - zFar));
  return m;
}

std::array<double, 3> TransformPoint(const TMatrix4& m, double x, double y, double z) {
  double out[4];
  for (int row = 0; row < 4; ++row) out[row] = m[row] * x + m[4 + row] * y + m[8 + row] * z + m[12 + row];
  return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

} // namespace meshmath

using namespace meshmath;

// Height comes before width here, the reverse of Resize.
TMeshView::TMeshView(const AnsiString& fileName, int height, int width, float maxScale, float minScale)
    : ViewWidth(width), ViewHeight(height), MaxScale(maxScale), MinScale(minScale), Matrix(Identity()) {
  Mesh.LoadFromFile(fileName);
  // a model without objects would leave the window empty without a word
  if (Mesh.Meshes.empty()) throw Exception("The model file holds no object");
  Rotate(-90.0f, 1.0f, 0.0f, 0.0f);  // the model's Z axis points up
}

void TMeshView::InitializeGL() {
  glClearColor(0.9f, 0.9f, 0.91f, 1.0f);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  // With lighting on, glColor3f has an effect only because the material follows the current
  // colour.
  glEnable(GL_COLOR_MATERIAL);
  // The zoom and NormScale also scale the normals; without this the brightness would change with
  // the size.
  glEnable(GL_NORMALIZE);
  glColor3f(0.4f, 0.6f, 0.6f);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
}

void TMeshView::Paint() const {
  glViewport(0, 0, ViewWidth, ViewHeight);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // an area without width or height has no projection: the frame stays clear
  if (ViewWidth <= 0 || ViewHeight <= 0) return;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(ViewFieldOfView, double(ViewWidth) / double(ViewHeight), ViewNear, ViewFar);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // OpenGL applies the last call first: vertices pass through Matrix, then move away, so the model
  // turns about its own origin.
  glTranslatef(0.0f, 0.0f, -static_cast<float>(ViewDistance));
  glMultMatrixf(Matrix.data());
  glPushMatrix();
  Mesh.Draw();
  glPopMatrix();
}

void TMeshView::Resize(int width, int height) {
  ViewWidth = width;
  ViewHeight = height;
}

// The new turn multiplies from the left, so its axis stays fixed to the screen however the model
// is already turned.
void TMeshView::Rotate(float angle, float x, float y, float z) { Matrix = Multiply(Rotation(angle, x, y, z), Matrix); }

bool TMeshView::CanScale(float factor) const {
  const double p = double(CurrentScale) * double(factor);
  return double(MinScale) <= p && p <= double(MaxScale);
}

void TMeshView::ApplyScale(float factor) {
  if (!CanScale(factor)) return;
  // Changed together with Matrix, from which the zoom is not read back. Rounding to float cannot
  // leave the bounds, as they are floats themselves.
  CurrentScale = static_cast<float>(double(CurrentScale) * double(factor));
  Matrix = Multiply(Scaling(factor), Matrix);
}

TMatrix4 TMeshView::Projection() const {
  return Perspective(ViewFieldOfView, double(ViewWidth) / double(ViewHeight), ViewNear, ViewFar);
}

// The model's origin, for example, goes to (0, 0, -3) before the projection and lands at x = 0, y
// = 0.
std::array<double, 3> TMeshView::ProjectModelPoint(double x, double y, double z) const {
  TMatrix4 translate = Identity();
  translate[14] = -static_cast<float>(ViewDistance);
  TMatrix4 m = Multiply(translate, Matrix);
  if (!Mesh.Meshes.empty()) m = Multiply(m, Scaling(Mesh.Meshes.front()->NormScale));
  const std::array<double, 3> eye = TransformPoint(m, x, y, z);
  return TransformPoint(Projection(), eye[0], eye[1], eye[2]);
}

// ---------------------------------------------------------------------------

TMeshSurface::TMeshSurface(TMeshView& view, QWidget* parent) : QOpenGLWidget(parent), view_(view) {
  setFormat(Format());
  setFocusPolicy(Qt::NoFocus);
}

QSurfaceFormat TMeshSurface::Format() {
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  // The matrix stack and lighting calls used here are absent from a core profile.
  format.setVersion(2, 1);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  format.setRedBufferSize(8);
  format.setGreenBufferSize(8);
  format.setBlueBufferSize(8);
  format.setDepthBufferSize(24);
  return format;
}

void TMeshSurface::initializeGL() { view_.InitializeGL(); }

void TMeshSurface::resizeGL(int w, int h) {
  // Qt passes device-independent sizes, while glViewport needs framebuffer pixels: 400 at a ratio
  // of 1.5 becomes 600.
  const qreal ratio = devicePixelRatioF();
  view_.Resize(static_cast<int>(std::lround(w * ratio)), static_cast<int>(std::lround(h * ratio)));
}

void TMeshSurface::paintGL() {
  view_.Paint();
  ++framesPainted_;
}
