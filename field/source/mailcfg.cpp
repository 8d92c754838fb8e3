#include "field/source/mailcfg.h"

#include <thread>

#include "field/source/datadir.h"
#include "field/source/msmail.h"
#include "field/source/requestguard.h"
#include "field/source/signin.h"
#include "shared/company/company.h"
#include "shared/core/utf8.h"
#include "shared/mail/address.h"
#include "shared/mail/send.h"
#include "shared/mailtext/senders.h"

namespace tessary::field {

std::string shopName() {
  // No data folder yet: never read "/company/..." from the root.
  std::string dir = dataDir();
  return dir.empty() ? std::string(company::kDefaultName) : company::companyName(company::companyInfo(dir));
}

void startMailServices() {
  mail::setHooks({.companyName = shopName, .accessToken = msAccessToken});
  std::thread(msKeepAlive).detach();
}

void answerNoMail(web::ResponseWriter& w, std::string_view error) {
  json::Value e = json::Value::newObject();
  e.set("error", std::string(error));
  e.set("code", "nomail");
  jsonOut(w, 409, e);
}

// The pieces of a To line: split at commas, semicolons and blanks, each checked; the sentence
// for the first piece that isn't one address, or for a count outside 1 to 5.
Result<std::vector<std::string>> splitTo(std::string_view to) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= to.size(); ++i) {
    if (i < to.size() && to[i] != ',' && to[i] != ';' && to[i] != ' ' && to[i] != '\t') continue;
    std::string_view piece = text::trimSpace(to.substr(start, i - start));
    start = i + 1;
    if (piece.empty()) continue;
    auto addr = mail::validEmail(piece);
    if (!addr) return failMsg("\"" + std::string(piece) + "\" isn't an email address.");
    out.push_back(*addr);
  }
  if (out.empty() || out.size() > 5) return failMsg("Enter the customer's email address (up to 5).");
  return out;
}

json::Value mailSentAnswer(const std::vector<std::string>& to) {
  json::Value out = json::Value::newObject();
  out.set("ok", true);
  json::Value list = json::Value::newArray();
  for (const std::string& a : to) list.push(a);
  out.set("to", std::move(list));
  return out;
}

std::string reqFromEmail(const web::Request& r) {
  std::string tech = sessionTech(r);
  std::string dir = dataDir();
  return tech.empty() || dir.empty() ? "" : mailtext::opEmailByName(dir, tech);
}

}  // namespace tessary::field
