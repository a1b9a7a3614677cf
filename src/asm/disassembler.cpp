// The disassembler: writes a program image as source text.
//
// It tries the structured form first (functions, declarations and commands by name), deciding
// for every item how the assembler would rebuild it: which names and values the assembler
// would place by itself in item order, which must be given by index, which references a name
// reaches, which flags differ from the defaults. The text is then assembled and compared with
// the image; only an identical result is accepted. Otherwise, or when the trees have a shape
// the structured form cannot hold, it writes the explicit record form, which spells out every
// field of every item and every value record and always reassembles to the same bytes.
#include "asm/disassembler.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "asm/assembler.h"
#include "asm/source_lexer.h"
#include "asm/source_model.h"
#include "elements/element_table.h"
#include "image/program_image.h"

namespace mokel {
namespace source {
namespace {

// ---- text helpers --------------------------------------------------------------------------

std::string hex32(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", v);
  return buf;
}

std::string real_text(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  if (std::isnan(d)) {
    if (bits == 0x7FF8000000000000ull) return "nan";
    if (bits == 0xFFF8000000000000ull) return "-nan";
    char buf[40];
    std::snprintf(buf, sizeof buf, "nan(0x%016llx)", static_cast<unsigned long long>(bits));
    return buf;
  }
  if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

std::string steps_text(double d) {
  if (!std::isnan(d)) return real_text(d);
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%016llx", static_cast<unsigned long long>(bits));
  return buf;
}

std::string quoted(const std::u16string& s) { return "\"" + quote_utf16(s) + "\""; }

// A name as the lexer reads it back: a plain word, or backquoted.
std::string name_token(const std::u16string& name) {
  std::string utf8;
  if (utf16_to_utf8(name, utf8) && is_plain_word(utf8) && !is_reserved_word(utf8)) return utf8;
  return "`" + quote_utf16(name, '`') + "`";
}

// Bytes as hex: the part that fits on the line, and the lines to indent under it.
void hex_value(const std::vector<uint8_t>& bytes, const std::string& indent, std::string& line,
               std::string& tail) {
  static const char* kDigits = "0123456789abcdef";
  auto hex = [&](size_t from, size_t to) {
    std::string s;
    for (size_t i = from; i < to; ++i) {
      s += kDigits[bytes[i] >> 4];
      s += kDigits[bytes[i] & 15];
    }
    return s;
  };
  if (bytes.size() <= 32) {
    if (!bytes.empty()) line += " " + hex(0, bytes.size());
    return;
  }
  for (size_t i = 0; i < bytes.size(); i += 32)
    tail += indent + hex(i, std::min(bytes.size(), i + 32)) + "\n";
}

// ---- values --------------------------------------------------------------------------------

const char* section_type_word(int32_t section) {
  switch (section) {
    case kSecReal: return "number";
    case kSecText: return "text";
    case kSecBool: return "logic";
    case kSecPicture: return "picture";
    case kSecMap: return "map";
    case kSecBackgrnd: return "background";
    case kSecSprite: return "sprite";
    case kSecSound: return "sound";
    case kSecMusic: return "music";
    default: return nullptr;
  }
}

int32_t section_size(const ProgramImage& im, int32_t section) {
  switch (section) {
    case kSecReal: return static_cast<int32_t>(im.reals.size());
    case kSecText: return static_cast<int32_t>(im.texts.size());
    case kSecBool: return static_cast<int32_t>(im.bools.size());
    case kSecPicture: return static_cast<int32_t>(im.icons.size());
    case kSecMap: return static_cast<int32_t>(im.maps.size());
    case kSecBackgrnd: return static_cast<int32_t>(im.pictures.size());
    case kSecSprite: return static_cast<int32_t>(im.sprites.size());
    case kSecSound: return static_cast<int32_t>(im.sounds.size());
    case kSecMusic: return static_cast<int32_t>(im.music.size());
    default: return 0;
  }
}

bool same_real(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// True when the record is what a declaration without a value gets.
bool is_default_value(const ProgramImage& im, int32_t section, int32_t i) {
  const DefaultValues& d = default_values();
  switch (section) {
    case kSecReal: return same_real(im.reals[i], 0.0);
    case kSecText: return im.texts[i].empty();
    case kSecBool: return im.bools[i] == 0;
    case kSecPicture: return im.icons[i] == d.icon;
    case kSecMap: return im.maps[i] == d.map;
    case kSecBackgrnd: return im.pictures[i] == d.picture;
    case kSecSprite: return im.sprites[i] == d.sprite;
    case kSecSound: return im.sounds[i] == d.sound;
    case kSecMusic: return im.music[i] == d.music;
    default: return false;
  }
}

// True when the value's text takes indented lines under the line it starts on.
bool value_takes_lines(int32_t section) {
  return section != kSecReal && section != kSecText && section != kSecBool;
}

// The text after "= " for record i of a section; continuation lines go to `tail`, indented.
std::string value_text(const ProgramImage& im, int32_t section, int32_t i, const std::string& indent,
                       std::string& tail) {
  std::string line;
  std::string inner = indent + "  ";
  switch (section) {
    case kSecReal: return real_text(im.reals[i]);
    case kSecText: return quoted(im.texts[i]);
    case kSecBool: {
      uint8_t b = im.bools[i];
      return b == 0 ? "false" : b == 1 ? "true" : std::to_string(b);
    }
    case kSecPicture:
      line = "packed";
      hex_value(im.icons[i].packed, indent, line, tail);
      return line;
    case kSecBackgrnd: {
      const PictureRecord& p = im.pictures[i];
      line = "packed " + std::to_string(p.width) + " " + std::to_string(p.height);
      hex_value(p.packed, indent, line, tail);
      return line;
    }
    case kSecMap: {
      const MapRecord& m = im.maps[i];
      line = "map " + std::to_string(m.width) + " " + std::to_string(m.height);
      if (m.width > 0 && m.height > 0) {
        for (int32_t y = m.height - 1; y >= 0; --y) {
          std::string row = indent;
          for (int32_t x = 0; x < m.width; ++x) {
            size_t k = static_cast<size_t>(x) + static_cast<size_t>(y) * m.width;
            MapCell c = k < m.cells.size() ? m.cells[k] : MapCell{};
            if (x) row += " ";
            row += c.icon == -1 ? "." : std::to_string(c.icon);
            if (c.param) row += ":" + hex32(c.param);
          }
          tail += row + "\n";
        }
      }
      return line;
    }
    case kSecSprite: {
      const SpriteRecord& s = im.sprites[i];
      line = "sprite " + std::to_string(s.phases) + " " + std::to_string(s.directions);
      if (s.rest_phases != 1) line += " rest=" + std::to_string(s.rest_phases);
      if (s.width != 32) line += " width=" + std::to_string(s.width);
      if (s.height != 32) line += " height=" + std::to_string(s.height);
      if (s.delay != 55) line += " delay=" + std::to_string(s.delay);
      if (s.level != 1000) line += " level=" + std::to_string(s.level);
      if (!same_real(s.steps, 8.0)) line += " steps=" + steps_text(s.steps);
      size_t n = s.phases > 0 && s.directions > 0 ? static_cast<size_t>(s.phases) * s.directions : 0;
      static const std::vector<uint8_t> kNone;
      for (size_t k = 0; k < n; ++k) {
        std::string frame = "packed", frame_tail;
        hex_value(k < s.pictures.size() ? s.pictures[k] : kNone, inner, frame, frame_tail);
        tail += indent + frame + "\n" + frame_tail;
      }
      return line;
    }
    case kSecSound: {
      const SoundRecord& s = im.sounds[i];
      line = "pcm rate=" + std::to_string(s.rate) + " channels=" + std::to_string(s.channels) +
             " bits=" + std::to_string(s.bits);
      if (s.format != 1) line += " format=" + std::to_string(static_cast<uint16_t>(s.format));
      hex_value(s.data, indent, line, tail);
      return line;
    }
    case kSecMusic:
      line = "midi";
      hex_value(im.music[i].data, indent, line, tail);
      return line;
    default:
      return "";
  }
}

// ---- the sections every form may write -----------------------------------------------------

// The IMPORT table the assembler builds by itself: names of the items that are instances of
// built-in elements, in order of first use. `counts` says which items take part.
template <class Pred>
std::vector<std::string> first_use_imports(const ProgramImage& im, Pred counts) {
  std::vector<std::string> names;
  const std::vector<ItemRecord>* trees[3] = {&im.global, &im.local, &im.program};
  for (int b = 0; b < 3; ++b)
    for (size_t i = 0; i < trees[b]->size(); ++i) {
      const ItemRecord& r = (*trees[b])[i];
      const FuncDef* f = func_by_code(r.func_code);
      if (!f || !counts(b, i, r)) continue;
      if (std::find(names.begin(), names.end(), f->name) == names.end()) names.push_back(f->name);
    }
  return names;
}

void write_sections(const ProgramImage& im, bool import_explicit, std::string& out) {
  if (import_explicit) {
    out += "import";
    if (im.imports.empty()) out += "  # empty";
    out += "\n";
    for (const std::string& n : im.imports) out += "  \"" + quote_cp1250(n) + "\"\n";
  }
  if (im.palette != standard_palette_words()) {
    out += "palette";
    if (im.palette.empty()) out += "  # empty";
    for (size_t i = 0; i < im.palette.size(); ++i) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%08X", im.palette[i]);
      out += (i % 8 == 0 ? "\n  " : " ") + std::string(buf);
    }
    out += "\n";
  }
  const RawSection* raws[2] = {&im.class_section, &im.struc_section};
  const char* words[2] = {"class", "struc"};
  for (int k = 0; k < 2; ++k) {
    if (raws[k]->count == 0 && raws[k]->bytes.empty()) continue;
    std::string line = std::string(words[k]) + " " + std::to_string(raws[k]->count), tail;
    hex_value(raws[k]->bytes, "  ", line, tail);
    out += line + "\n" + tail;
  }
}

// Records 0 .. count-1 of each value section as anonymous `value` lines.
void write_resources(const ProgramImage& im, const int32_t (&count)[kSectionCount], std::string& out) {
  for (int32_t s = kSecReal; s <= kSecMusic; ++s)
    for (int32_t i = 0; i < count[s]; ++i) {
      std::string tail;
      std::string text = value_text(im, s, i, "  ", tail);
      out += "value " + std::string(section_type_word(s)) + " = " + text + "  # " + std::to_string(i) + "\n" + tail;
    }
}

// ---- the record form -----------------------------------------------------------------------

std::string record_head(int32_t func) {
  const FuncDef* f = func_by_code(func);
  return f ? std::string(f->name) : "@" + std::to_string(func);
}

std::string records_dump(const ProgramImage& im) {
  std::string out = "# Program image written as explicit item records.\n";
  auto imports = first_use_imports(im, [](int, size_t, const ItemRecord& r) { return r.ref_block == kSecImport; });
  write_sections(im, imports != im.imports, out);
  int32_t all[kSectionCount] = {};
  for (int32_t s = kSecReal; s <= kSecMusic; ++s) all[s] = section_size(im, s);
  write_resources(im, all, out);
  const std::vector<ItemRecord>* trees[3] = {&im.global, &im.local, &im.program};
  const char* names[3] = {"global", "local", "program"};
  for (int b = 0; b < 3; ++b) {
    out += std::string("tree ") + names[b] + "\n";
    // Indentation only shows the tree the flags make; it is capped to stay readable.
    std::vector<char> has_next{0};
    size_t depth = 0;
    for (const ItemRecord& r : *trees[b]) {
      out += std::string(2 + 2 * std::min<size_t>(depth, 40), ' ') + record_head(r.func_code) + " [flags=" +
             hex32(static_cast<uint32_t>(r.flags));
      if (r.ref_block != -1 || r.ref_index != -1)
        out += " ref=" + std::to_string(r.ref_block) + ":" + std::to_string(r.ref_index);
      if (r.data_block != -1 || r.data_index != -1)
        out += " data=" + std::to_string(r.data_block) + ":" + std::to_string(r.data_index);
      if (r.icon_index != -1) out += " icon=" + std::to_string(r.icon_index);
      if (r.name_index != -1) out += " name=@" + std::to_string(r.name_index);
      out += "]";
      if (r.name_index >= 0 && r.name_index < static_cast<int32_t>(im.texts.size())) {
        std::string n;
        if (utf16_to_utf8(im.texts[r.name_index], n) && n.find('\n') == std::string::npos &&
            n.find('\r') == std::string::npos && n.size() < 60)
          out += "  # " + n;
      }
      out += "\n";
      has_next.resize(depth + 1);
      has_next[depth] = (r.flags & kItemHasNext) != 0;
      if (r.flags & kItemHasChildren) {
        ++depth;
      } else {
        while (depth > 0 && !has_next[depth]) --depth;
      }
    }
  }
  return out;
}

// ---- the structured form -------------------------------------------------------------------

struct Node {
  int32_t block = 0;  // 0 GLOBAL, 1 LOCAL, 2 PROGRAM
  int32_t index = 0;
  const ItemRecord* r = nullptr;
  Node* parent = nullptr;
  std::vector<Node*> kids;
};

struct DScope {
  DScope* parent = nullptr;
  std::map<std::u16string, const Node*> names;
};

// A declaration a name stands for: its natural func code, and for functions their scope
// (where the names of a call's arguments are looked up first).
struct DeclInfo {
  const Node* node;
  int32_t func;
  DScope* own;
};

// Where an item is written: the scope names resolve in, and the item above it as the
// assembler sees it (a built-in element whose parameters apply, or a call by name).
struct Ctx {
  DScope* scope = nullptr;
  const Node* parent = nullptr;
  bool builtin = false;
};

class StructuredDumper {
 public:
  explicit StructuredDumper(const ProgramImage& im) : im_(im) {}
  bool run(std::string& out);

 private:
  bool parse_tree(int block);
  bool check_functions();
  void plan_refs();
  void plan_values();
  void declare_in(const Node* n, DScope* scope, int ctx);
  void register_name(const Node* n, DScope* scope, int32_t func, DScope* own);

  bool group_block(const Node* g) const;
  bool decl_context(const Node* p, int32_t block) const;
  bool is_decl_node(const Node* n) const;
  bool is_fn_decl(const Node* n) const {
    return n && n->block == 1 && n->r->func_code == kFuncFunction && n->r->data_block == kSecProgram;
  }
  bool plain(const Node* n, bool data_given = false) const;
  bool literal(const Node* n, std::string& text, int32_t func = kFuncNum) const;
  bool name_ok(const Node* n) const { return name_alloc_[n->block][n->index] != 0; }
  std::string name_text(const Node* n) const { return quoted(im_.texts[n->r->name_index]); }
  const DeclInfo* reach(const std::u16string& name, const Ctx& ctx) const;
  Ctx kids_ctx(const Node* n, DScope* scope) const;

  std::string head(const Node* n, const Ctx& ctx, bool force_at);
  std::string attrs(const Node* n, bool name_shown, bool data_shown, bool ref_shown) const;
  bool ref_shown_by(const Node* n, const std::string& head) const;
  bool inline_form(const Node* n, const Ctx& ctx, size_t budget, std::string& out);
  bool inlinable(const Node* n, const Node* parent) const;
  void print_generic_line(const Node* n, const Ctx& ctx, int indent, const std::string& prefix, bool force_at,
                          std::string& out);
  void print_lines(const std::vector<Node*>& kids, const Ctx& ctx, int indent, std::string& out);
  bool print_sugar(const Node* n, const Ctx& ctx, int indent, const std::string& prefix, std::string& out);
  void print_top(const Node* n, int indent, std::string& out);
  void print_function(const Node* global, const Node* local, bool is_main, int indent, std::string& out);
  void print_local(const Node* n, DScope* scope, int indent, bool function_level, std::string& out);
  void print_decl_body(const Node* n, DScope* scope, int indent, bool list_body, size_t from, std::string& out);
  std::string list_part(const Node* k) const;
  void print_declaration(const Node* n, DScope* scope, int indent, std::string& out);
  void print_list(const Node* n, DScope* scope, int indent, std::string& out);

  const ProgramImage& im_;
  std::vector<Node> nodes_[3];
  std::vector<Node*> roots_[3];
  std::vector<const Node*> functions_;               // LOCAL function declarations in pre-order
  std::map<int32_t, const Node*> global_of_local_;  // LOCAL root -> its GLOBAL item
  std::vector<char> ref_auto_[3];
  bool import_explicit_ = false;
  std::vector<char> name_alloc_[3], data_alloc_[3];
  int32_t resources_[kSectionCount] = {};
  std::vector<std::unique_ptr<DScope>> scopes_;
  DScope* global_scope_ = nullptr;
  std::map<const Node*, DScope*> function_scope_;  // LOCAL function declaration -> its scope
  std::map<const Node*, DeclInfo> decls_;          // declarations written with their name
  std::map<const Node*, bool> by_name_;            // references written by name
  bool failed_ = false;
  size_t max_depth_ = 0;
};

bool StructuredDumper::parse_tree(int b) {
  const std::vector<ItemRecord>& recs = b == 0 ? im_.global : b == 1 ? im_.local : im_.program;
  nodes_[b].resize(recs.size());
  std::vector<Node*> open;
  std::vector<char> has_next{0};
  for (size_t k = 0; k < recs.size(); ++k) {
    Node& n = nodes_[b][k];
    n.block = b;
    n.index = static_cast<int32_t>(k);
    n.r = &recs[k];
    n.parent = open.empty() ? nullptr : open.back();
    (n.parent ? n.parent->kids : roots_[b]).push_back(&n);
    has_next.resize(open.size() + 1);
    has_next[open.size()] = (n.r->flags & kItemHasNext) != 0;
    if (n.r->flags & kItemHasChildren) {
      open.push_back(&n);
      max_depth_ = std::max(max_depth_, open.size());
    } else {
      while (!open.empty() && !has_next[open.size()]) open.pop_back();
    }
  }
  if (!open.empty()) return false;
  for (size_t i = 0; i < roots_[b].size(); ++i)
    if (((roots_[b][i]->r->flags & kItemHasNext) != 0) != (i + 1 < roots_[b].size())) return false;
  return true;
}

// An item exactly as the assembler makes it when the text says nothing about it (its data
// aside when the structure gives that).
bool StructuredDumper::plain(const Node* n, bool data_given) const {
  const ItemRecord& r = *n->r;
  return ref_auto_[n->block][n->index] && (data_given || (r.data_block == -1 && r.data_index == -1)) &&
         r.icon_index == -1 &&
         r.name_index == -1 && (r.flags & ~kTreeBits) == default_extra_flags((r.flags & kItemHasNext) != 0);
}

bool StructuredDumper::check_functions() {
  // LOCAL: every top-level item is a function declaration, LOCAL item 0 the main function.
  if (roots_[1].empty() || roots_[1][0]->index != 0) return false;
  for (const Node* root : roots_[1])
    if (!is_fn_decl(root)) return false;
  for (const Node& n : nodes_[1])
    if (is_fn_decl(&n)) functions_.push_back(&n);
  // PROGRAM: one body per declaration, in the order of the declarations.
  if (functions_.size() != roots_[2].size()) return false;
  for (size_t i = 0; i < roots_[2].size(); ++i)
    if (functions_[i]->r->data_index != roots_[2][i]->index || !plain(roots_[2][i])) return false;
  // GLOBAL: one function item per top-level declaration, in the same order after main,
  // each standing at the top level or in groups.
  std::vector<int32_t> order;
  for (const Node& n : nodes_[0]) {
    if (n.r->func_code != kFuncFunction || n.r->data_block != kSecLocal) continue;
    int32_t target = n.r->data_index;
    bool is_root = false;
    for (const Node* root : roots_[1]) is_root = is_root || root->index == target;
    if (!is_root || global_of_local_.count(target) || !n.kids.empty()) return false;
    for (const Node* p = n.parent; p; p = p->parent)
      if (p->r->func_code != kFuncGroup) return false;
    global_of_local_[target] = &n;
    if (target != 0) order.push_back(target);
  }
  if (global_of_local_.size() != roots_[1].size()) return false;
  for (size_t i = 0; i < order.size(); ++i)
    if (order[i] != roots_[1][i + 1]->index || !plain(roots_[1][i + 1], true)) return false;
  return plain(roots_[1][0], true);
}

void StructuredDumper::plan_refs() {
  auto auto_ref = [&](const ItemRecord& r) {
    const FuncDef* f = func_by_code(r.func_code);
    if (!f || r.ref_block != kSecImport || r.ref_index < 0 || r.ref_index >= static_cast<int32_t>(im_.imports.size()))
      return false;
    auto first = std::find(im_.imports.begin(), im_.imports.end(), f->name);
    return first != im_.imports.end() && first - im_.imports.begin() == r.ref_index;
  };
  for (int b = 0; b < 3; ++b) {
    ref_auto_[b].assign(nodes_[b].size(), 0);
    for (const Node& n : nodes_[b]) ref_auto_[b][n.index] = auto_ref(*n.r);
  }
  auto names = first_use_imports(im_, [&](int b, size_t i, const ItemRecord&) { return ref_auto_[b][i] != 0; });
  import_explicit_ = names != im_.imports;
}

// A group written as a block of declarations: at the top level, in a global group, directly
// in a function or in such a local group.
bool StructuredDumper::group_block(const Node* g) const {
  const Node* p = g->parent;
  if (!p) return g->block == 0;
  if (p->r->func_code == kFuncGroup) return group_block(p);
  return is_fn_decl(p) && !g->kids.empty();
}

// True when the children of p (or the top level of a block, p null) are written as
// declarations.
bool StructuredDumper::decl_context(const Node* p, int32_t block) const {
  if (!p) return block == 0;
  int32_t f = p->r->func_code;
  if (f == kFuncGroup) return group_block(p);
  if (f == kFuncList) return is_decl_node(p);
  if (f == kFuncIparam || f == kFuncOparam) return is_fn_decl(p->parent);
  return is_fn_decl(p);
}

bool StructuredDumper::is_decl_node(const Node* n) const {
  int32_t f = n->r->func_code;
  return n->block != 2 && (is_value_type(f) || f == kFuncList) && decl_context(n->parent, n->block);
}

void StructuredDumper::plan_values() {
  // Candidates in item order: names (any item may write its name as text) and the initial
  // values of declarations. The assembler places them one after another behind the values
  // written on their own, so the candidates from the split point on must be exactly the
  // records from there to the end, in order; everything before is written as `value` lines.
  struct Cand {
    int32_t block, index, value;
    bool is_name;
  };
  std::vector<Cand> cands[kSectionCount];
  for (int b = 0; b < 3; ++b) {
    for (const Node& n : nodes_[b]) {
      const ItemRecord& r = *n.r;
      if (r.name_index >= 0) cands[kSecText].push_back({b, n.index, r.name_index, true});
      int32_t section = -1;
      if (is_decl_node(&n) && r.func_code != kFuncList && value_section_of(r.func_code) == r.data_block) {
        section = r.data_block;
        // A value written on lines of its own cannot share them with the item's children.
        bool fits = r.data_index >= 0 && r.data_index < section_size(im_, section);
        if (!n.kids.empty() && value_takes_lines(section) && fits && !is_default_value(im_, section, r.data_index))
          section = -1;
      }
      bool list_part = n.parent && n.parent->r->func_code == kFuncList && is_decl_node(n.parent) && n.kids.empty() &&
                       (r.func_code == kFuncListIndex || r.func_code == kFuncListStep) && r.data_block == kSecReal &&
                       ref_auto_[b][n.index] && r.icon_index == -1 && r.name_index == -1 &&
                       (r.flags & ~kTreeBits) == default_extra_flags((r.flags & kItemHasNext) != 0);
      if (list_part) section = kSecReal;
      if (section >= 0) cands[section].push_back({b, n.index, r.data_index, false});
    }
  }
  for (int b = 0; b < 3; ++b) {
    name_alloc_[b].assign(nodes_[b].size(), 0);
    data_alloc_[b].assign(nodes_[b].size(), 0);
  }
  for (int32_t s = kSecReal; s <= kSecMusic; ++s) {
    int32_t count = section_size(im_, s);
    std::vector<int> uses(count, 0);
    std::vector<size_t> pos(count, 0);
    for (size_t k = 0; k < cands[s].size(); ++k) {
      int32_t v = cands[s][k].value;
      if (v >= 0 && v < count) {
        ++uses[v];
        pos[v] = k;
      }
    }
    int32_t split = count;
    while (split > 0 && uses[split - 1] == 1 && (split == count || pos[split - 1] < pos[split])) --split;
    resources_[s] = split;
    for (const Cand& c : cands[s])
      if (c.value >= split && c.value < count) (c.is_name ? name_alloc_ : data_alloc_)[c.block][c.index] = 1;
  }
}

void StructuredDumper::register_name(const Node* n, DScope* scope, int32_t func, DScope* own) {
  if (!name_ok(n)) return;
  const std::u16string& name = im_.texts[n->r->name_index];
  if (scope->names.count(name)) return;  // a second one of the name is written as name="..."
  scope->names[name] = n;
  decls_[n] = {n, func, own};
}

// Enters the names of a declaration context in the order the assembler meets them.
// ctx: 0 top level or global group, 1 function level or local group, 2 parameter block or
// list body.
void StructuredDumper::declare_in(const Node* n, DScope* scope, int ctx) {
  int32_t f = n->r->func_code;
  if (ctx == 0 && f == kFuncFunction && n->r->data_block == kSecLocal) {
    const Node* local = &nodes_[1][n->r->data_index];
    scopes_.push_back(std::make_unique<DScope>());
    DScope* own = scopes_.back().get();
    own->parent = global_scope_;
    function_scope_[local] = own;
    if (n->r->data_index != 0) register_name(n, scope, kFuncFunction, own);
    for (const Node* k : local->kids) declare_in(k, own, 1);
    return;
  }
  if (ctx == 1 && is_fn_decl(n)) {
    scopes_.push_back(std::make_unique<DScope>());
    DScope* own = scopes_.back().get();
    own->parent = scope;
    function_scope_[n] = own;
    register_name(n, scope, kFuncFunction, own);
    for (const Node* k : n->kids) declare_in(k, own, 1);
    return;
  }
  if (f == kFuncGroup && ctx < 2 && group_block(n)) {
    for (const Node* k : n->kids) declare_in(k, scope, ctx);
    return;
  }
  if ((f == kFuncIparam || f == kFuncOparam) && ctx == 1 && is_fn_decl(n->parent)) {
    for (const Node* k : n->kids) declare_in(k, scope, 2);
    return;
  }
  if (is_decl_node(n)) {
    register_name(n, scope, f, nullptr);
    if (f == kFuncList)
      for (const Node* k : n->kids) declare_in(k, scope, 2);
  }
}

// The declaration a name written in ctx reaches, as the assembler looks it up: among the
// callee's own names first when the item above is a call by name.
const DeclInfo* StructuredDumper::reach(const std::u16string& name, const Ctx& ctx) const {
  const Node* found = nullptr;
  if (ctx.parent && by_name_.count(ctx.parent)) {
    const ItemRecord& pr = *ctx.parent->r;
    const Node* target = &nodes_[pr.ref_block == kSecGlobal ? 0 : 1][pr.ref_index];
    auto info = decls_.find(target);
    if (info != decls_.end() && info->second.own) {
      auto it = info->second.own->names.find(name);
      if (it != info->second.own->names.end()) found = it->second;
    }
  }
  for (DScope* s = ctx.scope; s && !found; s = s->parent) {
    auto it = s->names.find(name);
    if (it != s->names.end()) found = it->second;
  }
  if (!found) return nullptr;
  auto it = decls_.find(found);
  return it == decls_.end() ? nullptr : &it->second;
}

Ctx StructuredDumper::kids_ctx(const Node* n, DScope* scope) const { return {scope, n, !by_name_.count(n)}; }

// True when the item's reference fields come out of its head as the assembler reads it.
bool StructuredDumper::ref_shown_by(const Node* n, const std::string& h) const {
  const ItemRecord& r = *n->r;
  if (by_name_.count(n)) return true;
  if (!func_by_code(r.func_code)) return r.ref_block == -1 && r.ref_index == -1;
  (void)h;
  return ref_auto_[n->block][n->index] != 0;
}

// The attributes an item needs beyond what its text gives.
std::string StructuredDumper::attrs(const Node* n, bool name_shown, bool data_shown, bool ref_shown) const {
  const ItemRecord& r = *n->r;
  std::string a;
  auto add = [&](const std::string& s) { a += (a.empty() ? "" : " ") + s; };
  int32_t extra = r.flags & ~kTreeBits;
  int32_t def = default_extra_flags((r.flags & kItemHasNext) != 0);
  if (extra == (def | kFlagDisabled) && !(def & kFlagDisabled))
    add("disabled");
  else if (extra != def)
    add("flags=" + hex32(static_cast<uint32_t>(r.flags)));
  if (!ref_shown)
    add(r.ref_block == -1 && r.ref_index == -1 ? "ref=none"
                                                 : "ref=" + std::to_string(r.ref_block) + ":" + std::to_string(r.ref_index));
  if (!data_shown && (r.data_block != -1 || r.data_index != -1))
    add(r.data_block == -1 && r.data_index == -1 ? "data=none"
                                                   : "data=" + std::to_string(r.data_block) + ":" + std::to_string(r.data_index));
  if (r.icon_index != -1) add("icon=" + std::to_string(r.icon_index));
  if (!name_shown && r.name_index != -1) add(name_ok(n) ? "name=" + name_text(n) : "name=@" + std::to_string(r.name_index));
  return a.empty() ? "" : "[" + a + "]";
}

// A `num` (or list_size) whose children are plain digit items spelling a number word.
bool StructuredDumper::literal(const Node* n, std::string& text, int32_t func) const {
  if (n->r->func_code != func || n->kids.empty()) return false;
  text.clear();
  for (const Node* k : n->kids) {
    char c = digit_char(k->r->func_code);
    if (!c || !k->kids.empty() || !plain(k)) return false;
    text += c;
  }
  auto digit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
  if (digit(0)) return true;
  return (text[0] == '-' || text[0] == '.') && (digit(1) || (text.size() > 1 && text[1] == '.' && digit(2)));
}

// The head of an item: a name reference, a parameter's short name with ':', a built-in
// element's name, or @name / @code when a plain name would read as something else.
std::string StructuredDumper::head(const Node* n, const Ctx& ctx, bool force_at) {
  const ItemRecord& r = *n->r;
  const FuncDef* f = func_by_code(r.func_code);
  std::string at = "@" + (f ? std::string(f->name) : std::to_string(r.func_code));
  if (r.ref_block == kSecGlobal || r.ref_block == kSecLocal) {
    int b = r.ref_block == kSecGlobal ? 0 : 1;
    if (force_at || r.ref_index < 0 || r.ref_index >= static_cast<int32_t>(nodes_[b].size())) return at;
    const Node* target = &nodes_[b][r.ref_index];
    auto info = decls_.find(target);
    if (info == decls_.end()) return at;
    const std::u16string& name = im_.texts[target->r->name_index];
    const DeclInfo* got = reach(name, ctx);
    if (!got || got->node != target) return at;
    std::string h = name_token(name);
    if (r.func_code != info->second.func) h += "." + (f ? std::string(f->name) : std::to_string(r.func_code));
    by_name_[n] = true;
    return h;
  }
  if (!f || force_at) return at;
  bool shadowed = reach(utf8_to_utf16(f->name), ctx) != nullptr;
  const FuncDef* pdef = ctx.builtin && ctx.parent ? func_by_code(ctx.parent->r->func_code) : nullptr;
  bool listed = pdef && !pdef->params.empty() && find_param(*pdef, r.func_code);
  if (listed && !shadowed) {
    // A parameter of the element above, by its short name when that leads back to it alone.
    std::string full = f->name, prefix = std::string(pdef->name) + "_";
    std::string shorty = full.rfind(prefix, 0) == 0 ? full.substr(prefix.size()) : full;
    const FuncDef* exact = nullptr;
    const FuncDef* suffix = nullptr;
    int suffixes = 0;
    for (const ParamDef& p : pdef->params) {
      const FuncDef* pd = func_by_code(p.code);
      if (!pd) continue;
      std::string_view nm = pd->name;
      if (!exact && (nm == shorty || nm == prefix + shorty)) exact = pd;
      if (nm.size() > shorty.size() && nm.substr(nm.size() - shorty.size()) == shorty &&
          nm[nm.size() - shorty.size() - 1] == '_') {
        suffix = pd;
        ++suffixes;
      }
    }
    std::string word;
    if ((exact && exact->code == r.func_code) || (!exact && suffixes == 1 && suffix->code == r.func_code))
      return (is_plain_word(shorty) ? shorty : name_token(utf8_to_utf16(shorty))) + ":";
    return full + ":";
  }
  bool misplaced = f->kind == FuncKind::Parameter && pdef && !pdef->params.empty() && !listed;
  if (shadowed || misplaced || is_line_keyword(f->name)) return at;
  return f->name;
}

// Items that read well as operands on one line: values and expressions, parameters holding
// one value; not commands, nor the parts of structures that hold commands.
bool StructuredDumper::inlinable(const Node* n, const Node* parent) const {
  const ItemRecord& r = *n->r;
  if (r.ref_block == kSecGlobal || r.ref_block == kSecLocal) return true;
  const FuncDef* f = func_by_code(r.func_code);
  if (!f) return false;
  switch (f->kind) {
    case FuncKind::Command:
    case FuncKind::Declaration:
      return false;
    case FuncKind::Structure:
      return r.func_code == kFuncIfCond || r.func_code == kFuncWhileCond || r.func_code == kFuncRepeatCount ||
             r.func_code == 12 /* case_value */ || r.func_code == 14 /* case_key */;
    case FuncKind::Parameter: {
      const FuncDef* pd = parent ? func_by_code(parent->r->func_code) : nullptr;
      const ParamDef* p = pd ? find_param(*pd, r.func_code) : nullptr;
      return n->kids.size() <= 1 && !(p && p->type == ParamType::Command);
    }
    default:
      return true;
  }
}

bool StructuredDumper::inline_form(const Node* n, const Ctx& ctx, size_t budget, std::string& out) {
  const ItemRecord& r = *n->r;
  if (!inlinable(n, ctx.parent)) return false;
  std::string lit, s, a;
  bool kids_done = false;
  bool bare_ok = true;  // the item may stand as a single token
  if (literal(n, lit)) {
    s = lit;
    a = attrs(n, false, false, ref_auto_[n->block][n->index] != 0);
    kids_done = true;
  } else if (r.func_code == kFuncTextConst && r.name_index >= 0 && name_ok(n)) {
    s = name_text(n);
    a = attrs(n, true, false, ref_auto_[n->block][n->index] != 0);
  } else {
    s = head(n, ctx, false);
    a = attrs(n, false, false, ref_shown_by(n, s));
    bare_ok = s.back() != ':';
  }
  if (!kids_done) {
    Ctx inner = kids_ctx(n, ctx.scope);
    for (const Node* k : n->kids) {
      std::string part;
      if (s.size() + 2 >= budget || !inline_form(k, inner, budget - s.size() - 1, part)) return false;
      s += " " + part;
    }
  }
  if (!a.empty()) s += " " + a;
  out = (n->kids.empty() || kids_done) && a.empty() && bare_ok ? s : "(" + s + ")";
  return out.size() <= budget;
}

bool StructuredDumper::print_sugar(const Node* n, const Ctx& ctx, int indent, const std::string& prefix,
                                   std::string& out) {
  int32_t f = n->r->func_code;
  if (!(f == kFuncIf || f == kFuncWhile || f == kFuncRepeat) || !ref_auto_[n->block][n->index]) return false;
  if (!prefix.empty() && f != kFuncIf) return false;  // only `else if` continues a chain
  const char* word = func_by_code(f)->name;
  if (reach(utf8_to_utf16(word), ctx)) return false;
  int32_t cond_code = f == kFuncIf ? kFuncIfCond : f == kFuncWhile ? kFuncWhileCond : kFuncRepeatCount;
  int32_t body_code = f == kFuncIf ? kFuncIfThen : kFuncWhileBody;
  const auto& k = n->kids;
  size_t i = 0;
  if (k.empty() || k[0]->r->func_code != cond_code || !plain(k[0]) || k[0]->kids.size() != 1) return false;
  ++i;
  const Node* body = nullptr;
  const Node* else_part = nullptr;
  if (i < k.size() && k[i]->r->func_code == body_code && plain(k[i]) && !k[i]->kids.empty()) body = k[i++];
  if (f == kFuncIf && i < k.size() && k[i]->r->func_code == kFuncIfElse && plain(k[i])) else_part = k[i++];
  if (i != k.size()) return false;
  std::string cond;
  if (!inline_form(k[0]->kids[0], kids_ctx(k[0], ctx.scope), 100000, cond)) return false;
  std::string pad(indent, ' ');
  std::string a = attrs(n, false, false, true);
  out += pad + prefix + word + " " + cond + (a.empty() ? "" : " " + a) + "\n";
  if (body) print_lines(body->kids, kids_ctx(body, ctx.scope), indent + 2, out);
  if (else_part) {
    Ctx ectx = kids_ctx(else_part, ctx.scope);
    if (else_part->kids.size() == 1 && print_sugar(else_part->kids[0], ectx, indent, "else ", out)) return true;
    out += pad + "else\n";
    print_lines(else_part->kids, ectx, indent + 2, out);
  }
  return true;
}

// One item on a line of its own: head, as many children inline as fit, the rest indented.
void StructuredDumper::print_generic_line(const Node* n, const Ctx& ctx, int indent, const std::string& prefix,
                                          bool force_at, std::string& out) {
  if (prefix.empty() && !force_at && print_sugar(n, ctx, indent, "", out)) return;
  const ItemRecord& r = *n->r;
  std::string lit;
  bool is_lit = !force_at && literal(n, lit);
  bool text_const = !force_at && r.func_code == kFuncTextConst && r.name_index >= 0 && name_ok(n);
  std::string line = std::string(indent, ' ') + prefix;
  std::string a;
  if (is_lit) {
    line += lit;
    a = attrs(n, false, false, ref_auto_[n->block][n->index] != 0);
  } else if (text_const) {
    line += name_text(n);
    a = attrs(n, true, false, ref_auto_[n->block][n->index] != 0);
  } else {
    std::string h = head(n, ctx, force_at);
    line += h;
    a = attrs(n, false, false, ref_shown_by(n, h));
    if (by_name_.count(n) && !n->kids.empty() && r.func_code != kFuncFunction) line += " =";
  }
  size_t first_line_kid = 0;
  Ctx inner = kids_ctx(n, ctx.scope);
  // A call's arguments read best one to a line: `name = value`.
  bool call = by_name_.count(n) && r.func_code == kFuncFunction;
  if (!is_lit && !call) {
    for (; first_line_kid < n->kids.size(); ++first_line_kid) {
      std::string part;
      size_t room = line.size() < 96 ? 96 - line.size() : 0;
      if (room < 2 || !inline_form(n->kids[first_line_kid], inner, room - 1, part)) break;
      line += " " + part;
    }
  }
  if (!a.empty()) line += " " + a;
  out += line + "\n";
  if (!is_lit) {
    std::vector<Node*> rest(n->kids.begin() + static_cast<std::ptrdiff_t>(first_line_kid), n->kids.end());
    print_lines(rest, inner, indent + 2, out);
  }
}

void StructuredDumper::print_lines(const std::vector<Node*>& kids, const Ctx& ctx, int indent, std::string& out) {
  for (const Node* k : kids) print_generic_line(k, ctx, indent, "", false, out);
}

void StructuredDumper::print_declaration(const Node* n, DScope* scope, int indent, std::string& out) {
  const ItemRecord& r = *n->r;
  std::string pad(indent, ' ');
  std::string line = pad + word_of_type(r.func_code);
  bool ident = decls_.count(n) != 0;
  if (ident) line += " " + name_token(im_.texts[r.name_index]);
  bool inline_value = data_alloc_[n->block][n->index] != 0;
  std::string tail;
  if (inline_value && !is_default_value(im_, r.data_block, r.data_index))
    line += " = " + value_text(im_, r.data_block, r.data_index, pad + "  ", tail);
  std::string a = attrs(n, ident, inline_value, ref_auto_[n->block][n->index] != 0);
  if (!a.empty()) line += " " + a;
  out += line + "\n" + tail;
  // The children of a declaration are plain items, read without the declaration's parameters.
  print_lines(n->kids, {scope, n, false}, indent + 2, out);
}

void StructuredDumper::print_list(const Node* n, DScope* scope, int indent, std::string& out) {
  std::string line = std::string(indent, ' ') + "list";
  bool ident = decls_.count(n) != 0;
  if (ident) line += " " + name_token(im_.texts[n->r->name_index]);
  // Leading size, index and step parts, in that order, go on the list's own line.
  size_t parts = 0;
  const int32_t kOrder[3] = {kFuncListSize, kFuncListIndex, kFuncListStep};
  for (int32_t code : kOrder) {
    if (parts >= n->kids.size() || n->kids[parts]->r->func_code != code) continue;
    std::string part = list_part(n->kids[parts]);
    if (part.empty()) break;
    line += " " + part;
    ++parts;
  }
  std::string a = attrs(n, ident, false, ref_auto_[n->block][n->index] != 0);
  if (!a.empty()) line += " " + a;
  out += line + "\n";
  print_decl_body(n, scope, indent + 2, true, parts, out);
}

// `size N`, `index X` or `step X` when the item is exactly what those words make; else "".
std::string StructuredDumper::list_part(const Node* k) const {
  const ItemRecord& r = *k->r;
  std::string lit;
  if (plain(k) && literal(k, lit, kFuncListSize)) return "size " + lit;
  if ((r.func_code == kFuncListIndex || r.func_code == kFuncListStep) && data_alloc_[k->block][k->index])
    return (r.func_code == kFuncListIndex ? "index " : "step ") + real_text(im_.reals[r.data_index]);
  return "";
}

// The children of a list or a parameter block: declarations, list parts and plain items.
void StructuredDumper::print_decl_body(const Node* n, DScope* scope, int indent, bool list_body, size_t from,
                                       std::string& out) {
  std::string pad(indent, ' ');
  for (size_t i = from; i < n->kids.size(); ++i) {
    const Node* k = n->kids[i];
    const ItemRecord& r = *k->r;
    std::string part = list_body ? list_part(k) : "";
    if (!part.empty()) {
      out += pad + part + "\n";
    } else if (is_decl_node(k)) {
      if (r.func_code == kFuncList)
        print_list(k, scope, indent, out);
      else
        print_declaration(k, scope, indent, out);
    } else {
      print_generic_line(k, {scope, nullptr, false}, indent, "", false, out);
    }
  }
}

// An item of a function's declaration part, or of a group of declarations in it.
void StructuredDumper::print_local(const Node* n, DScope* scope, int indent, bool function_level, std::string& out) {
  const ItemRecord& r = *n->r;
  std::string pad(indent, ' ');
  if (is_fn_decl(n)) {
    print_function(nullptr, n, false, indent, out);
  } else if (r.func_code == kFuncGroup && group_block(n)) {
    bool shown = r.name_index >= 0 && name_ok(n);
    std::string line = pad + "group" + (shown ? " " + name_text(n) : "");
    std::string a = attrs(n, shown, false, ref_auto_[n->block][n->index] != 0);
    out += line + (a.empty() ? "" : " " + a) + "\n";
    for (const Node* k : n->kids) print_local(k, scope, indent + 2, false, out);
  } else if ((r.func_code == kFuncIparam || r.func_code == kFuncOparam) && function_level) {
    std::string a = attrs(n, false, false, ref_auto_[n->block][n->index] != 0);
    out += pad + (r.func_code == kFuncIparam ? "iparam" : "oparam") + (a.empty() ? "" : " " + a) + "\n";
    print_decl_body(n, scope, indent + 2, false, 0, out);
  } else if (is_decl_node(n)) {
    if (r.func_code == kFuncList)
      print_list(n, scope, indent, out);
    else
      print_declaration(n, scope, indent, out);
  } else {
    print_generic_line(n, {scope, nullptr, false}, indent, "decl ", false, out);
  }
}

void StructuredDumper::print_function(const Node* global, const Node* local, bool is_main, int indent,
                                      std::string& out) {
  std::string pad(indent, ' ');
  DScope* scope = function_scope_.count(local) ? function_scope_[local] : global_scope_;
  const Node* named = global ? global : local;
  const Node* body = nullptr;
  for (const Node* b : roots_[2])
    if (b->index == local->r->data_index) body = b;
  if (!body) {
    failed_ = true;
    return;
  }
  std::string line = pad + (is_main ? "program" : "function");
  bool name_shown = false;
  if (named->r->name_index >= 0 && name_ok(named) && (is_main || decls_.count(named))) {
    line += " " + (is_main ? name_text(named) : name_token(im_.texts[named->r->name_index]));
    name_shown = true;
  }
  std::string a = attrs(named, name_shown, true, ref_auto_[named->block][named->index] != 0);
  out += line + (a.empty() ? "" : " " + a) + "\n";
  // The two parameter blocks the assembler adds by itself, when the declarations fit them.
  const auto& k = local->kids;
  auto auto_block = [&](size_t at, int32_t code, int32_t fixed) {
    if (at >= k.size() || k[at]->r->func_code != code || !plain(k[at])) return false;
    const auto& pk = k[at]->kids;
    size_t from = 0;
    if (is_main) {
      if (pk.empty() || pk[0]->r->func_code != fixed || !plain(pk[0]) || !pk[0]->kids.empty()) return false;
      from = 1;
    }
    for (size_t i = from; i < pk.size(); ++i)
      if (!is_decl_node(pk[i])) return false;
    return true;
  };
  std::string inner(indent + 2, ' ');
  size_t from = 0;
  if (auto_block(0, kFuncIparam, kFuncCommandLine) && auto_block(1, kFuncOparam, kFuncReturnCode)) {
    from = 2;
    for (int b = 0; b < 2; ++b) {
      const auto& pk = k[b]->kids;
      for (size_t i = is_main ? 1 : 0; i < pk.size(); ++i) {
        std::string decl;
        if (pk[i]->r->func_code == kFuncList)
          print_list(pk[i], scope, indent + 2, decl);
        else
          print_declaration(pk[i], scope, indent + 2, decl);
        out += inner + (b == 0 ? "in " : "out ") + decl.substr(inner.size());
      }
    }
  } else {
    bool any = false;
    for (const Node* c : k) any = any || c->r->func_code == kFuncIparam || c->r->func_code == kFuncOparam;
    // Without either block the assembler would add both: the text cannot say "none".
    if (!any) failed_ = true;
  }
  for (size_t i = from; i < k.size(); ++i) print_local(k[i], scope, indent + 2, true, out);
  print_lines(body->kids, {scope, body, true}, indent + 2, out);
}

void StructuredDumper::print_top(const Node* n, int indent, std::string& out) {
  const ItemRecord& r = *n->r;
  if (r.func_code == kFuncFunction && r.data_block == kSecLocal && global_of_local_.count(r.data_index) &&
      global_of_local_[r.data_index] == n) {
    print_function(n, &nodes_[1][r.data_index], r.data_index == 0, indent, out);
  } else if (r.func_code == kFuncGroup) {
    bool shown = r.name_index >= 0 && name_ok(n);
    std::string line = std::string(indent, ' ') + "group" + (shown ? " " + name_text(n) : "");
    std::string a = attrs(n, shown, false, ref_auto_[0][n->index] != 0);
    out += line + (a.empty() ? "" : " " + a) + "\n";
    for (const Node* k : n->kids) print_top(k, indent + 2, out);
  } else if (is_decl_node(n)) {
    if (r.func_code == kFuncList)
      print_list(n, global_scope_, indent, out);
    else
      print_declaration(n, global_scope_, indent, out);
  } else {
    // Anything else in GLOBAL is an item written with '@'.
    print_generic_line(n, {global_scope_, nullptr, false}, indent, "", true, out);
  }
}

bool StructuredDumper::run(std::string& out) {
  for (int b = 0; b < 3; ++b)
    if (!parse_tree(b)) return false;
  // The text nests as deep as the trees; past what the lexer takes, only records will do.
  if (max_depth_ > static_cast<size_t>(kMaxSourceDepth / 2)) return false;
  plan_refs();
  if (!check_functions()) return false;
  plan_values();
  scopes_.push_back(std::make_unique<DScope>());
  global_scope_ = scopes_.back().get();
  for (const Node* n : roots_[0]) declare_in(n, global_scope_, 0);
  std::string text = "# Program image written as source.\n";
  write_sections(im_, import_explicit_, text);
  write_resources(im_, resources_, text);
  for (const Node* n : roots_[0]) print_top(n, 0, text);
  if (failed_) return false;
  out = std::move(text);
  return true;
}

bool reassembles(const std::string& text, const std::vector<uint8_t>& target, std::string* diagnostics) {
  AsmResult r = assemble_text(text, "dump", "");
  if (diagnostics) *diagnostics = r.diagnostics;
  return r.ok && r.image == target;
}

}  // namespace
}  // namespace source

bool disassemble(std::span<const uint8_t> image_bytes, std::string& source_out, std::string& error) {
  ProgramImage im;
  if (!decode_image(image_bytes, im, error)) return false;
  std::vector<uint8_t> target = write_image(im);
  std::string text;
  source::StructuredDumper dumper(im);
  bool ran = dumper.run(text);
  if (ran && source::reassembles(text, target, nullptr)) {
    source_out = std::move(text);
    return true;
  }
  text = source::records_dump(im);
  std::string diagnostics;
  if (source::reassembles(text, target, &diagnostics)) {
    source_out = std::move(text);
    return true;
  }
  error = "the image cannot be written as source that reassembles to it: " + diagnostics;
  return false;
}

// A source is UTF-8 text; images and executables start with their signatures and hold
// control bytes and malformed UTF-8 almost at once. A NUL byte alone does not make a file
// binary: a source with a stray one should be reported where the NUL is, by the lexer.
bool looks_like_source(std::span<const uint8_t> bytes) {
  auto starts = [&](const char* sig, size_t n) { return bytes.size() >= n && std::memcmp(bytes.data(), sig, n) == 0; };
  if (starts("MOK", 3) || starts("MZ", 2) || starts("\x7F" "ELF", 4)) return false;
  size_t n = std::min<size_t>(bytes.size(), 65536);
  for (size_t i = 0; i < n;) {
    uint8_t c = bytes[i];
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != 0) return false;
    size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || (len > 1 && c < 0xC2) || c > 0xF4) return false;
    for (size_t k = 1; k < len; ++k) {
      if (i + k >= n) return true;  // a character cut by the end of the sample
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

}  // namespace mokel
