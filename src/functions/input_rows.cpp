// Handlers and compile rows of the input elements.
#include "functions/input_rows.h"

#include "exec/compiler.h"
#include "exec/exec.h"
#include "image/image_format.h"
#include "input/input_state.h"
#include "input/joystick.h"
#include "scene/scene.h"
#include "text/number_text.h"
#include "text/text.h"
#include "ui/console.h"

namespace mokel {
namespace {

using Num = long double;
using E = ExprType;
// The specs and rows below write a parameter's code as an offset from this base, so P + 363 is
// parameter 363.
constexpr int32_t P = kParamCodeBase;

// ---- Keys and characters -------------------------------------------------------------------

// In console mode and while the window items have the keyboard nothing reaches the key and
// character rings, so a wait would never end.
bool keyboard_elsewhere() { return console_state().console_mode || scene().item_mode; }

// Waits for an entry of a ring and takes it; false when none came (the program must end, or
// the keyboard is elsewhere).
template <class T, bool (*Take)(T&)>
bool wait_and_take(T& out) {
  // Three things end the loop: a raised flag, an entry taken, or a keyboard that is elsewhere. The
  // order of the tests matters, as the steps below explain.
  while (true) {
    // With a flag raised, Take runs once more and its result is the answer, so the program can end
    // without another pass through the message hook.
    if (exec_flags != 0) return Take(out);
    // Taking comes before the keyboard_elsewhere test, so an entry already in the ring is
    // delivered even in console mode; only an empty ring gives up there.
    if (Take(out)) return true;
    if (keyboard_elsewhere()) return false;
    exec_hooks().wait_message();
  }
}

// Gives take_key the shape wait_and_take needs: a bool that tells "no key" apart from any code.
// `code` is left as it was when nothing waits.
bool take_key_code(int32_t& code) {
  if (!key_waiting()) return false;
  code = take_key();
  return true;
}

// Does not wait and does not ask key_waiting first, so with no key the result is whatever take_key
// returns.
Num exec_key_read() { return take_key(); }
Num exec_key_wait() {
  int32_t code = 0;
  // A wait that ended without a key gives 0.
  return wait_and_take<int32_t, take_key_code>(code) ? code : 0;
}
// The command form drops the key it took, so a later key query does not get that key again.
void exec_key_wait_command() {
  int32_t code = 0;
  wait_and_take<int32_t, take_key_code>(code);
}

// The length is passed because c is a lone byte with no terminator after it. Without a character
// the text is cleared, so nothing from an earlier value of `out` remains.
void one_char(Text& out, bool got, uint8_t c) {
  if (got) out.assign(reinterpret_cast<const char*>(&c), 1);
  else out.clear();
}
void exec_char_read(Text& out) {
  uint8_t c = 0;
  const bool got = take_char(c);
  one_char(out, got, c);
}
void exec_char_wait(Text& out) {
  uint8_t c = 0;
  const bool got = wait_and_take<uint8_t, take_char>(c);
  one_char(out, got, c);
}
void exec_char_wait_command() {
  uint8_t c = 0;
  wait_and_take<uint8_t, take_char>(c);
}

uint8_t exec_key_pressed() {
  // The key code is the operand rounded to an integer, so 64.8 asks for key 65.
  const int32_t code = nearest_int(double(run_number()));
  return key_pressed(code, exec_hooks().paused()) ? 1 : 0;
}

// ---- Lock keys -----------------------------------------------------------------------------

template <int32_t kVk>
uint8_t exec_lock_on() {
  // The key is a template argument, which gives each lock row a handler of its own with no operand
  // to read.
  return lock_on(kVk) ? 1 : 0;
}
template <int32_t kVk>
void exec_set_lock() {
  // The operand is the wanted state, not a toggle: true turns the lock on, false turns it off.
  set_lock(kVk, run_logic() != 0);
}

// ---- Mouse ---------------------------------------------------------------------------------

Num exec_mouse_x() { return input_state().mouse_fx; }
Num exec_mouse_y() { return input_state().mouse_fy; }
uint8_t exec_mouse_left() { return input_state().left ? 1 : 0; }
uint8_t exec_mouse_right() { return input_state().right ? 1 : 0; }

template <MouseLatch kLatch>
uint8_t exec_mouse_latch() {
  return take_mouse_latch(kLatch) ? 1 : 0;
}

// x <= mouse x < x + width and y <= mouse y < y + height, in fields.
uint8_t exec_mouse_in_area() {
  // All four operands are run before anything is compared, in the order of kMouseAreaParams.
  // Running them inside the && chain would leave some unrun, with the cursor still standing on
  // them.
  const double x = double(run_number()), y = double(run_number());
  const double w = double(run_number()), h = double(run_number());
  const InputState& s = input_state();
  // The far edges are excluded: x 10 with width 5 covers 10 up to, but not including, 15. Two
  // adjoining areas therefore never both match, and a zero or negative width or height matches
  // nothing.
  return x <= s.mouse_fx && s.mouse_fx < x + w && y <= s.mouse_fy && s.mouse_fy < y + h ? 1 : 0;
}

// ---- Joysticks -----------------------------------------------------------------------------

// The joystick a query names, read for this tick; null outside 0 .. 3.
const Joystick* joystick_of(double number) {
  const int32_t j = nearest_int(number);
  // The range test comes before the poll and the array access, as the number comes straight from
  // the program.
  if (j < 0 || j >= kJoystickCount) return nullptr;
  poll_joystick(j);
  return &joysticks().sticks[j];
}

template <int kAxis>
Num exec_joystick_axis() {
  const Joystick* j = joystick_of(double(run_number()));
  // A joystick number out of range reads as a centred axis, 0, rather than an error.
  return j != nullptr ? j->axes[kAxis] : 0.0;
}
template <int kAxis>
Num exec_joystick0_axis() {
  // No null test is needed, as 0 is within joystick_of's range.
  return joystick_of(0)->axes[kAxis];
}
template <int kButton>
uint8_t exec_joystick_button() {
  const Joystick* j = joystick_of(double(run_number()));
  return j != nullptr && j->buttons[kButton] ? 1 : 0;
}
template <int kButton>
uint8_t exec_joystick0_button() {
  return joystick_of(0)->buttons[kButton] ? 1 : 0;
}

// ---- Rows ----------------------------------------------------------------------------------

constexpr ParamSpec kMouseAreaParams[] = {
    {P + 363, E::Number, 0}, {P + 364, E::Number, 0}, {P + 365, E::Number, 2000000}, {P + 366, E::Number, 2000000}};

CompileRow none(int32_t code, HandlerRef h) { return {.code = code, .form = Form::None, .handler = h}; }
CompileRow logic_operand(int32_t code, HandlerRef h) {
  return {.code = code, .form = Form::Operand, .operand = E::Logic, .handler = h};
}
// A joystick query: the joystick's number as an optional operand, joystick 0 without it.
CompileRow joystick(int32_t code, HandlerRef with, HandlerRef without) {
  // `with` runs when the number is written and `without` when it is left out, so the second must
  // not read an operand.
  return {.code = code, .form = Form::OptionalOperand, .operand = E::Number, .handler = with, .handler2 = without};
}

// Codes 347, 348 and 354 to 357 also stand in the value tables below. As a command a code waits or
// sets; as a value it returns the key, the character or the lock's state.
const CompileRow kCommandRows[] = {
    none(347, exec_key_wait_command),
    none(348, exec_char_wait_command),
    logic_operand(354, exec_set_lock<144>),
    logic_operand(355, exec_set_lock<20>),
    logic_operand(356, exec_set_lock<145>),
    logic_operand(357, exec_set_lock<45>),
};

const CompileRow kNumberRows[] = {
    none(125, exec_key_read),
    none(347, exec_key_wait),
    none(237, exec_mouse_x),
    none(238, exec_mouse_y),
    joystick(585, exec_joystick_axis<0>, exec_joystick0_axis<0>),
    joystick(586, exec_joystick_axis<1>, exec_joystick0_axis<1>),
    joystick(587, exec_joystick_axis<2>, exec_joystick0_axis<2>),
};

const CompileRow kLogicRows[] = {
    {.code = 124, .form = Form::Operand, .operand = E::Number, .handler = exec_key_pressed},
    none(354, exec_lock_on<144>),
    none(355, exec_lock_on<20>),
    none(356, exec_lock_on<145>),
    none(357, exec_lock_on<45>),
    none(235, exec_mouse_left),
    none(236, exec_mouse_right),
    none(358, exec_mouse_latch<MouseLatch::LeftClick>),
    none(359, exec_mouse_latch<MouseLatch::RightClick>),
    none(360, exec_mouse_latch<MouseLatch::LeftDouble>),
    none(361, exec_mouse_latch<MouseLatch::RightDouble>),
    {.code = 362, .form = Form::Params, .handler = exec_mouse_in_area, .params = kMouseAreaParams},
    joystick(588, exec_joystick_button<0>, exec_joystick0_button<0>),
    joystick(589, exec_joystick_button<1>, exec_joystick0_button<1>),
    joystick(590, exec_joystick_button<2>, exec_joystick0_button<2>),
    joystick(591, exec_joystick_button<3>, exec_joystick0_button<3>),
};

const CompileRow kTextRows[] = {
    none(126, exec_char_read),
    none(348, exec_char_wait),
};

}  // namespace

void add_input_rows() {
  // Each table goes in under its own expression type, which is what lets one code have a different
  // handler as a command and as a value.
  add_compile_rows(E::Command, kCommandRows);
  add_compile_rows(E::Number, kNumberRows);
  add_compile_rows(E::Logic, kLogicRows);
  add_compile_rows(E::Text, kTextRows);
}

}  // namespace mokel
