#include "field/source/paygates.h"

#include "field/source/auth.h"
#include "field/source/datadir.h"
#include "field/source/features.h"
#include "field/source/feed.h"
#include "field/source/orderaccess.h"
#include "field/source/requestguard.h"
#include "field/source/records.h"
#include "field/source/signin.h"
#include "shared/core/text.h"
#include "shared/paid/paid.h"
#include "shared/store/coll.h"
#include "shared/store/records.h"

namespace tessary::field {
namespace {

constexpr int64_t kPayBodyCap = 12 << 20;
constexpr int64_t kUndoBodyCap = 64 << 10;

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

// The paid records of the orders the technician may reach, as /api/invoice/paidall gives them all.
void paidOfMine(web::ResponseWriter& w, const std::string& dir, const std::string& tech) {
  json::Value all = paid::allPaid(dir);
  json::Value mine = json::Value::newObject();
  for (const OrdRef& o : myOrders(dir, tech)) {
    if (const json::Value* rec = all.find(o->id.view())) mine.set(std::string(o->id.view()), *rec);
  }
  json::Value doc = json::Value::newObject();
  doc.set("paid", std::move(mine));
  doc.set("rev", store::Stamp(dir, store::Paid));
  w.header().set("Cache-Control", "no-store");
  jsonOut(w, 200, doc);
}

// The id of a JSON object body ("" when there is none).
std::string bodyID(const std::string& body) {
  auto v = json::parse(body);
  return v && v->isObject() && (*v)["id"].isString() ? (*v)["id"].str() : std::string();
}

}  // namespace

web::Handler payWrap(web::Handler h) {
  return requireAuth([h = std::move(h)](web::ResponseWriter& w, web::Request& r) {
    std::string tech = sessionTech(r);
    if (r.path == "/api/invoice/paidall") {
      std::string dir = dataDir();
      if (seesEveryOrder(tech) || !reachable(dir)) return h(w, r);  // h says it is out of reach
      return paidOfMine(w, dir, tech);
    }
    bool save = r.method == "POST" && r.path == "/api/invoice/paid";
    bool undo = r.method == "POST" && r.path == "/api/invoice/paid/undo";
    if (!save && !undo) {
      if (orderReachOK(w, r.query("id"), tech)) h(w, r);
      return;
    }
    r.limitBody(save ? kPayBodyCap : kUndoBodyCap);
    auto body = r.readAll();
    if (!body && undo) return h(w, r);  // the phones never take a payment off: h says so
    if (!body) return refuse(w, 400, "bad request");
    std::string id = bodyID(*body);
    if (save && !text::recordIDOK(id)) return refuse(w, 400, "bad request");
    if (!orderReachOK(w, id, tech)) return;
    if (save) {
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
