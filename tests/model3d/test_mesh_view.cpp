// The model view: its matrix maths against OpenGL's own, the camera and the
// start orientation, zoom bounds, the frame's projection and viewport, and
// the models it refuses.
#include "ModelText.h"
#include "TestSupport.h"
#include "model3d/uMeshView.h"
#include "platform/Errors.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

using meshmath::TMatrix4;
using testing_support::TempDir;

namespace {

// Compares element by element with an absolute tolerance. EXPECT_NEAR does not stop the test, so
// one run reports each differing element with its index.
void ExpectNear(const TMatrix4& a, const TMatrix4& b, float tolerance = 1e-5f) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
}

// A view over a model file written for the test.
class MeshViewTest : public ::testing::Test {
protected:
  // Note the order: the upper bound comes before the lower. Each call rewrites the same model.gms,
  // so two views made in one test from the same object start out equal.
  std::unique_ptr<TMeshView> MakeView(const modeltext::Object& o, float maxScale = 2.0f, float minScale = 0.5f) {
    testing_support::WriteFile(dir.file("model.gms"), modeltext::ModelText({o}));
    return std::make_unique<TMeshView>(dir.ansi() + "model.gms", 600, 800, maxScale, minScale);
  }
  TempDir dir;
};

// An OpenGL context of the kind the view asks for, current on an offscreen
// surface, to compare with OpenGL's own matrix stack.
class GLContext {
public:
  // Qt applies a format when the surface or context is created, so both formats are set first. A
  // test must assert ok before its first GL call, since without a current context there is nothing
  // to compare with.
  GLContext() {
    surface.setFormat(TMeshSurface::Format());
    surface.create();
    context.setFormat(TMeshSurface::Format());
    ok = context.create() && context.makeCurrent(&surface);
  }
  ~GLContext() { context.doneCurrent(); }
  // Members are destroyed in reverse order, so declaring the surface first lets it outlive the
  // context.
  QOffscreenSurface surface;
  QOpenGLContext context;
  bool ok = false;
};

// OpenGL writes the 16 floats column by column, so TMatrix4 has to use the same layout for the
// comparisons to hold. Needs a current context.
TMatrix4 ReadMatrix(GLenum which) {
  TMatrix4 m{};
  glGetFloatv(which, m.data());
  return m;
}

TEST(MeshMath, RotationScaleAndPerspectiveAreOpenGLs) {
  GLContext gl;
  ASSERT_TRUE(gl.ok);
  glMatrixMode(GL_MODELVIEW);
  struct Turn {
    float angle, x, y, z;
  };
  // glRotatef normalises its axis, so axes such as (1, 2, 3) and (0, 0, 5) check that Rotation
  // does too. 720.25 degrees is two full turns plus a quarter of a degree.
  for (const Turn& t : {Turn{-90, 1, 0, 0}, Turn{8, 0, 1, 0}, Turn{37.5f, 1, 2, 3}, Turn{-4, 0, 0, 5},
                        Turn{180, 1, 1, 0}, Turn{720.25f, -1, 0.5f, 2}}) {
    glLoadIdentity();
    glRotatef(t.angle, t.x, t.y, t.z);
    ExpectNear(meshmath::Rotation(t.angle, t.x, t.y, t.z), ReadMatrix(GL_MODELVIEW_MATRIX));
  }
  glLoadIdentity();
  glScalef(1.3f, 1.3f, 1.3f);
  ExpectNear(meshmath::Scaling(1.3f), ReadMatrix(GL_MODELVIEW_MATRIX));
  // premultiplying on the stack as the view does: identity, new, times old
  const TMatrix4 old = meshmath::Rotation(30, 1, 1, 0);
  glLoadIdentity();
  glRotatef(50, 0, 0, 1);
  glMultMatrixf(old.data());
  ExpectNear(meshmath::Multiply(meshmath::Rotation(50, 0, 0, 1), old), ReadMatrix(GL_MODELVIEW_MATRIX));

  glMatrixMode(GL_PROJECTION);
  for (double aspect : {800.0 / 600.0, 2.0, 0.5}) {
    glLoadIdentity();
    gluPerspective(40, aspect, 0.1, 10);
    ExpectNear(meshmath::Perspective(40, aspect, 0.1, 10), ReadMatrix(GL_PROJECTION_MATRIX));
  }
  // A zero axis has no direction to normalise; the result must be exactly the identity, with no
  // NaN from dividing by its length.
  EXPECT_EQ(meshmath::Rotation(45, 0, 0, 0), meshmath::Identity());
}

TEST_F(MeshViewTest, StartsWithTheModelsZAxisUp) {
  const auto view = MakeView(modeltext::Pyramid());
  const auto origin = view->ProjectModelPoint(0, 0, 0);
  const auto up = view->ProjectModelPoint(0, 0, 1);
  const auto away = view->ProjectModelPoint(0, 1, 0);
  EXPECT_NEAR(origin[0], 0, 1e-6);
  EXPECT_NEAR(origin[1], 0, 1e-6);
  EXPECT_GT(up[1], 0.5);
  EXPECT_NEAR(up[0], 0, 1e-6);
  // The model's Y axis runs along the line of sight, so a point on it stays at the centre and only
  // its depth changes.
  EXPECT_NEAR(away[1], 0, 1e-6);
  EXPECT_GT(away[2], origin[2]);  // farther from the eye
  // one normalised unit above the origin: 1 / (3 tan 20 degrees) of the way up
  EXPECT_NEAR(up[1], 1.0 / (3.0 * std::tan(20.0 * std::numbers::pi / 180.0)), 1e-5);
  EXPECT_NEAR(up[1], 0.916, 5e-4);
}

TEST_F(MeshViewTest, TurnsAboutTheViewsOwnAxes) {
  auto a = MakeView(modeltext::Pyramid());
  auto b = MakeView(modeltext::Pyramid());
  a->Rotate(90, 0, 1, 0);
  a->Rotate(90, 1, 0, 0);
  b->Rotate(90, 1, 0, 0);
  b->Rotate(90, 0, 1, 0);
  const auto pa = a->ProjectModelPoint(1, 0, 0);
  const auto pb = b->ProjectModelPoint(1, 0, 0);
  // Both views made the same two turns in opposite order. Matrix products do not commute, so the
  // point must land visibly apart, far beyond rounding error.
  EXPECT_GT(std::abs(pa[0] - pb[0]) + std::abs(pa[1] - pb[1]) + std::abs(pa[2] - pb[2]), 0.1);
  // the new turn stands on the left: a turn about the view's Y axis
  a->Matrix = b->Matrix;
  a->Rotate(25, 0, 1, 0);
  EXPECT_EQ(a->Matrix, meshmath::Multiply(meshmath::Rotation(25, 0, 1, 0), b->Matrix));
}

TEST_F(MeshViewTest, ZoomStaysWithinItsBounds) {
  auto view = MakeView(modeltext::Pyramid(), 2.0f, 0.5f);
  struct Case {
    float factor;
    bool allowed;
  };
  // The current scale is still 1, so each factor is also the resulting scale. Both bounds are
  // themselves allowed.
  for (const Case& c : {Case{2.0f, true}, Case{0.5f, true}, Case{1.0f, true}, Case{2.01f, false}, Case{0.49f, false}})
    EXPECT_EQ(view->CanScale(c.factor), c.allowed) << c.factor;

  const TMatrix4 start = view->Matrix;
  // A refused factor is dropped whole, not clamped to the bound: neither the scale nor the matrix
  // changes.
  view->ApplyScale(2.01f);
  EXPECT_EQ(view->CurrentScale, 1.0f);
  EXPECT_EQ(view->Matrix, start);

  view->ApplyScale(2.0f);
  EXPECT_EQ(view->CurrentScale, 2.0f);
  ExpectNear(view->Matrix, meshmath::Multiply(meshmath::Scaling(2.0f), start));
  // Factors are relative to the current scale, now 2: 2 * 1.01 = 2.02 is over the maximum, while 2
  // * 0.25 = 0.5 lands exactly on the minimum.
  EXPECT_FALSE(view->CanScale(1.01f));
  EXPECT_TRUE(view->CanScale(1.0f));
  EXPECT_TRUE(view->CanScale(0.25f));
}

TEST_F(MeshViewTest, FrameUsesTheAreaSizeForProjectionAndViewport) {
  GLContext gl;
  ASSERT_TRUE(gl.ok);
  auto view = MakeView(modeltext::Pyramid());
  view->InitializeGL();
  // The view was made with 600 and 800, so a frame that kept the old size would fail the ratio of
  // 2 checked below.
  view->Resize(800, 400);
  view->Paint();
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 800);
  EXPECT_EQ(viewport[3], 400);
  const TMatrix4 projection = ReadMatrix(GL_PROJECTION_MATRIX);
  // Element 0 is the vertical scale, element 5, divided by the aspect, so their ratio is the
  // aspect itself: 800 / 400 = 2.
  EXPECT_NEAR(projection[5] / projection[0], 2.0, 1e-5);
  ExpectNear(projection, view->Projection());
  // the fixed state of the view
  GLfloat clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_NEAR(clear[2], 0.91f, 1e-6);
  for (GLenum cap : {GL_DEPTH_TEST, GL_LIGHTING, GL_LIGHT0, GL_COLOR_MATERIAL, GL_NORMALIZE})
    EXPECT_TRUE(glIsEnabled(cap)) << cap;
  // With culling off and two-sided lighting on, faces seen from behind are drawn and lit as well.
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  GLint twoSided = 0;
  glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &twoSided);
  EXPECT_EQ(twoSided, 1);
  // Reading the error also resets it, so the check after the empty frame does not report an error
  // from this one.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  view->Resize(0, 0);  // nothing to project into: the frame stays clear
  view->Paint();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(MeshViewTest, RefusesAModelThatDoesNotReadOrHoldsNoObject) {
  EXPECT_THROW(TMeshView(dir.ansi() + "absent.gms", 600, 800, 2, 0.5f), Exception);
  testing_support::WriteFile(dir.file("empty.gms"), "no objects here\n");
  EXPECT_THROW(TMeshView(dir.ansi() + "empty.gms", 600, 800, 2, 0.5f), Exception);
  // The header announces one vertex and no faces, so reading gets as far as the coordinates, where
  // the decimal comma in 1,5 must fail as a number conversion.
  testing_support::WriteFile(dir.file("bad.gms"), "New object\nnumverts numfaces\n1 0\nv\n1,5 0 0\n");
  EXPECT_THROW(TMeshView(dir.ansi() + "bad.gms", 600, 800, 2, 0.5f), EConvertError);
}

} // namespace
