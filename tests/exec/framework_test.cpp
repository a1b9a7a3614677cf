// The compiler framework: sequences, groups, disabled items, parameters and their defaults,
// the growth of the ExecArray, the compile tables and the constants.
#include <gtest/gtest.h>

#include "exec/compiler.h"
#include "exec/exec.h"
#include "exec/handlers.h"
#include "exec_fixture.h"
#include "loader/program.h"
#include "text/text.h"
#include "values/value_store.h"

namespace mokel::test {
namespace {

using Framework = ExecTest;

// Returns count consecutive values starting at from: counting(1, 6) is 1 to 6.
std::vector<double> counting(int from, int count) {
  std::vector<double> v;
  for (int k = 0; k < count; k++) v.push_back(from + k);
  return v;
}

// The first if has to jump over its long then-part to reach the else, and the second has to jump
// over its else once the 300 traces have run. A wrong distance would lose or repeat traces, or
// miss the closing -3.
TEST_F(Framework, MoreThan256ItemsKeepTheirSkipDistances) {
  // 300 traces of two items each in a then-part that is skipped, and in one that runs.
  Nodes long_part;
  for (int k = 0; k < 300; k++) long_part.push_back(trace(n(k)));
  p.main({}, {if_(logic_false(), long_part, {trace(n(-1))}), if_(logic_true(), long_part, {trace(n(-2))}),
              trace(n(-3))});
  p.run();
  std::vector<double> expected = {-1};
  for (double v : counting(0, 300)) expected.push_back(v);
  expected.push_back(-3);
  EXPECT_EQ(traced(), expected);
  // Two long parts of 300 traces at two items each make 1200 items, before the ifs and the short
  // parts are counted.
  EXPECT_GT(exec_array.count, 1200);
  EXPECT_EQ(exec_array.capacity % kExecArrayStep, 0);
}

// The positive traces are numbered in tree order, so the result must be exactly 1 to 6. A group's
// commands run as if written in its place, and disabling a group drops its contents too. The
// disabled break matters: if it ran, 5 would be missing.
TEST_F(Framework, GroupsAreTransparentAndDisabledItemsAreLeftOut) {
  p.globals({p.number("i", 0)});
  p.main({}, {trace(n(1)),
              group({trace(n(2)), group({trace(n(3)), disabled(trace(n(-1)))}), group({})}),
              disabled(group({trace(n(-2))})),
              if_(logic_true(), {disabled(trace(n(-3))), group({trace(n(4))})}),
              while_(less({var("i"), n(1)}), {group({set("i", n(1)), disabled(brk()), trace(n(5))})}),
              trace(n(6))});
  p.run();
  EXPECT_EQ(traced(), counting(1, 6));
}

TEST_F(Framework, ABodyOfDisabledCommandsIsOneNoOp) {
  p.function("f", {}, {disabled(trace(n(1))), disabled(group({trace(n(2))}))});
  p.function("g", {}, {trace(n(3))});
  p.main({}, {call("f"), call("g")});
  p.run();
  const ItemBlock& prog = loaded_program().program;
  // body_index() gives the body's place in the item tree; infos maps that to where its code starts
  // in the ExecArray.
  const int32_t f = prog.infos[size_t(p.body_index("f"))].exec_index;
  const int32_t g = prog.infos[size_t(p.body_index("g"))].exec_index;
  // The no-op gives f a start of its own. If f began where g does, calling f would run g's body
  // and 3 would be traced twice.
  EXPECT_EQ(g - f, 1);
  EXPECT_EQ(exec_item(f).handler, HandlerRef(exec_noop).fn);
  EXPECT_EQ(traced(), (std::vector<double>{3}));
}

// A parameter whose value yields no code does not block a later one of the same kind, and the
// default applies only if none compiles. The disabled flag counts on the value inside, not on the
// parameter item: the last case still takes its count of 4.
TEST_F(Framework, TheFirstParameterThatCompilesIsUsed) {
  struct Case {
    const char* what;
    Node command;
    // How often the body runs, which tells which count was used: counts 1 and 3 give 1 trace, a
    // disabled 5 followed by 2 gives 2.
    size_t traces;
  } cases[] = {
      {"two counts", item("repeat", {param("repeat_count", {n(1)}), param("repeat_count", {n(3)}), param("while_body", {trace(n(0))})}), 1},
      {"a disabled count, then a count",
       item("repeat", {param("repeat_count", {disabled(n(5))}), param("repeat_count", {n(2)}), param("while_body", {trace(n(0))})}), 2},
      {"a count without value, then a count",
       item("repeat", {param("repeat_count", {}), param("repeat_count", {n(3)}), param("while_body", {trace(n(0))})}), 3},
      {"a disabled count only: the default 0",
       item("repeat", {param("repeat_count", {disabled(n(5))}), param("while_body", {trace(n(0))})}), 0},
      {"a body of nothing but disabled commands, then a body",
       item("repeat", {param("repeat_count", {n(2)}), param("while_body", {disabled(trace(n(0)))}), param("while_body", {trace(n(0))})}), 2},
      {"a disabled parameter item still counts",
       item("repeat", {disabled(param("repeat_count", {n(4)})), param("while_body", {trace(n(0))})}), 4},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_engine_state();
    SetUp();
    TreeProgram q;
    q.main({}, {c.command, trace(n(1))});
    q.run();
    EXPECT_EQ(traced().size(), c.traces + 1);
  }
}

// None of the first six commands yields code, and none stops the ones after it from compiling:
// only the last trace reports.
TEST_F(Framework, ItemsThatDoNotCompileAreSkipped) {
  p.globals({p.number("x", 0)});
  p.main({}, {item("case_value", {n(1)}),    // case_value in a body is no command
              item("repeat_count", {n(1)}),  // nor is repeat_count
              var("x"),                      // an assignment without a value
              set("x", logic_true()),        // a value of the wrong type
              raw_item(kTrace),              // an operand command without operand
              raw_item(9999),                // no such code
              trace(n(1))});
  p.run();
  EXPECT_EQ(traced(), (std::vector<double>{1}));

  const int32_t count = exec_array.count;
  const int32_t items = loaded_program().program.count();
  // One index before the tree, the first one past its end and one well beyond it; each must be
  // refused rather than read.
  for (int32_t i : {-1, items, items + 5}) {
    EXPECT_FALSE(compile_command(i));
    EXPECT_FALSE(compile_number(i));
    EXPECT_FALSE(compile_text(i));
  }
  // Item 0 is the body itself and item 1 its first command, so this test depends on case_value
  // staying first in main.
  EXPECT_FALSE(compile_number(1));  // the body's case_value item
  // The failed attempts must not leave any partly written items behind.
  EXPECT_EQ(exec_array.count, count);
}

TEST_F(Framework, OperandListsSkipWhatTheyDoNotEvaluate) {
  // less stops at the first pair out of order; the skipped operands never run.
  p.main({}, {if_(less({n(1), n(0), tick()}), {trace(n(-1))}), trace(tick()),
              if_(less({n(0), n(1), tick()}), {trace(n(-1))}), trace(tick())});
  p.run();
  // In the first less, 1 < 0 fails and its tick() is skipped, so the next trace gives 1. In the
  // second, 0 < 1 holds, tick() gives 2 and 1 < 2 holds, so -1 is traced and the last tick() gives
  // 3.
  EXPECT_EQ(traced(), (std::vector<double>{1, -1, 3}));
}

TEST_F(Framework, NumberConstants) {
  // The disabled digit is left out as if it were not there, so the constant reads 13, not 123.
  Node with_disabled_digit = item("num", {item("num_1"), disabled(item("num_2")), item("num_3")});
  struct Case {
    Node constant;
    double value;
  } cases[] = {
      {n(12.5), 12.5},
      {n(-0.25), -0.25},
      {n(1e10), 1e10},
      {p.named("num", "3,5"), 3.5},
      {item("num", {item("num_minus")}), -1},  // a lone minus sign
      {p.named("num", "-"), -1},
      {item("num"), 0},  // nothing at all
      {with_disabled_digit, 13},
      {item("num_7"), 7},  // a digit on its own
  };
  Nodes body;
  for (Case& c : cases) body.push_back(trace(c.constant));
  p.main({}, body);
  p.run();
  ASSERT_EQ(traced().size(), std::size(cases));
  // Exact comparison works because each expected value can be held in a double without rounding.
  for (size_t k = 0; k < std::size(cases); k++) EXPECT_EQ(traced()[k], cases[k].value) << k;
}

TEST_F(Framework, TextConstantsAreCopiedIntoTheStore) {
  p.main({}, {trace_text(p.text_const("ahoj")), trace_text(item("text_const"))});
  p.load();
  const int32_t texts = int32_t(p.image.texts.size());
  // Checked between loading and running: the constants take their elements when the program is
  // compiled, one each on top of the image's own texts. The constant without a value takes one too
  // and reads as an empty text.
  EXPECT_EQ(text_buf().count(), texts + 2);
  run_main();
  EXPECT_EQ(traced_texts(), (std::vector<std::string>{"ahoj", ""}));
}

namespace {
// Reads exactly two operands, so it suits only a sum with two of them, as in the test below.
long double exec_product_of_two() { return run_number() * run_number(); }
}  // namespace

TEST_F(Framework, AddedRowsReplaceTheEnginesRows) {
  const CompileRow product[] = {
      {.code = 39, .form = Form::List, .operand = ExprType::Number, .handler = exec_product_of_two},
      {.code = 5000, .form = Form::Constant, .number = 42},
  };
  // Code 39 is the engine's sum. The added row is found before it, so 2 and 3 give 6 instead of 5,
  // while 5000 is a code that had no number row.
  add_compile_rows(ExprType::Number, product);
  p.main({}, {trace(sum({n(2), n(3)})), trace(raw_item(5000))});
  p.run();
  EXPECT_EQ(traced(), (std::vector<double>{6, 42}));
  EXPECT_EQ(find_compile_row(ExprType::Number, 39)->handler, HandlerRef(exec_product_of_two));
  // Drops the added rows: 39 finds the engine's handler again and 5000 finds nothing.
  reset_compile_rows();
  EXPECT_NE(find_compile_row(ExprType::Number, 39)->handler, HandlerRef(exec_product_of_two));
  EXPECT_EQ(find_compile_row(ExprType::Number, 5000), nullptr);
  EXPECT_EQ(find_compile_row(ExprType::Command, -4), nullptr);
}

namespace {

// A command taking one parameter of every type; it records what it was given.
struct ParamValues {
  std::string text;
  bool icon_empty, picture_empty, map_is_scene, sprite_empty, sound_empty, music_empty;
  uint8_t yes, no;
  double number;
};
std::vector<ParamValues> param_values;

// Each run_ call evaluates the next parameter, so the calls must follow the order of
// kEveryParamSpecs. A swapped pair would read the code of a parameter of another type.
void exec_every_param() {
  ParamValues v;
  Text t;
  run_value(t);
  v.text = std::string(t.view());
  Icon icon;
  run_value(icon);
  Picture picture;
  run_value(picture);
  Map map;
  run_value(map);
  Sprite sprite;
  run_value(sprite);
  Sound sound;
  run_value(sound);
  Music music;
  run_value(music);
  v.icon_empty = icon.is_empty();
  v.picture_empty = picture.is_empty();
  // A missing map does not default to an empty one but to the scene, which is element 0 of the map
  // buffer.
  v.map_is_scene = map.same_record(map_buf().get(0));
  v.sprite_empty = sprite.def.is_empty();
  v.sound_empty = sound.is_empty();
  v.music_empty = music.is_empty();
  // Two logic parameters in a row, whose specs default to true and false, so that both defaults
  // are seen.
  v.yes = run_logic();
  v.no = run_logic();
  v.number = double(run_number());
  param_values.push_back(v);
  // Run last, as it stands last in the specs. A missing command parameter must still leave
  // something here that can be run.
  run_command();  // the command parameter
}

constexpr int32_t kEveryParam = 9100;
// After the code and the type come the default for a number and the default for a logic value;
// other types take their type's own default.
const ParamSpec kEveryParamSpecs[] = {
    {20101, ExprType::Text},         {20102, ExprType::Icon},  {20103, ExprType::Picture},
    {20104, ExprType::Map},          {20105, ExprType::Sprite}, {20106, ExprType::Sound},
    {20107, ExprType::Music},        {20108, ExprType::Logic, 0, true},
    {20109, ExprType::Logic, 0, false}, {20110, ExprType::Number, 2.5}, {20111, ExprType::Command},
};

}  // namespace

// The second command gives its parameters in an order unlike that of the specs, so they must be
// matched by code, not by position. Those it omits still take their defaults.
TEST_F(Framework, MissingParametersTakeTheirTypesDefaults) {
  const CompileRow row[] = {
      {.code = kEveryParam, .form = Form::Params, .handler = exec_every_param, .params = kEveryParamSpecs}};
  add_compile_rows(ExprType::Command, row);
  param_values.clear();
  p.globals({p.icon("i"), p.map("m")});
  // The probe's parameter items carry its own parameter codes less 20000.
  p.main({}, {raw_item(kEveryParam),
              raw_item(kEveryParam, {raw_item(111, {trace(n(1)), trace(n(2))}), raw_item(110, {n(-4)}),
                                     raw_item(109, {logic_true()}), raw_item(104, {var("m")}),
                                     raw_item(101, {p.text_const("given")}), raw_item(102, {var("i")})}),
              trace(n(3))});
  p.run();
  ASSERT_EQ(param_values.size(), 2u);
  const ParamValues& d = param_values[0];
  EXPECT_EQ(d.text, "");
  EXPECT_TRUE(d.icon_empty && d.picture_empty && d.map_is_scene && d.sprite_empty && d.sound_empty && d.music_empty);
  EXPECT_EQ(d.yes, 1);
  EXPECT_EQ(d.no, 0);
  EXPECT_EQ(d.number, 2.5);
  const ParamValues& g = param_values[1];
  EXPECT_EQ(g.text, "given");
  EXPECT_FALSE(g.icon_empty);
  EXPECT_FALSE(g.map_is_scene);
  EXPECT_EQ(g.no, 1);
  EXPECT_EQ(g.number, -4);
  // 1 and 2 come from the second command's command parameter, whose two traces run as one
  // sequence. The first command has none and adds nothing.
  EXPECT_EQ(traced(), (std::vector<double>{1, 2, 3}));
}

TEST_F(Framework, DeeplyNestedTreesCompileWithinBounds) {
  // Trees far deeper than any program: groups nested 100000 deep, and as deep a chain of ifs
  // each holding the next in its then-part. The innermost trace lies beyond the nesting the
  // compiler follows, so it yields no code; shallow nesting works as usual.
  constexpr int kDeep = 100000;
  p.main({}, {});
  // Builds a valid image first; only its item records are replaced below.
  p.build();
  std::vector<ItemRecord>& prog = p.image.program;
  auto add = [&](int32_t func, int32_t flags) {
    ItemRecord r;
    r.func_code = func;
    r.flags = flags;
    prog.push_back(r);
  };
  // Appends one body as flat records in tree order, the nesting being carried by the flags alone,
  // so no Node tree of that depth is ever built. With ifs, a level takes two records: the if and
  // its then-part.
  auto nest = [&](int depth, bool with_ifs) {
    add(kFuncFunction, kItemHasChildren | kItemHasNext);
    for (int k = 0; k < depth; k++) {
      if (with_ifs) add(2, kItemHasChildren);
      add(with_ifs ? 4 : kFuncGroup, kItemHasChildren);
    }
    add(kTrace, kItemHasChildren);
    add(17 + 1, 0);  // the digit 1
  };
  // Removes main's own empty body, so that the image holds just the four bodies added next.
  prog.clear();
  nest(kDeep, false);
  nest(kDeep, true);
  nest(50, false);
  nest(50, true);
  // Run the four bodies as the main function's: point the main declaration at each in turn.
  p.load_image();
  const ItemBlock& blocks = loaded_program().program;
  std::vector<int32_t> bodies;
  // Adding subtree_size to a body's index skips all it contains and lands on the next body.
  for (int32_t b = 0; b < blocks.count(); b += blocks.infos[size_t(b)].subtree_size) bodies.push_back(b);
  ASSERT_EQ(bodies.size(), 4u);
  // Each body is started directly at its first item in the ExecArray, so even a body whose trace
  // was dropped must have code that can run.
  for (int32_t b : bodies) run_command_at(&exec_item(blocks.infos[size_t(b)].exec_index));
  // One trace from each body nested 50 deep; the two deep ones run without reporting anything.
  EXPECT_EQ(traced(), (std::vector<double>{1, 1}));
}

}  // namespace
}  // namespace mokel::test
