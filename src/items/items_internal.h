// What the parts of the window-item module share: the table's accessors and the kind tests.
#pragma once

#include "items/window_items.h"

namespace mokel::items {

WindowItem& item(int32_t n);  // bounds-tested (BufWin)
bool valid(int32_t n);
bool is_window(int32_t kind);
bool is_button(int32_t kind);
bool is_radio(int32_t kind);
bool is_edit(int32_t kind);
bool is_list(int32_t kind);
void give_focus(int32_t n);

}  // namespace mokel::items

namespace mokel {
// The first and last member, in creation order, of the radio group holding n: a run of
// consecutive items that starts with a kind 8 button and goes on with kind 7 buttons (a run
// of kind 7 buttons without a kind 8 start is a group of its own).
int32_t radio_group_first(int32_t n);
int32_t radio_group_last(int32_t n);
}  // namespace mokel
