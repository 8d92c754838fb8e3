// Linked into every program that uses the database side (as an object file, so the linker can't
// drop it): from the first store call on, discovery follows pointer files into the database.
#include "shared/store/pg/pointer.h"

namespace {

[[maybe_unused]] const bool registered = [] {
  tessary::store::pg::RegisterOpener();
  return true;
}();

}  // namespace
