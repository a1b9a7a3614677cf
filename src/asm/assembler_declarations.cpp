// Pass 1 of the assembler: the top level and the function blocks. Functions, variables,
// lists and values are created with their items in GLOBAL and LOCAL and their names entered
// in scopes; the lines that may name declarations are kept for pass 2.
#include "asm/assembler_internal.h"
#include "asm/source_model.h"
#include "elements/element_table.h"

namespace mokel::source {

// The rest of a `group` line: an optional name (quoted or plain) and attributes.
Item* Assembler::group_item(Cursor& c, Pos pos) {
  // The item is returned without children. The caller fills them from the indented lines, because
  // only it knows whether they are global or local declarations.
  Item* g = new_item(kFuncGroup, pos);
  if (!c.done() && !c.is(TokKind::LBrack)) {
    std::string e;
    // A quoted text is decoded as it stands, while any other token has to pass token_name, which
    // takes a quoted name or a plain word and refuses, say, a '='.
    bool ok = c.is(TokKind::String) ? decode_utf16(c.peek()->text, g->name, e) : token_name(*c.peek(), g->name);
    if (!ok) err(c.pos(), "a group name was expected");
    // The token is consumed even when it was no name, so the checks below go on with what follows
    // it and don't report it a second time.
    c.next();
    g->name_mode = NameMode::Text;
  }
  if (c.is(TokKind::LBrack)) parse_attrs(c, g, false);
  if (!c.done()) err(c.pos(), "unexpected '" + c.peek()->text + "' after the group");
  return g;
}

// Dispatches on the first word of each line and appends the items in source order. A group calls
// this again for its indented lines with the group's children as `out`, but names still go into
// the global scope: two groups cannot both declare a variable A. A mistake is reported and the
// loop goes on, so one run can list several. `in_group` matters only to the sections that are not
// items.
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
      // A null outer function makes this a top-level one, with an item in GLOBAL as well as in
      // LOCAL.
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
      // An '@' line may name something declared further down, so only an empty item is put in
      // place here and pass 2 fills it.
      defer_generic(line, 0, out, global_scope_);
    } else {
      err(pos, "'" + w + "' cannot stand at the top level: commands go inside 'program' or a 'function'");
    }
  }
}

// Builds the main function as three linked items: the GLOBAL item points to the LOCAL one, and
// that one to the body in PROGRAM. main_ is set only here, and run() reports a source that leaves
// it null.
void Assembler::declare_program(const Line& line, std::vector<Item*>& out) {
  Cursor c(line, 1);
  Pos pos{line.number, line.tokens[0].column};
  if (main_) {
    // Returning before anything is created leaves main_ on the first block. The second block's
    // indented lines are not looked at.
    err(pos, "a second 'program' block: the main function is at line " + std::to_string(main_pos_.line));
    return;
  }
  // functions_ is a deque, so this reference and the pointers kept to it stay valid when
  // function_block below adds nested functions. A vector could move the records.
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
  // Main goes into all_functions_, which has its body built in pass 2, but not into
  // top_functions_, which lists the other top-level functions.
  all_functions_.push_back(&f);
  out.push_back(f.global_item);
  function_block(&f, line.children);
}

// Handles top-level and nested functions. With `outer` null, the GLOBAL item carries the name and
// attributes and points to the LOCAL one; a nested function has no GLOBAL item, so its LOCAL item
// carries them. `scope` is where the name is entered, while parameters and locals go into the
// function's own scope.
Function* Assembler::declare_function(const Line& line, std::vector<Item*>& out, Function* outer, Scope* scope) {
  Cursor c(line, 1);
  Pos pos{line.number, line.tokens[0].column};
  auto& f = functions_.emplace_back();
  // The new scope has the enclosing one as parent, and lookup walks outwards. A nested function
  // therefore sees the outer function's names and may reuse one of them without a clash.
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
  // The name may be left out. The function then gets its items and body but no Decl, so no lookup
  // by name can find it.
  if (!c.done() && c.peek()->kind != TokKind::LBrack) {
    Pos npos = c.pos();
    if (!token_name(c.next(), name)) {
      err(npos, "a function name was expected after 'function'");
    } else {
      named->name_mode = NameMode::Text;
      named->name = name;
      // A duplicate name is reported inside, yet a Decl still comes back, so the two lines below
      // need no null check.
      Decl* d = declare_item(scope, DeclKind::Function, name, npos, kFuncFunction, named,
                             outer ? kSecLocal : kSecGlobal);
      d->function = &f;
      f.decl = d;
    }
  }
  if (c.is(TokKind::LBrack)) parse_attrs(c, named, false);
  if (!c.done()) err(c.pos(), "unexpected '" + c.peek()->text + "' after the function name");
  // Entered before the block is read, so an outer function stands ahead of the ones nested in it,
  // and pass 2 builds the bodies in that order.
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

// Fills the LOCAL item's children and collects the command lines for pass 2. Parameters from 'in'
// and 'out' lines are gathered apart from the other declarations, so they come first wherever they
// were written: the lines `number A`, `in text B` give an iparam holding B, an empty oparam, then
// A.
void Assembler::function_block(Function* f, const std::vector<Line>& lines) {
  Pos pos = f->local_item->pos;
  Item* iparam = new_item(kFuncIparam, pos);
  Item* oparam = new_item(kFuncOparam, pos);
  // Main starts with one item in each parameter block: the command line going in and the return
  // code coming out.
  if (f->is_main) {
    iparam->children.push_back(new_item(kFuncCommandLine, pos));
    oparam->children.push_back(new_item(kFuncReturnCode, pos));
  }
  std::vector<Item*> decls;
  bool explicit_params = false;
  local_lines(f, lines, decls, true, iparam, oparam, explicit_params);
  std::vector<Item*>& kids = f->local_item->children;
  // With iparam/oparam blocks in the source, those blocks are already in `decls` at their written
  // places, and the two prepared holders are dropped. Without them both holders are added, even
  // when empty.
  if (!explicit_params) {
    kids.push_back(iparam);
    kids.push_back(oparam);
  }
  kids.insert(kids.end(), decls.begin(), decls.end());
}

// Looks only at the group's first indented line, going down through groups that open with a group.
// `group X` over `group Y` over `number A` counts as declarations. An empty group, or one that
// opens with anything else, does not.
bool Assembler::group_holds_declarations(const Line& line) const {
  if (line.children.empty()) return false;
  const Token& t = line.children[0].tokens[0];
  if (t.kind != TokKind::Word) return false;
  const std::string& w = t.text;
  if (w == "group") return group_holds_declarations(line.children[0]);
  return type_of_word(w) || w == "list" || w == "function" || w == "decl" || w == "iparam" ||
         w == "oparam" || w == "in" || w == "out";
}

// Sorts a function's lines into declarations, created now, and commands, kept for pass 2. `top` is
// true for lines directly in the function and false inside a declaration group, where parameters
// and commands are mistakes. `out` takes the declarations in source order, while 'in' and 'out'
// lines go to `iparam` and `oparam` instead. `explicit_params` is set once a parameter block is
// seen.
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
      // After an explicit block the prepared holders are no longer used, so a parameter put there
      // would be lost. The line is refused instead.
      if (!top || explicit_params) {
        err(pos, "'" + w + "' declares a parameter directly in a function without iparam/oparam blocks");
        continue;
      }
      Item* holder = w == "in" ? iparam : oparam;
      if (int32_t param_type = c.is(TokKind::Word) ? type_of_word(c.peek()->text) : 0) {
        c.next();
        holder->children.push_back(declare_variable(line, c, param_type, f->scope, kSecLocal));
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
      // Inside the group `top` is false, so a parameter block is refused there before it could set
      // this flag. The function's own flag needs no update.
      bool dummy = false;
      local_lines(f, line.children, g->children, false, iparam, oparam, dummy);
      out.push_back(g);
    } else if (w == "decl") {
      // defer_generic reads the column of token 1, so that token has to exist.
      if (line.tokens.size() < 2) {
        err(pos, "'decl' needs an item after it");
        continue;
      }
      defer_generic(line, 1, out, f->scope);
    } else if (top) {
      // Only the line's address is kept. The lines must therefore outlive pass 2, and they do,
      // since the caller of run() owns them.
      f->commands.push_back(&line);
    } else {
      err(pos, "a group holds either declarations or commands; this group starts with declarations");
    }
  }
}

// Reads the indented lines of a parameter block or of a list. `list_body` lets size, index and
// step stand as lines of their own, which only a list has. A line that is no known declaration is
// deferred as a generic item, so a mistake in it is reported in pass 2 and not here.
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
      // Indent counts from 0 and columns from 1: an indent of 4 is reported as column 5.
      if (!line.children.empty()) err({line.children[0].number, line.children[0].indent + 1}, "'" + w + "' takes no indented lines");
    } else if (w == "function" || w == "program" || w == "in" || w == "out") {
      err(pos, "'" + w + "' cannot stand here");
    } else {
      defer_generic(line, 0, out, scope);
    }
  }
}

// Reads `TYPE [NAME]` and then attributes and at most one '= value', in either order. The cursor
// stands just past the type word. The item is returned even after a mistake, so callers can add it
// without a check; the reported error keeps the image from being written.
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
      // Noted before the attributes are read, because parse_attrs can change name_mode.
      // Afterwards, a mode other than Text on an item that had a name means that the attribute
      // replaced it.
      bool named = it->name_mode != NameMode::None;
      parse_attrs(c, it, false);
      if (named && it->name_mode != NameMode::Text) err(pos, "a declaration with a name takes no name= attribute");
    } else if (c.is(TokKind::Equals) && !has_value) {
      c.next();
      has_value = true;
      Value* v = nullptr;
      // Success with a null `v` means that the value shares another declaration's record. The item
      // then must not be switched to a value of its own.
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
  // A plain `number A` gets its type's default value. When a '=' was present but its value failed,
  // nothing is filled in, as the mistake is already reported.
  if (it->data_mode == DataMode::None && !has_value) {
    it->data_mode = DataMode::Value;
    it->value = default_value(type);
  }
  // Some value forms take the indented lines as their own data. Reading these again as child items
  // would use them twice, so they are deferred only when the value left them alone.
  if (!used_children) defer_children(line, 0, it, scope);
  return it;
}

// Reads what follows a size, index or step word that the caller has already consumed. It returns
// null after a mistake, so callers test the result before adding it.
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
      // Skips the bad word, so the caller doesn't report it again as unexpected.
      c.next();
      return nullptr;
    }
    Item* it = new_item(kFuncListSize, pos);
    number_literal(it, w, pos);
    // Set again after number_literal, so the item ends as a list size whatever func that call left
    // in it.
    it->func = kFuncListSize;
    c.next();
    return it;
  }
  double x;
  if (!parse_real(c, x)) return nullptr;
  Item* it = new_item(word == "index" ? kFuncListIndex : kFuncListStep, pos);
  // Index and step are held as real values in a record of their own, unlike the size, which goes
  // through number_literal.
  Value* v = new_value(kSecReal);
  v->real = x;
  it->data_mode = DataMode::Value;
  it->value = v;
  return it;
}

Item* Assembler::declare_list(const Line& line, Cursor& c, Scope* scope, int32_t block) {
  Pos pos{line.number, line.tokens[0].column};
  Item* it = new_item(kFuncList, pos);
  // size, index and step as plain words are not taken for a name: `list size 10` is an unnamed
  // list of size 10. A list with such a name needs it written as a quoted name.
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
  // Comes after the loop so that parts given on the list's own line stand before those from the
  // indented lines.
  declaration_lines(line.children, it->children, scope, block, true);
  return it;
}

// Reads `value TYPE [NAME] [= ...]`. The result is a bare value record with no item in any tree.
// It goes into resources_ in source order, and a name, if given, is entered in the global scope.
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
    // A failed value ends the declaration here, so neither a record nor a name is entered for it.
    if (!parse_value(type, c, line, used_children, &holder, v)) return;
    if (!v) {
      // Sharing needs an item to point at the other record, and a value on its own has no such
      // item.
      err(npos, "a value declared on its own cannot share another value");
      return;
    }
  } else {
    v = default_value(type);
  }
  if (!c.done()) err(c.pos(), "unexpected '" + c.peek()->text + "' after the value");
  if (!used_children && !line.children.empty())
    err({line.children[0].number, line.children[0].indent + 1}, "this value takes no indented lines");
  // Unnamed values are kept too. They get no Decl below, so no name leads to them, but they still
  // take their place in the order.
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

// Puts an empty item in `out` now and notes where its text starts, so the item keeps its place
// among its siblings while pass 2 fills it through the same pointer. `from` must be a valid token
// index: 0 for the whole line, 1 to skip the word 'decl'.
void Assembler::defer_generic(const Line& line, size_t from, std::vector<Item*>& out, Scope* scope) {
  Item* it = new_item(0, {line.number, line.tokens[from].column});
  deferred_.push_back({it, &line, from, scope});
  out.push_back(it);
}

// Keeps the indented lines from `from_child` on for pass 2, which appends them to the parent's
// children. Nothing is recorded when there are none.
void Assembler::defer_children(const Line& line, size_t from_child, Item* parent, Scope* scope) {
  if (from_child < line.children.size()) deferred_children_.push_back({parent, &line, from_child, scope});
}

// Reads the sections that are written out directly and not derived from items. Each sets its
// `given` flag as soon as the word is seen, so an empty `import` line still differs from having no
// such line. Names and colours from several lines add up in source order.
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
          // The limit is checked on the decoded text, where code page 1250 uses one byte for each
          // character, so escapes and UTF-8 sequences in the source don't count extra.
          err(p, "an import name holds at most 255 characters");
        } else {
          imports_.push_back(name);
        }
      }
    };
    // The section's own line is read from token 1, past the keyword, and the indented lines from
    // their first token.
    take(line, 1);
    for (const Line& l : line.children) take(l, 0);
  } else if (w == "palette") {
    palette_given_ = true;
    auto take = [&](const Line& l, size_t from) {
      Cursor k(l, from);
      while (!k.done()) {
        Pos p = k.pos();
        const Token& t = k.next();
        int64_t v = 0;
        // The added prefix makes parse_int read base 16, so 00000010 is 16 and not 10, and a sign
        // is refused because it would follow the prefix. The length test also turns away nine
        // digits such as 0000000FF, whose value would fit.
        if (t.kind != TokKind::Word || !parse_int("0x" + t.text, v) || t.text.size() > 8)
          err(p, "a palette colour is 8 hexadecimal digits: 00RRGGBB");
        else
          palette_.push_back(static_cast<uint32_t>(v));
      }
    };
    take(line, 1);
    for (const Line& l : line.children) take(l, 0);
  } else {
    // A reference, not a copy: the count and bytes below go straight into the member that the word
    // chose.
    RawSection& raw = w == "class" ? class_ : struc_;
    (w == "class" ? class_given_ : struc_given_) = true;
    int32_t count = 0;
    // After a bad count the bytes are still read, with the count left at 0, so mistakes in them
    // can be reported in the same run.
    if (!attr_int(c, count)) err(c.pos(), "'" + w + "' needs the record count, then the bytes in hexadecimal");
    raw.count = count;
    hex_bytes(c, &line, raw.bytes);
  }
}

}  // namespace mokel::source
