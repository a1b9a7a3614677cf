/*
 * Connects the language's music and CD commands and queries to the two player models. Each table
 * row ties a numeric code and an operand form to a handler, and add_music_rows and add_cd_rows
 * enter the tables under the type of expression they serve, so one code can be a command in one
 * table and a query in another, as 413 sets the pause or reads it. Command handlers run their own
 * operand, convert it and call the player. Music queries read the model as it stands, while CD
 * queries go through refreshed() first.
 */
#include "music/music_rows.h"

#include "exec/exec.h"
#include "music/cd_player.h"
#include "music/music_files.h"
#include "music/music_player.h"
#include "text/number_text.h"

namespace mokel {
namespace {

// Seconds as the language computes them: the product in extended precision.
long double ms_to_seconds(int32_t ms) { return static_cast<long double>(ms) * 0.001; }

// The operand is in seconds, the players count in milliseconds: 2.5 becomes 2500.
int32_t operand_ms() { return scaled_int(static_cast<double>(run_number()), 1000); }
int32_t operand_int() { return nearest_int(static_cast<double>(run_number())); }
Music operand_music() {
  Music m;
  run_value(m);
  return m;
}

// ---- music ----------------------------------------------------------------------------------

void exec_music_play() { music_start(operand_music(), false); }
void exec_music_play_loop() { music_start(operand_music(), true); }
// music_close keeps the pause state, so it is cleared here; otherwise the next piece would open
// paused. Closing also ends a retry countdown, so a start right after a stop is not ignored.
void exec_music_stop() {
  music_close();
  music_player().music_paused = false;
}
// With a value: the pause is set to it (a failed play waiting for its retry is tried no more).
void exec_music_pause_to() {
  const bool paused = run_logic() != 0;
  MusicPlayer& p = music_player();
  // A failed play leaves the music paused with the countdown running. Setting the pause to true
  // then changes nothing below, and without this line music_tick would still start the music at 0.
  // With nothing open the countdown belongs to a failed open and goes on.
  if (p.music_open) p.retry_ticks = -1;
  if (paused != p.music_paused) music_toggle();
}
// Limited, not wrapped: with a 5000 ms piece open, 7 seconds goes to 4999. With nothing open the
// position waits for the next start.
void exec_music_position() { music_seek(operand_ms()); }
void exec_music_file_write() { write_music_file(operand_music()); }

void exec_music_file_read(Music& out) {
  // read_music_file does not touch `out` when it fails, so old music would otherwise pass for the
  // result.
  out.make_empty();
  read_music_file(out);  // a failure leaves it empty
}

// Open, not audible: paused music counts as on.
uint8_t exec_music_on() { return music_player().music_open ? 1 : 0; }
uint8_t exec_music_paused() { return music_player().music_paused ? 1 : 0; }
long double exec_music_pos() { return ms_to_seconds(music_player().music_pos); }
// With nothing open this is 86400 seconds, the model's upper limit, not 0.
long double exec_music_total() { return ms_to_seconds(music_player().music_length); }

// ---- CD -------------------------------------------------------------------------------------

void exec_cd_play() { cd_play_track(operand_int()); }
void exec_cd_pause_to() {
  const bool paused = run_logic() != 0;
  // The refresh comes first so that `is_paused` is current. A disc stopped more than 800 ms from
  // its start counts as paused, so false resumes it; one stopped at the start stays stopped either
  // way.
  if (cd_refresh_status() && paused != cd_player().is_paused) cd_toggle_pause();
}
void exec_cd_position() { cd_seek_disc(operand_ms()); }
// Wraps around the disc: of 12 tracks, 13 selects track 1 and 0 selects track 12. Unlike
// exec_cd_play, it starts playback only if the disc is already playing.
void exec_cd_track() { cd_select_track(operand_int()); }
void exec_cd_track_position() { cd_seek_track(operand_ms()); }
void exec_cd_eject_to() { cd_door(run_logic() != 0); }
// The door opens when a disc is known and closes otherwise.
void exec_cd_eject() { cd_door(cd_player().disc_valid); }

// Every CD query sees the player refreshed first.
const CdPlayer& refreshed() {
  // The result is not needed: after a failed refresh the model holds the defaults, one track of
  // 3600 seconds at position 0.
  cd_refresh_status();
  return cd_player();
}
long double exec_cd_length() { return ms_to_seconds(refreshed().disc_length); }
long double exec_cd_tracks() { return refreshed().track_count; }
long double exec_cd_pos() { return ms_to_seconds(refreshed().disc_pos); }
long double exec_cd_cur_track() { return refreshed().cur_track; }
long double exec_cd_track_length() { return ms_to_seconds(refreshed().track_length); }
long double exec_cd_track_pos() { return ms_to_seconds(refreshed().track_pos); }
uint8_t exec_cd_paused() { return refreshed().is_paused ? 1 : 0; }
uint8_t exec_cd_playing() { return refreshed().is_playing ? 1 : 0; }
// Also true when the drive cannot be opened.
uint8_t exec_cd_no_disc() { return refreshed().disc_valid ? 0 : 1; }

// ---- rows -----------------------------------------------------------------------------------

CompileRow operand(int32_t code, ExprType type, HandlerRef h) {
  return {.code = code, .form = Form::Operand, .operand = type, .handler = h};
}
// `with` handles the command given a value, `without` the bare command, which for both pause
// commands toggles.
CompileRow optional_logic(int32_t code, HandlerRef with, HandlerRef without) {
  return {.code = code, .form = Form::OptionalOperand, .operand = ExprType::Logic, .handler = with,
          .handler2 = without};
}
CompileRow plain(int32_t code, HandlerRef h) { return {.code = code, .form = Form::None, .handler = h}; }

const CompileRow kMusicCommandRows[] = {
    operand(410, ExprType::Music, exec_music_play),
    operand(411, ExprType::Music, exec_music_play_loop),
    plain(412, exec_music_stop),
    optional_logic(413, exec_music_pause_to, music_toggle),
    operand(415, ExprType::Number, exec_music_position),
    operand(480, ExprType::Music, exec_music_file_write),
};

// As a value 480 reads music from the input file; as a command it writes music to the output file.
const CompileRow kMusicValueRows[] = {plain(480, exec_music_file_read)};

const CompileRow kMusicNumberRows[] = {plain(415, exec_music_pos), plain(416, exec_music_total)};

const CompileRow kMusicLogicRows[] = {plain(414, exec_music_on), plain(413, exec_music_paused)};

const CompileRow kCdCommandRows[] = {
    {.code = 427, .form = Form::OperandOrNumber, .handler = exec_cd_play, .number = 1},
    plain(428, cd_stop_rewind),
    optional_logic(429, exec_cd_pause_to, cd_toggle_pause),
    operand(433, ExprType::Number, exec_cd_position),
    operand(434, ExprType::Number, exec_cd_track),
    operand(436, ExprType::Number, exec_cd_track_position),
    optional_logic(529, exec_cd_eject_to, exec_cd_eject),
};

const CompileRow kCdNumberRows[] = {
    plain(431, exec_cd_length),     plain(432, exec_cd_tracks),       plain(433, exec_cd_pos),
    plain(434, exec_cd_cur_track),  plain(435, exec_cd_track_length), plain(436, exec_cd_track_pos),
};

const CompileRow kCdLogicRows[] = {plain(429, exec_cd_paused), plain(430, exec_cd_playing),
                                   plain(529, exec_cd_no_disc)};

}  // namespace

std::span<const CompileRow> music_command_rows() { return kMusicCommandRows; }
std::span<const CompileRow> music_value_rows() { return kMusicValueRows; }
std::span<const CompileRow> music_number_rows() { return kMusicNumberRows; }
std::span<const CompileRow> music_logic_rows() { return kMusicLogicRows; }
std::span<const CompileRow> cd_command_rows() { return kCdCommandRows; }
std::span<const CompileRow> cd_number_rows() { return kCdNumberRows; }
std::span<const CompileRow> cd_logic_rows() { return kCdLogicRows; }

void add_music_rows() {
  add_compile_rows(ExprType::Command, kMusicCommandRows);
  add_compile_rows(ExprType::Music, kMusicValueRows);
  add_compile_rows(ExprType::Number, kMusicNumberRows);
  add_compile_rows(ExprType::Logic, kMusicLogicRows);
}

void add_cd_rows() {
  add_compile_rows(ExprType::Command, kCdCommandRows);
  add_compile_rows(ExprType::Number, kCdNumberRows);
  add_compile_rows(ExprType::Logic, kCdLogicRows);
}

}  // namespace mokel
