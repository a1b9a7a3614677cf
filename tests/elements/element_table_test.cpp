// Tests of the func-code table: its integrity as a whole (order, unique names and codes,
// lookups, parameters that resolve) and spot checks of rows whose details other modules
// rely on (parameter order and defaults, kinds of codes that are commands and functions).
#include "elements/element_table.h"

#include <gtest/gtest.h>

#include <numbers>
#include <map>
#include <set>
#include <string>

namespace mokel {
namespace {

// A name starts with a lowercase letter, goes on with lowercase letters, digits or single
// underscores, and does not end in an underscore: num_0 passes, while_ and a__b do not. The empty
// name is turned away first because front and back need a character.
bool valid_name(std::string_view name) {
  if (name.empty() || name.front() < 'a' || name.front() > 'z') return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return name.back() != '_' && name.find("__") == std::string_view::npos;
}

// Looks a row up for tests that go through many names. An unknown name is reported as a failure,
// yet a usable row still comes back, so the caller can go on to its next case instead of
// dereferencing null.
const FuncDef& def_of(std::string_view name) {
  const FuncDef* def = func_by_name(name);
  EXPECT_NE(def, nullptr) << name;
  // Static because the function returns a reference to it, which has to outlive the call.
  static const FuncDef missing{0, "missing", FuncKind::Command, {}};
  return def != nullptr ? *def : missing;
}

// Checks order, spelling and both lookups in one pass over the table. The lookups are compared by
// address, so a row that merely has equal contents does not count as found.
TEST(FuncTable, EveryEntryIsFoundByItsCodeAndByItsName) {
  auto funcs = all_funcs();
  ASSERT_FALSE(funcs.empty());
  for (std::size_t i = 0; i < funcs.size(); ++i) {
    const FuncDef& def = funcs[i];
    SCOPED_TRACE(def.name);
    if (i > 0) {
      // Strictly less, so two neighbours with the same code fail as well as two in the wrong
      // order.
      EXPECT_LT(funcs[i - 1].code, def.code) << "codes must ascend without repeats";
    }
    EXPECT_TRUE(valid_name(def.name));
    // Pointer identity: a second entry with the same code or name would be found instead.
    EXPECT_EQ(func_by_code(def.code), &def);
    EXPECT_EQ(func_by_name(def.name), &def);
  }
}

TEST(FuncTable, UnknownCodesAndNamesAreNotFound) {
  // The list mixes values outside the table's range with gaps inside it. 20003 is there because
  // find_param takes a code raised by 20000, while func_by_code must not take 3 in that form.
  for (int32_t code : {-1, 0, 50, 52, 121, 234, 302, 548, 637, 20003, 1000000}) {
    EXPECT_EQ(func_by_code(code), nullptr) << code;
    EXPECT_FALSE(is_command(code)) << code;
  }
  // Names match exactly: a capital letter, a missing last letter, a trailing blank or an added
  // underscore each make a different, unknown name.
  for (std::string_view name : {"", "While", "whil", "while ", "while_", "ifx", "zzz"})
    EXPECT_EQ(func_by_name(name), nullptr) << '"' << name << '"';
}

// Walks the parameters of each element and checks them against the table's own rows. It also
// gathers two things across elements: how a parameter code was first described, and which codes
// are used at all.
TEST(FuncTable, ParametersResolveToParameterItemsOfOneTypeAndDefault) {
  std::map<int32_t, ParamDef> first_use;
  std::set<int32_t> used;
  for (const FuncDef& def : all_funcs()) {
    // Starts empty for each element: a code may recur in different elements but not within one.
    std::set<int32_t> own;
    for (const ParamDef& p : def.params) {
      SCOPED_TRACE(std::string(def.name) + " / " + std::to_string(p.code));
      EXPECT_TRUE(own.insert(p.code).second) << "parameter listed twice";
      used.insert(p.code);
      const FuncDef* item = func_by_code(p.code);
      // Stops the test here, since the next line reads through the pointer.
      ASSERT_NE(item, nullptr);
      // Structure items count too, because a body is passed like a parameter: while and repeat
      // both list code 8, while_body.
      EXPECT_TRUE(item->kind == FuncKind::Parameter || item->kind == FuncKind::Structure) << item->name;
      // Compared by address, so the search has to return this very entry and not an earlier one
      // with the same code.
      EXPECT_EQ(find_param(def, p.code), &p);
      // A parameter item shared by several elements means the same there.
      auto [it, fresh] = first_use.emplace(p.code, p);
      // emplace leaves an existing entry alone, so each later use is compared with the first one.
      // Code 303, for example, has to be a number with default 16777215 in both draw_point and
      // draw_text.
      if (!fresh) {
        EXPECT_EQ(it->second.type, p.type);
        EXPECT_EQ(it->second.number_default, p.number_default);
        EXPECT_EQ(it->second.logic_default, p.logic_default);
      }
    }
  }
  // No parameter item is left without an element that takes it.
  for (const FuncDef& def : all_funcs())
    if (def.kind == FuncKind::Parameter) {
      // Only rows of kind Parameter must have a taker; a Structure row may stand without one.
      EXPECT_TRUE(used.count(def.code)) << def.name;
    }
}

// Holds the command flag, the kind and the operand forms of each row consistent with one another,
// then pins the total.
TEST(FuncTable, CommandCodes) {
  int commands = 0;
  for (const FuncDef& def : all_funcs()) {
    SCOPED_TRACE(def.name);
    EXPECT_EQ(is_command(def.code), def.command);
    if (def.command) ++commands;
    // This holds one way only: number is of kind Number and still has the command flag, since it
    // can stand as a command too.
    if (def.kind == FuncKind::Command) {
      EXPECT_TRUE(def.command);
    }
    // An item that cannot stand as a command has no operand for that use.
    if (!def.command) {
      EXPECT_EQ(def.command_operand.form, OperandForm::None);
    }
    // The range test depends on the order of the enumerators: the value kinds must stay together
    // from Number to Music. A kind placed between them would be treated as an expression here.
    bool expression = def.kind >= FuncKind::Number && def.kind <= FuncKind::Music;
    if (!expression) {
      EXPECT_EQ(def.operand.form, OperandForm::None);
    }
  }
  // Adding a command to the table, or taking one out, means changing this number as well.
  EXPECT_EQ(commands, 164);

  // Structure items, parameters, digits and pure queries never stand as commands.
  for (int32_t code : {1, 3, 8, 12, 14, 15, 16, 17, 248, 255, 253, 399, 442, 595, 578})
    EXPECT_FALSE(is_command(code)) << code;
}

// One expected row. An element can have two operands, command_form when it stands as a command and
// form when it stands as an expression; file_create has both. The single type serves whichever of
// them is present.
struct KindCase {
  const char* name;
  int32_t code;
  FuncKind kind;
  bool command;
  OperandForm command_form;
  OperandForm form;
  ParamType type;  // of the operand that is not None
};

TEST(FuncTable, KnownRows) {
  using F = FuncKind;
  using O = OperandForm;
  using P = ParamType;
  // Where both forms are None the type is only a filler and is not compared, as with P::Number in
  // the row for while_body.
  const KindCase cases[] = {
      {"group", 1, F::Structure, false, O::None, O::None, P::Number},
      {"if", 2, F::Command, true, O::None, O::None, P::Number},
      {"while_body", 8, F::Structure, false, O::None, O::None, P::Number},
      {"case", 11, F::Command, true, O::None, O::None, P::Number},
      {"num", 16, F::Number, false, O::None, O::None, P::Number},
      {"num_0", 17, F::Digit, false, O::None, O::None, P::Number},
      {"num_exponent", 28, F::Digit, false, O::None, O::None, P::Number},
      {"sum", 39, F::Number, false, O::None, O::List, P::Number},
      {"logic_and", 35, F::Logic, false, O::None, O::List, P::Logic},
      {"number", 43, F::Number, true, O::One, O::None, P::Number},
      {"picture", 44, F::Icon, true, O::One, O::None, P::Icon},
      {"function", 47, F::Declaration, true, O::None, O::None, P::Number},
      {"list", 56, F::Declaration, false, O::None, O::None, P::Number},
      {"figure1_x", 78, F::Number, true, O::One, O::None, P::Number},
      {"random", 104, F::Number, false, O::None, O::Optional, P::Number},
      {"wait", 122, F::Command, true, O::Optional, O::None, P::Number},
      {"key_a", 146, F::Number, false, O::None, O::None, P::Number},
      {"icon_equal", 240, F::Logic, false, O::None, O::List, P::Icon},
      {"command_line", 244, F::Text, false, O::None, O::None, P::Number},
      {"return_code", 245, F::Number, true, O::One, O::None, P::Number},
      {"background", 246, F::Picture, true, O::One, O::None, P::Picture},
      {"sprite_moving", 253, F::Logic, false, O::None, O::None, P::Number},
      {"list_size", 255, F::Number, false, O::None, O::None, P::Number},
      {"list_step", 257, F::Number, true, O::One, O::None, P::Number},
      {"sound_stop", 300, F::Command, true, O::Optional, O::None, P::Sound},
      {"key_wait", 347, F::Number, true, O::None, O::None, P::Number},
      {"char_wait", 348, F::Text, true, O::None, O::None, P::Number},
      {"key_none", 349, F::Number, false, O::None, O::None, P::Number},
      {"sound_play_volume", 399, F::Parameter, false, O::None, O::None, P::Number},
      {"music_pause", 413, F::Logic, true, O::Optional, O::None, P::Logic},
      {"cd_play", 427, F::Command, true, O::Optional, O::None, P::Number},
      {"file_create", 439, F::Logic, true, O::One, O::One, P::Text},
      {"file_directory", 457, F::Logic, false, O::None, O::None, P::Number},
      {"icon_file", 477, F::Icon, true, O::One, O::None, P::Icon},
      {"sound_file", 479, F::Sound, true, O::One, O::None, P::Sound},
      {"message_box", 517, F::Number, true, O::None, O::None, P::Number},
      {"sound_add", 541, F::Sound, false, O::None, O::List, P::Sound},
      {"map_width", 549, F::Number, false, O::None, O::Optional, P::Map},
      {"map_paste", 563, F::Map, false, O::None, O::None, P::Number},
      {"console_on", 576, F::Logic, true, O::None, O::None, P::Number},
      {"run_program", 583, F::Number, true, O::One, O::One, P::Text},
      {"item_visible", 601, F::Logic, true, O::Optional, O::None, P::Logic},
      {"sprite_file", 632, F::Sprite, true, O::One, O::None, P::Sprite},
      {"sprite_phase", 636, F::Number, true, O::One, O::None, P::Number},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    const FuncDef& def = def_of(c.name);
    EXPECT_EQ(def.code, c.code);
    EXPECT_EQ(def.kind, c.kind);
    EXPECT_EQ(def.command, c.command);
    EXPECT_EQ(def.command_operand.form, c.command_form);
    EXPECT_EQ(def.operand.form, c.form);
    // The type is compared only for an operand that exists, so the table is free in what it stores
    // for an absent one.
    if (c.command_form != O::None) {
      EXPECT_EQ(def.command_operand.type, c.type);
    }
    if (c.form != O::None) {
      EXPECT_EQ(def.operand.type, c.type);
    }
  }
}

// One expected parameter at a given place in an element's list. Both defaults are compared
// whatever the type is, so a logic parameter also has to carry the number default 0.
struct ParamCase {
  const char* element;
  std::size_t position;  // in the order the handler fetches them
  int32_t code;
  ParamType type;
  double number_default;
  bool logic_default;
};

// Position matters here: moving a parameter within a row fails this test even if its code, type
// and defaults stay the same.
TEST(FuncTable, ParameterOrderTypesAndDefaults) {
  using P = ParamType;
  const ParamCase cases[] = {
      {"if", 0, 3, P::Logic, 0, true},
      {"if", 1, 4, P::Command, 0, false},
      {"if", 2, 5, P::Command, 0, false},
      {"while", 0, 7, P::Logic, 0, false},
      {"while", 1, 8, P::Command, 0, false},
      {"repeat", 0, 248, P::Number, 0, false},
      {"repeat", 1, 8, P::Command, 0, false},
      {"case", 0, 15, P::Command, 0, false},
      {"sound_play", 0, 398, P::Sound, 0, false},
      {"sound_play", 1, 399, P::Number, 1, false},
      {"sound_play", 2, 400, P::Number, 0, false},
      {"sound_play", 3, 384, P::Number, 1, false},
      {"sound_play", 4, 401, P::Logic, 0, true},
      {"draw_point", 0, 303, P::Number, 16777215, false},
      {"draw_line", 1, 304, P::Number, 1, false},
      {"draw_line", 4, 311, P::Number, 1, false},
      {"fill_triangle", 4, 338, P::Number, 0, false},
      {"fill_triangle", 6, 340, P::Number, 1, false},
      {"draw_text", 0, 379, P::Text, 0, false},
      {"draw_text", 1, 303, P::Number, 16777215, false},
      {"draw_text", 5, 371, P::Number, -0.5, false},
      {"draw_text", 12, 378, P::Logic, 0, false},
      {"background_disp", 0, 388, P::Picture, 0, false},
      {"background_disp", 6, 394, P::Number, 2000000, false},
      {"background_shade", 2, 390, P::Number, 0, false},
      {"colour_shade", 1, 346, P::Number, 1, false},
      {"mouse_in_area", 2, 365, P::Number, 2000000, false},
      {"time_make", 0, 488, P::Number, 1601, false},
      {"text_find", 0, 293, P::Text, 0, false},
      {"text_find", 1, 292, P::Text, 0, false},
      {"text_mid", 1, 283, P::Number, 1, false},
      {"message_box", 0, 519, P::Text, 0, false},
      {"message_box", 4, 522, P::Number, 1, false},
      {"input_dialog", 0, 519, P::Text, 0, false},
      {"map_cell_flag5", 0, 553, P::Map, 0, false},
      {"map_paste", 3, 564, P::Map, 0, false},
      {"map_paste", 7, 568, P::Number, 2000000, false},
      {"sound_speed", 0, 543, P::Sound, 0, false},
      {"sound_tone", 0, 546, P::Number, 1000, false},
  };
  for (const ParamCase& c : cases) {
    SCOPED_TRACE(std::string(c.element) + " #" + std::to_string(c.position));
    const FuncDef& def = def_of(c.element);
    // A position past the end ends the test, because the next line would index outside the list.
    ASSERT_LT(c.position, def.params.size());
    const ParamDef& p = def.params[c.position];
    EXPECT_EQ(p.code, c.code);
    EXPECT_EQ(p.type, c.type);
    // Exact comparison works because defaults such as -0.5 and 16777215 have an exact double
    // value.
    EXPECT_EQ(p.number_default, c.number_default);
    EXPECT_EQ(p.logic_default, c.logic_default);
  }

  // The cases above look at single positions and would miss a parameter added at the end; the
  // counts catch that. break and figure1_x must have none.
  const std::pair<const char*, std::size_t> counts[] = {
      {"if", 3},         {"while", 2},           {"repeat", 2},       {"sound_play", 5},
      {"draw_line", 6},  {"fill_rectangle", 5},  {"draw_text", 13},   {"background_disp", 7},
      {"time_make", 7},  {"map_paste", 8},       {"break", 0},        {"figure1_x", 0}};
  for (auto [name, n] : counts) EXPECT_EQ(def_of(name).params.size(), n) << name;
}

TEST(FuncTable, FindParamAcceptsItemAndParameterCodes) {
  const FuncDef& play = def_of("sound_play");
  const ParamDef* volume = find_param(play, 399);
  ASSERT_NE(volume, nullptr);
  // 20399 is 399 raised by 20000. Both forms lead to the same entry, not to a copy.
  EXPECT_EQ(find_param(play, 20399), volume);
  EXPECT_EQ(volume->number_default, 1);
  // repeat's count belongs to repeat only; while shares only the body.
  EXPECT_EQ(find_param(def_of("while"), 248), nullptr);
  // The raised form works for a body as well: 20008 stands for 8, the body that repeat shares with
  // while.
  EXPECT_NE(find_param(def_of("repeat"), 20008), nullptr);
  EXPECT_EQ(find_param(def_of("draw_line"), 306), nullptr);
  // An element without parameters gives null for a code that other elements do use.
  EXPECT_EQ(find_param(def_of("break"), 3), nullptr);
}

TEST(FuncTable, ExpressionKinds) {
  using F = FuncKind;
  // 47 is function, a declaration, and it counts as an expression of each of these nine value
  // kinds. The cases below show that this does not extend to Command.
  for (F kind : {F::Number, F::Logic, F::Text, F::Icon, F::Picture, F::Map, F::Sprite, F::Sound, F::Music})
    EXPECT_TRUE(is_expression_of(47, kind)) << static_cast<int>(kind);
  // The digits 17 and 26 count as numbers although their own kind is Digit. 43 and 78 can also
  // stand as commands and still are number expressions, while the unknown code 999 gives false
  // rather than an error.
  const struct {
    int32_t code;
    F kind;
    bool yes;
  } cases[] = {
      {17, F::Number, true},   {26, F::Number, true},  {10, F::Number, false},  {27, F::Number, false},
      {43, F::Number, true},   {43, F::Text, false},   {44, F::Icon, true},     {246, F::Picture, true},
      {78, F::Number, true},   {78, F::Logic, false},  {2, F::Number, false},   {47, F::Command, false},
      {122, F::Command, false}, {399, F::Number, false}, {999, F::Number, false}, {632, F::Sprite, true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_expression_of(c.code, c.kind), c.yes) << c.code;

  // The two picture types are easily swapped: an icon is 32x32, a picture any size.
  EXPECT_EQ(kind_of(ParamType::Picture), F::Picture);
  EXPECT_EQ(kind_of(ParamType::Icon), F::Icon);
}

TEST(FuncTable, References) {
  // The flag cannot be derived from the command flag: list_size, 255, refers without being a
  // command, and figure1_x, 78, is a command that does not refer. The lookup result is used
  // directly, so each code listed here must exist in the table.
  for (int32_t code : {43, 44, 45, 46, 47, 48, 49, 51, 63, 246, 250, 253, 254, 255, 256, 257, 636})
    EXPECT_TRUE(func_by_code(code)->refers) << code;
  for (int32_t code : {2, 16, 56, 78, 244, 245, 347, 399}) EXPECT_FALSE(func_by_code(code)->refers) << code;
}

// Angles are in radians and grow from right through up, so left and down together give 5/4 of pi.
// Letter and digit keys have their ASCII codes, 65 for key_a and 48 for key_0.
TEST(FuncTable, ConstantValues) {
  const struct {
    const char* name;
    double value;
  } cases[] = {
      {"num_0", 0},          {"num_7", 7},          {"pi", std::numbers::pi},               {"euler", std::numbers::e},
      {"dir_right", 0},      {"dir_up", std::numbers::pi / 2},  {"dir_left_down", 5 * std::numbers::pi / 4},
      {"full_circle", 2 * std::numbers::pi}, {"one_pixel", 1.0 / 32}, {"minus_one", -1},
      {"key_f1", 112},       {"key_f12", 123},      {"key_a", 65},              {"key_z", 90},
      {"key_pad_0", 96},     {"key_pad_point", 110}, {"key_pad_plus", 107},     {"key_pad_enter", 173},
      {"key_num_lock", 144}, {"key_1", 49},         {"key_0", 48},              {"key_grave", 192},
      {"key_slash", 191},    {"key_esc", 27},       {"key_windows", 91},        {"key_menu", 93},
      {"key_left", 37},      {"key_right", 39},     {"key_up", 38},             {"key_down", 40},
      {"key_home", 36},      {"key_end", 35},       {"key_pause", 19},          {"key_space", 32},
      {"key_none", 0},       {"key_windows_right", 92}, {"key_shift_right", 161}, {"key_alt_right", 165},
  };
  for (const auto& c : cases) {
    std::optional<double> v = constant_value(def_of(c.name).code);
    // Zero is a real value here, as for num_0, dir_right and key_none, so presence is checked
    // apart from the value. An absent one stops the test before it is read.
    ASSERT_TRUE(v.has_value()) << c.name;
    // Allows for rounding in the last places, which values built from pi can differ by.
    EXPECT_DOUBLE_EQ(*v, c.value) << c.name;
  }
  // 133 and 234 lie just outside the key codes 134 to 233, and 348 and 354 just outside 349 to
  // 353, so a range that is one too wide fails. Code 0 is in no row at all.
  for (int32_t code : {16, 10, 27, 43, 133, 234, 301, 348, 354, 636, 0})
    EXPECT_FALSE(constant_value(code).has_value()) << code;

  // Every constant is a plain number item (or a digit) with nothing to compile below it.
  int keys = 0;
  for (const FuncDef& def : all_funcs()) {
    // Rows without a constant are passed over, so the rules below bind only those that have one.
    if (!constant_value(def.code)) continue;
    SCOPED_TRACE(def.name);
    EXPECT_TRUE(def.kind == FuncKind::Number || def.kind == FuncKind::Digit);
    EXPECT_EQ(def.operand.form, OperandForm::None);
    EXPECT_TRUE(def.params.empty());
    EXPECT_FALSE(def.command);
    // key_wait starts with the same prefix but is a command, not a constant, and so never gets
    // this far.
    if (std::string_view(def.name).starts_with("key_")) ++keys;
  }
  // The two ranges hold 100 and 5 codes.
  EXPECT_EQ(keys, 105);  // codes 134 .. 233 and 349 .. 353
}

}  // namespace
}  // namespace mokel
