/*
 * Builds program images from nested item trees and reads results back by tag. The free functions
 * only assemble nodes, while the declaration methods also append an initial-value record to
 * `image` and return a node holding its index. The trees are gathered in three forests, which
 * build() flattens before it replaces tags by block and index. load_image() then writes, loads and
 * compiles the image. Index lookups need build() first; slot() and the value readers need a loaded
 * program.
 */
#include "tree_program.h"

#include <array>
#include <stdexcept>

#include "exec/compiler.h"
#include "image/image_format.h"
#include "image/pixel_codec.h"
#include "loader/loader.h"
#include "loader/program.h"
#include "text/text.h"
#include "values/value_store.h"

namespace mokel::test {

Node logic_true() { return item("true"); }
Node logic_false() { return item("false"); }
Node sum(Nodes operands) { return item("sum", std::move(operands)); }
Node less(Nodes operands) { return item("less", std::move(operands)); }

// No element is named here: build() takes the function code from the tagged declaration when the
// record has none, so one helper serves numbers, texts, media and list columns.
Node var(const std::string& tag) {
  Node r;
  r.ref_tag = tag;
  return r;
}

Node set(const std::string& tag, Node value) {
  Node r = var(tag);
  r.kids.push_back(std::move(value));
  return r;
}

Node if_(Node cond, Nodes then_part, Nodes else_part) {
  return item("if", {param("if_cond", {std::move(cond)}), param("if_then", std::move(then_part)),
                     param("if_else", std::move(else_part))});
}

Node while_(Node cond, Nodes body) {
  return item("while", {param("while_cond", {std::move(cond)}), param("while_body", std::move(body))});
}

Node repeat_(Node count, Nodes body) {
  return item("repeat", {param("repeat_count", {std::move(count)}), param("while_body", std::move(body))});
}

Node brk() { return item("break"); }
Node ret() { return item("return"); }

Node call(const std::string& function, Nodes args) {
  return ref("function", function, std::move(args));
}

// Same shape as set(), with the callee's parameter as target. Tags are looked up program-wide and
// the first match wins, so parameters of two functions need different tags.
Node arg(const std::string& parameter, Node value) {
  Node r = var(parameter);
  r.kids.push_back(std::move(value));
  return r;
}

// Builds the same node as call(); the difference lies in what the tag finds. function() puts its
// tag on a GLOBAL item, nested_function() on the LOCAL declaration itself.
Node call_nested(const std::string& function) { return call(function); }

Node return_code(Node value) { return item("return_code", {std::move(value)}); }

Node list_index_cmd(const std::string& list_item, Node value) {
  return ref("list_index", list_item, {std::move(value)});
}

Node list_step_cmd(const std::string& list_item, Node value) {
  return ref("list_step", list_item, {std::move(value)});
}

// Within a branch the keys come before the commands: two keys and one command give a case_branch
// with the children case_key, case_key, command. An empty else_part adds no case_else item.
Node case_(Node selector, std::vector<Branch> branches, Nodes else_part) {
  Nodes kids;
  kids.push_back(item("case_value", {std::move(selector)}));
  for (Branch& b : branches) {
    Nodes bk;
    for (Node& k : b.keys) bk.push_back(item("case_key", {std::move(k)}));
    for (Node& c : b.commands) bk.push_back(std::move(c));
    kids.push_back(item("case_branch", std::move(bk)));
  }
  if (!else_part.empty()) kids.push_back(item("case_else", std::move(else_part)));
  return item("case", std::move(kids));
}

// ---- TreeProgram ---------------------------------------------------------------------------

namespace {

std::vector<uint8_t> blank_pixels(int64_t n, int64_t w) {
  return pack_pixels(std::vector<uint8_t>(size_t(n), 0), w);
}

Node decl(std::string_view element, const std::string& tag, int32_t block, int32_t index) {
  Node r = item(element);
  r.tag = tag;
  r.data_block = block;
  r.data_index = index;
  return r;
}

// Going through unsigned char keeps bytes above 127 positive: 0xE9 becomes 0x00E9, not 0xFFE9.
// Bytes map one to one, so UTF-8 sequences are not decoded.
std::u16string widen(const std::string& s) {
  std::u16string w;
  for (unsigned char c : s) w.push_back(char16_t(c));
  return w;
}

}  // namespace

TreeProgram::TreeProgram() {
  // One icon, one map and two sprites, as every program of the authoring tool has: the
  // loader would otherwise report their absence.
  image.icons.push_back({blank_pixels(1024, 32)});
  image.maps.push_back(MapRecord{1, 1, {MapCell{0, 0}}});
  for (int k = 0; k < 2; k++) image.sprites.push_back(SpriteRecord{.pictures = {blank_pixels(1024, 32)}});
}

int32_t TreeProgram::add_text(const std::string& s) {
  image.texts.push_back(widen(s));
  return int32_t(image.texts.size()) - 1;
}

// Appending first and then taking size - 1 gives the index of the new record; the other value
// declarations do likewise. The node must still be placed in a tree to become an item.
Node TreeProgram::number(const std::string& tag, double init) {
  image.reals.push_back(init);
  return decl("number", tag, kSecReal, int32_t(image.reals.size()) - 1);
}

Node TreeProgram::text(const std::string& tag, const std::string& init) {
  return decl("text", tag, kSecText, add_text(init));
}

Node TreeProgram::logic(const std::string& tag, bool init) {
  image.bools.push_back(init ? 1 : 0);
  return decl("logic", tag, kSecBool, int32_t(image.bools.size()) - 1);
}

Node TreeProgram::icon(const std::string& tag) {
  image.icons.push_back({blank_pixels(1024, 32)});
  return decl("picture", tag, kSecPicture, int32_t(image.icons.size()) - 1);
}

Node TreeProgram::map(const std::string& tag) {
  image.maps.push_back(MapRecord{1, 1, {MapCell{0, 0}}});
  return decl("map", tag, kSecMap, int32_t(image.maps.size()) - 1);
}

Node TreeProgram::sprite(const std::string& tag) {
  image.sprites.push_back(SpriteRecord{.pictures = {blank_pixels(1024, 32)}});
  return decl("sprite", tag, kSecSprite, int32_t(image.sprites.size()) - 1);
}

Node TreeProgram::sound(const std::string& tag) {
  image.sounds.push_back(SoundRecord{.data = {128, 128}});
  return decl("sound", tag, kSecSound, int32_t(image.sounds.size()) - 1);
}

Node TreeProgram::music(const std::string& tag) {
  image.music.push_back(MusicRecord{{'M', 'T', 'h', 'd'}});
  return decl("music", tag, kSecMusic, int32_t(image.music.size()) - 1);
}

Node TreeProgram::picture(const std::string& tag) {
  image.pictures.push_back(PictureRecord{2, 2, blank_pixels(4, 2)});
  return decl("background", tag, kSecBackgrnd, int32_t(image.pictures.size()) - 1);
}

Node TreeProgram::list(const std::string& tag, int32_t size, Nodes columns, std::optional<double> index,
                       std::optional<double> step) {
  Nodes kids;
  // Has to stay the first child: a test overwrites kids[0] to spell the size differently.
  kids.push_back(named("list_size", std::to_string(size)));
  for (Node& c : columns) kids.push_back(std::move(c));
  if (index) {
    image.reals.push_back(*index);
    kids.push_back(decl("list_index", "", kSecReal, int32_t(image.reals.size()) - 1));
  }
  if (step) {
    image.reals.push_back(*step);
    kids.push_back(decl("list_step", "", kSecReal, int32_t(image.reals.size()) - 1));
  }
  Node r = item("list", std::move(kids));
  r.tag = tag;
  return r;
}

Node TreeProgram::text_const(const std::string& value) { return named("text_const", value); }

Node TreeProgram::named(std::string_view element, const std::string& name, Nodes kids) {
  Node r = item(element, std::move(kids));
  r.name_index = add_text(name);
  return r;
}

void TreeProgram::globals(Nodes decls) {
  for (Node& d : decls) globals_.push_back(std::move(d));
}

namespace {

// The body's position in PROGRAM is unknown at this point, so only its block and tag are stored;
// build() fills in data_index.
Node function_decl(const std::string& tag, const std::string& body_tag, FunctionDecl decl) {
  Nodes kids;
  kids.push_back(item("iparam", std::move(decl.inputs)));
  kids.push_back(item("oparam", std::move(decl.outputs)));
  for (Node& l : decl.locals) kids.push_back(std::move(l));
  Node r = item("function", std::move(kids));
  r.tag = tag;
  r.data_block = kSecProgram;
  r.data_tag = body_tag;
  return r;
}

Node body_node(const std::string& tag, Nodes body) {
  Node r = item("function", std::move(body));
  r.tag = tag;
  return r;
}

}  // namespace

// Inserting at the front makes main LOCAL item 0 and its body PROGRAM item 0, even when functions
// were added earlier.
void TreeProgram::main(Nodes locals, Nodes body) {
  FunctionDecl d{{item("command_line")}, {item("return_code")}, std::move(locals)};
  locals_.insert(locals_.begin(), function_decl("main", "main#body", std::move(d)));
  bodies_.insert(bodies_.begin(), body_node("main#body", std::move(body)));
  has_main_ = true;
}

// Makes a chain of three items: for tag f, GLOBAL f points to LOCAL f#decl, which points to
// PROGRAM f#body. Calls name f; the derived tags reach the other two.
void TreeProgram::function(const std::string& tag, FunctionDecl decl, Nodes body) {
  locals_.push_back(function_decl(tag + "#decl", tag + "#body", std::move(decl)));
  bodies_.push_back(body_node(tag + "#body", std::move(body)));
  Node g = item("function");
  g.tag = tag;
  g.data_block = kSecLocal;
  g.data_tag = tag + "#decl";
  globals_.push_back(std::move(g));
}

// The body is stored at once but the declaration is only returned; the caller has to place it
// among some function's locals, or nothing names the body.
Node TreeProgram::nested_function(const std::string& tag, FunctionDecl decl, Nodes body) {
  bodies_.push_back(body_node(tag + "#body", std::move(body)));
  return function_decl(tag, tag + "#body", std::move(decl));
}

void TreeProgram::orphan_body(Nodes body) { bodies_.push_back(body_node("", std::move(body))); }

namespace {

// A record whose references are still tags. It is kept by block and index because the record
// vectors grow while flattening, which would invalidate pointers.
struct Pending {
  int32_t block, index;
  std::string ref_tag, data_tag;
};

// Preorder walk: a record comes directly before its subtree, so the forest A(B), C becomes A 0, B
// 1, C 2. record_of() is also told whether a later sibling exists.
void flatten(const Nodes& forest, int32_t block, std::vector<ItemRecord>& out, std::vector<Pending>& pending,
             std::vector<std::pair<std::string, std::array<int32_t, 3>>>& tags) {
  for (size_t k = 0; k < forest.size(); k++) {
    const Node& nd = forest[k];
    const ItemRecord r = record_of(nd, k + 1 < forest.size());
    const int32_t index = int32_t(out.size());
    out.push_back(r);
    if (!nd.tag.empty()) tags.push_back({nd.tag, {block, index, nd.func}});
    if (!nd.ref_tag.empty() || !nd.data_tag.empty()) pending.push_back({block, index, nd.ref_tag, nd.data_tag});
    flatten(nd.kids, block, out, pending, tags);
  }
}

}  // namespace

// Returns the first match in the order globals, locals, bodies, so a duplicate tag hides later
// ones. The pointer is valid until places_ is rebuilt.
const TreeProgram::Place* TreeProgram::find(const std::string& tag) const {
  for (const Place& p : places_) {
    if (p.tag == tag) return &p;
  }
  return nullptr;
}

// Rebuilds the item lists from the untouched trees, so it can be repeated, but it discards edits a
// test made to those lists. Value records are not cleared.
void TreeProgram::build() {
  if (!has_main_) main({}, {});
  image.global.clear();
  image.local.clear();
  image.program.clear();
  std::vector<Pending> pending;
  std::vector<std::pair<std::string, std::array<int32_t, 3>>> tags;
  flatten(globals_, kSecGlobal, image.global, pending, tags);
  flatten(locals_, kSecLocal, image.local, pending, tags);
  flatten(bodies_, kSecProgram, image.program, pending, tags);
  // All three forests are flattened before any tag is resolved; that lets a body refer to
  // something declared later, such as a function added after main().
  places_.clear();
  for (auto& [tag, v] : tags) places_.push_back({tag, v[0], v[1], v[2]});
  auto records = [&](int32_t block) -> std::vector<ItemRecord>& {
    return block == kSecGlobal ? image.global : block == kSecLocal ? image.local : image.program;
  };
  for (const Pending& p : pending) {
    ItemRecord& r = records(p.block)[size_t(p.index)];
    if (!p.ref_tag.empty()) {
      const Place* d = find(p.ref_tag);
      if (d == nullptr) throw std::runtime_error("no declaration tagged " + p.ref_tag);
      r.ref_block = d->block;
      r.ref_index = d->index;
      // A plain var() takes the declaration's code, while an item that names its own operation,
      // such as list_index on a list, keeps it.
      if (r.func_code == 0) r.func_code = d->func;
    }
    if (!p.data_tag.empty()) {
      const Place* d = find(p.data_tag);
      if (d == nullptr) throw std::runtime_error("no item tagged " + p.data_tag);
      r.data_index = d->index;
    }
  }
}

void TreeProgram::load() {
  build();
  load_image();
}

void TreeProgram::load_image() {
  bytes_ = write_image(image);
  load_program(bytes_.data(), int32_t(bytes_.size()));
  compile_all();
}

void TreeProgram::run() {
  load();
  run_main();
}

int32_t TreeProgram::global_index(const std::string& tag) const {
  const Place* p = find(tag);
  if (p == nullptr || p->block != kSecGlobal) throw std::runtime_error("no global " + tag);
  return p->index;
}

// A global with the same tag is found first and makes this throw: for a function f, the tag to
// pass is f#decl.
int32_t TreeProgram::local_index(const std::string& tag) const {
  const Place* p = find(tag);
  if (p == nullptr || p->block != kSecLocal) throw std::runtime_error("no local " + tag);
  return p->index;
}

int32_t TreeProgram::body_index(const std::string& function) const {
  const Place* p = find(function + "#body");
  if (p == nullptr) throw std::runtime_error("no body " + function);
  return p->index;
}

// Item positions index global.infos directly; the value slot is read from the loaded program, so
// this needs load() first.
int32_t TreeProgram::slot(const std::string& tag) const {
  return loaded_program().global.infos[size_t(global_index(tag))].value_index;
}

double TreeProgram::number_at(const std::string& tag, int32_t element) const {
  return real_buf().get(slot(tag) + element);
}

bool TreeProgram::logic_at(const std::string& tag, int32_t element) const {
  return logic_buf().get(slot(tag) + element) != 0;
}

std::string TreeProgram::text_at(const std::string& tag, int32_t element) const {
  return std::string(text_buf().get(slot(tag) + element).view());
}

}  // namespace mokel::test
