// Pass 3 of the assembler: the three trees are numbered in pre-order, value records are
// placed, and references, flags, names and the IMPORT table are filled in.
#include "asm/assembler_internal.h"
#include "asm/source_model.h"
#include "elements/element_table.h"

namespace mokel::source {

// An item's index is its position in `order`, so a parent comes before its children and the
// children come before the parent's next sibling. Roots A (with children B and C) and D get A=0,
// B=1, C=2, D=3. Numbering goes on from whatever `order` already holds.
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
    // Set for every sibling but the last; record_of turns it into kItemHasNext and also hands it
    // to default_extra_flags.
    it->has_next = f.i + 1 < f.list->size();
    // The step to the next sibling has to come before the push_back below: `f` refers into
    // `stack`, and growing the vector may move its frames. When the child frame is popped, this
    // frame then resumes at the right place.
    ++f.i;
    it->index = static_cast<int32_t>(order.size());
    order.push_back(it);
    if (!it->children.empty()) stack.push_back({&it->children, 0});
  }
}

// The index is the table's size before the push, so the first record of a section gets 0. The
// image receives a copy of the value: later changes to `v` do not reach it, which is why
// resolve_names writes into the image instead. A section without a case leaves the index as it
// was.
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

// Gives the section and index of the record an item's data points to. The indexes come from
// place_value, so this must run after the values are placed. Modes that hold no value return false
// without a message.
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
      // `guard` grows by one with each share followed. With A sharing B and B sharing A it would
      // climb for ever, so the chain is given up when it reaches 65.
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
      // A shared record must lie in the section that this item's own type uses, otherwise its
      // index would count into the wrong table. The check runs at each link of a chain, as the
      // recursion comes back through here.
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

// A value declaration answers directly; a variable is asked through its item, which may itself
// share another name. This and item_data therefore call each other, and `guard` is what ends a
// circle. Other kinds of declaration have no value.
bool Assembler::value_of_decl(Decl* d, int32_t& section, int32_t& index, int guard) {
  if (d->kind == DeclKind::Value) {
    section = d->value->section;
    index = d->value->index;
    return true;
  }
  if (d->kind != DeclKind::Variable) return false;
  return item_data(d->item, section, index, guard);
}

// Looks a name up from `scope`, or from the global scope when that is null, and gives its index
// among the icons. Each failure is reported here and yields -1, so callers need no check of their
// own.
int32_t Assembler::icon_index_of(const std::u16string& name, Scope* scope, Pos pos) {
  Decl* d = lookup(scope ? scope : global_scope_, name);
  int32_t section = -1, index = -1;
  if (!d) {
    err(pos, "unknown icon '" + to_utf8(name) + "'");
  } else if (!value_of_decl(d, section, index, 0) || section != kSecPicture) {
    err(pos, "'" + to_utf8(name) + "' is no picture (icon)");
    // The lookup may have found an index in some other section; it is dropped so that it is not
    // taken for an icon's.
    index = -1;
  }
  return index;
}

// Builds the final record of one item. It reads the indexes of other items, of values and of
// imports, so all trees must be numbered, all values placed and import_list_ complete before the
// first call.
ItemRecord Assembler::record_of(Item* it) {
  ItemRecord r;
  r.func_code = it->func;
  int32_t tree = (it->children.empty() ? 0 : kItemHasChildren) | (it->has_next ? kItemHasNext : 0);
  // In records mode the flags are taken as written, tree bits included. Otherwise the tree bits
  // come from the numbered tree and are masked out of the given or default flags, so written flags
  // cannot contradict the real structure.
  if (records_mode_)
    r.flags = it->flags | (it->disabled ? kFlagDisabled : 0);
  else
    r.flags = tree | ((it->flags_given ? it->flags : default_extra_flags(it->has_next)) & ~kTreeBits) |
              (it->disabled ? kFlagDisabled : 0);
  switch (it->ref_mode) {
    case RefMode::Auto: {
      const FuncDef* f = func_by_code(it->func);
      if (f) {
        // The reference is the position of the element's name in import_list_. If the name is not
        // there, the reference keeps the record's initial values.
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
    // Local and Body data point to another item by its place in the local or program tree, not to
    // a value record.
    case DataMode::Local: r.data_block = kSecLocal; r.data_index = it->data_item->index; break;
    case DataMode::Body: r.data_block = kSecProgram; r.data_index = it->data_item->index; break;
    default: {
      // Separate variables keep the record's initial data fields untouched when item_data fails.
      int32_t s = -1, i = -1;
      if (item_data(it, s, i, 0)) {
        r.data_block = s;
        r.data_index = i;
      }
    }
  }
  r.icon_index = it->icon;
  // An icon given by name takes precedence over the number in `icon`.
  if (!it->icon_name.empty()) r.icon_index = icon_index_of(it->icon_name, it->scope, it->icon_pos);
  r.name_index = it->name_mode == NameMode::None ? -1 : it->name_index;
  return r;
}

// Fills in map cells that name their icon. It must follow place_value, since both the map's and
// the icon's index are needed, and it changes the map copy in the image.
void Assembler::resolve_names(ProgramImage& out) {
  for (Value& v : values_) {
    for (const Value::CellName& cn : v.cell_names) {
      int32_t icon = icon_index_of(cn.name, v.scope, cn.pos);
      // The name is looked up even if the map itself was not placed, so an unknown icon is still
      // reported.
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
    // Program roots follow the order of the numbered local items, so the local tree has to be
    // finished first. Numbering them as one list also links the bodies as siblings.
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
  // Resources are placed ahead of the items' values, so in each section they take the lowest
  // indexes.
  for (Value* v : resources_) place_value(v, out);
  for (auto& order : order_)
    for (Item* it : order) {
      // An item's name goes into the text table before its own value: a named text item whose name
      // lands at 7 has its value at 8.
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
  // record_of searches import_list_ for positions, so the records are built only after the loop
  // above has finished the list.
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
  // Each default is added only to an empty table, where it becomes record 0.
  if (out.icons.empty()) out.icons.push_back(d.icon);
  if (out.maps.empty()) out.maps.push_back(d.map);
  if (out.sprites.empty()) out.sprites.push_back(d.sprite);
}

}  // namespace mokel::source
