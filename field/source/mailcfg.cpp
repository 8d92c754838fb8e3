#include "field/source/mailcfg.h"

#include <thread>

#include "field/source/datadir.h"
#include "field/source/msmail.h"
#include "field/source/requestguard.h"
#include "field/source/signin.h"
#include "shared/company/company.h"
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
