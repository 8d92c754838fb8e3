#pragma once
// Tests only: an operator with a hashed password, as the operators file keeps one.

#include <string>
#include <string_view>

#include "shared/operators/operators.h"

namespace tessary::operators::testing {

// An empty password leaves the operator without one.
inline Operator person(std::string id, std::string name, std::string user, std::string_view pw, bool admin = false) {
  Operator op;
  op.id = std::move(id);
  op.name = std::move(name);
  op.user = std::move(user);
  if (!pw.empty()) {
    op.pwSalt = opRandHex(16);
    op.pwHash = opHash(pw, op.pwSalt);
  }
  op.admin = admin;
  return op;
}

}  // namespace tessary::operators::testing
