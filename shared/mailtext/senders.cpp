/*
 * Looks up operators' addresses, puts a sender on a document and builds a customer's recipient
 * choices. Both operator lookups go through opMails, which reads the operators file on each call
 * and drops entries whose address fails validOpEmail, so such operators don't exist for any
 * lookup. Names are lower-cased there, and the lookups rely on that when they compare. The
 * document and recipient functions work only on the JSON values passed in.
 */
#include "shared/mailtext/senders.h"

#include <re2/re2.h>

#include "shared/core/unicode.h"
#include "shared/core/utf8.h"
#include "shared/store/files.h"

namespace tessary::mailtext {
namespace {

struct OpMail {
  std::string name;   // trimmed, lower-cased
  std::string user;   // trimmed
  std::string email;  // trimmed, valid
};

// The operators with a valid address, in file order.
std::vector<OpMail> opMails(const std::string& dataDir) {
  std::vector<OpMail> out;
  // With an empty folder the path below would start at the file system's root.
  if (dataDir.empty()) return out;
  auto bytes = store::Read(dataDir + "/zuriredu/operators.json");
  if (!bytes) return out;
  auto doc = json::parse(*bytes);
  if (!doc || !doc->isObject()) return out;
  for (const json::Value& u : doc->get("users").array()) {
    // The user name keeps its capitals, so it has to be compared with equalFold, unlike the name.
    OpMail m{text::simpleLower(u.memberTrimmed("name")), u.memberTrimmed("user"), u.memberTrimmed("email")};
    if (validOpEmail(m.email)) out.push_back(std::move(m));
  }
  return out;
}

// A lower-cased, trimmed name up to its first blank or ".", when that comes after its start.
std::string_view firstWord(std::string_view name) {
  // "eve. park" gives "eve"; a name that starts with "." stays whole.
  std::size_t cut = name.find_first_of(" .");
  if (cut != std::string_view::npos && cut > 0) return name.substr(0, cut);
  return name;
}

}  // namespace

bool validOpEmail(std::string_view email) {
  static const RE2 re(R"(^[^@\s<>,;"()]+@[^@\s<>,;"()]+\.[^@\s<>,;"()]+$)");
  std::string_view t = text::trimSpace(email);
  return RE2::FullMatch(re2::StringPiece(t.data(), t.size()), re);
}

std::map<std::string, std::string, std::less<>> opEmailList(const std::string& dataDir) {
  std::map<std::string, std::string, std::less<>> out;
  for (auto& m : opMails(dataDir)) out[m.name] = m.email;
  return out;
}

std::string opEmailByName(const std::string& dataDir, std::string_view name) {
  std::string want = text::simpleLower(text::trimSpace(name));
  if (want.empty() || dataDir.empty()) return "";
  // "ann lee (office)" becomes "ann lee". A text that is only "(office)" has no blank before the
  // bracket and stays as it is.
  if (std::size_t note = want.find(" ("); note != std::string::npos && note > 0)
    want = std::string(text::trimSpace(std::string_view(want).substr(0, note)));
  auto ops = opMails(dataDir);
  // Searched from the end so that the last operator of a name wins, as in opEmailList.
  for (auto it = ops.rbegin(); it != ops.rend(); ++it)
    if (it->name == want) return it->email;
  for (const auto& m : ops)
    if (text::equalFold(m.user, want)) return m.email;
  // The last resort compares first words only, so "eve adams" finds "eve. park".
  std::string_view word = firstWord(want);
  const OpMail* only = nullptr;
  for (const auto& m : ops) {
    if (firstWord(m.name) != word) continue;
    // A second match makes the word ambiguous and gives no address, even if both entries hold the
    // same one.
    if (only != nullptr) return "";
    only = &m;
  }
  return only != nullptr ? only->email : "";
}

json::Value docFrom(const json::Value& record, std::string_view address) {
  std::string_view from = text::trimSpace(address);
  if (!record.isObject() || from.empty()) return record;
  json::Value copy = record;
  copy.set("_fromEmail", std::string(from));
  return copy;
}

std::vector<MailChoice> mailChoicesFor(const json::Value& customer) {
  if (!customer.isObject() || !customer.get("thirdParty").asBool()) return {};
  const json::Value& billTo = customer.get("billTo");
  std::string billMail = billTo.memberTrimmed("email");
  std::string siteMail = customer.get("sigCard").get("contact").memberTrimmed("email");
  std::string billName = billTo.memberTrimmed("name");
  // There is a choice only between two different addresses; a difference in capitals alone doesn't
  // count.
  if (billMail.empty() || siteMail.empty() || billName.empty() || text::equalFold(billMail, siteMail))
    return {};
  std::string where = customer.memberTrimmed("customer");
  if (std::string site = customer.memberTrimmed("site"); !site.empty()) where += " - " + site;
  return {{"🏢 Bill to · " + billName, billMail}, {"📍 Job site · " + where, siteMail}};
}

json::Value mailChoicesJSON(const std::vector<MailChoice>& choices) {
  // Created as a list up front, so no choices still give a list, an empty one.
  json::Value list = json::Value::newArray();
  for (const auto& c : choices) {
    json::Value one = json::Value::newObject();
    one.set("label", c.label);
    one.set("email", c.email);
    list.push(std::move(one));
  }
  return list;
}

}  // namespace tessary::mailtext
