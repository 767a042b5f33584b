// The frame script interpreter, by tables of small scripts whose trace()
// output (and fscommands) show what the actions computed.
#include "FlashTestUtil.h"

#include <functional>

using namespace flashtest;
using swfgen::Script;

namespace {

// One script and the exact list of events it must cause, in order. The build function writes its
// actions into a frame it is given, so a table row needs no movie of its own.
struct ScriptCase {
  const char* name;
  std::function<void(Script&)> build;
  std::vector<std::string> events;
  // The movie's SWF version, which decides some conversions: empty text as a number is NaN in
  // version 8 and 0 in version 6. Rows that leave the field out run as version 8.
  int version = 8;
};

// Plays a movie of one frame and returns what it reported. Tick() is not needed, as the first
// frame's script already runs during Load. The engine must have been started before, which the
// PlayerTest fixture does for the tests below.
std::vector<std::string> RunScript(const std::function<void(Script&)>& build, int version) {
  swfgen::Movie m;
  m.version(version);
  build(m.frame());
  flash::TFlashPlayerControl player;
  // Has to be connected before Load, or the events of the first frame would be lost.
  Recorder rec(player);
  Load(player, m);
  return rec.events;
}

class Scripts : public PlayerTest, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(Scripts, Trace) { EXPECT_EQ(RunScript(GetParam().build, GetParam().version), GetParam().events); }

// Pushes a and b, applies the operator and traces the result.
std::function<void(Script&)> Binary(std::function<void(Script&)> a, std::function<void(Script&)> b,
                                    Script& (Script::*op)()) {
  // Captured by value, because the returned function runs long after the arguments of this call
  // are gone.
  return [=](Script& s) {
    // The first operand goes in first and ends up below the second, which makes it the left one: 2
    // and 5 under subtract give -3, and 1 and 4 under divide give 0.25.
    a(s);
    b(s);
    (s.*op)();
    s.trace();
  };
}
// This captures the pointer and not the text, so v has to live as long as the table does; the
// string literals used here do.
std::function<void(Script&)> Str(const char* v) { return [=](Script& s) { s.push(v); }; }
std::function<void(Script&)> Num(double v) { return [=](Script& s) { s.push(v); }; }
std::function<void(Script&)> Bool(bool v) { return [=](Script& s) { s.pushBool(v); }; }
std::function<void(Script&)> Null() { return [](Script& s) { s.pushNull(); }; }
std::function<void(Script&)> Undef() { return [](Script& s) { s.pushUndefined(); }; }
// The one-operand form of Binary. Since trace() turns the result into text, a row shows the value
// but not its type: "3.5" looks the same before and after toNumber.
std::function<void(Script&)> Unary(std::function<void(Script&)> a, Script& (Script::*op)()) {
  return [=](Script& s) {
    a(s);
    (s.*op)();
    s.trace();
  };
}

// A constant index outside the pool, an unset register and an empty stack all give undefined, and
// the script goes on; only records that cannot be read stop it, as the Trouble cases show. One
// record may push several values, and since trace() takes the top one, they come out last first.
const ScriptCase kPush[] = {
    {"string", [](Script& s) { s.push("abc").trace(); }, {"trace:abc"}},
    {"float", [](Script& s) { s.pushFloat(1.5f).trace(); }, {"trace:1.5"}},
    {"null", [](Script& s) { s.pushNull().trace(); }, {"trace:null"}},
    {"undefined", [](Script& s) { s.pushUndefined().trace(); }, {"trace:undefined"}},
    {"undefined_before_version_7", [](Script& s) { s.pushUndefined().trace(); }, {"trace:"}, 6},
    {"boolean", [](Script& s) { s.pushBool(true).trace().pushBool(false).trace(); }, {"trace:true", "trace:false"}},
    {"double", [](Script& s) { s.push(3.25).trace(); }, {"trace:3.25"}},
    {"integer", [](Script& s) { s.pushInt(-7).trace(); }, {"trace:-7"}},
    {"constant8", [](Script& s) { s.constantPool({"a", "b"}).pushConstant(1).trace(); }, {"trace:b"}},
    {"constant16", [](Script& s) { s.constantPool({"a", "b"}).pushConstant16(0).trace(); }, {"trace:a"}},
    {"constant_outside_the_pool", [](Script& s) { s.constantPool({"a"}).pushConstant(5).trace(); }, {"trace:undefined"}},
    {"register", [](Script& s) { s.push("r").storeRegister(1).pop().pushRegister(1).trace(); }, {"trace:r"}},
    {"register_unset", [](Script& s) { s.pushRegister(2).trace().pushRegister(200).trace(); },
     {"trace:undefined", "trace:undefined"}},
    {"several_values_in_one_record",
     [](Script& s) { s.action(0x96, {0, 'a', 0, 5, 1, 7, 2, 0, 0, 0}).trace().trace().trace(); },
     {"trace:2", "trace:true", "trace:a"}},
    {"utf8_text", [](Script& s) { s.push("Вельмира").trace(); }, {"trace:Вельмира"}},
    {"cp1251_text_before_version_6",
     [](Script& s) {
       // Below version 6 the text in the file is in code page 1251, not UTF-8, so the literal is
       // converted before it is pushed. The expected event is still UTF-8, because the recorder
       // converts what the player reports.
       const std::string t = "Вельмира"_cp;
       s.push(t).trace();
     },
     {"trace:Вельмира"}, 5},
    {"pop", [](Script& s) { s.push("a").push("b").pop().trace(); }, {"trace:a"}},
    {"empty_stack_gives_undefined", [](Script& s) { s.pop().trace(); }, {"trace:undefined"}},
};
// The row's name becomes part of the test's name, so it has to be unique in its table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Push, Scripts, ::testing::ValuesIn(kPush), [](const auto& i) { return std::string(i.param.name); });

// The plain name, "_root.x" and "/:x" must all reach the same variable. A value keeps its type
// when stored: the number 2 plus 1 traces 3, where stored text would give 21. The form of
// setVariable without arguments takes the value from the top of the stack and the name from below
// it, so the name is pushed first.
const ScriptCase kVariables[] = {
    {"set_and_get", [](Script& s) { s.setVariable("x", "5").getVariable("x").trace(); }, {"trace:5"}},
    {"root_prefixes",
     [](Script& s) { s.setVariable("_root.x", "7").getVariable("x").trace().getVariable("/:x").trace(); },
     {"trace:7", "trace:7"}},
    {"missing_is_undefined", [](Script& s) { s.getVariable("nope").trace(); }, {"trace:undefined"}},
    {"keeps_its_type", [](Script& s) { s.push("n").push(2.0).setVariable().getVariable("n").push(1.0).add2().trace(); },
     {"trace:3"}},
    {"name_from_an_expression",
     [](Script& s) { s.push("a").push("b").stringAdd().push("v").setVariable().getVariable("ab").trace(); },
     {"trace:v"}},
    {"current_and_total_frames", [](Script& s) { s.getVariable("_currentframe").trace().getVariable("_totalframes").trace(); },
     {"trace:1", "trace:1"}},
};
INSTANTIATE_TEST_SUITE_P(Variables, Scripts, ::testing::ValuesIn(kVariables),
                         [](const auto& i) { return std::string(i.param.name); });

// add2 joins texts as soon as one side is text, so "1" and 2 give 12, while subtract turns both
// sides into numbers, so "5" and 2 give 3. Text counts as a number only as a whole: blanks around
// it are allowed, but "12px" is NaN. Numbers print with at most 15 significant digits, which is
// why 0.1 + 0.2 shows 0.3 and not 0.30000000000000004.
const ScriptCase kArithmetic[] = {
    {"add_numbers", Binary(Num(1), Num(2), &Script::add2), {"trace:3"}},
    {"add_string_and_number", Binary(Str("1"), Num(2), &Script::add2), {"trace:12"}},
    {"add_number_and_string", Binary(Num(1), Str("2"), &Script::add2), {"trace:12"}},
    {"add_boolean", Binary(Bool(true), Num(1), &Script::add2), {"trace:2"}},
    {"add_undefined", Binary(Undef(), Num(1), &Script::add2), {"trace:NaN"}},
    {"add_undefined_version_6", Binary(Undef(), Num(1), &Script::add2), {"trace:1"}, 6},
    {"add_null_to_text", Binary(Null(), Str("a"), &Script::add2), {"trace:nulla"}},
    {"add_undefined_to_text", Binary(Str("a"), Undef(), &Script::add2), {"trace:aundefined"}},
    {"subtract_text", Binary(Str("5"), Num(2), &Script::subtract), {"trace:3"}},
    {"subtract_order", Binary(Num(2), Num(5), &Script::subtract), {"trace:-3"}},
    {"subtract_no_number", Binary(Str("abc"), Num(1), &Script::subtract), {"trace:NaN"}},
    {"empty_text_is_nan", Binary(Str(""), Num(0), &Script::subtract), {"trace:NaN"}},
    {"empty_text_is_0_version_6", Binary(Str(""), Num(0), &Script::subtract), {"trace:0"}, 6},
    {"blanks_around_a_number", Binary(Str(" 12 "), Num(0), &Script::subtract), {"trace:12"}},
    {"hex_text", Binary(Str("0x1F"), Num(0), &Script::subtract), {"trace:31"}},
    {"exponent_text", Binary(Str("1e3"), Num(0), &Script::subtract), {"trace:1000"}},
    {"trailing_garbage", Binary(Str("12px"), Num(0), &Script::subtract), {"trace:NaN"}},
    {"multiply", Binary(Num(2.5), Num(4), &Script::multiply), {"trace:10"}},
    {"divide_order", Binary(Num(1), Num(4), &Script::divide), {"trace:0.25"}},
    {"divide_by_zero", Binary(Num(1), Num(0), &Script::divide), {"trace:Infinity"}},
    {"divide_negative_by_zero", Binary(Num(-1), Num(0), &Script::divide), {"trace:-Infinity"}},
    {"zero_by_zero", Binary(Num(0), Num(0), &Script::divide), {"trace:NaN"}},
    {"fifteen_digits", Binary(Num(1), Num(3), &Script::divide), {"trace:0.333333333333333"}},
    {"sum_prints_short", Binary(Num(0.1), Num(0.2), &Script::add2), {"trace:0.3"}},
    {"large_exponent", Unary(Num(1e21), &Script::toString), {"trace:1e+21"}},
    {"small_exponent", Unary(Num(0.0000001), &Script::toString), {"trace:1e-7"}},
    {"long_integer", Unary(Num(123456789012345.0), &Script::toString), {"trace:123456789012345"}},
    {"negative_zero", Unary(Num(-0.0), &Script::toString), {"trace:0"}},
    {"to_number_text", Unary(Str("3.5"), &Script::toNumber), {"trace:3.5"}},
    {"to_number_boolean", Unary(Bool(true), &Script::toNumber), {"trace:1"}},
    {"to_number_null", Unary(Null(), &Script::toNumber), {"trace:NaN"}},
    {"to_string_boolean", Unary(Bool(false), &Script::toString), {"trace:false"}},
};
INSTANTIATE_TEST_SUITE_P(Arithmetic, Scripts, ::testing::ValuesIn(kArithmetic),
                         [](const auto& i) { return std::string(i.param.name); });

// less2 compares two texts character by character, so "10" is less than "9", but as soon as one
// side is a number it compares 10 with 9. If a side is NaN the answer is undefined, not false. In
// the NaN row, storeRegister leaves the value on the stack and pushRegister adds it again, so the
// same NaN is compared with itself.
const ScriptCase kCompare[] = {
    {"equals_number_text", Binary(Num(1), Str("1"), &Script::equals2), {"trace:true"}},
    {"equals_null_undefined", Binary(Null(), Undef(), &Script::equals2), {"trace:true"}},
    {"nan_equals_nothing",
     [](Script& s) { s.push("x").toNumber().storeRegister(0).pushRegister(0).equals2().trace(); },
     {"trace:false"}},
    {"equals_texts", Binary(Str("a"), Str("a"), &Script::equals2), {"trace:true"}},
    {"equals_texts_case", Binary(Str("a"), Str("A"), &Script::equals2), {"trace:false"}},
    {"equals_boolean_number", Binary(Bool(true), Num(1), &Script::equals2), {"trace:true"}},
    {"equals_empty_text_zero", Binary(Str(""), Num(0), &Script::equals2), {"trace:false"}},
    {"equals_null_zero", Binary(Null(), Num(0), &Script::equals2), {"trace:false"}},
    {"equals_undefined_text", Binary(Undef(), Str("undefined"), &Script::equals2), {"trace:false"}},
    {"less_numbers", Binary(Num(1), Num(2), &Script::less2), {"trace:true"}},
    {"less_order", Binary(Num(2), Num(1), &Script::less2), {"trace:false"}},
    {"less_texts_compare_as_texts", Binary(Str("10"), Str("9"), &Script::less2), {"trace:true"}},
    {"less_mixed_compare_as_numbers", Binary(Str("10"), Num(9), &Script::less2), {"trace:false"}},
    {"less_nan", Binary(Str("x"), Num(1), &Script::less2), {"trace:undefined"}},
    {"less_undefined", Binary(Undef(), Num(1), &Script::less2), {"trace:undefined"}},
    {"not_zero", Unary(Num(0), &Script::not_), {"trace:true"}},
    {"not_empty_text", Unary(Str(""), &Script::not_), {"trace:true"}},
    {"not_text", Unary(Str("a"), &Script::not_), {"trace:false"}},
    {"not_text_0", Unary(Str("0"), &Script::not_), {"trace:false"}},
    {"not_text_0_version_6", Unary(Str("0"), &Script::not_), {"trace:true"}, 6},
    {"not_version_4_gives_a_number", Unary(Num(0), &Script::not_), {"trace:1"}, 4},
    {"string_add", Binary(Str("a"), Str("b"), &Script::stringAdd), {"trace:ab"}},
    {"string_add_numbers", Binary(Num(1), Num(2), &Script::stringAdd), {"trace:12"}},
    {"string_equals", Binary(Str("a"), Str("a"), &Script::stringEquals), {"trace:true"}},
    {"string_equals_converts", Binary(Num(1), Str("1"), &Script::stringEquals), {"trace:true"}},
    {"string_equals_differs", Binary(Str("1.0"), Num(1), &Script::stringEquals), {"trace:false"}},
    {"string_length", Unary(Str("hello"), &Script::stringLength), {"trace:5"}},
    {"string_length_cyrillic", Unary(Str("Вельмира"), &Script::stringLength), {"trace:8"}},
    {"string_length_number", Unary(Num(-1.5), &Script::stringLength), {"trace:4"}},
};
INSTANTIATE_TEST_SUITE_P(Compare, Scripts, ::testing::ValuesIn(kCompare),
                         [](const auto& i) { return std::string(i.param.name); });

// Labels stand for jump targets inside one script, and one at the very end is allowed: jumping
// there simply ends the script. In version 8 the text "0" counts as true because it is not empty.
// An unknown action with a payload must be passed over by its stated length, or its payload bytes
// would be run as actions.
const ScriptCase kFlow[] = {
    {"if_true_jumps", [](Script& s) { s.pushBool(true).ifTrue("L").trace("skipped").label("L").trace("after"); },
     {"trace:after"}},
    {"if_false_goes_on", [](Script& s) { s.pushBool(false).ifTrue("L").trace("not skipped").label("L").trace("after"); },
     {"trace:not skipped", "trace:after"}},
    {"if_text_condition", [](Script& s) { s.push("0").ifTrue("L").trace("no").label("L").trace("end"); },
     {"trace:end"}},
    {"jump_forward", [](Script& s) { s.jump("L").trace("skipped").label("L").trace("after"); }, {"trace:after"}},
    {"jump_to_the_end", [](Script& s) { s.trace("a").jump("E").trace("b").label("E"); }, {"trace:a"}},
    {"loop",
     [](Script& s) {
       // The test is at the bottom, so the body runs for i = 0, 1 and 2. After the third pass i is
       // 3, 3 < 3 is false, and the last trace shows 3. Inside the loop "i" is pushed before the
       // sum is worked out, so that the name lies below the new value when setVariable runs.
       s.push("i")
           .push(0.0)
           .setVariable()
           .label("top")
           .getVariable("i")
           .trace()
           .push("i")
           .getVariable("i")
           .push(1.0)
           .add2()
           .setVariable()
           .getVariable("i")
           .push(3.0)
           .less2()
           .ifTrue("top")
           .getVariable("i")
           .trace();
     },
     {"trace:0", "trace:1", "trace:2", "trace:3"}},
    {"end_action_ends_the_script", [](Script& s) { s.trace("a").action(0x00).trace("b"); }, {"trace:a"}},
    {"unknown_short_action_skipped", [](Script& s) { s.action(0x55).trace("after"); }, {"trace:after"}},
    {"unknown_long_action_skipped_by_length", [](Script& s) { s.action(0xC0, {0x26, 0x26, 0x26}).trace("after"); },
     {"trace:after"}},
};
INSTANTIATE_TEST_SUITE_P(Flow, Scripts, ::testing::ValuesIn(kFlow), [](const auto& i) { return std::string(i.param.name); });

// --- Broken scripts and bounds: two frames, so that the second frame shows
// whether the movie's scripts still run after the first one's trouble.

struct TroubleCase {
  const char* name;
  std::function<void(Script&)> build;
  // Events reported while the movie loads, which covers the scripts of the first frame.
  std::vector<std::string> afterLoad;
  // Events of the second frame alone. An empty list means that the movie's scripts have stopped
  // for good, not just those of the frame in trouble.
  std::vector<std::string> afterTick;
};

class Trouble : public PlayerTest, public ::testing::WithParamInterface<TroubleCase> {};

// Puts the troubled script first, a sound one behind it in the same frame and another in frame 2.
// The two expected lists then tell apart a stop that lasts for the frame and one that lasts for
// the movie.
TEST_P(Trouble, StopsTheScript) {
  swfgen::Movie m;
  GetParam().build(m.frame());
  // No row expects this text: either kind of trouble must also keep the frame's remaining scripts
  // from running.
  m.script().trace("second script");
  m.frame().trace("frame 2");
  flash::TFlashPlayerControl player;
  Recorder rec(player);
  Load(player, m);
  EXPECT_EQ(rec.events, GetParam().afterLoad);
  // Without this the second comparison would see the events of the first frame again.
  rec.events.clear();
  player.Tick();
  EXPECT_EQ(player.CurrentFrame(), 2);  // the timeline goes on in any case
  EXPECT_EQ(rec.events, GetParam().afterTick);
}

// What was traced before the trouble stays reported, so "start" and "a" are expected although
// their scripts are cut off. The endless scripts also have to end by themselves: Load returns only
// once the player has given up on them, and a missing bound would hang the test instead of failing
// it.
const TroubleCase kTrouble[] = {
    // Over the action limit: the frame's scripts stop, later frames run.
    {"endless_loop", [](Script& s) { s.trace("start").label("L").jump("L").trace("never"); }, {"trace:start"},
     {"trace:frame 2"}},
    {"endless_loop_of_reads", [](Script& s) { s.label("L").getVariable("x").pop().jump("L"); }, {},
     {"trace:frame 2"}},
    {"text_doubling",
     [](Script& s) {
       // Each pass joins s to itself, so its length goes 1, 2, 4 and so on: 1,048,576 characters
       // after 20 passes and over a thousand million after 30. The text grows far faster than the
       // number of actions. The name is pushed before the two reads, as setVariable needs it below
       // the joined text.
       s.setVariable("s", "x").label("L").push("s").getVariable("s").getVariable("s").stringAdd().setVariable().jump("L");
     },
     {}, {"trace:frame 2"}},
    {"stack_growth", [](Script& s) { s.label("L").push("x").jump("L"); }, {}, {"trace:frame 2"}},
    // Malformed records: the movie's scripts stop for good.
    {"record_longer_than_the_block", [](Script& s) { s.trace("a").raw({0x96, 0xFF, 0x00, 0x00}); }, {"trace:a"}, {}},
    {"unterminated_text", [](Script& s) { s.trace("a").raw({0x96, 0x02, 0x00, 0x00, 'a'}).trace("b"); }, {"trace:a"}, {}},
    {"unknown_push_type", [](Script& s) { s.trace("a").action(0x96, {10, 1}).trace("b"); }, {"trace:a"}, {}},
    {"short_integer", [](Script& s) { s.action(0x96, {7, 1, 2}).trace("b"); }, {}, {}},
    {"short_double", [](Script& s) { s.action(0x96, {6, 1, 2, 3, 4}).trace("b"); }, {}, {}},
    {"jump_out_of_the_block", [](Script& s) { s.trace("a").raw({0x99, 0x02, 0x00, 0x00, 0x10}).trace("b"); },
     {"trace:a"}, {}},
    {"jump_before_the_block", [](Script& s) { s.raw({0x99, 0x02, 0x00, 0x00, 0x80}).trace("b"); }, {}, {}},
    {"goto_without_frame", [](Script& s) { s.action(0x81, {}).trace("b"); }, {}, {}},
    {"geturl_without_target", [](Script& s) { s.action(0x83, {'a', 0}).trace("b"); }, {}, {}},
    {"record_head_cut", [](Script& s) { s.trace("a").raw({0x96, 0x01}); }, {"trace:a"}, {}},
    {"constant_pool_short", [](Script& s) { s.action(0x88, {2, 0, 'a', 0}).trace("b"); }, {}, {}},
};
// Each row runs as a test with a fresh fixture, so scripts stopped for good in one movie do not
// affect the next row.
INSTANTIATE_TEST_SUITE_P(Bounds, Trouble, ::testing::ValuesIn(kTrouble),
                         [](const auto& i) { return std::string(i.param.name); });

} // namespace
