/*
 * Each handler pulls its operands by calling run_value, run_number or run_logic in turn, so the
 * order of those calls is the order in which the operands are evaluated. Sound-valued handlers
 * build their result in place in the caller's out, while commands and queries evaluate into a
 * local Sound and hand it to the mixer, the file writer or an accessor. The tables at the end tie
 * numeric codes to the handlers, and add_sound_rows registers each table under the type its
 * handlers yield.
 */
#include "sound/sound_rows.h"

#include "exec/exec.h"
#include "image/image_format.h"
#include "sound/mixer.h"
#include "sound/sound_files.h"
#include "text/number_text.h"

namespace mokel {
namespace {

// ---- sound-valued ---------------------------------------------------------------------------

void exec_sound_file_read(Sound& out) {
  // A failed read does not touch out, so without this an earlier value would survive as the
  // result.
  out.make_empty();
  read_sound_file(out);  // a failure leaves it empty
}

// The conversion is a template argument, so each one becomes a plain function that fits a table
// row without carrying data.
template <void (Sound::*Op)()>
void exec_convert(Sound& out) {
  run_value(out);
  (out.*Op)();
}

template <int32_t Rate>
void exec_rate(Sound& out) {
  run_value(out);
  out.set_rate(Rate);
}

// The first operand, with each further one joined to it in order.
void exec_sound_add(Sound& out) {
  // The item's data counts the operands after the first: with 2, one sound runs into out and two
  // more are appended; with 0, out is just the first.
  int32_t more = own_item().data;
  run_value(out);
  while (more-- > 0) {
    // A fresh sound each round, since append is given the previous one by move.
    Sound next;
    run_value(next);
    out.append(std::move(next));
  }
}
// Passes its operand through unchanged; it is the second handler of the list row, code 541.
void exec_sound_operand(Sound& out) { run_value(out); }

void exec_sound_speed(Sound& out) {
  run_value(out);
  out.speed(static_cast<double>(run_number()));
}

void exec_sound_tone(Sound& out) {
  // Two statements, not two calls inside the argument list, because C++ does not fix the order in
  // which arguments are evaluated.
  const double frequency = static_cast<double>(run_number());
  const double seconds = static_cast<double>(run_number());
  out.tone(frequency, seconds);
}

// ---- commands -------------------------------------------------------------------------------

void exec_sound_play() {
  // The operands run in the order of kPlayParams, while mixer_play takes loops and restart before
  // volume and balance, hence the locals. A loop count is rounded first, so 0.4 becomes 0, which
  // the mixer plays endlessly.
  Sound s;
  run_value(s);
  const double volume = static_cast<double>(run_number());
  const double balance = static_cast<double>(run_number());
  const int32_t loops = nearest_int(static_cast<double>(run_number()));
  const bool restart = run_logic() != 0;
  mixer_play(s, loops, restart, volume, balance);
}

// The mixer matches by the sound's record, so a separate sound with equal samples is not stopped.
void exec_sound_stop() {
  Sound s;
  run_value(s);
  mixer_stop(s);
}

void exec_sound_file_write() {
  Sound s;
  run_value(s);
  write_sound_file(s);
}

// ---- queries --------------------------------------------------------------------------------

Sound operand_sound() {
  Sound s;
  run_value(s);
  return s;
}
long double exec_sound_bits() { return operand_sound().bits(); }
long double exec_sound_rate() { return operand_sound().rate(); }
// Seconds: bytes over bytes a second, the divisor in whole numbers. A sound of a damaged
// image may have no bytes a second (rate or bits 0); its length is 0.
long double exec_sound_length() {
  const Sound s = operand_sound();
  // The product is formed in 64 bits. For 16-bit stereo at 22050 it is 2 * 2 * 22050 = 88200, so
  // 44100 bytes last 0.5 seconds.
  const int64_t per_second = int64_t{s.bits() / 8} * s.channels() * s.rate();
  if (per_second == 0) return 0;
  return static_cast<long double>(s.size()) / static_cast<long double>(per_second);
}
uint8_t exec_sound_stereo() { return operand_sound().channels() == 2 ? 1 : 0; }
// Turns 0 once the last pass has been mixed into a block, although the device may still be playing
// that block.
uint8_t exec_sound_playing() { return mixer_is_playing(operand_sound()) ? 1 : 0; }
// Asks for the open device, not for active channels, so it stays 1 after the last channel ends
// until the pump finds every block drained.
uint8_t exec_any_sound_playing() { return mixer_is_open() ? 1 : 0; }

constexpr int32_t P = kParamCodeBase;
// The entries stand in the order exec_sound_play runs them, not in the order of their codes: 384
// comes fourth. Reordering one side means reordering the other.
constexpr ParamSpec kPlayParams[] = {{P + 398, ExprType::Sound},
                                     {P + 399, ExprType::Number, 1},
                                     {P + 400, ExprType::Number, 0},
                                     {P + 384, ExprType::Number, 1},
                                     {P + 401, ExprType::Logic, 0, true}};
constexpr ParamSpec kSpeedParams[] = {{P + 543, ExprType::Sound}, {P + 544, ExprType::Number, 1}};
constexpr ParamSpec kToneParams[] = {{P + 546, ExprType::Number, 1000}, {P + 547, ExprType::Number, 1}};

// A row with one required sound operand; the handler may return a sound, a number, a logic value
// or nothing.
CompileRow sound_operand(int32_t code, HandlerRef h) {
  return {.code = code, .form = Form::Operand, .operand = ExprType::Sound, .handler = h};
}

// Code 479 is here as the read and in kCommandRows as the write; they do not clash because the
// tables are added under different types.
const CompileRow kValueRows[] = {
    {.code = 479, .form = Form::None, .handler = exec_sound_file_read},
    sound_operand(534, exec_convert<&Sound::to_8bit>),
    sound_operand(535, exec_convert<&Sound::to_16bit>),
    sound_operand(536, exec_convert<&Sound::to_stereo>),
    sound_operand(537, exec_convert<&Sound::to_mono>),
    sound_operand(538, exec_rate<11025>),
    sound_operand(539, exec_rate<22050>),
    sound_operand(540, exec_rate<44100>),
    {.code = 541, .form = Form::List, .operand = ExprType::Sound, .handler = exec_sound_add,
     .handler2 = exec_sound_operand},
    {.code = 542, .form = Form::Params, .handler = exec_sound_speed, .params = kSpeedParams},
    {.code = 545, .form = Form::Params, .handler = exec_sound_tone, .params = kToneParams},
};

const CompileRow kCommandRows[] = {
    {.code = 299, .form = Form::Params, .handler = exec_sound_play, .params = kPlayParams},
    {.code = 300, .form = Form::OptionalOperand, .operand = ExprType::Sound, .handler = exec_sound_stop,
     .handler2 = mixer_stop_all},
    sound_operand(479, exec_sound_file_write),
};

const CompileRow kNumberRows[] = {
    sound_operand(530, exec_sound_bits),
    sound_operand(531, exec_sound_rate),
    sound_operand(533, exec_sound_length),
};

const CompileRow kLogicRows[] = {
    sound_operand(532, exec_sound_stereo),
    {.code = 383, .form = Form::OptionalOperand, .operand = ExprType::Sound, .handler = exec_sound_playing,
     .handler2 = exec_any_sound_playing},
};

}  // namespace

std::span<const CompileRow> sound_value_rows() { return kValueRows; }
std::span<const CompileRow> sound_command_rows() { return kCommandRows; }
std::span<const CompileRow> sound_number_rows() { return kNumberRows; }
std::span<const CompileRow> sound_logic_rows() { return kLogicRows; }

// The rows are built through an ordinary function, so this must not be called from another file's
// static initializer, where they may not be filled yet.
void add_sound_rows() {
  add_compile_rows(ExprType::Sound, kValueRows);
  add_compile_rows(ExprType::Command, kCommandRows);
  add_compile_rows(ExprType::Number, kNumberRows);
  add_compile_rows(ExprType::Logic, kLogicRows);
}

}  // namespace mokel
