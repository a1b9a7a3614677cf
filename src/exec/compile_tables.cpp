// The engine's own rows of the compile tables: the command vocabulary of control structures,
// calls and assignments, and of every expression type the constants, variable reads and calls
// the control structures need. The function libraries add the remaining rows of each table
// with add_compile_rows().
#include <vector>

#include "exec/compiler.h"
#include "exec/control.h"
#include "exec/handlers.h"
#include "exec/program_walk.h"
#include "exec/value_slots.h"
#include "image/image_format.h"
#include "loader/loader.h"
#include "text/number_text.h"

namespace mokel {

// ---- Commands ------------------------------------------------------------------------------
//
// The engine's command rows: if 2, while 6, break 9, case 11, the assignments 43, 44, 45, 46,
// 48, 49, 51, 63, 246, the call 47, return 73, return_code 245, repeat 247, the sprite property
// commands 250, 251, 252, 254, 636, and list_index 256 and list_step 257.
//
// Rows the subsystems above the engine add (add_compile_rows(ExprType::Command, ...)), with
// their operand forms:
//   the figures, all from functions/figure_rows:
//   figures (none):            58 figure1_step, 59 figure1_left, 60 figure1_right,
//                              61 figure1_back, 68 figure2_step, 69 figure2_left,
//                              70 figure2_right, 71 figure2_back
//   figures (logic):           72 figure1_visible, 74 figure2_visible
//   figures (picture):         76 figure1_icon_ahead, 80 figure2_icon_ahead,
//                              385 figure1_icon_under, 386 figure2_icon_under
//   figures (number):          77 figure1_direction, 78 figure1_x, 79 figure1_y,
//                              81 figure2_direction, 82 figure2_x, 83 figure2_y,
//                              260 .. 265 figure1/2_cell_num1 .. 3
//   figures (logic):           266 .. 275 figure1/2_cell_flag1 .. 5
//   waiting:                   122 wait (optional number; core/timing_rows), 347 key_wait,
//                              348 char_wait (none; functions/input_rows)
//   window texts (text; ui/ui_rows):
//                              294 status_text, 295 caption_text
//   sound (parameters; sound/sound_rows):
//                              299 sound_play; 300 sound_stop (optional sound)
//   drawing (parameters; functions/drawing_rows):
//                              305 draw_point, 308 draw_line, 313 draw_rectangle,
//                              318 fill_rectangle, 323 flood_fill, 326 draw_circle,
//                              330 fill_circle, 334 fill_triangle, 341 draw_ball, 367 draw_text,
//                              387 background_disp, 397 background_shade
//   keyboard locks (logic; functions/input_rows):
//                              354 num_lock, 355 caps_lock, 356 scroll_lock, 357 insert_mode
//   music (music/music_rows):  410 music_play, 411 music_play_loop (music), 412 music_stop
//                              (none), 413 music_pause (optional logic), 415 music_position
//                              (number)
//   CD (music/music_rows):     427 cd_play (number, else 1), 428 cd_stop (none), 429 cd_pause
//                              (optional logic), 433 cd_position, 434 cd_track,
//                              436 cd_track_position (number), 529 cd_eject (optional logic)
//   files (text; files/file_rows):
//                              439 file_create, 441 file_delete, 448 file_read_name,
//                              449 file_write_name, 474 file_string, 475 file_line,
//                              476 file_text_fixed
//   files (none; files/file_rows): 450 file_copy, 451 file_move
//   files (logic; files/file_rows): 509 file_error
//   files (number; files/file_rows):
//                              466 .. 473 file_int8 .. file_double, 481 file_read_offset,
//                              482 file_write_offset, 508 file_size, 510 file_text_length,
//                              514 file_int24, 515 file_uint24
//   system (text; system/system_rows):
//                              440 dir_create, 443 current_dir, 446 disk_label
//   system (logic; system/system_rows):
//                              454 file_readonly, 455 file_hidden, 456 file_system,
//                              458 file_archive
//   system (number; system/system_rows):
//                              462 file_created, 463 file_accessed, 464 file_modified,
//                              484 time_now
//   media files:               477 icon_file (picture), 478 picture_file (background),
//                              632 sprite_file (sprite) (files/media_file_rows);
//                              479 sound_file (sound; sound/sound_rows), 480 music_file
//                              (music; music/music_rows)
//   dialogs (parameters; ui/ui_rows): 517 message_box
//   sprites area (number; functions/scene_rows):
//                              570 sprites_move_x, 571 sprites_move_y, 572 sprite_area_left,
//                              573 sprite_area_bottom, 574 sprite_area_right, 575 sprite_area_top
//   console (ui/ui_rows):      576 console_on (none), 577 console_write, 579 console_error (text)
//   processes (text; system/system_rows):
//                              582 run_start, 583 run_program
//   window items (items/item_rows):
//                              593 window_item, 594 item_delete, 596 item_x, 597 item_y,
//                              598 item_width, 599 item_height, 612 item_focus (number),
//                              600 item_text, 624 item_list_add (text), 625 item_list_clear
//                              (none), 630 item_icon (picture), 601 item_visible,
//                              602 item_disabled, 611 item_checked, 620 item_font_system,
//                              621 item_font_fixed, 628 item_third_state (optional logic)
//
// No row is missing: every command and function of the element table compiles in every form
// it has (`mokel elements` shows "yes" in its runs column for each of them).

std::span<const CompileRow> command_rows() {
  static const std::vector<CompileRow> rows = [] {
    std::vector<CompileRow> r;
    for (auto part : {control_rows(), call_rows(), variable_rows()}) r.insert(r.end(), part.begin(), part.end());
    return r;
  }();
  return rows;
}

// ---- Expressions ---------------------------------------------------------------------------

namespace {

constexpr int32_t kFuncNum = 16;
constexpr int32_t kFuncNum0 = kFuncNumDigit0;
constexpr int32_t kFuncTextConst = 64;
constexpr int32_t kFuncTrue = 65;
constexpr int32_t kFuncFalse = 66;

// A num constant: its digits, else its own name; a lone minus sign means -1.
bool compile_num(int32_t i, const CompileRow&) {
  emit_number(numeric_constant(program_block(), i));
  return true;
}

// A text constant: the item's name, copied into a new entry of the text store when compiled.
bool compile_text_const(int32_t i, const CompileRow&) {
  const int32_t entry = text_buf().append_copy_of(program_block().records[i].name_index);
  emit(variable_handlers(ValueType::Text).read[kGlobal], entry);
  return true;
}

// Two operand-list rows the control structures' tests lean on; the number and logic function
// libraries replace them with their own rows of the same codes.
long double exec_sum() {
  int32_t n = own_item().data;
  long double a = run_number();
  while (n-- > 0) a += run_number();
  return a;
}
long double exec_number_operand() { return run_number(); }

// less: each adjacent pair ascending; stops at the first pair that is not, skipping the rest.
uint8_t exec_less() {
  int32_t more = own_item().data;
  double p = double(run_number());
  while (more-- > 0) {
    const double q = double(run_number());
    if (!(p < q)) {
      if (more > 0) exec_cursor += exec_cursor->jump;
      return 0;
    }
    p = q;
  }
  return 1;
}
uint8_t exec_less_than_zero() { return double(run_number()) < 0 ? 1 : 0; }

CompileRow read_row(ValueType t) {
  return {.code = func_code_of(t), .form = Form::Custom, .custom = compile_variable_read, .arg = int32_t(t)};
}
CompileRow call_row(ValueType t) {
  return {.code = kFuncFunction, .form = Form::Custom, .custom = compile_call_row, .arg = kParamCodeBase + func_code_of(t)};
}

std::vector<CompileRow> value_rows(ValueType t) { return {read_row(t), call_row(t)}; }

}  // namespace

std::span<const CompileRow> number_rows() {
  static const std::vector<CompileRow> rows = [] {
    std::vector<CompileRow> r = value_rows(ValueType::Number);
    r.push_back({.code = kFuncNum, .form = Form::Custom, .custom = compile_num});
    for (int d = 0; d <= 9; d++) r.push_back({.code = kFuncNum0 + d, .form = Form::Constant, .number = double(d)});
    r.push_back({.code = 39, .form = Form::List, .operand = ExprType::Number, .handler = exec_sum, .handler2 = exec_number_operand});
    for (const CompileRow& row : list_read_rows()) r.push_back(row);
    return r;
  }();
  return rows;
}

std::span<const CompileRow> logic_rows() {
  static const std::vector<CompileRow> rows = [] {
    std::vector<CompileRow> r = value_rows(ValueType::Logic);
    r.push_back({.code = kFuncTrue, .form = Form::None, .handler = exec_logic_true});
    r.push_back({.code = kFuncFalse, .form = Form::None, .handler = exec_logic_false});
    r.push_back({.code = 34, .form = Form::List, .operand = ExprType::Number, .handler = exec_less, .handler2 = exec_less_than_zero});
    return r;
  }();
  return rows;
}

std::span<const CompileRow> text_rows() {
  static const std::vector<CompileRow> rows = [] {
    std::vector<CompileRow> r = value_rows(ValueType::Text);
    r.push_back({.code = kFuncTextConst, .form = Form::Custom, .custom = compile_text_const});
    return r;
  }();
  return rows;
}

std::span<const CompileRow> media_rows(ExprType t) {
  static const std::vector<CompileRow> icon = value_rows(ValueType::Icon);
  static const std::vector<CompileRow> picture = value_rows(ValueType::Picture);
  static const std::vector<CompileRow> map = value_rows(ValueType::Map);
  static const std::vector<CompileRow> sprite = value_rows(ValueType::Sprite);
  static const std::vector<CompileRow> sound = value_rows(ValueType::Sound);
  static const std::vector<CompileRow> music = value_rows(ValueType::Music);
  switch (t) {
    case ExprType::Icon: return icon;
    case ExprType::Picture: return picture;
    case ExprType::Map: return map;
    case ExprType::Sprite: return sprite;
    case ExprType::Sound: return sound;
    case ExprType::Music: return music;
    default: return {};
  }
}

HandlerRef media_case_handler(ExprType t) {
  switch (t) {
    case ExprType::Icon: return case_by_identity<IconSlots>;
    case ExprType::Picture: return case_by_identity<PictureSlots>;
    case ExprType::Map: return case_by_identity<MapSlots>;
    case ExprType::Sprite: return case_by_identity<SpriteSlots>;
    case ExprType::Sound: return case_by_identity<SoundSlots>;
    case ExprType::Music: return case_by_identity<MusicSlots>;
    default: return nullptr;
  }
}

}  // namespace mokel
