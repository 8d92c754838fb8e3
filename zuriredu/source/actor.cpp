#include "zuriredu/source/actor.h"

#include "zuriredu/source/appstate.h"

namespace tessary::zuriredu {

std::string actingName(const web::Request& r) {
  if (const auto* name = r.value<std::string>(kActorKey); name != nullptr && !name->empty()) return *name;
  return kProgramLabel;
}

}  // namespace tessary::zuriredu
