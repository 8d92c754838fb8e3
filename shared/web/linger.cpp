/*
 * Keeps raw pointers to waiting slots under one mutex, which also guards each slot's handed work.
 * A slot must outlive its stay in the list.
 */
#include "shared/web/linger.h"

#include <sys/eventfd.h>

#include <algorithm>

namespace tessary::web {

void LingerList::add(LingerSlot* slot) {
  std::lock_guard lk(mu_);
  slots_.push_back(slot);
}

void LingerList::remove(LingerSlot* slot) {
  std::lock_guard lk(mu_);
  // Finds nothing when handOver has already taken the slot out, so removing it then is harmless.
  if (auto it = std::find(slots_.begin(), slots_.end(), slot); it != slots_.end()) slots_.erase(it);
}

bool LingerList::empty() const {
  std::lock_guard lk(mu_);
  return slots_.empty();
}

bool LingerList::handed(const LingerSlot& slot) const {
  std::lock_guard lk(mu_);
  return slot.handed.has_value();
}

bool LingerList::handOver(Work& w) {
  std::lock_guard lk(mu_);
  if (slots_.empty()) return false;
  LingerSlot* slot = slots_.front();
  slots_.erase(slots_.begin());
  slot->handed = std::move(w);
  (void)::eventfd_write(slot->wake, 1);
  return true;
}

}  // namespace tessary::web
