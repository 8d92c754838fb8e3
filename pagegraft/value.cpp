/*
 * Looks up a dictionary entry by linear scan, after following inner through objects and streams;
 * the first of duplicate keys wins.
 */
#include "pagegraft/value.h"

namespace tessary::pagegraft {

const Value* Value::asDict() const {
  if (type == Kind::Dictionary) return this;
  if ((type == Kind::Object || type == Kind::Stream) && inner) return inner->asDict();
  return nullptr;
}

const Value* Value::get(std::string_view key) const {
  const Value* d = asDict();
  if (!d) return nullptr;
  for (const auto& [k, v] : d->dict) {
    if (k == key) return &v;
  }
  return nullptr;
}

}  // namespace tessary::pagegraft
