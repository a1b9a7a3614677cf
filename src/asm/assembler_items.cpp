// Pass 2 of the assembler: command lines and expressions become items, now that every name
// is known; and the explicit record form (`tree` blocks).
#include <algorithm>

#include "asm/assembler_internal.h"
#include "asm/source_model.h"
#include "elements/element_table.h"

namespace mokel::source {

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
  double value = 0;
  std::string why;
  if (!decimal_number(w, value, why)) {
    err(pos, why);
    return;
  }
  for (char ch : w) {
    int32_t code = digit_code(ch);
    if (!code) {
      err(pos, "'" + w + "' is not a number: a number constant holds digits, '.', '-' and 'e' only");
      return;
    }
    it->children.push_back(new_item(code, pos));
  }
}

namespace {

// The words a declaration reads as infinity or NaN; the digit items of an expression's
// constant cannot spell them.
bool special_number(const std::string& w) { return w == "inf" || w == "-inf" || w == "nan" || w == "-nan"; }
std::string special_number_message(const std::string& w) {
  return "'" + w + "' is no number constant in an expression: declare it (number big = " + w +
         ") and use the variable";
}

}  // namespace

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
    int64_t code = 0;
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
      err(pos, special_number(t.text) ? special_number_message(t.text)
                                      : "'" + t.text + "' is neither a name nor a number");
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
      int64_t code = 0;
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
  err(pos, t.kind == TokKind::Word && special_number(t.text) ? special_number_message(t.text)
                                                             : "unknown name '" + to_utf8(name) + "'");
  return false;
}

void Assembler::sugar(Item* it, Cursor& c, const Line* line, Scope* scope, int depth) {
  int32_t cond_code = it->func == kFuncIf ? kFuncIfCond : it->func == kFuncWhile ? kFuncWhileCond : kFuncRepeatCount;
  int32_t body_code = it->func == kFuncIf ? kFuncIfThen : kFuncWhileBody;
  Pos pos = c.pos();
  Item* cond = new_item(cond_code, pos);
  ParentCtx inner = ctx_of(cond, true);
  Item* operand = nullptr;
  if (c.is(TokKind::LParen)) {
    operand = paren_item(c, scope, inner, depth + 1);
  } else {
    operand = new_item(0, pos);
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
    abandoned_line_ = true;      // so the parentheses around are not reported as unclosed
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
      Item* child = paren_item(c, scope, inner, depth + 1);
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
  // Only the outermost '(' left open is reported: every '(' inside it ran to the end of the
  // line too, and reporting each would bury the one mistake.
  if (in_parens && !abandoned_line_ && open_parens_.size() == 1)
    err(open_parens_.front(), "this '(' is not closed on this line");
  if (line) build_lines(pointers(line->children), it->children, scope, inner, depth + 1);
  if (!at_form && !is_ref) check_operands(it, def);
  if (!at_form && is_ref) check_call_operands(it);
  return true;
}

// An item in parentheses, the cursor at its '('.
Item* Assembler::paren_item(Cursor& c, Scope* scope, const ParentCtx& pc, int depth) {
  open_parens_.push_back(c.pos());
  c.next();
  Item* child = new_item(0, c.pos());
  parse_item(child, c, nullptr, scope, pc, false, true, depth, nullptr);
  open_parens_.pop_back();
  if (open_parens_.empty()) abandoned_line_ = false;
  return child;
}

namespace {

// How many operands (children that are no parameters) an element takes at most.
int operand_limit(const Operand& op) {
  switch (op.form) {
    case OperandForm::None: return 0;
    case OperandForm::One:
    case OperandForm::Optional: return 1;
    case OperandForm::List: break;
  }
  return INT32_MAX;
}

// The shortest name a parameter can be written by under its element: without the element's
// prefix, or the shortest ending after an '_' that names it alone (as resolve_param reads it).
std::string short_param_name(const FuncDef& element, const FuncDef& param) {
  std::string full = param.name, prefix = std::string(element.name) + "_";
  if (full.rfind(prefix, 0) == 0) return full.substr(prefix.size());
  for (size_t at = full.rfind('_'); at != std::string::npos && at > 0; at = full.rfind('_', at - 1)) {
    std::string ending = full.substr(at + 1);
    int matches = 0;
    for (const ParamDef& p : element.params) {
      const FuncDef* pd = func_by_code(p.code);
      std::string_view n = pd ? pd->name : "";
      bool exact = n == ending || n == prefix + ending;
      bool tail = n.size() > ending.size() && n.substr(n.size() - ending.size()) == ending &&
                  n[n.size() - ending.size() - 1] == '_';
      matches += exact || tail;
    }
    if (matches == 1) return ending;
  }
  return full;
}

}  // namespace

// The compiler takes an element's operands from its children that are no parameters and
// ignores any beyond what the element takes: `console_write (text_left t 2)` would print an
// empty line. Such children are mistakes in the source.
void Assembler::check_operands(const Item* it, const FuncDef* def) {
  if (!def || def->refers || def->kind > FuncKind::Music) return;
  int limit = def->kind == FuncKind::Command ? 0 : operand_limit(def->operand);
  if (def->command) limit = std::max(limit, operand_limit(def->command_operand));
  int operands = 0;
  for (const Item* child : it->children) {
    const FuncDef* cd = func_by_code(child->func);
    bool operand = child->ref_mode == RefMode::Decl || (cd && cd->kind <= FuncKind::Music && cd->code != kFuncGroup);
    if (!operand || find_param(*def, child->func) || ++operands <= limit) continue;
    std::string name = def->name;
    if (limit > 0) {
      err(child->pos, "'" + name + "' takes one operand; this is a second one");
    } else if (def->params.empty()) {
      err(child->pos, "'" + name + "' takes no operands");
    } else {
      std::string list;
      for (const ParamDef& p : def->params)
        if (const FuncDef* pd = func_by_code(p.code)) list += (list.empty() ? "(" : " (") + short_param_name(*def, *pd) + ": ...)";
      err(child->pos, "'" + name + "' takes no operands; give its parameters by name: " + list);
    }
    return;
  }
}

// A call gives its arguments by naming the callee's parameters (or other locals); the compiler
// passes only those and ignores every other child, so `walk 0` would call walk with the default.
void Assembler::check_call_operands(const Item* call) {
  if (call->ref_mode != RefMode::Decl || !call->ref || call->ref->kind != DeclKind::Function ||
      !call->ref->function || !call->ref->function->scope)
    return;
  const Scope* callee = call->ref->function->scope;
  for (const Item* child : call->children) {
    if (child->ref_mode == RefMode::Decl && child->ref) {
      auto found = callee->names.find(child->ref->name);
      if (found != callee->names.end() && found->second == child->ref) continue;
    }
    const FuncDef* cd = func_by_code(child->func);
    bool operand = child->ref_mode == RefMode::Decl || (cd && cd->kind <= FuncKind::Music && cd->code != kFuncGroup);
    if (!operand) continue;
    err(child->pos, "'" + to_utf8(call->ref->name) +
                        "' takes its arguments by name: (NAME VALUE), or NAME = VALUE on a line below");
    return;
  }
}

namespace {

// The items the compiler compiles through its tables, one nesting level each: commands,
// expressions, references and groups. Parameters, the parts of structures and digits are read
// by the item above them.
bool nests_in_compiler(const Item* it) {
  if (it->ref_mode == RefMode::Decl || it->func == kFuncGroup) return true;
  const FuncDef* f = func_by_code(it->func);
  return f && f->kind <= FuncKind::Music;
}

}  // namespace

// The compiler refuses to nest deeper than kMaxCompileDepth and leaves the item out, so a
// deeper expression would assemble and then do nothing. Reports the first item past the
// limit under each command of the body.
void Assembler::check_compile_depth(const Item* body) {
  struct Frame {
    const Item* item;
    int level;
  };
  for (const Item* command : body->children) {
    std::vector<Frame> stack{{command, nests_in_compiler(command) ? 1 : 0}};
    while (!stack.empty()) {
      Frame f = stack.back();
      stack.pop_back();
      if (f.level > kMaxCompileDepth) {
        err(f.item->pos, "the expression nests deeper than the " + std::to_string(kMaxCompileDepth) +
                             " levels the compiler takes; split it with a variable");
        break;
      }
      // Reversed, so the children are visited (and the first one too deep reported) in order.
      for (auto k = f.item->children.rbegin(); k != f.item->children.rend(); ++k)
        stack.push_back({*k, f.level + (nests_in_compiler(*k) ? 1 : 0)});
    }
  }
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
    int64_t code = 0;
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

}  // namespace mokel::source
