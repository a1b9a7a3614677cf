// The assembler's working records: the items of the three trees as the source describes them
// (with references still symbolic), the values they carry, and the declarations names stand
// for; and the assembler itself. Only the assembler's files use them; the disassembler
// mirrors their rules in its own terms.
#pragma once

#include <charconv>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "asm/source_lexer.h"
#include "elements/element_table.h"
#include "image/program_image.h"
#include "media/picture_file.h"

namespace mokel::source {

using media::IndexedPicture;

struct Decl;
struct Function;
struct Scope;

struct Pos {
  int line = 0;
  int col = 0;
};

// One value record to be placed in its section (initial value of a declaration, or a value
// declared on its own with `value`).
struct Value {
  int32_t section = -1;
  double real = 0;
  std::u16string text;
  uint8_t logic = 0;
  IconRecord icon;
  MapRecord map;
  PictureRecord picture;
  SpriteRecord sprite;
  SoundRecord sound;
  MusicRecord music;
  struct CellName {
    size_t cell;
    std::u16string name;
    Pos pos;
  };
  std::vector<CellName> cell_names;  // map cells whose icon is given by name
  Scope* scope = nullptr;            // where those names are looked up
  int32_t index = -1;                // position in its section, once placed
};

enum class RefMode : uint8_t { Auto, Explicit, Decl };
enum class DataMode : uint8_t { None, Explicit, Value, Share, Local, Body };
enum class NameMode : uint8_t { None, Text, Explicit };

// One item of GLOBAL, LOCAL or PROGRAM before it becomes an ItemRecord.
struct Item {
  int32_t func = 0;
  Pos pos;
  bool flags_given = false;
  int32_t flags = 0;  // when given: every bit but the two tree bits
  bool disabled = false;
  RefMode ref_mode = RefMode::Auto;  // Auto: the built-in element's IMPORT entry
  int32_t ref_block = -1, ref_index = -1;
  Decl* ref = nullptr;
  DataMode data_mode = DataMode::None;
  int32_t data_block = -1, data_index = -1;
  Value* value = nullptr;
  Item* data_item = nullptr;  // Local: the declaration in LOCAL; Body: the body in PROGRAM
  std::u16string share_name;  // Share: the declaration or value whose record it uses
  Pos share_pos;
  Scope* scope = nullptr;  // where share and icon names are looked up
  int32_t icon = -1;
  std::u16string icon_name;
  Pos icon_pos;
  NameMode name_mode = NameMode::None;
  std::u16string name;
  int32_t name_index = -1;
  std::vector<Item*> children;
  int32_t index = -1;  // position in its section, once laid out
  bool has_next = false;
};

enum class DeclKind : uint8_t { Variable, List, Function, Value };

struct Decl {
  DeclKind kind = DeclKind::Variable;
  std::u16string name;
  Pos pos;
  int32_t func = 0;      // the func code a plain reference carries
  Item* item = nullptr;  // the item references point at
  int32_t block = -1;    // kSecGlobal or kSecLocal
  Function* function = nullptr;
  Value* value = nullptr;  // for `value` declarations
};

struct Scope {
  Scope* parent = nullptr;
  std::map<std::u16string, Decl*> names;
};

struct Function {
  Decl* decl = nullptr;
  Item* global_item = nullptr;  // top-level functions only
  Item* local_item = nullptr;
  Item* body = nullptr;
  Scope* scope = nullptr;
  bool is_main = false;
  std::vector<const Line*> commands;  // the lines of the body, in order
};

inline constexpr int kMaxNesting = 1000;  // how deep items may nest on one line
// How deep the compiler nests the items it compiles (its kMaxCompileNesting); the tests check
// that the two agree.
inline constexpr int kMaxCompileDepth = 400;

// For messages: a name as UTF-8 ("?" when it holds a lone surrogate).
inline std::string to_utf8(const std::u16string& s) {
  std::string out;
  if (!utf16_to_utf8(s, out)) out = "?";
  return out;
}

// A word that reads as a number constant: a digit first, or '-' or '.' before one (".5", "-.5").
inline bool is_number_word(const std::string& w) {
  auto digit = [&](size_t i) { return i < w.size() && w[i] >= '0' && w[i] <= '9'; };
  if (digit(0)) return true;
  if (w.empty() || (w[0] != '-' && w[0] != '.')) return false;
  return digit(1) || (w.size() > 2 && w[1] == '.' && digit(2));
}

// A whole number, decimal or 0x-hexadecimal, optionally signed, magnitude up to 0xFFFFFFFF.
inline bool parse_int(const std::string& w, int64_t& out) {
  size_t i = 0;
  bool neg = false;
  if (i < w.size() && (w[i] == '-' || w[i] == '+')) neg = w[i++] == '-';
  int base = 10;
  if (w.size() > i + 1 && w[i] == '0' && (w[i + 1] == 'x' || w[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= w.size()) return false;
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(w.data() + i, w.data() + w.size(), v, base);
  if (ec != std::errc() || p != w.data() + w.size() || v > 0xFFFFFFFFull) return false;
  out = neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  return true;
}

// Number constants follow one rule in declarations and expressions alike: a decimal number
// (digits, an optional '.', an optional exponent, '-' in front) read to the nearest double.
// A constant beyond the largest double (about 1.8e308) is a mistake, not infinity; one too
// small for the smallest becomes 0, as rounding to the nearest double gives. On failure `why`
// is the message. (Declarations also take inf, -inf and nan: see Assembler::parse_real.)
bool decimal_number(const std::string& w, double& out, std::string& why);
// decimal_number, and `inf` and `-inf`: the values a declaration may hold.
bool number_value(const std::string& w, double& out, std::string& why);

inline int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Walks the tokens of one line.
class Cursor {
 public:
  explicit Cursor(const Line& line, size_t from = 0) : line_(line), i_(from) {}
  bool done() const { return i_ >= line_.tokens.size(); }
  const Token* peek(size_t k = 0) const {
    return i_ + k < line_.tokens.size() ? &line_.tokens[i_ + k] : nullptr;
  }
  bool is(TokKind kind, size_t k = 0) const { return peek(k) && peek(k)->kind == kind; }
  bool is_word(std::string_view w, size_t k = 0) const { return is(TokKind::Word, k) && peek(k)->text == w; }
  const Token& next() { return line_.tokens[i_++]; }
  Pos pos() const { return {line_.number, done() ? line_.end_column : line_.tokens[i_].column}; }
  const Line& line() const { return line_; }

 private:
  const Line& line_;
  size_t i_;
};

// What a child item needs to know of the item it stands under.
struct ParentCtx {
  int32_t func = 0;
  bool builtin = false;           // the parent is a built-in element (its parameters apply)
  Scope* callee_scope = nullptr;  // the parent calls this function: arguments are its params
  std::u16string callee_name;
};

class Assembler {
 public:
  Assembler(Diagnostics& diag, std::string base_dir) : diag_(diag), base_dir_(std::move(base_dir)) {
    global_scope_ = new_scope(nullptr);
  }

  bool run(const std::vector<Line>& lines, ProgramImage& out);

 private:
  // ---- arenas ----
  Item* new_item(int32_t func, Pos pos) {
    items_.emplace_back();
    items_.back().func = func;
    items_.back().pos = pos;
    return &items_.back();
  }
  Value* new_value(int32_t section) {
    values_.emplace_back();
    values_.back().section = section;
    return &values_.back();
  }
  Scope* new_scope(Scope* parent) {
    scopes_.emplace_back();
    scopes_.back().parent = parent;
    return &scopes_.back();
  }
  Decl* new_decl() {
    decls_.emplace_back();
    return &decls_.back();
  }
  // A new declaration of a name that an item carries, entered into the scope.
  Decl* declare_item(Scope* scope, DeclKind kind, const std::u16string& name, Pos pos, int32_t func,
                     Item* item, int32_t block) {
    Decl* d = new_decl();
    d->kind = kind;
    d->name = name;
    d->pos = pos;
    d->func = func;
    d->item = item;
    d->block = block;
    declare(scope, d);
    return d;
  }

  void err(Pos p, const std::string& msg) { diag_.error(p.line, p.col, msg); }

  // ---- names ----
  bool token_name(const Token& t, std::u16string& out);
  bool declare(Scope* scope, Decl* d);
  static Decl* lookup(Scope* s, const std::u16string& name) {
    for (; s; s = s->parent) {
      auto it = s->names.find(name);
      if (it != s->names.end()) return it->second;
    }
    return nullptr;
  }

  // ---- pass 1: declarations ----
  void top_level(const std::vector<Line>& lines, std::vector<Item*>& out, bool in_group);
  void declare_program(const Line& line, std::vector<Item*>& out);
  Item* group_item(Cursor& c, Pos pos);
  Function* declare_function(const Line& line, std::vector<Item*>& out, Function* outer, Scope* scope);
  void function_block(Function* f, const std::vector<Line>& lines);
  void local_lines(Function* f, const std::vector<Line>& lines, std::vector<Item*>& out, bool top,
                   Item* iparam, Item* oparam, bool& explicit_params);
  bool group_holds_declarations(const Line& line) const;
  void declaration_lines(const std::vector<Line>& lines, std::vector<Item*>& out, Scope* scope,
                         int32_t block, bool list_body);
  Item* declare_variable(const Line& line, Cursor& c, int32_t type, Scope* scope, int32_t block);
  Item* declare_list(const Line& line, Cursor& c, Scope* scope, int32_t block);
  Item* list_part(Cursor& c, const std::string& word);
  void declare_value(const Line& line);
  void defer_generic(const Line& line, size_t from, std::vector<Item*>& out, Scope* scope);
  void defer_children(const Line& line, size_t from_child, Item* parent, Scope* scope);
  void explicit_section(const Line& line);

  // ---- values ----
  // Where a value is being read: its line (whose indented lines some forms take), where it
  // starts, and whether it took the indented lines.
  struct ValueForm {
    Cursor& c;
    const Line& line;
    Pos pos;
    bool& used_children;
  };
  // Fills a value from a media file's bytes, or sets the reason it cannot.
  using FileReader = std::function<bool(std::vector<uint8_t>& bytes, std::string& why)>;
  bool parse_value(int32_t type, Cursor& c, const Line& line, bool& used_children, Item* holder, Value*& out);
  Value* default_value(int32_t type);
  bool form_mistake(int32_t type, Pos pos);
  bool parse_real(Cursor& c, double& out);
  bool text_value(ValueForm& f, std::u16string& out);
  bool logic_value(ValueForm& f, uint8_t& out);
  bool icon_value(ValueForm& f, IconRecord& out);
  bool picture_value(ValueForm& f, PictureRecord& out);
  bool map_value(ValueForm& f, Value* v);
  bool sprite_value(ValueForm& f, SpriteRecord& s);
  bool sound_value(ValueForm& f, SoundRecord& out);
  bool music_value(ValueForm& f, MusicRecord& out);
  bool hex_bytes(Cursor& c, const Line* continuation, std::vector<uint8_t>& out);
  bool hex_lines(const std::vector<Line>& lines, std::vector<uint8_t>& out);
  bool read_media(const Token& path_token, Pos pos, std::vector<uint8_t>& bytes, std::string& shown);
  bool value_from_file(Cursor& c, const FileReader& take);
  bool picture_from_file(Cursor& c, IndexedPicture& pic);
  bool parse_keys(Cursor& c, std::map<std::string, std::pair<std::string, Pos>>& keys,
                  std::initializer_list<const char*> allowed);
  bool key_int(std::map<std::string, std::pair<std::string, Pos>>& keys, const char* key, int64_t lo,
               int64_t hi, int64_t& out);

  // ---- attributes ----
  bool parse_attrs(Cursor& c, Item* it, bool records);
  bool attr_pair(Cursor& c, int32_t& a, int32_t& b);
  bool attr_int(Cursor& c, int32_t& out);

  // ---- pass 2: items ----
  void build_lines(const std::vector<const Line*>& lines, std::vector<Item*>& out, Scope* scope,
                   const ParentCtx& pc, int depth);
  bool parse_item(Item* it, Cursor& c, const Line* line, Scope* scope, const ParentCtx& pc,
                  bool atom, bool in_parens, int depth, bool* is_if_sugar);
  bool parse_head(Item* it, Cursor& c, Scope* scope, const ParentCtx& pc, bool allow_param,
                  bool& is_ref, bool& checked_param);
  bool resolve_param(Item* it, const std::u16string& short_name, Pos pos, const ParentCtx& pc);
  void number_literal(Item* it, const std::string& w, Pos pos);
  void sugar(Item* it, Cursor& c, const Line* line, Scope* scope, int depth);
  Item* paren_item(Cursor& c, Scope* scope, const ParentCtx& pc, int depth);
  void check_operands(const Item* it, const FuncDef* def);
  void check_call_operands(const Item* call);
  void check_compile_depth(const Item* body);
  ParentCtx ctx_of(const Item* it, bool builtin) const;
  static std::vector<const Line*> pointers(const std::vector<Line>& lines, size_t from = 0) {
    std::vector<const Line*> v;
    for (size_t i = from; i < lines.size(); ++i) v.push_back(&lines[i]);
    return v;
  }

  // ---- records (the explicit tree form) ----
  void record_tree(const Line& line);
  void record_lines(const std::vector<Line>& lines, std::vector<Item*>& out);

  // ---- pass 3 ----
  void lay_out(ProgramImage& out);
  void number_tree(std::vector<Item*>& roots, std::vector<Item*>& order);
  void place_value(Value* v, ProgramImage& out);
  bool value_of_decl(Decl* d, int32_t& section, int32_t& index, int guard);
  bool item_data(Item* it, int32_t& section, int32_t& index, int guard);
  void resolve_names(ProgramImage& out);
  void add_scene_defaults(ProgramImage& out);
  int32_t icon_index_of(const std::u16string& name, Scope* scope, Pos pos);
  ItemRecord record_of(Item* it);

  Diagnostics& diag_;
  std::string base_dir_;
  std::deque<Item> items_;
  std::deque<Value> values_;
  std::deque<Scope> scopes_;
  std::deque<Decl> decls_;
  std::deque<Function> functions_;
  Scope* global_scope_;

  std::vector<Item*> global_roots_;
  std::vector<Function*> top_functions_;  // in source order; LOCAL roots after main
  Function* main_ = nullptr;
  Pos main_pos_;
  std::vector<Value*> resources_;
  std::vector<Function*> all_functions_;
  struct Deferred {
    Item* item;
    const Line* line;
    size_t from;
    Scope* scope;
  };
  std::vector<Deferred> deferred_;
  struct DeferredChildren {
    Item* parent;
    const Line* line;
    size_t from_child;
    Scope* scope;
  };
  std::vector<DeferredChildren> deferred_children_;

  std::vector<Pos> open_parens_;  // the '(' around the item being read, outermost first
  bool abandoned_line_ = false;    // the rest of the line was skipped after a mistake

  bool records_mode_ = false;
  std::vector<Item*> record_roots_[3];
  bool import_given_ = false;
  std::vector<std::string> imports_;
  bool palette_given_ = false;
  std::vector<uint32_t> palette_;
  bool class_given_ = false, struc_given_ = false;
  RawSection class_, struc_;

  std::vector<Item*> order_[3];  // GLOBAL, LOCAL, PROGRAM in pre-order
  std::vector<std::string> import_list_;
};

}  // namespace mokel::source
