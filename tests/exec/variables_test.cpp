// Variables: the four addressing variants, list columns and their shared index, the list
// commands, media assignments and the scene and sprite hooks.
#include <gtest/gtest.h>

#include "base/runtime_error.h"
#include "exec/compiler.h"
#include "exec/exec.h"
#include "exec/control.h"
#include "exec/value_slots.h"
#include "exec_fixture.h"
#include "loader/program.h"
#include "values/value_store.h"

namespace mokel::test {
namespace {

using Variables = ExecTest;

// Reads the buffer slots directly, so checking a column does not move the list's index.
std::vector<double> elements(const TreeProgram& p, const std::string& column, int32_t size) {
  std::vector<double> v;
  for (int32_t k = 0; k < size; k++) v.push_back(p.number_at(column, k));
  return v;
}

const ListInfo& global_list(const TreeProgram& p, const std::string& list) {
  return list_table().data()[loaded_program().global.infos[size_t(p.global_index(list))].list_index];
}

// Each read or write of either column advances the index: nine accesses on three elements bring it
// back to 0.
TEST_F(Variables, ListColumnsShareOneAutoIncrementedIndex) {
  p.globals({p.list("L", 3, {p.number("a", 0), p.number("b", 0)}, 0, 1)});
  p.main({}, {set("a", n(10)), set("a", n(20)), set("a", n(30)),        // elements 0, 1, 2
              trace(var("a")), trace(var("a")), trace(var("a")), trace(var("a")),  // 0, 1, 2, 0
              set("b", n(5)), trace(var("a"))});                          // b[1], then a[2]
  p.run();
  EXPECT_EQ(traced(), (std::vector<double>{10, 20, 30, 10, 30}));
  EXPECT_EQ(elements(p, "b", 3), (std::vector<double>{0, 5, 0}));
  EXPECT_EQ(global_list(p, "L").index, 0);
}

// The target is element 0 and the index moves to 1 before var("a") reads the 2 there and moves it
// on to 2. Reading first would have stored 1 into element 1 and left {1, 1, 3}.
TEST_F(Variables, AnAssignmentChoosesItsElementBeforeTheValue) {
  p.globals({p.list("L", 3, {p.number("a", 0)}, 0, 1)});
  p.main({}, {set("a", n(1)), set("a", n(2)), set("a", n(3)),
              set("a", var("a"))});  // stores into element 0 what element 1 holds
  p.run();
  EXPECT_EQ(elements(p, "a", 3), (std::vector<double>{2, 2, 3}));
  EXPECT_EQ(global_list(p, "L").index, 2);
}

// The first write uses element 0 and the step gives -1, which wraps to 3; the second write uses 3
// and leaves 2.
TEST_F(Variables, ANegativeStepWrapsBelowZero) {
  p.globals({p.list("L", 4, {p.number("a", 0)}, 0, -1)});
  p.main({}, {set("a", n(1)), set("a", n(2))});
  p.run();
  EXPECT_EQ(elements(p, "a", 4), (std::vector<double>{1, 0, 0, 2}));
  EXPECT_EQ(global_list(p, "L").index, 2);
}

// An index wraps into 0 to 4: -11 has remainder -1 on five elements, and adding 5 gives 4. A step
// keeps the sign of its remainder, so -7 becomes -2 and 5 becomes 0. Neither command accesses a
// column, so the loaded step of 1 is not applied.
TEST_F(Variables, ListIndexAndStepCommandsWrap) {
  struct Case {
    const char* command;
    double value;
    int32_t index, step;  // the list afterwards
  } cases[] = {
      {"list_index", 7, 2, 1},  {"list_index", -1, 4, 1}, {"list_index", -11, 4, 1},
      {"list_index", 3, 3, 1},  {"list_index", 2.5, 2, 1}, {"list_step", 7, 0, 2},
      {"list_step", -7, 0, -2}, {"list_step", -3, 0, -3}, {"list_step", 5, 0, 0},
      {"list_step", 2.5, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.command << " " << c.value);
    reset_engine_state();
    SetUp();
    TreeProgram q;
    q.globals({q.list("L", 5, {q.number("a", 0)}, 0, 1)});
    q.main({}, {ref(c.command, "a", {n(c.value)})});  // any item of the list names it
    q.run();
    EXPECT_EQ(global_list(q, "L").index, c.index);
    EXPECT_EQ(global_list(q, "L").auto_increment, c.step);
  }
}

// The size becomes a whole number from 1 to 1048576: 0.4 gives 1, 2.5 gives 3, and 5000000 is cut
// to the limit. The list itself and its column a both name the size, which works alone and as an
// operand.
TEST_F(Variables, ListSizeIsTheLoadedSizeAsAConstant) {
  struct Case {
    const char* spelled;  // the list_size item's name
    double size;
  };
  for (const Case& c : {Case{"0.4", 1}, Case{"2.5", 3}, Case{"5000000", 1048576}, Case{"4", 4}}) {
    SCOPED_TRACE(c.spelled);
    reset_engine_state();
    SetUp();
    TreeProgram q;
    Node list = q.list("L", 1, {q.number("a", 0)});
    list.kids[0] = q.named("list_size", c.spelled);
    q.globals({list});
    q.main({}, {trace(ref("list_size", "L")), trace(sum({n(100), ref("list_size", "a")}))});
    q.run();
    EXPECT_EQ(traced(), (std::vector<double>{c.size, 100 + c.size}));
  }
}

// The read of b uses element 0 and moves M's index to 1; reading list_index itself moves nothing.
// Step 7 is stored as 2, -7 as -2, and index -1 as 4.
TEST_F(Variables, ListIndexAndStepReadWhatTheLoaderAndTheCommandsSet) {
  // Loaded with index -1 on 4 elements: index 3. The commands wrap 7 and -7 on 5 elements.
  p.globals({p.list("L", 4, {p.number("a", 0)}, -1, 0), p.list("M", 5, {p.number("b", 0)}, 0, 1)});
  p.main({}, {trace(ref("list_index", "L")), trace(var("b")), trace(ref("list_index", "M")),
              list_step_cmd("M", n(7)), trace(ref("list_step", "M")), list_step_cmd("b", n(-7)),
              trace(sum({ref("list_step", "b"), n(0)})), list_index_cmd("M", n(-1)),
              trace(ref("list_index", "M"))});
  p.run();
  EXPECT_EQ(traced(), (std::vector<double>{3, 0, 1, 2, -2, 4}));
}

TEST_F(Variables, LocalListsReadInsideAndOutsideArgumentLists) {
  // g pushes its list G before the local b that takes the argument: the argument's read of
  // main's list M must look past G.
  p.function("g", {.locals = {p.list("G", 2, {p.number("gc", 0)}, 1, 0), p.number("b", 0)}},
             {trace(var("b")), trace(ref("list_index", "G")), trace(ref("list_size", "gc"))});
  // The first argument is 10 + 3 = 13; taking G's index 1 instead would give 11. Index 6 on M's
  // four elements becomes 2, which leaves the step at -1, the value the second call passes.
  p.main({p.list("M", 4, {p.number("mc", 0)}, 3, -1)},
         {trace(ref("list_index", "M")), trace(ref("list_step", "mc")),
          trace(ref("list_size", "M")),
          call("g", {arg("b", sum({n(10), ref("list_index", "M")}))}),
          list_index_cmd("M", n(6)), call("g", {arg("b", ref("list_step", "M"))})});
  p.run();
  EXPECT_EQ(traced(), (std::vector<double>{3, -1, 4, 13, 1, 2, -1, 1, 2}));
  EXPECT_EQ(internal_error_log().count, 0);
}

// The write uses element 1, and with the index back at 0 the three reads give 0, 9, 0 and end at
// 0. With step -2 the next reads use element 0 and then -2 wrapped to 1, giving 0, 9. The second
// call repeats this because index, step and values start anew; the table entry checked last keeps
// its declared index and step.
TEST_F(Variables, LocalListsStartEveryCallFromTheirTemplate) {
  // Each call stores 9 at the list's initial index 1, then reads elements 0, 1, 2.
  p.function("f", {.locals = {p.list("L", 3, {p.number("c", 0)}, 1, 1)}},
             {set("c", n(9)), list_index_cmd("L", n(0)), trace(var("c")), trace(var("c")), trace(var("c")),
              list_step_cmd("c", n(-2)), trace(var("c")), trace(var("c"))});
  p.main({}, {call("f"), call("f")});
  p.run();
  // After the step command: elements 0 and 1.
  EXPECT_EQ(traced(), (std::vector<double>{0, 9, 0, 0, 9, 0, 9, 0, 0, 9}));
  const int32_t list = loaded_program().local.infos[size_t(p.local_index("L"))].list_index;
  EXPECT_EQ(list_table().get(list), (ListInfo{1, 3, 1}));
}

// The locals take 1 + 4 + 1 = 6 slots. Two writes fill elements 0 and 1, so the reads go on at 2
// and 3, which hold the initial 2, and wrap to 20 and 21. The neighbours x and y must keep 1 and
// 3.
TEST_F(Variables, LocalColumnsAreAddressedFromTheEnd) {
  // x, a list column of 4 and y: y is the last slot, the column's first element 5 from the end.
  p.function("f", {.locals = {p.number("x", 1), p.list("L", 4, {p.number("c", 2)}, 0, 1), p.number("y", 3)}},
             {set("c", n(20)), set("c", n(21)), trace(var("x")), trace(var("y")), trace(var("c")),
              trace(var("c")), trace(var("c")), trace(var("c"))});
  p.main({}, {call("f")});
  p.run();
  EXPECT_EQ(traced(), (std::vector<double>{1, 3, 2, 2, 20, 21}));
  EXPECT_EQ(internal_error_log().count, 0);
}

// Each declaration adds a record of its own with equal contents, and same_record() must still tell
// them apart before the run; a match afterwards comes from the assignments. For sprites only def
// is compared.
TEST_F(Variables, MediaAssignmentsShareTheValue) {
  struct Kind {
    const char* name;
    Node (TreeProgram::*decl)(const std::string&);
    bool (*same)(int32_t a, int32_t b);
  } kinds[] = {
      {"icon", &TreeProgram::icon, [](int32_t a, int32_t b) { return icon_buf().get(a).same_record(icon_buf().get(b)); }},
      {"picture", &TreeProgram::picture,
       [](int32_t a, int32_t b) { return picture_buf().get(a).same_record(picture_buf().get(b)); }},
      {"map", &TreeProgram::map, [](int32_t a, int32_t b) { return map_buf().get(a).same_record(map_buf().get(b)); }},
      {"sprite", &TreeProgram::sprite,
       [](int32_t a, int32_t b) { return sprite_buf().get(a).def.same_record(sprite_buf().get(b).def); }},
      {"sound", &TreeProgram::sound,
       [](int32_t a, int32_t b) { return sound_buf().get(a).same_record(sound_buf().get(b)); }},
      {"music", &TreeProgram::music,
       [](int32_t a, int32_t b) { return music_buf().get(a).same_record(music_buf().get(b)); }},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    reset_engine_state();
    SetUp();
    TreeProgram q;
    q.globals({(q.*k.decl)("a"), (q.*k.decl)("b"), (q.*k.decl)("c")});
    // Through a local and back: c = l = b; and a = b directly.
    q.function("f", {.locals = {(q.*k.decl)("l")}}, {set("l", var("b")), set("c", var("l"))});
    q.main({}, {set("a", var("b")), call("f")});
    q.load();
    EXPECT_FALSE(k.same(q.slot("a"), q.slot("b")));
    run_main();
    EXPECT_TRUE(k.same(q.slot("a"), q.slot("b")));
    EXPECT_TRUE(k.same(q.slot("c"), q.slot("b")));
    EXPECT_EQ(internal_error_log().count, 0);
  }
}

TEST_F(Variables, NumbersTextsAndLogicValues) {
  p.globals({p.number("x", 1.5), p.text("t", "a"), p.logic("b", false)});
  p.function("f", {.locals = {p.number("lx", 0), p.text("lt", ""), p.logic("lb", true)}},
             {set("lx", var("x")), set("x", sum({var("lx"), n(1)})), set("lt", var("t")), set("t", var("lt")),
              set("b", var("lb"))});
  p.main({}, {set("t", p.text_const("word")), call("f")});
  p.run();
  EXPECT_EQ(p.number_at("x"), 2.5);
  EXPECT_EQ(p.text_at("t"), "word");
  EXPECT_TRUE(p.logic_at("b"));
}

// Records what the assign hooks were told.
struct HookLog {
  int scene_maps = 0;
  std::vector<int32_t> sprites;
  struct Property {
    int32_t code, slot;
    double value;
    bool operator==(const Property&) const = default;
  };
  std::vector<Property> properties;
};
// Kept at namespace scope because the hooks capture nothing; each test that installs them clears
// it first.
HookLog hook_log;

AssignHooks logging_hooks() {
  AssignHooks h;
  h.scene_map_assigned = [] { hook_log.scene_maps++; };
  // The hook does the storing as well as the logging: it copies only the definition, so position
  // and visibility survive an assignment.
  h.sprite_assigned = [](int32_t slot, const SpriteDef& def) {
    hook_log.sprites.push_back(slot);
    if (Sprite* s = sprite_buf().find(slot)) s->def = def;
  };
  h.sprite_property = [](int32_t code, int32_t slot, double value) {
    hook_log.properties.push_back({code, slot, value});
  };
  return h;
}

TEST_F(Variables, OnlyTheGlobalSceneMapAssignmentRebuildsTheScene) {
  hook_log = {};
  set_assign_hooks(logging_hooks());
  // Built by hand because p.map() would append a new record, while the scene map has to use record
  // 0, which the constructor added.
  Node scene = item("map");
  scene.tag = "scene";
  scene.data_block = kSecMap;
  scene.data_index = 0;  // MapBuf[0]
  p.globals({scene, p.map("m"), p.list("L", 2, {p.map("col")}, 0, 0)});
  p.function("f", {.locals = {p.map("lm")}}, {set("lm", var("m"))});
  // Three map assignments run, to a list column, a local and the scene, and only the last may be
  // counted. col stays on element 0 because its step is 0.
  p.main({}, {set("col", var("m")), call("f"), set("scene", var("col"))});
  p.run();
  EXPECT_EQ(hook_log.scene_maps, 1);
  EXPECT_TRUE(map_buf().get(0).same_record(map_buf().get(p.slot("m"))));
}

TEST_F(Variables, SpriteAssignmentChangesTheDefinitionOnly) {
  hook_log = {};
  set_assign_hooks(logging_hooks());
  p.globals({p.sprite("s"), p.sprite("t")});
  p.main({}, {set("s", var("t"))});
  p.load();
  Sprite* s = sprite_buf().find(p.slot("s"));
  ASSERT_NE(s, nullptr);
  // Set between load() and run_main() so that an assignment overwriting the whole sprite would
  // show.
  s->x_pixel = 77;
  s->visible = 1;
  run_main();
  s = sprite_buf().find(p.slot("s"));
  EXPECT_TRUE(s->def.same_record(sprite_buf().get(p.slot("t")).def));
  EXPECT_EQ(s->x_pixel, 77);
  EXPECT_EQ(s->visible, 1);
  EXPECT_EQ(hook_log.sprites, (std::vector<int32_t>{p.slot("s")}));
}

// col has index 1 and step 0, so its property goes to slot + 1; a logic value arrives as 1. The
// disabled value must log nothing, which leaves four entries in call order.
TEST_F(Variables, SpritePropertyCommandsAddressTheSprite) {
  hook_log = {};
  set_assign_hooks(logging_hooks());
  p.globals({p.sprite("s"), p.list("L", 2, {p.sprite("col")}, 1, 0)});
  p.function("g", {.locals = {p.number("pad", 0), p.sprite("ls")}}, {ref("sprite_direction", "ls", {n(3)})});
  p.main({}, {ref("sprite_x", "s", {n(1.5)}), ref("sprite_visible", "s", {logic_true()}),
              ref("sprite_phase", "col", {n(4)}), call("g"),
              ref("sprite_x", "s", {disabled(n(1))})});  // no value: no code
  p.run();
  const int32_t s = p.slot("s");
  const int32_t local = sprite_buf().count();  // g's sprite was the last slot while g ran
  EXPECT_EQ(hook_log.properties, (std::vector<HookLog::Property>{
                                     {250, s, 1.5}, {254, s, 1}, {636, p.slot("col") + 1, 4}, {252, local, 3}}));
}

// Position and angle keep their fractions; the phase 2.5 is stored as 2 and goes to next_phase.
TEST_F(Variables, SpritePropertiesAreStoredByDefault) {
  auto prop = [](std::string_view element, Node value) { return ref(element, "s", {std::move(value)}); };
  p.globals({p.sprite("s")});
  p.main({}, {prop("sprite_x", n(1.5)), prop("sprite_y", n(-2)), prop("sprite_direction", n(0.5)),
              prop("sprite_visible", logic_true()), prop("sprite_phase", n(2.5))});
  p.run();
  const Sprite& s = sprite_buf().get(p.slot("s"));
  EXPECT_EQ(s.pos_x, 1.5);
  EXPECT_EQ(s.pos_y, -2);
  EXPECT_EQ(s.angle, 0.5);
  EXPECT_EQ(s.visible, 1);
  EXPECT_EQ(s.next_phase, 2);
}

TEST_F(Variables, ReferencesThatDoNotResolveYieldNothing) {
  p.globals({p.number("x", 1), p.number("y", 2)});
  p.main({}, {set("x", n(5)), trace(var("y")), set("y", n(6)), trace(n(0))});
  // The edits must sit between build() and load_image(), as load() would flatten the trees again
  // and undo them.
  p.build();
  // Items are in preorder: main's body is program[0] and its first command program[1].
  p.image.program[1].ref_index = 1000;  // set x: no such declaration
  p.image.global[size_t(p.global_index("y"))].data_index = 1000;  // y: beyond RealBuf
  p.load_image();
  run_main();
  // The assignment to x and both uses of y are skipped without an error, so only the final 0 is
  // traced.
  EXPECT_EQ(traced(), (std::vector<double>{0}));
  EXPECT_EQ(p.number_at("x"), 1);
  EXPECT_EQ(internal_error_log().count, 0);
}

TEST_F(Variables, ElementsOutsideTheirBufferAreReported) {
  p.load();
  // A local read and assignment whose slot lies beyond the buffer's start.
  const VariableHandlers& h = variable_handlers(ValueType::Number);
  const int32_t read = emit(h.read[kLocal], 1000);
  const int32_t assign = emit(h.assign[kLocal], 1000);
  emit_number(4);
  const int32_t count = real_buf().count();
  // The handler is called directly here, so the cursor has to be set by hand to the item after it.
  exec_cursor = &exec_item(read) + 1;
  EXPECT_EQ(reinterpret_cast<NumberFn>(exec_item(read).handler)(), 0);
  EXPECT_EQ(internal_error_log().count, 1);
  EXPECT_EQ(internal_error_log().last_file, "BufReal");
  run_command_at(&exec_item(assign));
  EXPECT_EQ(internal_error_log().count, 2);
  // A failed assignment must leave the buffer's size alone and still consume its number, ending
  // two items on; otherwise execution would resume on the operand.
  EXPECT_EQ(real_buf().count(), count);
  EXPECT_EQ(exec_cursor, &exec_item(assign) + 2);

  internal_error_log().reset();
  EXPECT_EQ(access_list_entry(-1), 0);
  EXPECT_EQ(internal_error_log().last_file, "BufList");
}

}  // namespace
}  // namespace mokel::test
