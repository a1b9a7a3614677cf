// The func-code table. The rows are written once, in code order; the key constants are
// kept in a table of their own (name and key code side by side) and merged in at compile
// time. Lookups by code are a binary search, by name a search of an index sorted by name;
// both orders are checked when this file compiles.
#include "elements/element_table.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>

#include "image/image_format.h"

namespace mokel {
namespace {

using K = FuncKind;
using T = ParamType;

// An operand has a form and a type but no code of its own, which sets it apart from a parameter.
// Rows that take no operand, such as pi, leave the argument out and get a default-built Operand
// instead of one from these three helpers.
constexpr Operand one(T type) { return {OperandForm::One, type}; }
constexpr Operand opt(T type) { return {OperandForm::Optional, type}; }
constexpr Operand many(T type) { return {OperandForm::List, type}; }

// A number default goes into the third field and a logic default into the fourth; the field that
// does not fit the type is filled with 0 or false. Look at the type before reading either: the
// bold flag of draw_text also holds a number default of 0, which means nothing.
constexpr ParamDef num_p(int32_t code, double def) { return {code, T::Number, def, false}; }
constexpr ParamDef logic_p(int32_t code, bool def) { return {code, T::Logic, 0, def}; }
// The 0 and false here are fillers, not defaults. For an absent text, sound, map or command
// parameter this table has no value to offer, so whoever fetches the parameter must decide what
// stands in for it.
constexpr ParamDef value_p(int32_t code, T type) { return {code, type, 0, false}; }

// An expression of the given result kind.
constexpr FuncDef fn(int32_t code, const char* name, K kind, Operand op = {},
                     std::span<const ParamDef> params = {}) {
  // The helper takes the operand before the parameters, but FuncDef stores the parameters first,
  // hence the swapped order in this list. The last three fields start as no command, no command
  // operand and no reference; also_cmd and refers change them afterwards. params is a view that
  // owns nothing, so the list passed in must live as long as the table, as the constant arrays
  // below do.
  return {code, name, kind, params, op, false, {}, false};
}
// A command without an expression form.
constexpr FuncDef cmd(int32_t code, const char* name, Operand op = {},
                      std::span<const ParamDef> params = {}) {
  // The operand goes into the command operand, and the expression operand stays empty. Code that
  // wants the operand of wait must therefore read command_operand; operand would say that it takes
  // none.
  return {code, name, K::Command, params, {}, true, op, false};
}
// An expression that also stands as a command, taking command_op there.
constexpr FuncDef also_cmd(FuncDef def, Operand command_op = {}) {
  // def is a copy, so the wrapped row is changed and handed on without touching anything shared.
  // The kind stays that of the expression: number keeps kind Number and merely gains the command
  // flag. The two operands are independent. Reading number takes none while assigning it takes one
  // number, whereas file_create takes one text in both uses.
  def.command = true;
  def.command_operand = command_op;
  return def;
}
// An item that names a declaration through its reference fields.
constexpr FuncDef refers(FuncDef def) {
  // Sets just the flag and leaves kind and operands alone, so it can wrap the result of fn, decl
  // or also_cmd in either order. A row that needs the flag has to be wrapped here, since none of
  // the other helpers sets it.
  def.refers = true;
  return def;
}
// Items that are neither expressions nor commands.
constexpr FuncDef part(int32_t code, const char* name) { return {code, name, K::Structure, {}}; }
// A parameter has a row of its own here, which gives its code a name, and an entry in the list of
// each element that takes it, which gives its type and default. The two are joined by the code
// alone and nothing checks that they agree, so a new parameter needs both.
constexpr FuncDef param(int32_t code, const char* name) { return {code, name, K::Parameter, {}}; }
// The kind Declaration matches no value kind, which is why is_expression_of has to treat the
// function item separately.
constexpr FuncDef decl(int32_t code, const char* name) { return {code, name, K::Declaration, {}}; }
// Digit items are the characters of a written number. Ten of them also have an entry in
// kNumberConsts and so count as numbers by themselves; the minus, the point and the exponent have
// none.
constexpr FuncDef digit(int32_t code, const char* name) { return {code, name, K::Digit, {}}; }

constexpr double kWhite = 16777215;     // colour number 0x00FFFFFF
constexpr double kWholeSize = 2000000;  // "to the end": larger than any picture or map

// Parameter lists of the elements, in the order their handlers fetch them.
constexpr ParamDef kIfParams[] = {logic_p(3, true), value_p(4, T::Command), value_p(5, T::Command)};
// An absent condition defaults to false here but to true in the list of if, so the two lists
// cannot share one entry even though both describe a condition.
constexpr ParamDef kWhileParams[] = {logic_p(7, false), value_p(8, T::Command)};
// The body has the same code, 8, as the body of while, so one row, while_body, names it for both
// loops. Renumbering that code means changing both lists and the row.
constexpr ParamDef kRepeatParams[] = {num_p(248, 0), value_p(8, T::Command)};
// Only the default branch is a parameter; case_value and case_branch are found by func code.
constexpr ParamDef kCaseParams[] = {value_p(15, T::Command)};

// The text these functions work on has one code, 292, in all five lists, and it stands last
// because the order is that of fetching. Counts default to 1 and positions and the line index to
// 0: text_mid without either number has position 0 and count 1.
constexpr ParamDef kTextLeftParams[] = {num_p(278, 1), value_p(292, T::Text)};
constexpr ParamDef kTextFromParams[] = {num_p(280, 0), value_p(292, T::Text)};
constexpr ParamDef kTextMidParams[] = {num_p(282, 0), num_p(283, 1), value_p(292, T::Text)};
constexpr ParamDef kTextLineParams[] = {num_p(382, 0), value_p(292, T::Text)};
// Neither text has a default in the table. What to look for (293) is fetched before the text that
// is searched (292), the reverse of their code order.
constexpr ParamDef kTextFindParams[] = {value_p(293, T::Text), value_p(292, T::Text)};

// The loop parameter has code 384 yet stands between 400 and 401, which shows that the list
// follows the fetching order and must not be sorted by code. find_param scans from the front, so
// it does not need sorted lists.
constexpr ParamDef kSoundPlayParams[] = {value_p(398, T::Sound), num_p(399, 1), num_p(400, 0),
                                         num_p(384, 1), logic_p(401, true)};
// The factor defaults to 1. The sound has its own code, 543, and not the 398 of sound_play, so
// looking up 398 in this list finds nothing.
constexpr ParamDef kSoundSpeedParams[] = {value_p(543, T::Sound), num_p(544, 1)};
constexpr ParamDef kSoundToneParams[] = {num_p(546, 1000), num_p(547, 1)};

// Colour 303 and pen width 304 are shared by the drawing commands, while each shape has its own
// codes for coordinates. The row of 303 is named after colour_shade, so a name found by this code
// does not tell which element the parameter belongs to.
constexpr ParamDef kDrawPointParams[] = {num_p(303, kWhite), num_p(304, 1), num_p(306, 0), num_p(307, 0)};
// Without coordinates the line runs from (0, 0) to (1, 1); the outlined and the filled rectangle
// have the same default corners.
constexpr ParamDef kDrawLineParams[] = {num_p(303, kWhite), num_p(304, 1), num_p(309, 0),
                                        num_p(310, 0),      num_p(311, 1), num_p(312, 1)};
constexpr ParamDef kDrawRectangleParams[] = {num_p(303, kWhite), num_p(304, 1), num_p(314, 0),
                                             num_p(315, 0),      num_p(316, 1), num_p(317, 1)};
// A filled shape has no entry for pen width, so find_param returns null for code 304 here. The
// coordinates are 319 to 322, not the 314 to 317 of the outlined rectangle, and cannot be
// exchanged with them.
constexpr ParamDef kFillRectangleParams[] = {num_p(303, kWhite), num_p(319, 0), num_p(320, 0),
                                             num_p(321, 1), num_p(322, 1)};
constexpr ParamDef kFloodFillParams[] = {num_p(303, kWhite), num_p(324, 0), num_p(325, 0)};
// The defaults give a circle of radius 1 around (1, 1), which spans 0 to 2 on both axes.
// fill_circle and draw_ball have the same default centre and radius, but under codes of their own
// and without the pen width.
constexpr ParamDef kDrawCircleParams[] = {num_p(303, kWhite), num_p(304, 1), num_p(327, 1),
                                          num_p(328, 1), num_p(329, 1)};
constexpr ParamDef kFillCircleParams[] = {num_p(303, kWhite), num_p(331, 1), num_p(332, 1), num_p(333, 1)};
// The six coordinates alternate x and y for three corners. Their defaults are (0, 0), (1, 0) and
// (0, 1), a triangle that has an area even when no coordinate is given.
constexpr ParamDef kFillTriangleParams[] = {num_p(303, kWhite), num_p(335, 0), num_p(336, 0), num_p(337, 1),
                                            num_p(338, 0),      num_p(339, 0), num_p(340, 1)};
constexpr ParamDef kDrawBallParams[] = {num_p(303, kWhite), num_p(342, 1), num_p(343, 1), num_p(344, 1)};
constexpr ParamDef kDrawTextParams[] = {
    value_p(379, T::Text), num_p(303, kWhite), num_p(368, 0),     num_p(369, 0),
    num_p(370, 0),         num_p(371, -0.5),   num_p(372, 1),     logic_p(373, false),
    logic_p(374, false),   logic_p(375, false), logic_p(376, false), logic_p(377, false),
    logic_p(378, false)};

// The codes 388 to 394 form one pool for four elements. This command takes all seven;
// background_shade takes the first three, background_picture the last four and background_icon
// only 391 and 392. A change to the meaning of one code therefore reaches every list that holds
// it.
constexpr ParamDef kBackgroundDispParams[] = {value_p(388, T::Picture), num_p(389, 0), num_p(390, 0),
                                              num_p(391, 0), num_p(392, 0), num_p(393, kWholeSize),
                                              num_p(394, kWholeSize)};
constexpr ParamDef kBackgroundShadeParams[] = {value_p(388, T::Picture), num_p(389, 0), num_p(390, 0)};
// With no parameters the block starts at (0, 0) and has kWholeSize in both directions, which
// stands for the whole picture. The number is larger than the real size, so whoever uses it has to
// limit it to what is there.
constexpr ParamDef kBackgroundPictureParams[] = {num_p(391, 0), num_p(392, 0), num_p(393, kWholeSize),
                                                 num_p(394, kWholeSize)};
constexpr ParamDef kBackgroundIconParams[] = {num_p(391, 0), num_p(392, 0)};

// A map parameter defaults to the scene map.
constexpr ParamDef kMapCellParams[] = {value_p(553, T::Map), num_p(551, 0), num_p(552, 0)};
// Two maps take part, each followed by its own position: 553 with 551 and 552, the same codes that
// the cell functions use, then 564 with 565 and 566. The width and height at the end default to
// kWholeSize, meaning everything up to the edge.
constexpr ParamDef kMapPasteParams[] = {value_p(553, T::Map), num_p(551, 0),          num_p(552, 0),
                                        value_p(564, T::Map), num_p(565, 0),          num_p(566, 0),
                                        num_p(567, kWholeSize), num_p(568, kWholeSize)};

// The colour is the same parameter 303 that the drawing commands take, white unless given, with a
// brightness of 1.
constexpr ParamDef kColourShadeParams[] = {num_p(303, kWhite), num_p(346, 1)};
// Each component defaults to 0, so giving only the red one leaves green and blue at 0 and not at
// some middle value.
constexpr ParamDef kColourRgbParams[] = {num_p(418, 0), num_p(419, 0), num_p(420, 0)};
constexpr ParamDef kPointColourParams[] = {num_p(422, 0), num_p(423, 0)};
// With all four left out the area starts at (0, 0) and is kWholeSize wide and high. The last two
// are sizes and not a second corner, as their row names show.
constexpr ParamDef kMouseInAreaParams[] = {num_p(363, 0), num_p(364, 0), num_p(365, kWholeSize),
                                           num_p(366, kWholeSize)};
// The defaults make midnight on 1 January 1601. Month and day start at 1 and the clock fields at
// 0, so giving just the year 2000 leads to 1 January 2000, 00:00:00.000.
constexpr ParamDef kTimeMakeParams[] = {num_p(488, 1601), num_p(489, 1), num_p(490, 1), num_p(491, 0),
                                        num_p(492, 0),    num_p(493, 0), num_p(494, 0)};
// The caption, 519, is shared with input_dialog and is fetched first in both, before the message
// text with the lower code 518. The default button is 1 while icon and buttons default to 0.
constexpr ParamDef kMessageBoxParams[] = {value_p(519, T::Text), value_p(518, T::Text), num_p(520, 0),
                                          num_p(521, 0), num_p(522, 1)};
// All five entries are texts, so none has a default here. Three lines and the text of the entry
// field follow the caption.
constexpr ParamDef kInputDialogParams[] = {value_p(519, T::Text), value_p(525, T::Text), value_p(526, T::Text),
                                           value_p(527, T::Text), value_p(528, T::Text)};

// Every row except the key constants, in ascending code order.
constexpr FuncDef kRows[] = {
    part(1, "group"),
    cmd(2, "if", {}, kIfParams),
    part(3, "if_cond"),
    part(4, "if_then"),
    part(5, "if_else"),
    cmd(6, "while", {}, kWhileParams),
    part(7, "while_cond"),
    part(8, "while_body"),
    cmd(9, "break"),
    digit(10, "num_minus"),
    cmd(11, "case", {}, kCaseParams),
    part(12, "case_value"),
    part(13, "case_branch"),
    part(14, "case_key"),
    part(15, "case_else"),
    fn(16, "num", K::Number),  // its children are digit items
    digit(17, "num_0"),
    digit(18, "num_1"),
    digit(19, "num_2"),
    digit(20, "num_3"),
    digit(21, "num_4"),
    digit(22, "num_5"),
    digit(23, "num_6"),
    digit(24, "num_7"),
    digit(25, "num_8"),
    digit(26, "num_9"),
    digit(27, "num_point"),
    digit(28, "num_exponent"),
    fn(29, "equal", K::Logic, many(T::Number)),
    fn(30, "not_equal", K::Logic, many(T::Number)),
    fn(31, "greater_equal", K::Logic, many(T::Number)),
    fn(32, "less_equal", K::Logic, many(T::Number)),
    fn(33, "greater", K::Logic, many(T::Number)),
    fn(34, "less", K::Logic, many(T::Number)),
    fn(35, "logic_and", K::Logic, many(T::Logic)),
    fn(36, "logic_or", K::Logic, many(T::Logic)),
    fn(37, "logic_xor", K::Logic, many(T::Logic)),
    fn(38, "logic_not", K::Logic, one(T::Logic)),
    fn(39, "sum", K::Number, many(T::Number)),
    fn(40, "difference", K::Number, many(T::Number)),
    fn(41, "product", K::Number, many(T::Number)),
    fn(42, "quotient", K::Number, many(T::Number)),
    // The value types: read as expressions, assigned as commands.
    refers(also_cmd(fn(43, "number", K::Number), one(T::Number))),
    refers(also_cmd(fn(44, "picture", K::Icon), one(T::Icon))),
    refers(also_cmd(fn(45, "sound", K::Sound), one(T::Sound))),
    refers(also_cmd(fn(46, "music", K::Music), one(T::Music))),
    // Declares a function, or calls one as a command or as an expression of any type.
    refers(also_cmd(decl(47, "function"))),
    refers(also_cmd(fn(48, "map", K::Map), one(T::Map))),
    refers(also_cmd(fn(49, "sprite", K::Sprite), one(T::Sprite))),
    refers(also_cmd(fn(51, "text", K::Text), one(T::Text))),
    decl(53, "iparam"),
    decl(54, "oparam"),
    decl(56, "list"),
    cmd(58, "figure1_step"),
    cmd(59, "figure1_left"),
    cmd(60, "figure1_right"),
    cmd(61, "figure1_back"),
    refers(also_cmd(fn(63, "logic", K::Logic), one(T::Logic))),
    fn(64, "text_const", K::Text),
    fn(65, "true", K::Logic),
    fn(66, "false", K::Logic),
    cmd(68, "figure2_step"),
    cmd(69, "figure2_left"),
    cmd(70, "figure2_right"),
    cmd(71, "figure2_back"),
    also_cmd(fn(72, "figure1_visible", K::Logic), one(T::Logic)),
    cmd(73, "return"),
    also_cmd(fn(74, "figure2_visible", K::Logic), one(T::Logic)),
    also_cmd(fn(76, "figure1_icon_ahead", K::Icon), one(T::Icon)),
    also_cmd(fn(77, "figure1_direction", K::Number), one(T::Number)),
    also_cmd(fn(78, "figure1_x", K::Number), one(T::Number)),
    also_cmd(fn(79, "figure1_y", K::Number), one(T::Number)),
    also_cmd(fn(80, "figure2_icon_ahead", K::Icon), one(T::Icon)),
    also_cmd(fn(81, "figure2_direction", K::Number), one(T::Number)),
    also_cmd(fn(82, "figure2_x", K::Number), one(T::Number)),
    also_cmd(fn(83, "figure2_y", K::Number), one(T::Number)),
    fn(89, "modulo", K::Number, many(T::Number)),
    fn(90, "sin", K::Number, one(T::Number)),
    fn(91, "cos", K::Number, one(T::Number)),
    fn(92, "tan", K::Number, one(T::Number)),
    fn(93, "cotan", K::Number, one(T::Number)),
    fn(94, "arcsin", K::Number, one(T::Number)),
    fn(95, "arccos", K::Number, one(T::Number)),
    fn(96, "arctan", K::Number, one(T::Number)),
    fn(97, "arccotan", K::Number, one(T::Number)),
    fn(98, "pi", K::Number),
    fn(99, "int_part", K::Number, one(T::Number)),
    fn(100, "frac_part", K::Number, one(T::Number)),
    fn(101, "abs", K::Number, one(T::Number)),
    fn(102, "sqrt", K::Number, one(T::Number)),
    fn(103, "factorial", K::Number, one(T::Number)),
    fn(104, "random", K::Number, opt(T::Number)),
    fn(105, "euler", K::Number),
    fn(106, "deg_to_rad", K::Number, one(T::Number)),
    fn(107, "rad_to_deg", K::Number, one(T::Number)),
    fn(108, "log10", K::Number, one(T::Number)),
    fn(109, "ln", K::Number, one(T::Number)),
    fn(110, "exp", K::Number, one(T::Number)),
    fn(111, "power", K::Number, many(T::Number)),
    fn(113, "dir_right", K::Number),
    fn(114, "dir_right_up", K::Number),
    fn(115, "dir_up", K::Number),
    fn(116, "dir_left_up", K::Number),
    fn(117, "dir_left", K::Number),
    fn(118, "dir_left_down", K::Number),
    fn(119, "dir_down", K::Number),
    fn(120, "dir_right_down", K::Number),
    cmd(122, "wait", opt(T::Number)),
    fn(124, "key_pressed", K::Logic, one(T::Number)),
    fn(125, "key_read", K::Number),
    fn(126, "char_read", K::Text),
    // 134 .. 233: key constants (kKeys)
    fn(235, "mouse_left", K::Logic),
    fn(236, "mouse_right", K::Logic),
    fn(237, "mouse_x", K::Number),
    fn(238, "mouse_y", K::Number),
    fn(239, "text_equal", K::Logic, many(T::Text)),
    fn(240, "icon_equal", K::Logic, many(T::Icon)),
    fn(244, "command_line", K::Text),
    also_cmd(fn(245, "return_code", K::Number), one(T::Number)),
    refers(also_cmd(fn(246, "background", K::Picture), one(T::Picture))),
    cmd(247, "repeat", {}, kRepeatParams),
    part(248, "repeat_count"),
    fn(249, "no_icon", K::Icon),
    refers(also_cmd(fn(250, "sprite_x", K::Number), one(T::Number))),
    refers(also_cmd(fn(251, "sprite_y", K::Number), one(T::Number))),
    refers(also_cmd(fn(252, "sprite_direction", K::Number), one(T::Number))),
    refers(fn(253, "sprite_moving", K::Logic)),
    refers(also_cmd(fn(254, "sprite_visible", K::Logic), one(T::Logic))),
    // The list items: part of a list declaration, read as numbers, set as commands.
    refers(fn(255, "list_size", K::Number)),
    refers(also_cmd(fn(256, "list_index", K::Number), one(T::Number))),
    refers(also_cmd(fn(257, "list_step", K::Number), one(T::Number))),
    also_cmd(fn(260, "figure1_cell_num1", K::Number), one(T::Number)),
    also_cmd(fn(261, "figure2_cell_num1", K::Number), one(T::Number)),
    also_cmd(fn(262, "figure1_cell_num2", K::Number), one(T::Number)),
    also_cmd(fn(263, "figure2_cell_num2", K::Number), one(T::Number)),
    also_cmd(fn(264, "figure1_cell_num3", K::Number), one(T::Number)),
    also_cmd(fn(265, "figure2_cell_num3", K::Number), one(T::Number)),
    also_cmd(fn(266, "figure1_cell_flag1", K::Logic), one(T::Logic)),
    also_cmd(fn(267, "figure2_cell_flag1", K::Logic), one(T::Logic)),
    also_cmd(fn(268, "figure1_cell_flag2", K::Logic), one(T::Logic)),
    also_cmd(fn(269, "figure2_cell_flag2", K::Logic), one(T::Logic)),
    also_cmd(fn(270, "figure1_cell_flag3", K::Logic), one(T::Logic)),
    also_cmd(fn(271, "figure2_cell_flag3", K::Logic), one(T::Logic)),
    also_cmd(fn(272, "figure1_cell_flag4", K::Logic), one(T::Logic)),
    also_cmd(fn(273, "figure2_cell_flag4", K::Logic), one(T::Logic)),
    also_cmd(fn(274, "figure1_cell_flag5", K::Logic), one(T::Logic)),
    also_cmd(fn(275, "figure2_cell_flag5", K::Logic), one(T::Logic)),
    fn(277, "text_left", K::Text, {}, kTextLeftParams),
    param(278, "text_left_count"),
    fn(279, "text_from", K::Text, {}, kTextFromParams),
    param(280, "text_from_pos"),
    fn(281, "text_mid", K::Text, {}, kTextMidParams),
    param(282, "text_mid_pos"),
    param(283, "text_mid_count"),
    fn(284, "text_length", K::Number, one(T::Text)),
    fn(285, "text_join", K::Text, many(T::Text)),
    fn(286, "text_number", K::Number, one(T::Text)),
    fn(287, "number_text", K::Text, one(T::Number)),
    fn(288, "text_greater", K::Logic, many(T::Text)),
    fn(289, "text_lower", K::Text, one(T::Text)),
    fn(290, "text_upper", K::Text, one(T::Text)),
    fn(291, "text_find", K::Number, {}, kTextFindParams),
    param(292, "text_operand"),
    param(293, "text_find_what"),
    also_cmd(fn(294, "status_text", K::Text), one(T::Text)),
    also_cmd(fn(295, "caption_text", K::Text), one(T::Text)),
    fn(296, "char_code", K::Number, one(T::Text)),
    fn(297, "char_text", K::Text, one(T::Number)),
    cmd(299, "sound_play", {}, kSoundPlayParams),
    cmd(300, "sound_stop", opt(T::Sound)),
    fn(301, "colour", K::Number),  // the colour of the item's own icon
    param(303, "colour_shade_colour"),  // also the colour of every drawing command
    param(304, "draw_point_width"),     // the pen width of every drawing command that has one
    cmd(305, "draw_point", {}, kDrawPointParams),
    param(306, "draw_point_x"),
    param(307, "draw_point_y"),
    cmd(308, "draw_line", {}, kDrawLineParams),
    param(309, "draw_line_x1"),
    param(310, "draw_line_y1"),
    param(311, "draw_line_x2"),
    param(312, "draw_line_y2"),
    cmd(313, "draw_rectangle", {}, kDrawRectangleParams),
    param(314, "draw_rectangle_x1"),
    param(315, "draw_rectangle_y1"),
    param(316, "draw_rectangle_x2"),
    param(317, "draw_rectangle_y2"),
    cmd(318, "fill_rectangle", {}, kFillRectangleParams),
    param(319, "fill_rectangle_x1"),
    param(320, "fill_rectangle_y1"),
    param(321, "fill_rectangle_x2"),
    param(322, "fill_rectangle_y2"),
    cmd(323, "flood_fill", {}, kFloodFillParams),
    param(324, "flood_fill_x"),
    param(325, "flood_fill_y"),
    cmd(326, "draw_circle", {}, kDrawCircleParams),
    param(327, "draw_circle_x"),
    param(328, "draw_circle_y"),
    param(329, "draw_circle_radius"),
    cmd(330, "fill_circle", {}, kFillCircleParams),
    param(331, "fill_circle_x"),
    param(332, "fill_circle_y"),
    param(333, "fill_circle_radius"),
    cmd(334, "fill_triangle", {}, kFillTriangleParams),
    param(335, "fill_triangle_x1"),
    param(336, "fill_triangle_y1"),
    param(337, "fill_triangle_x2"),
    param(338, "fill_triangle_y2"),
    param(339, "fill_triangle_x3"),
    param(340, "fill_triangle_y3"),
    cmd(341, "draw_ball", {}, kDrawBallParams),
    param(342, "draw_ball_x"),
    param(343, "draw_ball_y"),
    param(344, "draw_ball_radius"),
    fn(345, "colour_shade", K::Number, {}, kColourShadeParams),
    param(346, "colour_shade_brightness"),
    also_cmd(fn(347, "key_wait", K::Number)),
    also_cmd(fn(348, "char_wait", K::Text)),
    // 349 .. 353: key constants (kKeys)
    also_cmd(fn(354, "num_lock", K::Logic), one(T::Logic)),
    also_cmd(fn(355, "caps_lock", K::Logic), one(T::Logic)),
    also_cmd(fn(356, "scroll_lock", K::Logic), one(T::Logic)),
    also_cmd(fn(357, "insert_mode", K::Logic), one(T::Logic)),
    fn(358, "mouse_left_click", K::Logic),
    fn(359, "mouse_right_click", K::Logic),
    fn(360, "mouse_left_double", K::Logic),
    fn(361, "mouse_right_double", K::Logic),
    fn(362, "mouse_in_area", K::Logic, {}, kMouseInAreaParams),
    param(363, "mouse_in_area_x"),
    param(364, "mouse_in_area_y"),
    param(365, "mouse_in_area_width"),
    param(366, "mouse_in_area_height"),
    cmd(367, "draw_text", {}, kDrawTextParams),
    param(368, "draw_text_x"),
    param(369, "draw_text_y"),
    param(370, "draw_text_angle"),
    param(371, "draw_text_height"),
    param(372, "draw_text_width"),
    param(373, "draw_text_bold"),
    param(374, "draw_text_italic"),
    param(375, "draw_text_underline"),
    param(376, "draw_text_strikeout"),
    param(377, "draw_text_serif"),
    param(378, "draw_text_fixed"),
    param(379, "draw_text_text"),
    fn(380, "text_line_count", K::Number, one(T::Text)),
    fn(381, "text_line", K::Text, {}, kTextLineParams),
    param(382, "text_line_index"),
    fn(383, "sound_playing", K::Logic, opt(T::Sound)),
    param(384, "sound_play_loop"),
    also_cmd(fn(385, "figure1_icon_under", K::Icon), one(T::Icon)),
    also_cmd(fn(386, "figure2_icon_under", K::Icon), one(T::Icon)),
    cmd(387, "background_disp", {}, kBackgroundDispParams),
    param(388, "background_back"),
    param(389, "background_x"),
    param(390, "background_y"),
    param(391, "background_block_x"),
    param(392, "background_block_y"),
    param(393, "background_block_w"),
    param(394, "background_block_h"),
    fn(395, "background_picture", K::Picture, {}, kBackgroundPictureParams),
    fn(396, "background_icon", K::Icon, {}, kBackgroundIconParams),
    cmd(397, "background_shade", {}, kBackgroundShadeParams),
    param(398, "sound_play_sound"),
    param(399, "sound_play_volume"),
    param(400, "sound_play_balance"),
    param(401, "sound_play_stop"),
    cmd(410, "music_play", one(T::Music)),
    cmd(411, "music_play_loop", one(T::Music)),
    cmd(412, "music_stop"),
    also_cmd(fn(413, "music_pause", K::Logic), opt(T::Logic)),
    fn(414, "music_on", K::Logic),
    also_cmd(fn(415, "music_position", K::Number), one(T::Number)),
    fn(416, "music_total", K::Number),
    fn(417, "colour_rgb", K::Number, {}, kColourRgbParams),
    param(418, "colour_rgb_red"),
    param(419, "colour_rgb_green"),
    param(420, "colour_rgb_blue"),
    fn(421, "point_colour", K::Number, {}, kPointColourParams),
    param(422, "point_colour_x"),
    param(423, "point_colour_y"),
    fn(424, "square", K::Number, one(T::Number)),
    cmd(427, "cd_play", opt(T::Number)),  // without a track, track 1
    cmd(428, "cd_stop"),
    also_cmd(fn(429, "cd_pause", K::Logic), opt(T::Logic)),
    fn(430, "cd_playing", K::Logic),
    fn(431, "cd_length", K::Number),
    fn(432, "cd_tracks", K::Number),
    also_cmd(fn(433, "cd_position", K::Number), one(T::Number)),
    also_cmd(fn(434, "cd_track", K::Number), one(T::Number)),
    fn(435, "cd_track_length", K::Number),
    also_cmd(fn(436, "cd_track_position", K::Number), one(T::Number)),
    also_cmd(fn(439, "file_create", K::Logic, one(T::Text)), one(T::Text)),
    also_cmd(fn(440, "dir_create", K::Logic, one(T::Text)), one(T::Text)),
    also_cmd(fn(441, "file_delete", K::Logic, one(T::Text)), one(T::Text)),
    fn(442, "file_exists", K::Logic, one(T::Text)),
    also_cmd(fn(443, "current_dir", K::Text), one(T::Text)),
    fn(444, "disk_size", K::Number),
    fn(445, "disk_free", K::Number),
    also_cmd(fn(446, "disk_label", K::Text), one(T::Text)),
    fn(447, "disk_serial", K::Number),
    also_cmd(fn(448, "file_read_name", K::Text), one(T::Text)),
    also_cmd(fn(449, "file_write_name", K::Text), one(T::Text)),
    also_cmd(fn(450, "file_copy", K::Logic)),
    also_cmd(fn(451, "file_move", K::Logic)),
    also_cmd(fn(454, "file_readonly", K::Logic), one(T::Logic)),
    also_cmd(fn(455, "file_hidden", K::Logic), one(T::Logic)),
    also_cmd(fn(456, "file_system", K::Logic), one(T::Logic)),
    fn(457, "file_directory", K::Logic),
    also_cmd(fn(458, "file_archive", K::Logic), one(T::Logic)),
    fn(459, "file_temporary", K::Logic),
    fn(460, "file_compressed", K::Logic),
    fn(461, "file_offline", K::Logic),
    also_cmd(fn(462, "file_created", K::Number), one(T::Number)),
    also_cmd(fn(463, "file_accessed", K::Number), one(T::Number)),
    also_cmd(fn(464, "file_modified", K::Number), one(T::Number)),
    also_cmd(fn(466, "file_int8", K::Number), one(T::Number)),
    also_cmd(fn(467, "file_uint8", K::Number), one(T::Number)),
    also_cmd(fn(468, "file_int16", K::Number), one(T::Number)),
    also_cmd(fn(469, "file_uint16", K::Number), one(T::Number)),
    also_cmd(fn(470, "file_int32", K::Number), one(T::Number)),
    also_cmd(fn(471, "file_uint32", K::Number), one(T::Number)),
    also_cmd(fn(472, "file_float", K::Number), one(T::Number)),
    also_cmd(fn(473, "file_double", K::Number), one(T::Number)),
    also_cmd(fn(474, "file_string", K::Text), one(T::Text)),
    also_cmd(fn(475, "file_line", K::Text), one(T::Text)),
    also_cmd(fn(476, "file_text_fixed", K::Text), one(T::Text)),
    // Media files: read as expressions, written as commands.
    also_cmd(fn(477, "icon_file", K::Icon), one(T::Icon)),
    also_cmd(fn(478, "picture_file", K::Picture), one(T::Picture)),
    also_cmd(fn(479, "sound_file", K::Sound), one(T::Sound)),
    also_cmd(fn(480, "music_file", K::Music), one(T::Music)),
    also_cmd(fn(481, "file_read_offset", K::Number), one(T::Number)),
    also_cmd(fn(482, "file_write_offset", K::Number), one(T::Number)),
    also_cmd(fn(484, "time_now", K::Number), one(T::Number)),
    fn(485, "time_local_to_utc", K::Number, one(T::Number)),
    fn(486, "time_utc_to_local", K::Number, one(T::Number)),
    fn(487, "time_make", K::Number, {}, kTimeMakeParams),
    param(488, "time_make_year"),
    param(489, "time_make_month"),
    param(490, "time_make_day"),
    param(491, "time_make_hour"),
    param(492, "time_make_minute"),
    param(493, "time_make_second"),
    param(494, "time_make_ms"),
    fn(495, "time_year", K::Number, one(T::Number)),
    fn(496, "time_month", K::Number, one(T::Number)),
    fn(497, "time_day", K::Number, one(T::Number)),
    fn(498, "time_weekday", K::Number, one(T::Number)),
    fn(499, "time_hour", K::Number, one(T::Number)),
    fn(500, "time_minute", K::Number, one(T::Number)),
    fn(501, "time_second", K::Number, one(T::Number)),
    fn(502, "time_ms", K::Number, one(T::Number)),
    fn(503, "date_text_dmy", K::Text, one(T::Number)),
    fn(504, "date_text_mdy", K::Text, one(T::Number)),
    fn(505, "date_text_ymd", K::Text, one(T::Number)),
    fn(506, "time_text", K::Text, one(T::Number)),
    fn(507, "time_text_12", K::Text, one(T::Number)),
    also_cmd(fn(508, "file_size", K::Number), one(T::Number)),
    also_cmd(fn(509, "file_error", K::Logic), one(T::Logic)),
    also_cmd(fn(510, "file_text_length", K::Number), one(T::Number)),
    fn(511, "drive_type", K::Number),
    fn(512, "text_two_digits", K::Text, one(T::Number)),
    fn(513, "text_hex", K::Text, one(T::Number)),
    also_cmd(fn(514, "file_int24", K::Number), one(T::Number)),
    also_cmd(fn(515, "file_uint24", K::Number), one(T::Number)),
    // As a command the pressed button is discarded; the parameters are the same.
    also_cmd(fn(517, "message_box", K::Number, {}, kMessageBoxParams)),
    param(518, "message_box_text"),
    param(519, "dialog_caption"),
    param(520, "message_box_icon"),
    param(521, "message_box_buttons"),
    param(522, "message_box_default"),
    fn(523, "new_line", K::Text),
    fn(524, "input_dialog", K::Text, {}, kInputDialogParams),
    param(525, "input_dialog_line1"),
    param(526, "input_dialog_line2"),
    param(527, "input_dialog_line3"),
    param(528, "input_dialog_text"),
    also_cmd(fn(529, "cd_eject", K::Logic), opt(T::Logic)),
    fn(530, "sound_bits", K::Number, one(T::Sound)),
    fn(531, "sound_rate", K::Number, one(T::Sound)),
    fn(532, "sound_stereo", K::Logic, one(T::Sound)),
    fn(533, "sound_length", K::Number, one(T::Sound)),
    fn(534, "sound_8bit", K::Sound, one(T::Sound)),
    fn(535, "sound_16bit", K::Sound, one(T::Sound)),
    fn(536, "sound_to_stereo", K::Sound, one(T::Sound)),
    fn(537, "sound_to_mono", K::Sound, one(T::Sound)),
    fn(538, "sound_11025", K::Sound, one(T::Sound)),
    fn(539, "sound_22050", K::Sound, one(T::Sound)),
    fn(540, "sound_44100", K::Sound, one(T::Sound)),
    fn(541, "sound_add", K::Sound, many(T::Sound)),
    fn(542, "sound_speed", K::Sound, {}, kSoundSpeedParams),
    param(543, "sound_speed_sound"),
    param(544, "sound_speed_factor"),
    fn(545, "sound_tone", K::Sound, {}, kSoundToneParams),
    param(546, "sound_tone_frequency"),
    param(547, "sound_tone_length"),
    fn(549, "map_width", K::Number, opt(T::Map)),
    fn(550, "map_height", K::Number, opt(T::Map)),
    param(551, "map_cell_x"),
    param(552, "map_cell_y"),
    param(553, "map_cell_map"),
    fn(554, "map_icon", K::Icon, {}, kMapCellParams),
    fn(555, "map_cell_num1", K::Number, {}, kMapCellParams),
    fn(556, "map_cell_num2", K::Number, {}, kMapCellParams),
    fn(557, "map_cell_num3", K::Number, {}, kMapCellParams),
    fn(558, "map_cell_flag1", K::Logic, {}, kMapCellParams),
    fn(559, "map_cell_flag2", K::Logic, {}, kMapCellParams),
    fn(560, "map_cell_flag3", K::Logic, {}, kMapCellParams),
    fn(561, "map_cell_flag4", K::Logic, {}, kMapCellParams),
    fn(562, "map_cell_flag5", K::Logic, {}, kMapCellParams),
    fn(563, "map_paste", K::Map, {}, kMapPasteParams),
    param(564, "map_paste_source"),
    param(565, "map_paste_x"),
    param(566, "map_paste_y"),
    param(567, "map_paste_width"),
    param(568, "map_paste_height"),
    cmd(570, "sprites_move_x", one(T::Number)),
    cmd(571, "sprites_move_y", one(T::Number)),
    also_cmd(fn(572, "sprite_area_left", K::Number), one(T::Number)),
    also_cmd(fn(573, "sprite_area_bottom", K::Number), one(T::Number)),
    also_cmd(fn(574, "sprite_area_right", K::Number), one(T::Number)),
    also_cmd(fn(575, "sprite_area_top", K::Number), one(T::Number)),
    also_cmd(fn(576, "console_on", K::Logic)),
    cmd(577, "console_write", one(T::Text)),
    fn(578, "console_read", K::Text),
    cmd(579, "console_error", one(T::Text)),
    fn(580, "command_line_param", K::Text, one(T::Number)),
    fn(581, "program_file", K::Text),
    cmd(582, "run_start", one(T::Text)),
    also_cmd(fn(583, "run_program", K::Number, one(T::Text)), one(T::Text)),
    fn(585, "joystick_x", K::Number, opt(T::Number)),
    fn(586, "joystick_y", K::Number, opt(T::Number)),
    fn(587, "joystick_z", K::Number, opt(T::Number)),
    fn(588, "joystick_button1", K::Logic, opt(T::Number)),
    fn(589, "joystick_button2", K::Logic, opt(T::Number)),
    fn(590, "joystick_button3", K::Logic, opt(T::Number)),
    fn(591, "joystick_button4", K::Logic, opt(T::Number)),
    also_cmd(fn(593, "window_item", K::Number), one(T::Number)),
    cmd(594, "item_delete", one(T::Number)),
    fn(595, "new_window", K::Number),
    also_cmd(fn(596, "item_x", K::Number), one(T::Number)),
    also_cmd(fn(597, "item_y", K::Number), one(T::Number)),
    also_cmd(fn(598, "item_width", K::Number), one(T::Number)),
    also_cmd(fn(599, "item_height", K::Number), one(T::Number)),
    also_cmd(fn(600, "item_text", K::Text), one(T::Text)),
    also_cmd(fn(601, "item_visible", K::Logic), opt(T::Logic)),
    also_cmd(fn(602, "item_disabled", K::Logic), opt(T::Logic)),
    fn(603, "new_button", K::Number),
    fn(604, "item_event", K::Logic),
    fn(605, "new_check_box", K::Number),
    fn(606, "new_edit", K::Number),
    fn(607, "new_radio_button", K::Number),
    fn(609, "new_memo", K::Number),
    also_cmd(fn(611, "item_checked", K::Logic), opt(T::Logic)),
    also_cmd(fn(612, "item_focus", K::Number), one(T::Number)),
    fn(613, "new_default_button", K::Number),
    fn(614, "new_icon_button", K::Number),
    fn(615, "new_group_box", K::Number),
    fn(616, "new_list_box", K::Number),
    fn(617, "new_label", K::Number),
    fn(618, "new_combo_list", K::Number),
    fn(619, "new_combo_edit", K::Number),
    also_cmd(fn(620, "item_font_system", K::Logic), opt(T::Logic)),
    also_cmd(fn(621, "item_font_fixed", K::Logic), opt(T::Logic)),
    fn(622, "new_radio_group", K::Number),
    cmd(624, "item_list_add", one(T::Text)),
    cmd(625, "item_list_clear"),
    fn(626, "new_combo_box", K::Number),
    fn(627, "new_check_box3", K::Number),
    also_cmd(fn(628, "item_third_state", K::Logic), opt(T::Logic)),
    fn(629, "new_window_plain", K::Number),
    also_cmd(fn(630, "item_icon", K::Icon), one(T::Icon)),
    fn(631, "new_icon_label", K::Number),
    also_cmd(fn(632, "sprite_file", K::Sprite), one(T::Sprite)),
    fn(633, "full_circle", K::Number),
    fn(634, "one_pixel", K::Number),
    fn(635, "minus_one", K::Number),
    refers(also_cmd(fn(636, "sprite_phase", K::Number), one(T::Number))),
};

// Number constants whose value is a key code: the Win32 virtual-key code, with the
// keyboard's own codes for the right-hand Shift, Ctrl and Alt and the keypad Enter.
struct KeyConst {
  // The item code, as stored in a program. It must be absent from kRows, because merge_rows adds a
  // row for it.
  int32_t code;
  // Becomes the name of the merged row, so it must differ from every name in kRows too;
  // names_unique checks both sources together.
  const char* name;
  // The number the constant stands for, which is unrelated to the item code: key_left has code 217
  // and value 37. It goes to constant_value only; the merged row does not hold it.
  int32_t key;
};

// Two runs of codes, 134 to 233 and 349 to 353, which fill the gaps marked in kRows. The order
// must be by item code, since find_row searches it by halves; the key values jump about freely, as
// key_0 with 48 follows key_9 with 57. A new key is added here alone and gets its row through
// merge_rows.
constexpr KeyConst kKeys[] = {
    {134, "key_f1", 112},          {135, "key_f2", 113},          {136, "key_f3", 114},
    {137, "key_f4", 115},          {138, "key_f5", 116},          {139, "key_f6", 117},
    {140, "key_f7", 118},          {141, "key_f8", 119},          {142, "key_f9", 120},
    {143, "key_f10", 121},         {144, "key_f11", 122},         {145, "key_f12", 123},
    {146, "key_a", 65},            {147, "key_b", 66},            {148, "key_c", 67},
    {149, "key_d", 68},            {150, "key_e", 69},            {151, "key_f", 70},
    {152, "key_g", 71},            {153, "key_h", 72},            {154, "key_i", 73},
    {155, "key_j", 74},            {156, "key_k", 75},            {157, "key_l", 76},
    {158, "key_m", 77},            {159, "key_n", 78},            {160, "key_o", 79},
    {161, "key_p", 80},            {162, "key_q", 81},            {163, "key_r", 82},
    {164, "key_s", 83},            {165, "key_t", 84},            {166, "key_u", 85},
    {167, "key_v", 86},            {168, "key_w", 87},            {169, "key_x", 88},
    {170, "key_y", 89},            {171, "key_z", 90},            {172, "key_pad_0", 96},
    {173, "key_pad_1", 97},        {174, "key_pad_2", 98},        {175, "key_pad_3", 99},
    {176, "key_pad_4", 100},       {177, "key_pad_5", 101},       {178, "key_pad_6", 102},
    {179, "key_pad_7", 103},       {180, "key_pad_8", 104},       {181, "key_pad_9", 105},
    {182, "key_pad_point", 110},   {183, "key_pad_plus", 107},    {184, "key_pad_minus", 109},
    {185, "key_pad_times", 106},   {186, "key_pad_divide", 111},  {187, "key_pad_enter", 173},
    {188, "key_num_lock", 144},    {189, "key_1", 49},            {190, "key_2", 50},
    {191, "key_3", 51},            {192, "key_4", 52},            {193, "key_5", 53},
    {194, "key_6", 54},            {195, "key_7", 55},            {196, "key_8", 56},
    {197, "key_9", 57},            {198, "key_0", 48},            {199, "key_grave", 192},
    {200, "key_minus", 189},       {201, "key_equals", 187},      {202, "key_backslash", 220},
    {203, "key_left_bracket", 219}, {204, "key_right_bracket", 221}, {205, "key_semicolon", 186},
    {206, "key_apostrophe", 222},  {207, "key_comma", 188},       {208, "key_full_stop", 190},
    {209, "key_slash", 191},       {210, "key_esc", 27},          {211, "key_tab", 9},
    {212, "key_caps_lock", 20},    {213, "key_windows", 91},      {214, "key_backspace", 8},
    {215, "key_enter", 13},        {216, "key_menu", 93},         {217, "key_left", 37},
    {218, "key_right", 39},        {219, "key_up", 38},           {220, "key_down", 40},
    {221, "key_insert", 45},       {222, "key_delete", 46},       {223, "key_home", 36},
    {224, "key_end", 35},          {225, "key_page_up", 33},      {226, "key_page_down", 34},
    {227, "key_print_screen", 42}, {228, "key_scroll_lock", 145}, {229, "key_pause", 19},
    {230, "key_shift", 16},        {231, "key_ctrl", 17},         {232, "key_alt", 18},
    {233, "key_space", 32},        {349, "key_none", 0},          {350, "key_windows_right", 92},
    {351, "key_shift_right", 161}, {352, "key_ctrl_right", 163},  {353, "key_alt_right", 165},
};

// The other named number constants.
struct NumberConst {
  // The code of an item that already has a row in kRows, which is why no name is kept here. A code
  // without such a row would compile and still be answered by constant_value, as the checks below
  // look only at the order.
  int32_t code;
  // A double, as the angles and the 1/32 of one_pixel are not whole numbers.
  double value;
};

// Codes 113 to 120 are eight directions in radians, an eighth of a turn apart and counted from
// right through up: code c has (c - 113) times pi/4. So dir_up, 115, is 2 * pi/4 = 1.5708 and
// dir_down, 119, is 6 * pi/4 = 4.7124. Code 633 is the full turn, 2 * pi. Code 634 is 1/32, one
// pixel of a 32-pixel field when lengths are counted in fields.
constexpr NumberConst kNumberConsts[] = {
    {17, 0}, {18, 1}, {19, 2}, {20, 3}, {21, 4}, {22, 5}, {23, 6}, {24, 7}, {25, 8}, {26, 9},
    {98, 3.141592653589793},
    {105, 2.718281828459045},
    {113, 0},
    {114, 0.7853981633974483},
    {115, 1.5707963267948966},
    {116, 2.356194490192345},
    {117, 3.141592653589793},
    {118, 3.9269908169872414},
    {119, 4.71238898038469},
    {120, 5.497787143782138},
    {633, 6.283185307179586},
    {634, 0.03125},
    {635, -1},
};

// The exact size of the merged table. It is a plain sum because no code may stand in both sources,
// and it follows by itself when a row is added to either.
constexpr std::size_t kFuncCount = std::size(kRows) + std::size(kKeys);

// Merges the key constants into the other rows, keeping code order.
constexpr std::array<FuncDef, kFuncCount> merge_rows() {
  // The empty braces give the elements a value at once; the loop then overwrites every one of
  // them, so no blank row is left.
  std::array<FuncDef, kFuncCount> out{};
  // r and k are the next unused positions in kRows and kKeys. Each pass moves exactly one of them
  // forward, and there are as many passes as rows in both, so both end at the end of their tables.
  std::size_t r = 0, k = 0;
  for (FuncDef& slot : out) {
    // Both bounds are tested before the element is read; in a constant expression a read past the
    // end would stop the build. After char_read (126) the next plain row is 235, so the keys from
    // 134 to 233 go in one after the other. Then 349 is not below 235, and plain rows follow up to
    // 348 before the last five keys are taken. With equal codes the plain row goes first and the
    // key right after it, where codes_ascending finds the pair.
    bool take_key = k < std::size(kKeys) && (r == std::size(kRows) || kKeys[k].code < kRows[r].code);
    if (take_key) {
      // A key constant becomes an ordinary number expression without operand, parameters or
      // command use. That makes is_expression_of accept it as a Number through its kind, with no
      // special case.
      slot = fn(kKeys[k].code, kKeys[k].name, K::Number);
      ++k;
    } else {
      // Also reached when the keys have run out. r is then still inside kRows, because a slot
      // remains to be filled and only plain rows are left to fill it.
      slot = kRows[r++];
    }
  }
  // Sorted by code only if both sources were, since merging keeps the order within each of them.
  return out;
}

// Built once by the compiler and never changed. The lookups below hand out pointers and views into
// this array, so those stay valid for the whole run and nobody has to free them.
constexpr std::array<FuncDef, kFuncCount> kFuncs = merge_rows();

// Compares the merged neighbours strictly, so one test covers three mistakes: a row out of place,
// a code used twice in one table and a code used in both. kRows needs no check of its own, because
// two of its rows in the wrong order stay so after merging.
constexpr bool codes_ascending() {
  for (std::size_t i = 1; i < kFuncCount; ++i)
    if (kFuncs[i - 1].code >= kFuncs[i].code) return false;
  // Reached only if each code is above the one before it, which also rules out equal codes that
  // are not neighbours.
  return true;
}
// func_by_code relies on this. With rows out of order its binary search could miss an item that
// exists, and with a code used twice it would find just the first of the two rows.
static_assert(codes_ascending(), "func codes must be unique and in ascending order");

// The same test for the tables outside kFuncs. Taking the array by reference keeps its length N in
// the type, so the caller passes no size; any row type with a code member will do.
template <typename Row, std::size_t N>
constexpr bool ascending(const Row (&rows)[N]) {
  for (std::size_t i = 1; i < N; ++i)
    if (rows[i - 1].code >= rows[i].code) return false;
  // A table of a single row passes as well, since the loop starts at the second one.
  return true;
}
// kKeys is checked here although its codes are also part of kFuncs, because find_row searches the
// original table directly. kNumberConsts is not merged into anything, so this is its only check.
static_assert(ascending(kKeys) && ascending(kNumberConsts), "constant tables are searched by code");

// Positions in kFuncs, ordered by name.
constexpr std::array<uint16_t, kFuncCount> sort_by_name() {
  // Sixteen bits are enough for a position: the table has a few hundred rows. Should it ever pass
  // 65536, the cast below would wrap around and the index would point to wrong rows.
  std::array<uint16_t, kFuncCount> order{};
  // Starts with the positions in code order. Sorting then moves these numbers only, so kFuncs
  // itself stays ordered by code.
  for (std::size_t i = 0; i < kFuncCount; ++i) order[i] = static_cast<uint16_t>(i);
  // Compares the texts through string_view. The names are plain character pointers, and comparing
  // those directly would compare addresses. func_by_name must use the same order, otherwise its
  // search would look in the wrong half.
  std::sort(order.begin(), order.end(), [](uint16_t a, uint16_t b) {
    return std::string_view(kFuncs[a].name) < std::string_view(kFuncs[b].name);
  });
  // Holds each position exactly once, as sorting only rearranges them.
  return order;
}

// Leads from a rank among the names to a position in kFuncs: the first entry is the position of
// abs, code 101, not the code itself. It is derived from the table, so a new or renamed row needs
// no change here.
constexpr std::array<uint16_t, kFuncCount> kByName = sort_by_name();

// Equal names end up next to each other once sorted, so comparing neighbours is enough to find a
// repeated name wherever its two rows stand in code order.
constexpr bool names_unique() {
  for (std::size_t i = 1; i < kFuncCount; ++i)
    if (std::string_view(kFuncs[kByName[i - 1]].name) == std::string_view(kFuncs[kByName[i]].name))
      return false;
  // No two neighbours are equal, hence no two names at all.
  return true;
}
// With a repeated name func_by_name could reach only one of the rows, and the other item would be
// out of reach by name.
static_assert(names_unique(), "func names must be unique");

// Finds the row of a code in one of the small constant tables, or returns null. The table has to
// be in ascending code order, which the assertion on kKeys and kNumberConsts guarantees for both
// tables it is used with.
template <typename Row, std::size_t N>
constexpr const Row* find_row(const Row (&rows)[N], int32_t code) {
  // Stops at the first row whose code is not below the wanted one. That need not be a match: in
  // kNumberConsts code 27, the decimal point, lands on the row of 98.
  const Row* it = std::lower_bound(std::begin(rows), std::end(rows), code,
                                   [](const Row& row, int32_t c) { return row.code < c; });
  // The end has to be ruled out before the row is read, as a code above the last one gives the end
  // position. The comparison then turns a near miss such as 27 landing on 98 into null.
  return it != std::end(rows) && it->code == code ? it : nullptr;
}

}  // namespace

// A view of the merged table, key constants included, in ascending code order. It stays valid for
// the whole run.
std::span<const FuncDef> all_funcs() { return kFuncs; }

// Returns null for a code without a row, so callers must test the result. Unlike find_param it
// does not take kParamCodeBase off first; a code that carries the base has to be reduced by the
// caller.
const FuncDef* func_by_code(int32_t code) {
  const FuncDef* it = std::lower_bound(kFuncs.begin(), kFuncs.end(), code,
                                       [](const FuncDef& def, int32_t c) { return def.code < c; });
  // The codes have gaps, so the row found may belong to the next item: 50 lands on text, code 51,
  // and gives null. A negative code lands on the first row and fails the same comparison.
  return it != kFuncs.end() && it->code == code ? it : nullptr;
}

// The match is exact, upper and lower case included. name needs no terminating zero, because it is
// compared by its length, and it is not kept after the call.
const FuncDef* func_by_name(std::string_view name) {
  // The elements searched are positions, not names, so the comparison first goes through kFuncs to
  // the text. An empty name lands on the first entry and is refused by the test below.
  auto it = std::lower_bound(kByName.begin(), kByName.end(), name, [](uint16_t index, std::string_view n) {
    return std::string_view(kFuncs[index].name) < n;
  });
  // The end must be tested first, since a name sorted after all others gives no entry to read. The
  // second test refuses a mere neighbour: map_ico would land on map_icon.
  if (it == kByName.end() || std::string_view(kFuncs[*it].name) != name) return nullptr;
  // Goes through the index once more, so the caller gets the same row that func_by_code returns
  // for this item.
  return &kFuncs[*it];
}

// Goes by the command flag and not by the kind. number (43) is a command although its kind is
// Number, and function (47) although it is a declaration; key_pressed (124) is not.
bool is_command(int32_t code) {
  const FuncDef* def = func_by_code(code);
  // An unknown code counts as no command, and the null test has to come before the flag is read.
  return def != nullptr && def->command;
}

// Finds the entry with the type and default of one parameter of def. The result points into the
// constant list that def views and is null when the element has no such parameter. Asking case for
// case_value, 12, gives null, as its list holds only the default branch, 15.
const ParamDef* find_param(const FuncDef& def, int32_t code) {
  // Accepts a parameter code in both forms, with the base added or without. Below the base the
  // code is used as it is, so callers need not know which form they hold.
  if (code >= kParamCodeBase) code -= kParamCodeBase;
  // A plain scan, because the lists are in fetching order and not sorted. The longest, that of
  // draw_text, has 13 entries.
  for (const ParamDef& p : def.params)
    if (p.code == code) return &p;
  // Also the result for every item without a parameter list, whose loop has nothing to visit.
  return nullptr;
}

// Translates the type that a parameter or operand asks for into the kind that an item yields, so
// that the two can be compared, for instance through is_expression_of.
FuncKind kind_of(ParamType type) {
  // There is no default label, so a compiler that warns about incomplete switches can name a
  // ParamType that was added without a case here.
  switch (type) {
    case ParamType::Command: return FuncKind::Command;
    case ParamType::Number: return FuncKind::Number;
    case ParamType::Logic: return FuncKind::Logic;
    case ParamType::Text: return FuncKind::Text;
    case ParamType::Icon: return FuncKind::Icon;
    case ParamType::Picture: return FuncKind::Picture;
    case ParamType::Map: return FuncKind::Map;
    case ParamType::Sprite: return FuncKind::Sprite;
    case ParamType::Sound: return FuncKind::Sound;
    case ParamType::Music: return FuncKind::Music;
  }
  // Reached only with a value that none of the cases lists.
  return FuncKind::Command;
}

// Tells whether the item can stand where a value of the given kind is wanted. It looks at the item
// alone; operands and parameters are not examined.
bool is_expression_of(int32_t code, FuncKind result) {
  // Relies on the order of the enumerators in FuncKind: the kinds that are values have to lie from
  // Number to Music. Anything outside is refused before the comparison of kinds below, which would
  // otherwise accept a structure item when asked for Structure.
  if (result < FuncKind::Number || result > FuncKind::Music) return false;
  const FuncDef* def = func_by_code(code);
  // An unknown code is no expression of any kind, and the row must exist before its kind is read.
  if (def == nullptr) return false;
  // Settles the ordinary case, key constants included, since merge_rows gave them kind Number.
  if (def->kind == result) return true;
  // The function item has kind Declaration and so never matches above. It is accepted for every
  // value kind, and what the called function really returns is not checked here.
  if (code == 47) return true;  // a user function returning this kind
  // A digit item is accepted as a number only if it has a value of its own. num_1, code 18, is in
  // kNumberConsts and passes; num_point, code 27, is not and fails, since it means something only
  // inside a written number.
  return result == FuncKind::Number && def->kind == FuncKind::Digit && find_row(kNumberConsts, code);
}

// Gives the value of an item that is a constant by itself. Callers have to test whether there is a
// result and not whether it is zero, because num_0, dir_right and key_none all have the value 0.
std::optional<double> constant_value(int32_t code) {
  // No code stands in both tables, so the order of the two searches does not affect the result.
  if (const NumberConst* c = find_row(kNumberConsts, code)) return c->value;
  // The key code is a whole number and becomes a double here without loss: key_enter, code 215,
  // gives 13.0.
  if (const KeyConst* k = find_row(kKeys, code)) return k->key;
  // The answer for everything else, including numbers that are worked out at run time such as
  // random (104), and for codes without a row.
  return std::nullopt;
}

}  // namespace mokel
