// Handlers the compile functions of several files emit. Each follows the execution protocol
// of exec.h; the comment says what its item holds.
#pragma once

#include <cstdint>

#include "exec/compiler.h"
#include "exec/exec.h"
#include "exec/sequence.h"
#include "text/text.h"
#include "values/value_store.h"

namespace mokel {

// ---- Sequences -----------------------------------------------------------------------------

// exec_sequence and exec_sequence_one: exec/sequence.h.
// Does nothing: an empty body or a missing command parameter.
void exec_noop();

// ---- Constants used as parameter defaults --------------------------------------------------

uint8_t exec_logic_true();
uint8_t exec_logic_false();
// Each assigns the type's empty value.
void exec_text_empty(Text& out);
void exec_icon_empty(Icon& out);
void exec_picture_empty(Picture& out);
void exec_sprite_empty(Sprite& out);
void exec_sound_empty(Sound& out);
void exec_music_empty(Music& out);
// Emits the default of a map parameter: map 0 of MapBuf, the scene map.
int32_t emit_scene_map();

// ---- Calls ---------------------------------------------------------------------------------

// True for the handlers whose data names a body (a PROGRAM index until compile_all's fix-up,
// then the body's ExecArray index): the command, typed and nested call handlers.
bool is_call_handler(AnyFn h);

// ---- Compile rows of the engine (custom forms) ---------------------------------------------

bool compile_variable_read(int32_t i, const CompileRow& row);
bool compile_variable_assign(int32_t i, const CompileRow& row);
bool compile_call_row(int32_t i, const CompileRow& row);

// Compile nesting guard: item trees from an image can be arbitrarily deep; beyond this depth
// an item yields no code, which keeps the compiler's (and the run's) recursion bounded.
inline constexpr int32_t kMaxCompileNesting = 400;

}  // namespace mokel
