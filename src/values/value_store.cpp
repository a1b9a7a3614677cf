#include "values/value_store.h"

namespace mokel {

void ValueStore::reset() {
  // Maps and sprites hold icons and pictures; handles keep what they share alive, so the order
  // only decides when memory returns, not whether.
  maps.clear();
  sprites.clear();
  sprite_lists.clear();
  icons.clear();
  pictures.clear();
  sounds.clear();
  music.clear();
  reals.clear();
  logic.clear();
  lists.clear();
}

constinit ValueStore* g_value_store = nullptr;

ValueStore& create_value_store() {
  if (!g_value_store) g_value_store = new ValueStore;
  return *g_value_store;
}

}  // namespace mokel
