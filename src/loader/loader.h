// The loader: fills the global value buffers with the initial values and media of the program
// image, then builds the item tables the compiler walks.
//
// Everything it reads comes from outside, so every read is bounds-checked: a record whose
// length fields would carry the walk past its section's end is reported as the section's size
// error and ends the reading of that section; the buffers keep what was read. Media values do
// not copy their bytes: they point into the image, which must stay in place for the whole run.
//
// Checks, reported as module "Load" (k is the section number, 0 .. 15):
//   100 + k  a section gave another number of values or items than its directory count
//   200 + k  the walk of a section did not end exactly at its size, or ran past its end
//   309 no icons (one new icon appended)     310 no maps (a 15 x 10 map appended)
//   312 no sprites (a default sprite appended)
//   411 a picture of BACKGRND with a side below 1, or more pixels than its stream can hold
//   412 the same for the phase pictures of a SPRITE record
//   413 a sound with a negative length, channels not 1 or 2, or bits not 8 or 16
//   414 music with a negative length
//   500 + k  the item tree of block k is not balanced (an item still open at the end)
#pragma once

#include <cstdint>

#include "loader/program.h"

namespace mokel {

inline constexpr const char* kLoadModule = "Load";
inline constexpr int kLoadCountCheck = 100;  // + section
inline constexpr int kLoadSizeCheck = 200;   // + section
inline constexpr int kLoadNoIcons = 309;
inline constexpr int kLoadNoMaps = 310;
inline constexpr int kLoadNoSprites = 312;
inline constexpr int kLoadPictureSize = 411;
inline constexpr int kLoadSpritePictureSize = 412;
inline constexpr int kLoadSoundFields = 413;
inline constexpr int kLoadMusicLength = 414;
inline constexpr int kLoadTreeBalance = 500;  // + section

// The func codes of the characters of a numeric constant.
inline constexpr int32_t kFuncNumMinus = 10;
inline constexpr int32_t kFuncNumDigit0 = 17;  // 17 .. 26 are the digits 0 .. 9
inline constexpr int32_t kFuncNumPoint = 27;
inline constexpr int32_t kFuncNumExponent = 28;

// Loads the image at base (size bytes), which stays alive for the run, into the global value
// buffers, TextBuf and loaded_program(). Expects them empty, as start-up leaves them.
void load_program(const uint8_t* base, int32_t size);

// Parses the pre-order forest of block.records into block.infos: parents, subtree sizes,
// value_index = data_index, the other fields -1. An item still open after the last one is
// reported as kLoadTreeBalance + section; the table is used as built.
void build_item_table(ItemBlock& block, int32_t section);

// Appends a ListTable entry for every enabled `list` item not inside another list, sets
// list_index on the list and all items of its subtree, takes the size, initial index and
// auto-increment from its `list_size`, `list_index` and `list_step` items and, when
// `replicate` (GLOBAL), spreads each column over size consecutive slots of its buffer.
void assign_lists(ItemBlock& block, bool replicate);

// Numbers the local variables and lists of each function declaration of the LOCAL block from
// the end of their buffers: the last-declared variable of a type has local_index 1, a list
// column of size t takes t slots, and every item inside a local list carries its
// local_list_index (1 = the last list entry).
void number_locals(ItemBlock& local);

// Gives every item inside a `sprite` declaration the sprite's own value_index, list_index,
// local_index and local_list_index, so its property items address the sprite.
void spread_sprite_indexes(ItemBlock& block);

// The value of the numeric constant held by item i of the block: the characters of the enabled
// digit items of its subtree or, when they give nothing, the item's own name text; a lone "-"
// reads as -1. TEXT must be loaded (the names are TextBuf entries).
double numeric_constant(const ItemBlock& block, int32_t i);

// The size a list_size constant gives: 1 for values below 1 and NaN, otherwise the value
// rounded half up, at most kMaxListSize.
int32_t list_size_of(double value);

// The index a list_index initial value gives on a list of `size` elements: rounded half away
// from zero, then reduced modulo size into 0 .. size - 1. NaN and values beyond the int32 range
// count as -2147483648.
int32_t list_index_of(double value, int32_t size);

// Empties the global value buffers, TextBuf and loaded_program(), for tests.
void reset_loaded_state();

}  // namespace mokel
