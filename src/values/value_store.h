// The global value buffers: one per value type, owning the values of all variables for the
// whole run (locals live at their ends while their function runs), and the ListTable. The
// texts are in the global TextBuf (text/text.h).
//
// Grouped in one record so tests can reset everything between cases.
#pragma once

#include "values/buffers.h"
#include "values/image_value.h"
#include "values/map.h"
#include "values/music.h"
#include "values/sound.h"
#include "values/sprite.h"
#include "values/sprite_slot.h"

namespace mokel {

struct ValueStore {
  RealBuf reals;        // numbers (REAL section first)
  LogicBuf logic;       // logic values (BOOL section first)
  ListTable lists;      // global lists, the templates of local lists, the lists of running calls
  IconBuf icons;        // 32 x 32 icons (PICTURE section first)
  MapBuf maps;          // maps; entry 0 is the scene map
  PictureBuf pictures;  // pictures of any size (BACKGRND section first)
  SpriteBuf sprites;    // sprite slots; 0 and 1 are the two built-in figures
  SpriteLists sprite_lists;  // the visible, move and rest lists and the redraw queue
  SoundBuf sounds;
  MusicBuf music;

  // Empties every buffer and frees its memory.
  void reset();
};

// The one store of the process (never destroyed, so no value outlives its buffer at exit).
// Handlers reach it on every variable access, so the access is a load and a test: the
// pointer is null until the first use creates the store (so no static initialiser can find
// it missing).
extern ValueStore* g_value_store;
ValueStore& create_value_store();
[[gnu::always_inline]] inline ValueStore& value_store() { return g_value_store ? *g_value_store : create_value_store(); }
// The store as the handlers of a running program reach it, without the test: compiling a
// program and resetting the engine's registers create the store, and no handler runs before.
[[gnu::always_inline]] inline ValueStore& running_value_store() { return *g_value_store; }

[[gnu::always_inline]] inline RealBuf& real_buf() { return value_store().reals; }
inline LogicBuf& logic_buf() { return value_store().logic; }
[[gnu::always_inline]] inline ListTable& list_table() { return value_store().lists; }
inline IconBuf& icon_buf() { return value_store().icons; }
inline MapBuf& map_buf() { return value_store().maps; }
inline PictureBuf& picture_buf() { return value_store().pictures; }
inline SpriteBuf& sprite_buf() { return value_store().sprites; }
inline SpriteLists& sprite_lists() { return value_store().sprite_lists; }
inline SoundBuf& sound_buf() { return value_store().sounds; }
inline MusicBuf& music_buf() { return value_store().music; }

}  // namespace mokel
