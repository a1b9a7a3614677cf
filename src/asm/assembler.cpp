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

#include <filesystem>

#include "asm/assembler_internal.h"
#include "asm/source_model.h"
#include "base/file_bytes.h"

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
    for (Function* f : all_functions_) check_compile_depth(f->body);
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
  if (!read_file_bytes(path, bytes, error)) {
    AsmResult r;
    r.diagnostics = path + ":1:1: " + error + "\n";
    return r;
  }
  std::string dir = std::filesystem::path(path).parent_path().string();
  return assemble_text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path, dir);
}

}  // namespace mokel
