#include "values/value_store.h"

namespace mokel {

void ValueStore::reset() {
  // Maps and sprites hold icons and pictures; handles keep what they share alive, so the order
  // only decides when memory returns, not whether.
  maps.clear();
  sprites.clear();
  icons.clear();
  pictures.clear();
  sounds.clear();
  music.clear();
  reals.clear();
  logic.clear();
  lists.clear();
}

ValueStore* const g_value_store = new ValueStore;

}  // namespace mokel
