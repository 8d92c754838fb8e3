/*
 * Reads the name left on the request under kActorKey and gives back a record's text for it, or the
 * caller's fallback when there is none.
 */
#include "zuriredu/source/actor.h"

#include "shared/core/utf8.h"
#include "zuriredu/source/appstate.h"

namespace tessary::zuriredu {
namespace {

std::string operatorName(const web::Request& r) {
  const auto* name = r.value<std::string>(kActorKey);
  // A name of spaces alone trims to empty, so it counts as nobody.
  return name != nullptr ? std::string(text::cutRunes(text::trimSpace(*name), 80)) : std::string();
}

}  // namespace

std::string actingName(const web::Request& r, std::string_view nobody) {
  std::string n = operatorName(r);
  return n.empty() ? std::string(nobody) : n;
}

std::string actingLabel(const web::Request& r, std::string_view nobody) {
  std::string n = operatorName(r);
  return n.empty() ? std::string(nobody) : n + " (dispatch)";
}

}  // namespace tessary::zuriredu
