/*
 * Brings the kept rows of a collection up to date, picks those of the given systems as one JSON
 * array text and returns its elements as values.
 */
#include "portal/source/sysrows.h"

#include <mutex>

namespace tessary::portal {

std::vector<json::Value> systemsRows(keptrows::Rows& rows, const std::string& dir, const store::Coll& c,
                                     const keptrows::MakeRow& make, const std::set<std::string>& systems) {
  if (systems.empty()) return {};
  std::string joined = "[";
  {
    // Update and pick share one lock, so no other request changes the rows between them; the
    // parsing runs after it is released.
    std::lock_guard held(rows.mu());
    rows.update(dir, c, make);
    joined += rows.picked([&](std::string_view sys) { return systems.contains(std::string(sys)); });
  }
  joined += "]";
  auto list = json::parse(joined);
  if (!list || !list->isArray()) return {};
  return std::move(list->array());
}

}  // namespace tessary::portal
