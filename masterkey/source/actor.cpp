/*
 * Turns the desk session's name into the two forms put on records, plain and labelled, both
 * falling back to "Key shop" when there is no name.
 */
#include "masterkey/source/actor.h"

#include "masterkey/source/bwsession.h"
#include "shared/core/unicode.h"
#include "shared/core/utf8.h"

namespace tessary::masterkey {
namespace {

std::string deskName(const web::Request& r) {
  auto s = bwSession(r);
  // Outer blanks go before the cut, so they don't use up the 80 bytes.
  return s ? std::string(text::cutBytes(text::trimSpace(s->Name), 80)) : std::string();
}

}  // namespace

std::string actorName(std::string_view name) {
  std::string n(text::trimSpace(name));
  if (n.empty() || text::equalFold(n, "key shop")) return "Key shop";
  return n + " (key shop)";
}

std::string actingName(const web::Request& r) {
  std::string n = deskName(r);
  return n.empty() ? std::string("Key shop") : n;
}

std::string actingLabel(const web::Request& r) { return actorName(deskName(r)); }

}  // namespace tessary::masterkey
