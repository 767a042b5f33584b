// Centring on the work area and the empty-viewer test.
#include "content/uMisc.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <ostream>
#include <string>

namespace {

struct CentreCase {
  const char* name;
  QRect workArea;
  QSize window;
  QPoint place;  // Left, Top
};

void PrintTo(const CentreCase& c, std::ostream* os) { *os << c.name; }

class CenteredPositionTest : public ::testing::TestWithParam<CentreCase> {};

// The halves are cut separately: 1024 / 2 - 801 / 2 = 512 - 400 = 112, where (1024 - 801) / 2
// would give 111. The area's own left or top is added, as in 30 + 369 - 300 = 99. An axis on which
// the window is larger than the area gets 0, not the area's edge: a height of 740 over 738 gives
// Top 0, not 30.
TEST_P(CenteredPositionTest, Places) {
  EXPECT_EQ(CenteredPosition(GetParam().workArea, GetParam().window), GetParam().place);
}

// Work areas as (left, top, width, height): the taskbar at the bottom leaves
// 1024 x 738, at the top it starts the area at 30.
INSTANTIATE_TEST_SUITE_P(
    WorkAreas, CenteredPositionTest,
    ::testing::Values(CentreCase{"800x600", {0, 0, 1024, 738}, {800, 600}, {112, 69}},
                      CentreCase{"odd size 801x601 rounds the same way", {0, 0, 1024, 738}, {801, 601}, {112, 69}},
                      CentreCase{"exactly as high", {0, 0, 1024, 738}, {800, 738}, {112, 0}},
                      CentreCase{"wider but lower", {0, 0, 1024, 738}, {1100, 600}, {0, 69}},
                      CentreCase{"larger both ways", {0, 0, 1024, 738}, {1280, 1024}, {0, 0}},
                      CentreCase{"taskbar at the top", {0, 30, 1024, 738}, {800, 600}, {112, 99}},
                      CentreCase{"taller than the area under a top taskbar", {0, 30, 1024, 738}, {800, 740}, {112, 0}},
                      CentreCase{"taskbar on the left", {60, 0, 964, 768}, {400, 300}, {342, 234}},
                      CentreCase{"odd work area", {0, 0, 1023, 737}, {100, 100}, {461, 318}}),
    [](const auto& info) {
      std::string n;
      // GoogleTest allows only letters, digits and underscores here, so a blank becomes "_"; the
      // names must still differ afterwards. The cast is needed because isalnum is undefined for
      // negative char values.
      for (char c : std::string(info.param.name)) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return n;
    });

// The check has to accept raw and smart pointers alike, and owned is tested both before and after
// it gets its object.
TEST(IsObjectInvalid, EmptyOrHoldingAnObject) {
  int value = 0;
  int* none = nullptr;
  int* some = &value;
  std::unique_ptr<int> owned;
  EXPECT_TRUE(IsObjectInvalid(none));
  EXPECT_FALSE(IsObjectInvalid(some));
  EXPECT_TRUE(IsObjectInvalid(owned));
  owned = std::make_unique<int>(1);
  EXPECT_FALSE(IsObjectInvalid(owned));
}

} // namespace
