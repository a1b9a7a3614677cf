#include "loader/loader.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/runtime_error.h"
#include "image/image_reader.h"
#include "image/image_records.h"
#include "text/codepage.h"
#include "text/number_text.h"
#include "text/text.h"
#include "values/value_store.h"

namespace mokel {

namespace {

void report(int line) { internal_error(kLoadModule, line); }

// Walks the records of one value section. A record that does not fit ends the walk with the
// size error; finish() then checks the count of values produced and the bytes walked.
class SectionWalk {
 public:
  SectionWalk(const ImageReader& image, int section)
      : section_(section),
        cursor_(image.section_cursor(section)),
        count_(image.section_count(section)),
        size_(image.section_size(section)) {}

  ByteCursor& cursor() { return cursor_; }
  bool more() const { return !damaged_ && produced_ < count_; }
  void produced() { produced_++; }
  // The record at the cursor runs past the section's end (or is otherwise unreadable).
  void damaged() {
    if (!damaged_) report(kLoadSizeCheck + section_);
    damaged_ = true;
  }
  void finish() {
    if (produced_ != count_) report(kLoadCountCheck + section_);
    if (!damaged_ && cursor_.position() != size_) report(kLoadSizeCheck + section_);
  }

 private:
  int section_;
  ByteCursor cursor_;
  int32_t count_;
  int32_t size_;
  int32_t produced_ = 0;
  bool damaged_ = false;
};

void load_reals(const ImageReader& image) {
  SectionWalk walk(image, kSecReal);
  double v = 0;
  while (walk.more()) {
    if (!walk.cursor().read_f64(v)) {
      walk.damaged();
      break;
    }
    real_buf().append_value(v);
    walk.produced();
  }
  walk.finish();
}

void load_texts(const ImageReader& image) {
  SectionWalk walk(image, kSecText);
  TextView view;
  while (walk.more()) {
    if (!read_text(walk.cursor(), view)) {
      walk.damaged();
      break;
    }
    // One code page 1250 byte per UTF-16 unit, straight into the text's own block.
    Text text = Text::with_length(view.units);
    char* out = text.data();
    for (int32_t i = 0; i < view.units; i++) out[i] = utf16_unit_to_cp1250(view.unit(i));
    text_buf().append_value(text);
    walk.produced();
  }
  walk.finish();
}

void load_bools(const ImageReader& image) {
  SectionWalk walk(image, kSecBool);
  uint8_t v = 0;
  while (walk.more()) {
    if (!walk.cursor().read_u8(v)) {
      walk.damaged();
      break;
    }
    logic_buf().append_value(v != 0);
    walk.produced();
  }
  walk.finish();
}

void load_icons(const ImageReader& image) {
  SectionWalk walk(image, kSecPicture);
  PackedView view;
  while (walk.more()) {
    if (!read_packed(walk.cursor(), view)) {
      walk.damaged();
      break;
    }
    icon_buf().append_value(Icon::from_image(view.length_field, kIconSize, kIconSize));
    walk.produced();
  }
  walk.finish();
}

void add_default_icon() {
  if (icon_buf().count() != 0) return;
  report(kLoadNoIcons);
  Icon icon;
  icon.new_blank();
  icon_buf().append_value(icon);
}

// A side below 1 is corrected to 1 and the record then carries no cells, so the corrected grid
// must still be one the section's bytes (those really in the image) could have held; otherwise
// a few bytes could ask for a map of hundreds of millions of cells.
bool map_grid_fits(const MapView& view, int64_t section_bytes) {
  const int64_t cells = int64_t{view.width < 1 ? 1 : view.width} * (view.height < 1 ? 1 : view.height);
  return cells <= section_bytes / 8;
}

void load_maps(const ImageReader& image) {
  SectionWalk walk(image, kSecMap);
  MapView view;
  while (walk.more()) {
    if (!read_map(walk.cursor(), view) || !map_grid_fits(view, walk.cursor().size())) {
      walk.damaged();
      break;
    }
    Map map;
    map.new_map(view.width, view.height);  // reports and corrects a side below 1
    MapCellValue* cells = map.writable_cells();
    const IconBuf& icons = icon_buf();
    for (int64_t i = 0; i < map.cell_count(); i++) {
      const MapCell cell = view.cell(i);  // the record's cells; none when a side was corrected
      cells[i].icon = icons.get(cell.icon);  // an index outside IconBuf gives the empty icon
      cells[i].cell_param = cell.param;
    }
    map_buf().append_value(map);
    walk.produced();
  }
  walk.finish();
}

void add_default_map() {
  if (map_buf().count() != 0) return;
  report(kLoadNoMaps);
  append_new_map(map_buf(), 15, 10, icon_buf().get(0));
}

// A packed picture of the image, or the empty picture when the record cannot be one: a side
// below 1, or more pixels than its stream could describe (which would only make unpacking
// allocate memory for nothing). `bad` is reported once by the caller.
Picture image_picture(const PackedView& packed, int32_t width, int32_t height, bool& bad) {
  if (width < 1 || height < 1 ||
      int64_t{width} * height > packed_capacity(packed.length)) {
    bad = true;
    return Picture();
  }
  return Picture::from_image(packed.length_field, width, height);
}

void load_pictures(const ImageReader& image) {
  SectionWalk walk(image, kSecBackgrnd);
  PictureView view;
  while (walk.more()) {
    if (!read_picture(walk.cursor(), view)) {
      walk.damaged();
      break;
    }
    bool bad = false;
    Picture picture = image_picture(view.packed, view.width, view.height, bad);
    if (bad) report(kLoadPictureSize);
    picture_buf().append_value(picture);
    walk.produced();
  }
  walk.finish();
}

// Reads the phase pictures of one sprite record into def. False when one does not fit.
bool load_sprite_pictures(ByteCursor& cursor, const SpriteHead& head, SpriteDef& def) {
  bool bad = false;
  PackedView view;
  const int64_t n = head.picture_count();
  for (int64_t i = 0; i < n; i++) {
    if (!read_packed(cursor, view)) return false;
    def.set_picture(i, image_picture(view, head.width, head.height, bad));
  }
  if (bad) report(kLoadSpritePictureSize);
  return true;
}

// The number of phase pictures once counts below 1 are corrected to 1.
int64_t corrected_picture_count(const SpriteHead& head) {
  return int64_t{head.phases < 1 ? 1 : head.phases} * (head.directions < 1 ? 1 : head.directions);
}

void load_sprites(const ImageReader& image) {
  SectionWalk walk(image, kSecSprite);
  SpriteHead head;
  while (walk.more()) {
    ByteCursor& cursor = walk.cursor();
    // Each phase picture takes at least its 4-byte length, so a count beyond that cannot be
    // real; checking first keeps a damaged count from allocating a huge definition.
    if (!read_sprite_head(cursor, head) || corrected_picture_count(head) > cursor.remaining() / 4) {
      walk.damaged();
      break;
    }
    Sprite sprite;
    sprite.def.new_def(head.phases, head.directions);  // reports and corrects counts below 1
    sprite.def.set_rest_phases(head.rest_phases);      // kept within 1 .. phases
    sprite.def.set_delay(head.delay);
    sprite.def.set_level(head.level);
    sprite.def.set_steps(head.steps);
    const bool complete = load_sprite_pictures(cursor, head, sprite.def);
    sprite_buf().append_value(sprite);
    walk.produced();
    if (!complete) {
      walk.damaged();
      break;
    }
  }
  walk.finish();
}

void add_default_sprites() {
  if (sprite_buf().count() == 0) {
    report(kLoadNoSprites);
    sprite_buf().append_default();
  }
  if (sprite_buf().count() == 1) sprite_buf().append_default();  // the second figure
}

void load_sounds(const ImageReader& image) {
  SectionWalk walk(image, kSecSound);
  SoundView view;
  while (walk.more()) {
    ByteCursor& cursor = walk.cursor();
    if (!read_sound(cursor, view)) {
      // A negative length cannot be walked over: both the field and the walk are broken.
      if (cursor.remaining() >= 4 && static_cast<int32_t>(load_le32(cursor.here())) < 0) {
        report(kLoadSoundFields);
      }
      walk.damaged();
      break;
    }
    if ((view.channels != 1 && view.channels != 2) || (view.bits != 8 && view.bits != 16)) {
      report(kLoadSoundFields);  // created as read
    }
    sound_buf().append_value(Sound::from_image(view.data.data(), view.length, view.rate,
                                               static_cast<uint16_t>(view.format), view.channels,
                                               view.bits));
    walk.produced();
  }
  walk.finish();
}

void load_music(const ImageReader& image) {
  SectionWalk walk(image, kSecMusic);
  MusicView view;
  while (walk.more()) {
    ByteCursor& cursor = walk.cursor();
    if (!read_music(cursor, view)) {
      if (cursor.remaining() >= 4 && static_cast<int32_t>(load_le32(cursor.here())) < 0) {
        report(kLoadMusicLength);
      }
      walk.damaged();
      break;
    }
    music_buf().append_value(Music::from_image(view.data.data(), view.length));
    walk.produced();
  }
  walk.finish();
}

// Copies the records of an item section. Only whole records inside the section are taken.
void read_block(const ImageReader& image, int section, ItemBlock& block) {
  const int32_t n = image.item_count(section);
  const int32_t count = image.section_count(section);
  if (n != count) report(kLoadCountCheck + section);
  if (int64_t{count} * kItemRecordSize != image.section_size(section) ||
      !image.section_in_bounds(section)) {
    report(kLoadSizeCheck + section);
  }
  block.records.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; i++) block.records[static_cast<size_t>(i)] = image.item(section, i);
  block.infos.clear();
}

// The nine value types: their func codes and, for counting, a slot each.
int value_type_slot(int32_t func_code) {
  switch (func_code) {
    case kFuncNumber: return 0;
    case kFuncIcon: return 1;
    case kFuncSound: return 2;
    case kFuncMusic: return 3;
    case kFuncMap: return 4;
    case kFuncSprite: return 5;
    case kFuncText: return 6;
    case kFuncLogic: return 7;
    case kFuncPicture: return 8;
    default: return -1;
  }
}

// n copies of element index of the buffer of the value type func_code; their first index.
int32_t append_copies_of(int32_t func_code, int32_t index, int32_t n) {
  switch (func_code) {
    case kFuncNumber: return real_buf().append_copies(index, n);
    case kFuncIcon: return icon_buf().append_copies(index, n);
    case kFuncSound: return sound_buf().append_copies(index, n);
    case kFuncMusic: return music_buf().append_copies(index, n);
    case kFuncMap: return map_buf().append_copies(index, n);
    case kFuncSprite: return sprite_buf().append_copies(index, n);
    case kFuncText: return text_buf().append_copies(index, n);
    case kFuncLogic: return logic_buf().append_copies(index, n);
    case kFuncPicture: return picture_buf().append_copies(index, n);
    default: return index;
  }
}

char constant_char(int32_t func_code) {
  if (func_code >= kFuncNumDigit0 && func_code <= kFuncNumDigit0 + 9) {
    return static_cast<char>('0' + (func_code - kFuncNumDigit0));
  }
  switch (func_code) {
    case kFuncNumMinus: return '-';
    case kFuncNumPoint: return '.';
    case kFuncNumExponent: return 'E';
    default: return 0;
  }
}

}  // namespace

void load_program(const uint8_t* base, int32_t size) {
  const ImageReader image(base, size);
  load_reals(image);
  load_texts(image);
  load_bools(image);
  load_icons(image);
  add_default_icon();
  load_maps(image);
  add_default_map();
  load_pictures(image);
  load_sprites(image);
  add_default_sprites();
  load_sounds(image);
  load_music(image);

  LoadedProgram& program = loaded_program();
  read_block(image, kSecGlobal, program.global);
  build_item_table(program.global, kSecGlobal);
  assign_lists(program.global, true);
  spread_sprite_indexes(program.global);

  read_block(image, kSecLocal, program.local);
  build_item_table(program.local, kSecLocal);
  assign_lists(program.local, false);
  number_locals(program.local);
  spread_sprite_indexes(program.local);

  read_block(image, kSecProgram, program.program);
  build_item_table(program.program, kSecProgram);
}

void build_item_table(ItemBlock& block, int32_t section) {
  const int32_t n = block.count();
  block.infos.assign(static_cast<size_t>(n), ItemInfo{});
  // Indexed by depth; an item can open at most one level, so n + 1 entries always suffice.
  std::vector<int32_t> parent_at(static_cast<size_t>(n) + 1, -1);
  std::vector<int32_t> open_at(static_cast<size_t>(n) + 1, -1);
  std::vector<uint8_t> has_next_at(static_cast<size_t>(n) + 1, 0);
  int32_t depth = 0;
  for (int32_t k = 0; k < n; k++) {
    const ItemRecord& r = block.records[static_cast<size_t>(k)];
    ItemInfo& info = block.infos[static_cast<size_t>(k)];
    info.parent = parent_at[depth];
    info.value_index = r.data_index;
    has_next_at[depth] = r.has_next() ? 1 : 0;
    if (r.has_children()) {
      open_at[depth] = k;
      depth++;
      parent_at[depth] = k;
      continue;
    }
    // A leaf without a next sibling closes its parent, and so on up the open levels.
    while (depth > 0 && has_next_at[depth] == 0) {
      depth--;
      const int32_t j = open_at[depth];
      block.infos[static_cast<size_t>(j)].subtree_size = k - j + 1;
    }
  }
  if (depth != 0) report(kLoadTreeBalance + section);
}

int32_t list_size_of(double value) {
  if (!(value >= 1)) value = 1;  // NaN too
  if (value > 2147483647.0) value = 2147483647.0;
  value = std::floor(value + 0.5);
  return static_cast<int32_t>(std::min(value, static_cast<double>(kMaxListSize)));
}

int32_t list_index_of(double value, int32_t size) {
  if (size < 1) return 0;
  const double t = value >= 0 ? std::trunc(value + 0.5) : std::trunc(value - 0.5);
  const int64_t k = std::fabs(t) < 2147483648.0 ? static_cast<int64_t>(t)
                                                 : std::numeric_limits<int32_t>::min();
  int64_t index = k % size;
  if (index < 0) index += size;
  return static_cast<int32_t>(index);
}

double numeric_constant(const ItemBlock& block, int32_t i) {
  if (!block.valid(i)) return 0;
  std::string chars;
  const int32_t end = std::min(block.count(), i + block.infos[static_cast<size_t>(i)].subtree_size);
  for (int32_t d = i + 1; d < end;) {
    const ItemRecord& r = block.records[static_cast<size_t>(d)];
    if (r.disabled()) {  // skipped with everything under it
      d += std::max(1, block.infos[static_cast<size_t>(d)].subtree_size);
      continue;
    }
    if (const char c = constant_char(r.func_code)) chars += c;
    d++;
  }
  if (chars.empty()) {
    const Text& name = text_buf().get(block.records[static_cast<size_t>(i)].name_index);
    chars.assign(name.c_str());  // the parser stops at the first 0 byte anyway
  }
  if (chars == "-") chars = "-1";
  return text_to_number(chars.c_str());
}

void assign_lists(ItemBlock& block, bool replicate) {
  const int32_t n = block.count();
  for (int32_t i = 0; i < n; i++) {
    const ItemRecord& list_item = block.records[static_cast<size_t>(i)];
    if (list_item.func_code != kFuncList || list_item.disabled() ||
        block.infos[static_cast<size_t>(i)].list_index != -1) {
      continue;
    }
    const int32_t a = list_table().append_default();
    block.infos[static_cast<size_t>(i)].list_index = a;
    const int32_t end = std::min(n, i + block.infos[static_cast<size_t>(i)].subtree_size);
    ListInfo list;
    for (int32_t d = i + 1; d < end; d++) {
      if (block.records[static_cast<size_t>(d)].func_code == kFuncListSize) {
        list.size = list_size_of(numeric_constant(block, d));
        break;
      }
    }
    for (int32_t d = i + 1; d < end; d++) {
      const ItemRecord& r = block.records[static_cast<size_t>(d)];
      ItemInfo& info = block.infos[static_cast<size_t>(d)];
      info.list_index = a;
      if (is_value_type(r.func_code)) {
        if (replicate && list.size > 1) {
          info.value_index = append_copies_of(r.func_code, info.value_index, list.size);
        }
      } else if (r.func_code == kFuncListIndex) {
        list.index = list_index_of(real_buf().get(info.value_index), list.size);
      } else if (r.func_code == kFuncListStep) {
        list.auto_increment = nearest_int(real_buf().get(info.value_index));
      }
    }
    list_table().set(a, list);
  }
}

void number_locals(ItemBlock& local) {
  const int32_t n = local.count();
  auto info = [&](int32_t k) -> ItemInfo& { return local.infos[static_cast<size_t>(k)]; };
  auto code = [&](int32_t k) { return local.records[static_cast<size_t>(k)].func_code; };
  for (int32_t p = 0; p < n;) {
    const int32_t end = std::min(n, p + std::max(1, info(p).subtree_size));
    // Backwards: the last declaration is nearest the end of its buffer.
    int64_t counters[9] = {};
    int32_t lists = 0;
    for (int32_t k = end - 1; k >= p; k--) {
      if (code(k) == kFuncList) info(k).local_list_index = ++lists;
      const int slot = value_type_slot(code(k));
      if (slot >= 0 && info(k).value_index >= 0) {
        const int32_t t = info(k).list_index >= 0 ? list_table().get(info(k).list_index).size : 1;
        counters[slot] = std::min<int64_t>(counters[slot] + t, std::numeric_limits<int32_t>::max());
        info(k).local_index = static_cast<int32_t>(counters[slot]);
      }
    }
    // Forwards: every item inside a list carries the list's number.
    int32_t remaining = 0, current = -1;
    for (int32_t k = p; k < end; k++) {
      if (code(k) == kFuncList) {
        remaining = info(k).subtree_size;
        current = info(k).local_list_index;
      }
      if (remaining > 0) {
        info(k).local_list_index = current;
        remaining--;
      }
    }
    p = end;
  }
}

void spread_sprite_indexes(ItemBlock& block) {
  const int32_t n = block.count();
  ItemInfo sprite;
  int32_t remaining = 0;
  for (int32_t k = 0; k < n; k++) {
    ItemInfo& info = block.infos[static_cast<size_t>(k)];
    if (block.records[static_cast<size_t>(k)].func_code == kFuncSprite) {
      sprite = info;
      remaining = info.subtree_size;
    }
    if (remaining > 0) {
      info.value_index = sprite.value_index;
      info.list_index = sprite.list_index;
      info.local_index = sprite.local_index;
      info.local_list_index = sprite.local_list_index;
      remaining--;
    }
  }
}

void reset_loaded_state() {
  value_store().reset();
  text_buf().clear();
  loaded_program().reset();
}

}  // namespace mokel
