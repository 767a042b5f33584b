// Disguised file names: the extension of a name and its unmasking.
#include "content/uCrypto.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct ExtensionCase {
  const char* fileName;
  const char* extension;
};

// GoogleTest finds this function through the argument's namespace, so it has to stay beside the
// struct. The suite below gives its cases numbers, not names, and this text tells which one
// failed.
void PrintTo(const ExtensionCase& c, std::ostream* os) { *os << '"' << c.fileName << "\" -> \"" << c.extension << '"'; }

class GetExtensionTest : public ::testing::TestWithParam<ExtensionCase> {};

// The cut is at the first dot: in "a.b.dfg" that is index 1, which leaves "b.dfg". Without a dot
// the whole text comes back, so a non-empty result does not prove that the name had an extension.
TEST_P(GetExtensionTest, TakesEverythingAfterTheFirstDot) {
  EXPECT_EQ(GetExtension(GetParam().fileName), GetParam().extension);
}

// Cases are numbered by their place in the list, so a new one put in the middle renumbers those
// after it.
INSTANTIATE_TEST_SUITE_P(Names, GetExtensionTest,
                         ::testing::Values(ExtensionCase{"lesson1.dfg", "dfg"},   //
                                           ExtensionCase{"a.b.dfg", "b.dfg"},     // not the last dot
                                           ExtensionCase{"readme", "readme"},     // no dot: the whole name
                                           ExtensionCase{"name.", ""},            // dot at the end
                                           ExtensionCase{".dfg", "dfg"},          //
                                           ExtensionCase{"dir.v2\\file", "v2\\file"},  // separators do not stop it
                                           ExtensionCase{"", ""}));

struct UnmaskCase {
  const char* disguised;
  const char* plain;
};

// The quotes make a trailing blank visible, as in the case "dfg ".
void PrintTo(const UnmaskCase& c, std::ostream* os) { *os << '"' << c.disguised << "\" -> \"" << c.plain << '"'; }

class UnmaskNameTest : public ::testing::TestWithParam<UnmaskCase> {};

// A text outside the table comes back as it is, so the result alone does not tell whether anything
// was unmasked.
TEST_P(UnmaskNameTest, MapsExactlyOrLeavesUnchanged) { EXPECT_EQ(UnmaskName(GetParam().disguised), GetParam().plain); }

// The whole table, then the names it must not touch.
INSTANTIATE_TEST_SUITE_P(
    Table, UnmaskNameTest,
    ::testing::Values(UnmaskCase{"dfg", "swf"}, UnmaskCase{"vcx", "jpg"}, UnmaskCase{"rte", "avi"},
                      UnmaskCase{"uyt", "doc"}, UnmaskCase{"data1", "animation"}, UnmaskCase{"data2", "article"},
                      UnmaskCase{"data3", "biography"}, UnmaskCase{"data4", "description"},
                      UnmaskCase{"data5", "geomap"}, UnmaskCase{"data6", "interact"}, UnmaskCase{"data7", "interest"},
                      UnmaskCase{"data8", "lab"}, UnmaskCase{"data9", "photo"}, UnmaskCase{"data10", "picture"},
                      UnmaskCase{"data11", "slide"}, UnmaskCase{"data12", "table"}, UnmaskCase{"data13", "test"},
                      UnmaskCase{"data14", "video"}, UnmaskCase{"data15", "vocab"}, UnmaskCase{"data16", "wpage"},
                      UnmaskCase{"data17", "xrestomatia"}));

// The near misses guard the exact match: "data01" would pass for "data1" if the digits were read
// as a number, and "data0" and "data18" lie just outside the numbered entries. A second suite on
// the same fixture needs a prefix of its own, here Unchanged beside Table.
INSTANTIATE_TEST_SUITE_P(Unchanged, UnmaskNameTest,
                         ::testing::Values(UnmaskCase{"DFG", "DFG"},      // case matters
                                           UnmaskCase{"Dfg", "Dfg"},      //
                                           UnmaskCase{"swf", "swf"},      // plain extensions pass
                                           UnmaskCase{"jpg", "jpg"},      //
                                           UnmaskCase{"gms", "gms"},      //
                                           UnmaskCase{"b.dfg", "b.dfg"},  // only whole texts match
                                           UnmaskCase{"dfg ", "dfg "},    //
                                           UnmaskCase{"data18", "data18"}, UnmaskCase{"data01", "data01"},
                                           UnmaskCase{"data", "data"}, UnmaskCase{"data0", "data0"},
                                           UnmaskCase{"", ""}));

// The way the player set uses the two together.
TEST(UnmaskNameTest, OfTheExtensionOfAStoredName) {
  EXPECT_EQ(UnmaskName(GetExtension("lesson1.dfg")), "swf");
  EXPECT_EQ(UnmaskName(GetExtension("photo7.vcx")), "jpg");
  // The first dot leaves "b.dfg", which equals no entry of the table, so a stored name with a
  // second dot stays disguised.
  EXPECT_EQ(UnmaskName(GetExtension("a.b.dfg")), "b.dfg");
  // An empty extension passes through both steps and needs no special case.
  EXPECT_EQ(UnmaskName(GetExtension("name.")), "");
  EXPECT_EQ(UnmaskName(GetExtension("model.gms")), "gms");
}

} // namespace
