/*
 * Binds the window-item functions to the numeric codes the compiler knows them by. Each handler
 * runs its operand, if it has one, and passes the value to a function of window_items.h. There is
 * one table per result type, and add_item_rows registers each under its type, so one code can
 * stand in several: 596 as a command sets x, as a number function it reads x.
 */
#include "items/item_rows.h"

#include "items/window_items.h"

namespace mokel {
namespace {

using Num = long double;
using E = ExprType;

// ---- Creation --------------------------------------------------------------------------------

template <int32_t Kind>
Num exec_new_item() {
  // The kind is a template argument, so each kind has a handler of its own and the row needs no
  // operand. The new item's number is the result, or -1 when create_item refuses.
  return create_item(Kind);
}

// ---- Commands --------------------------------------------------------------------------------

double number_operand() { return static_cast<double>(run_number()); }

// The operand is run before the item function looks up the current item. With an operand that
// itself creates an item, such as code 603, exec_item_x therefore moves the new item.
void exec_window_item() { select_item(number_operand()); }
void exec_item_delete() { delete_item(number_operand()); }
void exec_item_x() { set_item_x(number_operand()); }
void exec_item_y() { set_item_y(number_operand()); }
void exec_item_width() { set_item_width(number_operand()); }
void exec_item_height() { set_item_height(number_operand()); }
void exec_item_focus() { focus_item(number_operand()); }

void exec_item_text() {
  Text t;
  run_value(t);
  set_item_text(t);
}
void exec_item_list_add() {
  Text t;
  run_value(t);
  item_list_add(t);
}
void exec_item_list_clear() { item_list_clear(); }
void exec_item_icon() {
  Icon icon;
  run_value(icon);
  set_item_icon(icon);
}

// Sets the flag to the operand's truth value: any nonzero result counts as on, and set_item_flag
// does nothing when the flag already has that state.
template <ItemFlag F>
void exec_set_flag() {
  const bool on = run_logic() != 0;
  set_item_flag(F, false, on);
}
// Reads no operand. The third argument has no effect when toggling.
template <ItemFlag F>
void exec_toggle_flag() {
  set_item_flag(F, true, false);
}

// ---- Queries ---------------------------------------------------------------------------------

Num exec_current_item() { return current_item(); }
Num exec_item_x_query() { return item_x_fields(); }
Num exec_item_y_query() { return item_y_fields(); }
Num exec_item_width_query() { return item_width_fields(); }
Num exec_item_height_query() { return item_height_fields(); }
Num exec_focused_item() { return focused_item(); }

template <ItemFlag F>
uint8_t exec_flag() {
  return item_flag(F) ? 1 : 0;
}
// Asking takes the event: a second query gives 0 until the user acts on the item again.
uint8_t exec_item_event() { return take_item_event() ? 1 : 0; }

void exec_item_text_query(Text& out) { item_text(out); }
void exec_item_icon_query(Icon& out) { item_icon(out); }

CompileRow row(int32_t code, Form form, E operand, HandlerRef h, HandlerRef h2 = nullptr) {
  CompileRow r;
  r.code = code;
  r.form = form;
  r.operand = operand;
  r.handler = h;
  r.handler2 = h2;
  return r;
}
// E::Number only fills the field here, since these handlers read no operand. It does not give the
// result type either: the logic, text and icon tables use the same helper.
CompileRow none(int32_t code, HandlerRef h) { return row(code, Form::None, E::Number, h); }
CompileRow number_cmd(int32_t code, HandlerRef h) { return row(code, Form::Operand, E::Number, h); }
// The first handler reads a logic operand and the second reads none, which is why the form with an
// optional operand needs both.
template <ItemFlag F>
CompileRow flag_cmd(int32_t code) {
  return row(code, Form::OptionalOperand, E::Logic, exec_set_flag<F>, exec_toggle_flag<F>);
}

// Most of these codes come back in the query tables below, where they read what they set here. A
// changed code must be changed in both places.
const CompileRow kCommandRows[] = {
    number_cmd(593, exec_window_item),
    number_cmd(594, exec_item_delete),
    number_cmd(596, exec_item_x),
    number_cmd(597, exec_item_y),
    number_cmd(598, exec_item_width),
    number_cmd(599, exec_item_height),
    number_cmd(612, exec_item_focus),
    row(600, Form::Operand, E::Text, exec_item_text),
    row(624, Form::Operand, E::Text, exec_item_list_add),
    none(625, exec_item_list_clear),
    row(630, Form::Operand, E::Icon, exec_item_icon),
    flag_cmd<ItemFlag::Visible>(601),
    flag_cmd<ItemFlag::Disabled>(602),
    flag_cmd<ItemFlag::Checked>(611),
    flag_cmd<ItemFlag::FontSystem>(620),
    flag_cmd<ItemFlag::FontFixed>(621),
    flag_cmd<ItemFlag::ThirdState>(628),
};

// The creating codes do not follow the order of the kinds, so each row names its kind itself: 613
// calls create_item(kItemDefaultButton).
const CompileRow kNumberRows[] = {
    none(593, exec_current_item),
    none(596, exec_item_x_query),
    none(597, exec_item_y_query),
    none(598, exec_item_width_query),
    none(599, exec_item_height_query),
    none(612, exec_focused_item),
    none(595, exec_new_item<kItemWindow>),
    none(629, exec_new_item<kItemPlainWindow>),
    none(603, exec_new_item<kItemButton>),
    none(613, exec_new_item<kItemDefaultButton>),
    none(614, exec_new_item<kItemIconButton>),
    none(605, exec_new_item<kItemCheckBox>),
    none(627, exec_new_item<kItemCheckBox3>),
    none(607, exec_new_item<kItemRadioButton>),
    none(622, exec_new_item<kItemRadioGroup>),
    none(606, exec_new_item<kItemEdit>),
    none(609, exec_new_item<kItemMemo>),
    none(615, exec_new_item<kItemGroupBox>),
    none(616, exec_new_item<kItemListBox>),
    none(617, exec_new_item<kItemLabel>),
    none(618, exec_new_item<kItemComboList>),
    none(619, exec_new_item<kItemComboEdit>),
    none(626, exec_new_item<kItemComboBox>),
    none(631, exec_new_item<kItemIconLabel>),
};

// The flag codes match the flag_cmd rows above; 604 has no command, because events are only read.
const CompileRow kLogicRows[] = {
    none(601, exec_flag<ItemFlag::Visible>),
    none(602, exec_flag<ItemFlag::Disabled>),
    none(604, exec_item_event),
    none(611, exec_flag<ItemFlag::Checked>),
    none(628, exec_flag<ItemFlag::ThirdState>),
    none(620, exec_flag<ItemFlag::FontSystem>),
    none(621, exec_flag<ItemFlag::FontFixed>),
};

const CompileRow kTextRows[] = {none(600, exec_item_text_query)};
const CompileRow kIconRows[] = {none(630, exec_item_icon_query)};

}  // namespace

// The spans point at constant arrays of static lifetime, so callers may keep them.
std::span<const CompileRow> item_command_rows() { return kCommandRows; }
std::span<const CompileRow> item_number_rows() { return kNumberRows; }
std::span<const CompileRow> item_logic_rows() { return kLogicRows; }
std::span<const CompileRow> item_text_rows() { return kTextRows; }
std::span<const CompileRow> item_icon_rows() { return kIconRows; }

void add_item_rows() {
  add_compile_rows(E::Command, item_command_rows());
  add_compile_rows(E::Number, item_number_rows());
  add_compile_rows(E::Logic, item_logic_rows());
  add_compile_rows(E::Text, item_text_rows());
  add_compile_rows(E::Icon, item_icon_rows());
}

}  // namespace mokel
