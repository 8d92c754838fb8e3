#include "field/source/paygates.h"

#include "field/source/auth.h"
#include "field/source/datadir.h"
#include "field/source/features.h"
#include "field/source/requestguard.h"
#include "field/source/records.h"
#include "field/source/signin.h"
#include "shared/core/text.h"
#include "shared/store/coll.h"
#include "shared/store/records.h"

namespace tessary::field {
namespace {

constexpr int64_t kPayBodyCap = 12 << 20;

void refuse(web::ResponseWriter& w, int status, const char* text) {
  json::Value e = json::Value::newObject();
  e.set("error", text);
  jsonOut(w, status, e);
}

bool ownOrder(const std::string& id, const std::string& tech) {
  auto rec = store::GetMap(dataDir(), store::Orders, id);
  if (!rec) return false;
  std::string owner = str(*rec, "tech");
  return !owner.empty() && sameName(owner, tech);
}

}  // namespace

web::Handler payWrap(web::Handler h) {
  return requireAuth([h = std::move(h)](web::ResponseWriter& w, web::Request& r) {
    if (r.method != "POST" || r.path != "/api/invoice/paid") return h(w, r);
    r.limitBody(kPayBodyCap);
    auto body = r.readAll();
    if (!body) return refuse(w, 400, "bad request");
    std::string id;
    if (auto v = json::parse(*body); v && v->isObject() && (*v)["id"].isString()) id = (*v)["id"].str();
    if (!text::recordIDOK(id)) return refuse(w, 400, "bad request");
    std::string tech = sessionTech(r);
    if (ownOrder(id, tech)) {
      if (!featFor(tech, "acceptPay"))
        return refuse(w, 403,
                      "Taking payments from the field is turned off for you on the office PC. Tell the "
                      "office how the customer paid.");
    } else if (!featFor(tech, "markPaid") && !featFor(tech, "accounting")) {
      return refuse(w, 403,
                    "Marking invoices paid is turned off for you on the office PC. Tell the office how "
                    "the customer paid.");
    }
    r.replaceBody(std::move(*body));
    h(w, r);
  });
}

web::Handler arWrap(web::Handler h) {
  return requireAuth([h = std::move(h)](web::ResponseWriter& w, web::Request& r) {
    if (r.query("sys").empty() && r.query("name").empty() && !featFor(sessionTech(r), "accounting"))
      return refuse(w, 403, "Accounting is turned off for you on the office PC.");
    h(w, r);
  });
}

web::Handler acctWrap(web::Handler h) {
  return requireAuth([h = std::move(h)](web::ResponseWriter& w, web::Request& r) {
    if (!featFor(sessionTech(r), "accounting")) return refuse(w, 403, "Accounting is turned off for you on the office PC.");
    h(w, r);
  });
}

web::Handler acctOrARWrap(web::Handler h) { return acctWrap(std::move(h)); }

}  // namespace tessary::field
