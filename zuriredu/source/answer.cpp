/*
 * Hands the value to the shared JSON encoder unchanged.
 */
#include "zuriredu/source/answer.h"

namespace tessary::zuriredu {

std::string mustJSON(const json::Value& v) { return json::encode(v); }

}  // namespace tessary::zuriredu
