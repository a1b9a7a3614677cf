// The assembler: reads the source format (docs/source-format.md) and writes a program image.
//
// It works in passes over the line forest the lexer builds:
//   1. declarations: functions, variables, lists and values are created with their items in
//      GLOBAL and LOCAL, and their names entered in scopes;
//   2. bodies: command lines and the other items that may name declarations are built, now
//      that every name is known;
//   3. layout: the three trees are numbered in pre-order, value records are placed (values
//      declared on their own first, then every item's name and initial value in item order),
//      and references, flags and the IMPORT table are filled in.
// Any reported mistake stops the result; the image is only written when there is none.
#include "asm/assembler.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "asm/assembler_internal.h"
#include "asm/source_model.h"
#include "elements/element_table.h"
#include "image/pixel_codec.h"

namespace mokel {
namespace source {

// ---- names ---------------------------------------------------------------------------------

bool Assembler::token_name(const Token& t, std::u16string& out) {
  if (t.kind == TokKind::Name) {
    std::string e;
    return decode_utf16(t.text, out, e);
  }
  if (t.kind == TokKind::Word && is_plain_word(t.text)) {
    out = utf8_to_utf16(t.text);
    return true;
  }
  return false;
}

bool Assembler::declare(Scope* scope, Decl* d) {
  auto [it, fresh] = scope->names.emplace(d->name, d);
  if (!fresh) {
    err(d->pos, "'" + to_utf8(d->name) + "' is already declared at line " +
                    std::to_string(it->second->pos.line) + " in the same scope");
    return false;
  }
  return true;
}

// ---- pass 1: declarations ------------------------------------------------------------------

// The rest of a `group` line: an optional name (quoted or plain) and attributes.
Item* Assembler::group_item(Cursor& c, Pos pos) {
  Item* g = new_item(kFuncGroup, pos);
  if (!c.done() && !c.is(TokKind::LBrack)) {
    std::string e;
    bool ok = c.is(TokKind::String) ? decode_utf16(c.peek()->text, g->name, e) : token_name(*c.peek(), g->name);
    if (!ok) err(c.pos(), "a group name was expected");
    c.next();
    g->name_mode = NameMode::Text;
  }
  if (c.is(TokKind::LBrack)) parse_attrs(c, g, false);
  if (!c.done()) err(c.pos(), "unexpected '" + c.peek()->text + "' after the group");
  return g;
}

void Assembler::top_level(const std::vector<Line>& lines, std::vector<Item*>& out, bool in_group) {
  for (const Line& line : lines) {
    Cursor c(line);
    const Token& t = *c.peek();
    Pos pos = c.pos();
    if (t.kind != TokKind::Word) {
      err(pos, "a declaration was expected here");
      continue;
    }
    const std::string& w = t.text;
    if (w == "program") {
      declare_program(line, out);
    } else if (w == "function") {
      declare_function(line, out, nullptr, global_scope_);
    } else if (int32_t type = type_of_word(w)) {
      c.next();
      out.push_back(declare_variable(line, c, type, global_scope_, kSecGlobal));
    } else if (w == "list") {
      c.next();
      out.push_back(declare_list(line, c, global_scope_, kSecGlobal));
    } else if (w == "group") {
      c.next();
      Item* g = group_item(c, pos);
      top_level(line.children, g->children, true);
      out.push_back(g);
    } else if (w == "value") {
      declare_value(line);
    } else if (w == "import" || w == "palette" || w == "class" || w == "struc") {
      if (in_group)
        err(pos, "'" + w + "' stands at the top level, not inside a group");
      else
        explicit_section(line);
    } else if (w == "tree") {
      err(pos, "'tree' blocks cannot be mixed with functions and declarations");
    } else if (w[0] == '@') {
      defer_generic(line, 0, out, global_scope_);
    } else {
      err(pos, "'" + w + "' cannot stand at the top level: commands go inside 'program' or a 'function'");
    }
  }
}

void Assembler::declare_program(const Line& line, std::vector<Item*>& out) {
  Cursor c(line, 1);
  Pos pos{line.number, line.tokens[0].column};
  if (main_) {
    err(pos, "a second 'program' block: the main function is at line " + std::to_string(main_pos_.line));
    return;
  }
  auto& f = functions_.emplace_back();
  f.is_main = true;
  f.scope = new_scope(global_scope_);
  f.global_item = new_item(kFuncFunction, pos);
  f.local_item = new_item(kFuncFunction, pos);
  f.body = new_item(kFuncFunction, pos);
  f.global_item->data_mode = DataMode::Local;
  f.global_item->data_item = f.local_item;
  f.local_item->data_mode = DataMode::Body;
  f.local_item->data_item = f.body;
  if (c.is(TokKind::String) || c.is(TokKind::Name)) {
    std::string e;
    if (!decode_utf16(c.peek()->text, f.global_item->name, e)) err(c.pos(), e);
    f.global_item->name_mode = NameMode::Text;
    c.next();
  }
  if (c.is(TokKind::LBrack)) parse_attrs(c, f.global_item, false);
  if (!c.done()) err(c.pos(), "'program' takes only the caption text, as in: program \"My game\"");
  main_ = &f;
  main_pos_ = pos;
  all_functions_.push_back(&f);
  out.push_back(f.global_item);
  function_block(&f, line.children);
}

Function* Assembler::declare_function(const Line& line, std::vector<Item*>& out, Function* outer, Scope* scope) {
  Cursor c(line, 1);
  Pos pos{line.number, line.tokens[0].column};
  auto& f = functions_.emplace_back();
  f.scope = new_scope(scope);
  f.local_item = new_item(kFuncFunction, pos);
  f.body = new_item(kFuncFunction, pos);
  f.local_item->data_mode = DataMode::Body;
  f.local_item->data_item = f.body;
  Item* named = f.local_item;
  if (!outer) {
    f.global_item = new_item(kFuncFunction, pos);
    f.global_item->data_mode = DataMode::Local;
    f.global_item->data_item = f.local_item;
    named = f.global_item;
  }
  std::u16string name;
  if (!c.done() && c.peek()->kind != TokKind::LBrack) {
    Pos npos = c.pos();
    if (!token_name(c.next(), name)) {
      err(npos, "a function name was expected after 'function'");
    } else {
      named->name_mode = NameMode::Text;
      named->name = name;
      Decl* d = declare_item(scope, DeclKind::Function, name, npos, kFuncFunction, named,
                             outer ? kSecLocal : kSecGlobal);
      d->function = &f;
      f.decl = d;
    }
  }
  if (c.is(TokKind::LBrack)) parse_attrs(c, named, false);
  if (!c.done()) err(c.pos(), "unexpected '" + c.peek()->text + "' after the function name");
  all_functions_.push_back(&f);
  if (outer) {
    out.push_back(f.local_item);
  } else {
    out.push_back(f.global_item);
    top_functions_.push_back(&f);
  }
  function_block(&f, line.children);
  return &f;
}

void Assembler::function_block(Function* f, const std::vector<Line>& lines) {
  Pos pos = f->local_item->pos;
  Item* iparam = new_item(kFuncIparam, pos);
  Item* oparam = new_item(kFuncOparam, pos);
  if (f->is_main) {
    iparam->children.push_back(new_item(kFuncCommandLine, pos));
    oparam->children.push_back(new_item(kFuncReturnCode, pos));
  }
  std::vector<Item*> decls;
  bool explicit_params = false;
  local_lines(f, lines, decls, true, iparam, oparam, explicit_params);
  std::vector<Item*>& kids = f->local_item->children;
  if (!explicit_params) {
    kids.push_back(iparam);
    kids.push_back(oparam);
  }
  kids.insert(kids.end(), decls.begin(), decls.end());
}

bool Assembler::group_holds_declarations(const Line& line) const {
  if (line.children.empty()) return false;
  const Token& t = line.children[0].tokens[0];
  if (t.kind != TokKind::Word) return false;
  const std::string& w = t.text;
  if (w == "group") return group_holds_declarations(line.children[0]);
  return type_of_word(w) || w == "list" || w == "function" || w == "decl" || w == "iparam" ||
         w == "oparam" || w == "in" || w == "out";
}

void Assembler::local_lines(Function* f, const std::vector<Line>& lines, std::vector<Item*>& out, bool top,
                            Item* iparam, Item* oparam, bool& explicit_params) {
  for (const Line& line : lines) {
    Cursor c(line);
    Pos pos = c.pos();
    const Token& t = *c.peek();
    std::string w = t.kind == TokKind::Word ? t.text : std::string();
    if (int32_t type = type_of_word(w)) {
      c.next();
      out.push_back(declare_variable(line, c, type, f->scope, kSecLocal));
    } else if (w == "list") {
      c.next();
      out.push_back(declare_list(line, c, f->scope, kSecLocal));
    } else if (w == "function") {
      declare_function(line, out, f, f->scope);
    } else if (w == "in" || w == "out") {
      c.next();
      if (!top || explicit_params) {
        err(pos, "'" + w + "' declares a parameter directly in a function without iparam/oparam blocks");
        continue;
      }
      Item* holder = w == "in" ? iparam : oparam;
      if (int32_t type = c.is(TokKind::Word) ? type_of_word(c.peek()->text) : 0) {
        c.next();
        holder->children.push_back(declare_variable(line, c, type, f->scope, kSecLocal));
      } else if (c.is_word("list")) {
        c.next();
        holder->children.push_back(declare_list(line, c, f->scope, kSecLocal));
      } else {
        err(c.pos(), "a type (number, text, logic, ...) was expected after '" + w + "'");
      }
    } else if (w == "iparam" || w == "oparam") {
      if (!top) {
        err(pos, "'" + w + "' stands directly in a function");
        continue;
      }
      bool used_in_out = !iparam->children.empty() || !oparam->children.empty();
      if (used_in_out && !f->is_main) err(pos, "use either 'in'/'out' lines or iparam/oparam blocks, not both");
      explicit_params = true;
      c.next();
      Item* holder = new_item(w == "iparam" ? kFuncIparam : kFuncOparam, pos);
      if (c.is(TokKind::LBrack)) parse_attrs(c, holder, false);
      if (!c.done()) err(c.pos(), "unexpected '" + c.peek()->text + "'");
      declaration_lines(line.children, holder->children, f->scope, kSecLocal, false);
      out.push_back(holder);
    } else if (w == "group" && group_holds_declarations(line)) {
      c.next();
      Item* g = group_item(c, pos);
      bool dummy = false;
      local_lines(f, line.children, g->children, false, iparam, oparam, dummy);
      out.push_back(g);
    } else if (w == "decl") {
      if (line.tokens.size() < 2) {
        err(pos, "'decl' needs an item after it");
        continue;
      }
      defer_generic(line, 1, out, f->scope);
    } else if (top) {
      f->commands.push_back(&line);
    } else {
      err(pos, "a group holds either declarations or commands; this group starts with declarations");
    }
  }
}

void Assembler::declaration_lines(const std::vector<Line>& lines, std::vector<Item*>& out, Scope* scope,
                                  int32_t block, bool list_body) {
  for (const Line& line : lines) {
    Cursor c(line);
    Pos pos = c.pos();
    const Token& t = *c.peek();
    std::string w = t.kind == TokKind::Word ? t.text : std::string();
    if (int32_t type = type_of_word(w)) {
      c.next();
      out.push_back(declare_variable(line, c, type, scope, block));
    } else if (w == "list") {
      c.next();
      out.push_back(declare_list(line, c, scope, block));
    } else if (list_body && (w == "size" || w == "index" || w == "step")) {
      c.next();
      if (Item* part = list_part(c, w)) out.push_back(part);
      if (!c.done()) err(c.pos(), "unexpected '" + c.peek()->text + "'");
      if (!line.children.empty()) err({line.children[0].number, line.children[0].indent + 1}, "'" + w + "' takes no indented lines");
    } else if (w == "function" || w == "program" || w == "in" || w == "out") {
      err(pos, "'" + w + "' cannot stand here");
    } else {
      defer_generic(line, 0, out, scope);
    }
  }
}

Item* Assembler::declare_variable(const Line& line, Cursor& c, int32_t type, Scope* scope, int32_t block) {
  Pos pos{line.number, line.tokens[0].column};
  Item* it = new_item(type, pos);
  it->scope = scope;
  if (!c.done() && (c.is(TokKind::Word) || c.is(TokKind::Name)) && !c.is(TokKind::Equals)) {
    Pos npos = c.pos();
    std::u16string name;
    if (!token_name(c.next(), name)) {
      err(npos, "a name was expected after '" + std::string(word_of_type(type)) + "'");
      return it;
    }
    it->name_mode = NameMode::Text;
    it->name = name;
    declare_item(scope, DeclKind::Variable, name, npos, type, it, block);
  }
  bool has_value = false, used_children = false;
  while (!c.done()) {
    if (c.is(TokKind::LBrack)) {
      bool named = it->name_mode != NameMode::None;
      parse_attrs(c, it, false);
      if (named && it->name_mode != NameMode::Text) err(pos, "a declaration with a name takes no name= attribute");
    } else if (c.is(TokKind::Equals) && !has_value) {
      c.next();
      has_value = true;
      Value* v = nullptr;
      if (parse_value(type, c, line, used_children, it, v) && v) {
        it->data_mode = DataMode::Value;
        it->value = v;
      }
    } else {
      err(c.pos(), "unexpected '" + c.peek()->text + "' in the declaration");
      break;
    }
  }
  if (it->data_mode == DataMode::Explicit && has_value)
    err(pos, "a declaration with a data= attribute takes no value");
  if (it->data_mode == DataMode::None && !has_value) {
    Value* v = new_value(section_of_type(type));
    const DefaultValues& d = default_values();
    v->icon = d.icon;
    v->picture = d.picture;
    v->map = d.map;
    v->sprite = d.sprite;
    v->sound = d.sound;
    v->music = d.music;
    it->data_mode = DataMode::Value;
    it->value = v;
  }
  if (!used_children) defer_children(line, 0, it, scope);
  return it;
}

Item* Assembler::list_part(Cursor& c, const std::string& word) {
  Pos pos = c.pos();
  if (!c.is(TokKind::Word)) {
    err(pos, "a number was expected after '" + word + "'");
    return nullptr;
  }
  if (word == "size") {
    const std::string& w = c.peek()->text;
    if (!is_number_word(w)) {
      err(pos, "the list size is a number, as in: size 10");
      c.next();
      return nullptr;
    }
    Item* it = new_item(kFuncListSize, pos);
    number_literal(it, w, pos);
    it->func = kFuncListSize;
    c.next();
    return it;
  }
  double x;
  if (!parse_real(c, x)) return nullptr;
  Item* it = new_item(word == "index" ? kFuncListIndex : kFuncListStep, pos);
  Value* v = new_value(kSecReal);
  v->real = x;
  it->data_mode = DataMode::Value;
  it->value = v;
  return it;
}

Item* Assembler::declare_list(const Line& line, Cursor& c, Scope* scope, int32_t block) {
  Pos pos{line.number, line.tokens[0].column};
  Item* it = new_item(kFuncList, pos);
  if (!c.done() && (c.is(TokKind::Name) || (c.is(TokKind::Word) && !c.is_word("size") && !c.is_word("index") &&
                                             !c.is_word("step")))) {
    Pos npos = c.pos();
    std::u16string name;
    if (!token_name(c.next(), name)) {
      err(npos, "a list name was expected after 'list'");
    } else {
      it->name_mode = NameMode::Text;
      it->name = name;
      declare_item(scope, DeclKind::List, name, npos, kFuncList, it, block);
    }
  }
  while (!c.done()) {
    if (c.is(TokKind::LBrack)) {
      parse_attrs(c, it, false);
    } else if (c.is_word("size") || c.is_word("index") || c.is_word("step")) {
      std::string w = c.next().text;
      if (Item* part = list_part(c, w)) it->children.push_back(part);
    } else {
      err(c.pos(), "unexpected '" + c.peek()->text + "': a list line reads: list NAME size N index I step S");
      break;
    }
  }
  declaration_lines(line.children, it->children, scope, block, true);
  return it;
}

void Assembler::declare_value(const Line& line) {
  Cursor c(line, 1);
  Pos pos = c.pos();
  int32_t type = c.is(TokKind::Word) ? type_of_word(c.peek()->text) : 0;
  if (!type) {
    err(pos, "a type was expected: value picture NAME = ...");
    return;
  }
  c.next();
  Item holder;  // collects nothing but lets parse_value report sharing as a mistake
  holder.scope = global_scope_;
  std::u16string name;
  Pos npos = c.pos();
  if (!c.done() && !c.is(TokKind::Equals)) {
    if (!token_name(c.next(), name)) err(npos, "a name was expected");
  }
  Value* v = nullptr;
  bool used_children = false;
  if (c.is(TokKind::Equals)) {
    c.next();
    if (!parse_value(type, c, line, used_children, &holder, v)) return;
    if (!v) {
      err(npos, "a value declared on its own cannot share another value");
      return;
    }
  } else {
    v = new_value(section_of_type(type));
    const DefaultValues& d = default_values();
    v->icon = d.icon;
    v->picture = d.picture;
    v->map = d.map;
    v->sprite = d.sprite;
    v->sound = d.sound;
    v->music = d.music;
  }
  if (!c.done()) err(c.pos(), "unexpected '" + c.peek()->text + "' after the value");
  if (!used_children && !line.children.empty())
    err({line.children[0].number, line.children[0].indent + 1}, "this value takes no indented lines");
  resources_.push_back(v);
  if (!name.empty()) {
    Decl* d = new_decl();
    d->kind = DeclKind::Value;
    d->name = name;
    d->pos = npos;
    d->value = v;
    declare(global_scope_, d);
  }
}

void Assembler::defer_generic(const Line& line, size_t from, std::vector<Item*>& out, Scope* scope) {
  Item* it = new_item(0, {line.number, line.tokens[from].column});
  deferred_.push_back({it, &line, from, scope});
  out.push_back(it);
}

void Assembler::defer_children(const Line& line, size_t from_child, Item* parent, Scope* scope) {
  if (from_child < line.children.size()) deferred_children_.push_back({parent, &line, from_child, scope});
}

void Assembler::explicit_section(const Line& line) {
  Cursor c(line);
  std::string w = c.next().text;
  if (w == "import") {
    import_given_ = true;
    auto take = [&](const Line& l, size_t from) {
      Cursor k(l, from);
      while (!k.done()) {
        Pos p = k.pos();
        const Token& t = k.next();
        std::string name, e;
        if (t.kind != TokKind::String) {
          err(p, "an import name is a quoted text");
        } else if (!decode_cp1250(t.text, name, e)) {
          err(p, e);
        } else if (name.size() > 255) {
          err(p, "an import name holds at most 255 characters");
        } else {
          imports_.push_back(name);
        }
      }
    };
    take(line, 1);
    for (const Line& l : line.children) take(l, 0);
  } else if (w == "palette") {
    palette_given_ = true;
    auto take = [&](const Line& l, size_t from) {
      Cursor k(l, from);
      while (!k.done()) {
        Pos p = k.pos();
        const Token& t = k.next();
        int64_t v;
        if (t.kind != TokKind::Word || !parse_int("0x" + t.text, v) || t.text.size() > 8)
          err(p, "a palette colour is 8 hexadecimal digits: 00RRGGBB");
        else
          palette_.push_back(static_cast<uint32_t>(v));
      }
    };
    take(line, 1);
    for (const Line& l : line.children) take(l, 0);
  } else {
    RawSection& raw = w == "class" ? class_ : struc_;
    (w == "class" ? class_given_ : struc_given_) = true;
    int32_t count = 0;
    if (!attr_int(c, count)) err(c.pos(), "'" + w + "' needs the record count, then the bytes in hexadecimal");
    raw.count = count;
    hex_bytes(c, &line, raw.bytes);
  }
}

// ---- pass 2: items -------------------------------------------------------------------------

ParentCtx Assembler::ctx_of(const Item* it, bool builtin) const {
  ParentCtx pc;
  pc.func = it->func;
  pc.builtin = builtin;
  if (it->ref_mode == RefMode::Decl && it->ref && it->ref->kind == DeclKind::Function && it->ref->function) {
    pc.callee_scope = it->ref->function->scope;
    pc.callee_name = it->ref->name;
  }
  return pc;
}

void Assembler::number_literal(Item* it, const std::string& w, Pos pos) {
  it->func = kFuncNum;
  for (char ch : w) {
    int32_t code = digit_code(ch);
    if (!code) {
      err(pos, "'" + w + "' is not a number: a number constant holds digits, '.', '-' and 'e' only");
      return;
    }
    it->children.push_back(new_item(code, pos));
  }
}

bool Assembler::resolve_param(Item* it, const std::u16string& short_name, Pos pos, const ParentCtx& pc) {
  std::string s = to_utf8(short_name);
  const FuncDef* parent = pc.builtin ? func_by_code(pc.func) : nullptr;
  if (!parent || parent->params.empty()) {
    err(pos, "'" + s + ":' names a parameter, but " +
                 (parent ? "'" + std::string(parent->name) + "' takes none" : std::string("the item above is no built-in element")));
    return false;
  }
  std::string prefixed = std::string(parent->name) + "_" + s;
  const FuncDef* suffix_match = nullptr;
  int suffix_count = 0;
  for (const ParamDef& p : parent->params) {
    const FuncDef* pd = func_by_code(p.code);
    if (!pd) continue;
    std::string_view n = pd->name;
    if (n == s || n == prefixed) {
      it->func = p.code;
      return true;
    }
    if (n.size() > s.size() && n.substr(n.size() - s.size()) == s && n[n.size() - s.size() - 1] == '_') {
      suffix_match = pd;
      ++suffix_count;
    }
  }
  if (suffix_count == 1) {
    it->func = suffix_match->code;
    return true;
  }
  std::string list;
  for (const ParamDef& p : parent->params)
    if (const FuncDef* pd = func_by_code(p.code)) list += std::string(list.empty() ? "" : ", ") + pd->name;
  err(pos, std::string(suffix_count > 1 ? "ambiguous parameter '" : "wrong parameter '") + s + "' for '" +
               parent->name + "' (its parameters: " + list + ")");
  return false;
}

// Reads the head of an item: what it is. Sets is_ref for references to declarations.
bool Assembler::parse_head(Item* it, Cursor& c, Scope* scope, const ParentCtx& pc, bool allow_param,
                           bool& is_ref, bool& checked_param) {
  Pos pos = c.pos();
  const Token& t = c.next();
  it->pos = pos;
  it->scope = scope;
  is_ref = false;
  checked_param = false;
  if (t.kind == TokKind::String) {
    std::string e;
    it->func = kFuncTextConst;
    it->name_mode = NameMode::Text;
    if (!decode_utf16(t.text, it->name, e)) err(pos, e);
    return true;
  }
  if (t.kind == TokKind::Word && is_number_word(t.text)) {
    number_literal(it, t.text, pos);
    return true;
  }
  if (t.kind == TokKind::Word && t.text.size() > 1 && t.text[0] == '@') {
    std::string rest = t.text.substr(1);
    int64_t code;
    if (parse_int(rest, code) && code >= INT32_MIN && code <= INT32_MAX) {
      it->func = static_cast<int32_t>(code);
      if (!func_by_code(it->func)) it->ref_mode = RefMode::Explicit;  // nothing to import
      return true;
    }
    if (const FuncDef* f = func_by_name(rest)) {
      it->func = f->code;
      return true;
    }
    err(pos, "'" + rest + "' is no built-in element");
    return false;
  }
  // A name, possibly followed by '.element' (the element acting on that declaration).
  std::u16string name;
  std::string element;
  if (t.kind == TokKind::Word) {
    size_t dot = t.text.find('.');
    if (dot != std::string::npos) {
      element = t.text.substr(dot + 1);
      if (dot == 0 || element.empty()) {
        err(pos, "'" + t.text + "' is neither a name nor a number");
        return false;
      }
      name = utf8_to_utf16(t.text.substr(0, dot));
    } else if (!token_name(t, name)) {
      err(pos, "'" + t.text + "' is neither a name nor a number");
      return false;
    }
  } else if (t.kind == TokKind::Name) {
    if (!token_name(t, name)) {
      err(pos, "a malformed name");
      return false;
    }
    // `a name`.element: the element word follows the closing backquote.
    if (c.is(TokKind::Word) && c.peek()->text.size() > 1 && c.peek()->text[0] == '.' &&
        !(c.peek()->text[1] >= '0' && c.peek()->text[1] <= '9'))
      element = c.next().text.substr(1);
  } else {
    err(pos, "an item was expected here, not '" + t.text + "'");
    return false;
  }
  if (allow_param && element.empty() && c.is(TokKind::Colon)) {
    c.next();
    checked_param = true;
    return resolve_param(it, name, pos, pc);
  }
  Decl* d = nullptr;
  bool from_callee = false;
  if (pc.callee_scope) {
    auto found = pc.callee_scope->names.find(name);
    if (found != pc.callee_scope->names.end()) {
      d = found->second;
      from_callee = true;
    }
  }
  if (!d) d = lookup(scope, name);
  if (d && d->kind == DeclKind::Value) {
    err(pos, "'" + to_utf8(name) + "' is a value declared with 'value', not a variable");
    return false;
  }
  if (d) {
    is_ref = true;
    it->ref_mode = RefMode::Decl;
    it->ref = d;
    it->func = d->func;
    if (!element.empty()) {
      int64_t code;
      if (parse_int(element, code) && code >= INT32_MIN && code <= INT32_MAX) {
        it->func = static_cast<int32_t>(code);
      } else if (const FuncDef* f = func_by_name(element)) {
        it->func = f->code;
      } else {
        err(pos, "'" + element + "' is no built-in element");
        return false;
      }
    }
    (void)from_callee;
    return true;
  }
  if (!element.empty()) {
    err(pos, "unknown name '" + to_utf8(name) + "'");
    return false;
  }
  if (t.kind == TokKind::Word) {
    if (const FuncDef* f = func_by_name(t.text)) {
      it->func = f->code;
      return true;
    }
  }
  err(pos, "unknown name '" + to_utf8(name) + "'");
  return false;
}

void Assembler::sugar(Item* it, Cursor& c, const Line* line, Scope* scope, int depth) {
  int32_t cond_code = it->func == kFuncIf ? kFuncIfCond : it->func == kFuncWhile ? kFuncWhileCond : kFuncRepeatCount;
  int32_t body_code = it->func == kFuncIf ? kFuncIfThen : kFuncWhileBody;
  Pos pos = c.pos();
  Item* cond = new_item(cond_code, pos);
  Item* operand = new_item(0, pos);
  ParentCtx inner = ctx_of(cond, true);
  if (c.is(TokKind::LParen)) {
    c.next();
    parse_item(operand, c, nullptr, scope, inner, false, true, depth + 1, nullptr);
  } else {
    parse_item(operand, c, nullptr, scope, inner, true, false, depth + 1, nullptr);
  }
  cond->children.push_back(operand);
  it->children.push_back(cond);
  while (c.is(TokKind::LBrack)) parse_attrs(c, it, false);
  if (!c.done()) {
    std::string what = it->func == kFuncRepeat ? "count" : "condition";
    err(c.pos(), "'" + std::string(func_by_code(it->func)->name) + "' takes one " + what +
                     " on its line; put a longer one in parentheses");
  }
  if (line && !line->children.empty()) {
    Item* body = new_item(body_code, {line->children[0].number, line->children[0].indent + 1});
    build_lines(pointers(line->children), body->children, scope, ctx_of(body, true), depth + 1);
    it->children.push_back(body);
  }
}

// Parses one item from the cursor. `atom`: a single token (an operand on a line); `in_parens`:
// the item ends at ')' (consumed). `line`: the line whose indented lines are the children.
bool Assembler::parse_item(Item* it, Cursor& c, const Line* line, Scope* scope, const ParentCtx& pc, bool atom,
                           bool in_parens, int depth, bool* is_if_sugar) {
  if (depth > kMaxNesting) {
    err(c.pos(), "the items nest too deeply");
    while (!c.done()) c.next();  // the rest of the line cannot be read sensibly
    return false;
  }
  if (c.done()) {
    err(c.pos(), "an item was expected");
    return false;
  }
  bool is_ref = false, checked_param = false;
  Pos head_pos = c.pos();
  bool at_form = c.is(TokKind::Word) && c.peek()->text.size() > 1 && c.peek()->text[0] == '@';
  if (!parse_head(it, c, scope, pc, !atom, is_ref, checked_param)) {
    if (atom) return false;
    while (!c.done() && !(in_parens && c.is(TokKind::RParen))) c.next();
    if (in_parens && c.is(TokKind::RParen)) c.next();
    return false;
  }
  // A parameter written by its full name must belong to the element it stands under.
  const FuncDef* def = func_by_code(it->func);
  if (!at_form && !checked_param && !is_ref && def && def->kind == FuncKind::Parameter && pc.builtin) {
    const FuncDef* parent = func_by_code(pc.func);
    if (parent && !parent->params.empty() && !find_param(*parent, it->func))
      err(head_pos, "wrong parameter: '" + std::string(def->name) + "' is not a parameter of '" + parent->name + "'");
  }
  if (pc.callee_scope && is_ref && it->ref && !pc.callee_scope->names.count(it->ref->name) &&
      c.is(TokKind::Equals)) {
    err(head_pos, "function '" + to_utf8(pc.callee_name) + "' has no parameter '" + to_utf8(it->ref->name) + "'");
  }
  if (atom) return true;
  if (c.is(TokKind::Equals)) {
    if (!is_ref) err(c.pos(), "only a variable, a list or a function call takes '='");
    c.next();
  }
  bool sugar_form = !at_form && !is_ref && (it->func == kFuncIf || it->func == kFuncWhile || it->func == kFuncRepeat) &&
                    !c.done() && !c.is(TokKind::LBrack) && !(in_parens && c.is(TokKind::RParen));
  if (sugar_form) {
    if (is_if_sugar) *is_if_sugar = it->func == kFuncIf;
    sugar(it, c, in_parens ? nullptr : line, scope, depth);
    return true;
  }
  ParentCtx inner = ctx_of(it, !is_ref);
  while (!c.done()) {
    if (c.is(TokKind::RParen)) {
      if (in_parens) {
        c.next();
        in_parens = false;
        break;
      }
      err(c.pos(), "this ')' has no '(' before it");
      c.next();
      continue;
    }
    if (c.is(TokKind::LBrack)) {
      parse_attrs(c, it, false);
      continue;
    }
    if (c.is(TokKind::LParen)) {
      c.next();
      Item* child = new_item(0, c.pos());
      parse_item(child, c, nullptr, scope, inner, false, true, depth + 1, nullptr);
      it->children.push_back(child);
      continue;
    }
    if (c.is(TokKind::Word) || c.is(TokKind::String) || c.is(TokKind::Name)) {
      if (c.is(TokKind::Colon, 1)) {
        err(c.pos(), "a parameter among the operands goes in parentheses: (" + c.peek()->text + ": ...)");
        c.next();
        c.next();
        continue;
      }
      Item* child = new_item(0, c.pos());
      parse_item(child, c, nullptr, scope, inner, true, false, depth + 1, nullptr);
      it->children.push_back(child);
      continue;
    }
    err(c.pos(), "unexpected '" + c.peek()->text + "'");
    c.next();
  }
  if (in_parens) err(c.pos(), "a '(' is not closed on this line");
  if (line) build_lines(pointers(line->children), it->children, scope, inner, depth + 1);
  return true;
}

void Assembler::build_lines(const std::vector<const Line*>& lines, std::vector<Item*>& out, Scope* scope,
                            const ParentCtx& pc, int depth) {
  Item* open_if = nullptr;  // the `if` an `else` line may continue
  for (const Line* line : lines) {
    Cursor c(*line);
    Pos pos = c.pos();
    const Token& t = *c.peek();
    std::string w = t.kind == TokKind::Word ? t.text : std::string();
    bool param_form = c.is(TokKind::Colon, 1);  // `else: ...` or `sound: beep` name parameters
    if (w == "else" && !param_form) {
      c.next();
      if (!open_if) {
        err(pos, "'else' without an 'if' line before it at this level");
        continue;
      }
      Item* else_part = new_item(kFuncIfElse, pos);
      open_if->children.push_back(else_part);
      Item* parent_if = open_if;
      open_if = nullptr;
      (void)parent_if;
      if (c.done()) {
        build_lines(pointers(line->children), else_part->children, scope, ctx_of(else_part, true), depth + 1);
      } else if (c.is_word("if")) {
        Item* nested = new_item(0, c.pos());
        bool is_if = false;
        parse_item(nested, c, line, scope, ctx_of(else_part, true), false, false, depth + 1, &is_if);
        else_part->children.push_back(nested);
        if (is_if) open_if = nested;
      } else {
        err(c.pos(), "'else' stands alone on its line, or is followed by 'if'");
      }
      continue;
    }
    open_if = nullptr;
    if (param_form) {
    } else if (type_of_word(w) || w == "list" || w == "in" || w == "out" || w == "iparam" || w == "oparam" ||
        w == "decl" || w == "value") {
      err(pos, "bad nesting: declarations stand directly in a function, not inside commands");
      continue;
    }
    if (!param_form && (w == "function" || w == "program")) {
      err(pos, "bad nesting: '" + w + "' is declared at the top level or directly in a function");
      continue;
    }
    Item* it = new_item(0, pos);
    bool is_if = false;
    parse_item(it, c, line, scope, pc, false, false, depth, &is_if);
    if (is_if) open_if = it;
    out.push_back(it);
  }
}

// ---- records -------------------------------------------------------------------------------

void Assembler::record_lines(const std::vector<Line>& lines, std::vector<Item*>& out) {
  for (const Line& line : lines) {
    Cursor c(line);
    Pos pos = c.pos();
    Item* it = new_item(0, pos);
    it->ref_mode = RefMode::Explicit;
    it->data_mode = DataMode::Explicit;
    it->flags_given = true;
    const Token& t = c.next();
    std::string w = t.kind == TokKind::Word ? t.text : std::string();
    if (!w.empty() && w[0] == '@') w = w.substr(1);
    int64_t code;
    if (parse_int(w, code) && code >= INT32_MIN && code <= INT32_MAX) {
      it->func = static_cast<int32_t>(code);
    } else if (const FuncDef* f = func_by_name(w)) {
      it->func = f->code;
    } else {
      err(pos, "an item record starts with a func name or @CODE");
    }
    if (c.is(TokKind::LBrack)) parse_attrs(c, it, true);
    if (!c.done()) err(c.pos(), "an item record holds a func name and [attributes] only");
    out.push_back(it);
    // Indentation only shows the tree; the flags carry it.
    record_lines(line.children, out);
  }
}

void Assembler::record_tree(const Line& line) {
  Cursor c(line, 1);
  Pos pos = c.pos();
  int block = c.is_word("global") ? 0 : c.is_word("local") ? 1 : c.is_word("program") ? 2 : -1;
  if (block < 0) {
    err(pos, "'tree' names its section: tree global, tree local or tree program");
    return;
  }
  record_lines(line.children, record_roots_[block]);
}

// ---- pass 3 --------------------------------------------------------------------------------

void Assembler::number_tree(std::vector<Item*>& roots, std::vector<Item*>& order) {
  // Iterative pre-order, so very deep trees cannot exhaust the stack.
  struct Frame {
    std::vector<Item*>* list;
    size_t i;
  };
  std::vector<Frame> stack{{&roots, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.i >= f.list->size()) {
      stack.pop_back();
      continue;
    }
    Item* it = (*f.list)[f.i];
    it->has_next = f.i + 1 < f.list->size();
    ++f.i;
    it->index = static_cast<int32_t>(order.size());
    order.push_back(it);
    if (!it->children.empty()) stack.push_back({&it->children, 0});
  }
}

void Assembler::place_value(Value* v, ProgramImage& out) {
  switch (v->section) {
    case kSecReal: v->index = static_cast<int32_t>(out.reals.size()); out.reals.push_back(v->real); break;
    case kSecText: v->index = static_cast<int32_t>(out.texts.size()); out.texts.push_back(v->text); break;
    case kSecBool: v->index = static_cast<int32_t>(out.bools.size()); out.bools.push_back(v->logic); break;
    case kSecPicture: v->index = static_cast<int32_t>(out.icons.size()); out.icons.push_back(v->icon); break;
    case kSecMap: v->index = static_cast<int32_t>(out.maps.size()); out.maps.push_back(v->map); break;
    case kSecBackgrnd: v->index = static_cast<int32_t>(out.pictures.size()); out.pictures.push_back(v->picture); break;
    case kSecSprite: v->index = static_cast<int32_t>(out.sprites.size()); out.sprites.push_back(v->sprite); break;
    case kSecSound: v->index = static_cast<int32_t>(out.sounds.size()); out.sounds.push_back(v->sound); break;
    case kSecMusic: v->index = static_cast<int32_t>(out.music.size()); out.music.push_back(v->music); break;
    default: break;
  }
}

bool Assembler::item_data(Item* it, int32_t& section, int32_t& index, int guard) {
  switch (it->data_mode) {
    case DataMode::Value:
      section = it->value->section;
      index = it->value->index;
      return true;
    case DataMode::Explicit:
      section = it->data_block;
      index = it->data_index;
      return true;
    case DataMode::Share: {
      if (guard > 64) {
        err(it->share_pos, "values share each other in a circle");
        return false;
      }
      Decl* d = lookup(it->scope, it->share_name);
      if (!d) {
        err(it->share_pos, "unknown name '" + to_utf8(it->share_name) + "'");
        return false;
      }
      if (!value_of_decl(d, section, index, guard + 1)) {
        err(it->share_pos, "'" + to_utf8(it->share_name) + "' has no value to share");
        return false;
      }
      if (section != section_of_type(it->func)) {
        err(it->share_pos, "'" + to_utf8(it->share_name) + "' holds a value of another type");
        return false;
      }
      return true;
    }
    default:
      return false;
  }
}

bool Assembler::value_of_decl(Decl* d, int32_t& section, int32_t& index, int guard) {
  if (d->kind == DeclKind::Value) {
    section = d->value->section;
    index = d->value->index;
    return true;
  }
  if (d->kind != DeclKind::Variable) return false;
  return item_data(d->item, section, index, guard);
}

int32_t Assembler::icon_index_of(const std::u16string& name, Scope* scope, Pos pos) {
  Decl* d = lookup(scope ? scope : global_scope_, name);
  int32_t section = -1, index = -1;
  if (!d) {
    err(pos, "unknown icon '" + to_utf8(name) + "'");
  } else if (!value_of_decl(d, section, index, 0) || section != kSecPicture) {
    err(pos, "'" + to_utf8(name) + "' is no picture (icon)");
    index = -1;
  }
  return index;
}

ItemRecord Assembler::record_of(Item* it) {
  ItemRecord r;
  r.func_code = it->func;
  int32_t tree = (it->children.empty() ? 0 : kItemHasChildren) | (it->has_next ? kItemHasNext : 0);
  if (records_mode_)
    r.flags = it->flags | (it->disabled ? kFlagDisabled : 0);
  else
    r.flags = tree | ((it->flags_given ? it->flags : default_extra_flags(it->has_next)) & ~kTreeBits) |
              (it->disabled ? kFlagDisabled : 0);
  switch (it->ref_mode) {
    case RefMode::Auto: {
      const FuncDef* f = func_by_code(it->func);
      if (f) {
        for (size_t i = 0; i < import_list_.size(); ++i)
          if (import_list_[i] == f->name) {
            r.ref_block = kSecImport;
            r.ref_index = static_cast<int32_t>(i);
            break;
          }
      }
      break;
    }
    case RefMode::Explicit:
      r.ref_block = it->ref_block;
      r.ref_index = it->ref_index;
      break;
    case RefMode::Decl:
      r.ref_block = it->ref->block;
      r.ref_index = it->ref->item->index;
      break;
  }
  switch (it->data_mode) {
    case DataMode::None: break;
    case DataMode::Local: r.data_block = kSecLocal; r.data_index = it->data_item->index; break;
    case DataMode::Body: r.data_block = kSecProgram; r.data_index = it->data_item->index; break;
    default: {
      int32_t s = -1, i = -1;
      if (item_data(it, s, i, 0)) {
        r.data_block = s;
        r.data_index = i;
      }
    }
  }
  r.icon_index = it->icon;
  if (!it->icon_name.empty()) r.icon_index = icon_index_of(it->icon_name, it->scope, it->icon_pos);
  r.name_index = it->name_mode == NameMode::None ? -1 : it->name_index;
  return r;
}

void Assembler::resolve_names(ProgramImage& out) {
  for (Value& v : values_) {
    for (const Value::CellName& cn : v.cell_names) {
      int32_t icon = icon_index_of(cn.name, v.scope, cn.pos);
      if (v.index >= 0 && v.section == kSecMap) out.maps[v.index].cells[cn.cell].icon = icon;
    }
  }
}

void Assembler::lay_out(ProgramImage& out) {
  if (!records_mode_) {
    std::vector<Item*> local_roots, program_roots;
    if (main_) local_roots.push_back(main_->local_item);
    for (Function* f : top_functions_) local_roots.push_back(f->local_item);
    number_tree(global_roots_, order_[0]);
    number_tree(local_roots, order_[1]);
    for (Item* it : order_[1])
      if (it->data_mode == DataMode::Body) program_roots.push_back(it->data_item);
    number_tree(program_roots, order_[2]);
  } else {
    // Records carry their own tree bits: number them as one flat list each.
    for (int b = 0; b < 3; ++b)
      for (Item* it : record_roots_[b]) {
        it->index = static_cast<int32_t>(order_[b].size());
        order_[b].push_back(it);
      }
  }
  for (Value* v : resources_) place_value(v, out);
  for (auto& order : order_)
    for (Item* it : order) {
      if (it->name_mode == NameMode::Text) {
        it->name_index = static_cast<int32_t>(out.texts.size());
        out.texts.push_back(it->name);
      }
      if (it->data_mode == DataMode::Value) place_value(it->value, out);
    }
  resolve_names(out);
  // IMPORT: the names of the built-in elements the items are instances of, in first use.
  import_list_ = imports_;
  // Records carry their IMPORT indexes themselves: a table given for them is taken as it is.
  bool complete = records_mode_ && import_given_;
  for (auto& order : order_)
    for (Item* it : order) {
      // Records name their IMPORT entry themselves; those that point into IMPORT count.
      if (complete || (records_mode_ ? it->ref_block != kSecImport : it->ref_mode != RefMode::Auto)) continue;
      const FuncDef* f = func_by_code(it->func);
      if (!f) continue;
      bool known = false;
      for (const std::string& n : import_list_) known = known || n == f->name;
      if (!known) import_list_.push_back(f->name);
    }
  out.imports = import_list_;
  std::vector<ItemRecord>* trees[3] = {&out.global, &out.local, &out.program};
  for (int b = 0; b < 3; ++b)
    for (Item* it : order_[b]) trees[b]->push_back(record_of(it));
  out.palette = palette_given_ ? palette_ : standard_palette_words();
  out.class_section = class_;
  out.struc_section = struc_;
  if (!records_mode_) add_scene_defaults(out);
}

// Every program has an icon, a scene map and a figure, as an authoring tool always writes
// them; without them the runtime would report the image as incomplete. The records go after
// everything the source placed, so no index the source chose moves.
void Assembler::add_scene_defaults(ProgramImage& out) {
  const DefaultValues& d = default_values();
  if (out.icons.empty()) out.icons.push_back(d.icon);
  if (out.maps.empty()) out.maps.push_back(d.map);
  if (out.sprites.empty()) out.sprites.push_back(d.sprite);
}

bool Assembler::run(const std::vector<Line>& lines, ProgramImage& out) {
  for (const Line& l : lines)
    if (l.tokens[0].kind == TokKind::Word && l.tokens[0].text == "tree") records_mode_ = true;
  if (records_mode_) {
    for (const Line& line : lines) {
      Cursor c(line);
      std::string w = c.peek()->kind == TokKind::Word ? c.peek()->text : std::string();
      if (w == "tree")
        record_tree(line);
      else if (w == "value")
        declare_value(line);
      else if (w == "import" || w == "palette" || w == "class" || w == "struc")
        explicit_section(line);
      else
        err(c.pos(), "'tree' blocks cannot be mixed with functions and declarations");
    }
  } else {
    top_level(lines, global_roots_, false);
    if (!main_ && !diag_.any()) diag_.error(1, 1, "the program has no 'program' block (its main function)");
    // Pass 2: everything that may name a declaration.
    for (size_t i = 0; i < deferred_.size(); ++i) {
      Deferred d = deferred_[i];
      Cursor c(*d.line, d.from);
      parse_item(d.item, c, d.line, d.scope, ParentCtx{}, false, false, 0, nullptr);
    }
    for (size_t i = 0; i < deferred_children_.size(); ++i) {
      DeferredChildren d = deferred_children_[i];
      build_lines(pointers(d.line->children, d.from_child), d.parent->children, d.scope, ctx_of(d.parent, false), 1);
    }
    for (Function* f : all_functions_)
      build_lines(f->commands, f->body->children, f->scope, ctx_of(f->body, true), 1);
  }
  if (diag_.any()) return false;
  lay_out(out);
  return !diag_.any();
}

}  // namespace source

AsmResult assemble_text(std::string_view text, const std::string& file_name, const std::string& base_dir) {
  AsmResult result;
  source::Diagnostics diag(file_name);
  std::vector<source::Line> lines = source::lex_source(text, diag);
  ProgramImage image;
  if (!diag.any()) {
    source::Assembler a(diag, base_dir);
    a.run(lines, image);
  }
  result.diagnostics = diag.text();
  result.ok = !diag.any();
  if (result.ok) result.image = write_image(image);
  return result;
}

AsmResult assemble_file(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!source::read_file_bytes(path, bytes, error)) {
    AsmResult r;
    r.diagnostics = path + ":1:1: " + error + "\n";
    return r;
  }
  std::string dir = std::filesystem::path(path).parent_path().string();
  return assemble_text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path, dir);
}

}  // namespace mokel
