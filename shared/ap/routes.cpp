/*
 * Answers the bill list and the changes to bills over HTTP. A change first goes through request,
 * which tests the method and header, decodes the body, tests the data folder and sets who acts, in
 * that order. When it returns nothing the answer is already written, so the handler must return at
 * once. Otherwise the handler calls the function that does the work and writes its result or the
 * refusal.
 */
#include "shared/ap/routes.h"

#include "shared/ap/apqb.h"
#include "shared/ap/bill.h"
#include "shared/ap/billlist.h"
#include "shared/ap/repeat.h"
#include "shared/ap/routeio.h"
#include "shared/ap/save.h"
#include "shared/json/json.h"

namespace tessary::ap {
namespace {

void answerBill(const web::Host& host, web::ResponseWriter& w, const Result<ApBill>& b) {
  if (!b) return answerRefusal(host, w, b.error());
  web::writeJsonText(w, 200, "{\"bill\":" + encodeBill(*b) + "}", host.form);
}

void handleList(const web::Host& host, web::ResponseWriter& w, web::Request& r) {
  if (r.headers.get("X-WDL") != "1") return plainBad(w);
  const std::string dir = host.dir(r);
  if (!dirOK(w, host, dir)) return;
  auto answer = apListAnswer(dir, host.form.newline);
  // No list rather than a short one: the office would take the missing bills for paid ones.
  if (!answer) return web::jsonError(w, 503, answer.error().message(), host.form);
  // A stored copy could go on showing a bill as open after it was paid.
  w.header().set("Cache-Control", "no-store");
  web::writeJsonDoc(w, 200, **answer, host.form);
}

// The POST routes' request: the decoded body with who acts from the session, or answered.
std::optional<ApIn> request(const web::Host& host, web::ResponseWriter& w, web::Request& r, std::string& dir) {
  if (r.method != "POST" || r.headers.get("X-WDL") != "1") {
    plainBad(w);
    return std::nullopt;
  }
  auto body = readJsonBody(r);
  std::optional<ApIn> in;
  if (body) {
    if (auto d = decodeApIn(*body)) in = std::move(*d);
  }
  // A body that is too long, isn't JSON or doesn't decode as a bill request ends here with the
  // same 400.
  if (!in) {
    web::jsonError(w, 400, "bad request", host.form);
    return std::nullopt;
  }
  dir = host.dir(r);
  if (!dirOK(w, host, dir)) return std::nullopt;
  // Set after decoding, so the session's person replaces whatever the body may have said.
  in->by = host.person(r);
  return in;
}

void handleSave(const web::Host& host, web::ResponseWriter& w, web::Request& r) {
  std::string dir;
  auto in = request(host, w, r, dir);
  if (!in) return;
  auto saved = apSave(dir, *in);
  if (!saved) return answerRefusal(host, w, saved.error());
  std::string out = "{\"bill\":" + encodeBill(saved->bill);
  // The bill itself is saved at this point, so the trouble with its series goes along with a 200
  // instead of turning it into a refusal.
  if (!saved->seriesError.empty()) {
    out += ",\"seriesError\":";
    json::appendQuoted(out, saved->seriesError);
  }
  web::writeJsonText(w, 200, out + "}", host.form);
}

void handleCategory(const web::Host& host, web::ResponseWriter& w, web::Request& r) {
  std::string dir;
  auto in = request(host, w, r, dir);
  if (!in) return;
  auto list = apCatAdd(dir, in->name);
  if (!list) return web::jsonError(w, 400, list.error().message(), host.form);
  json::Value arr = json::Value::newArray();
  for (const auto& c : *list) arr.push(c);
  json::Value out = json::Value::newObject();
  out.set("categories", std::move(arr));
  web::writeJson(w, 200, out, host.form);
}

// Fn is a template argument, not a captured value, so each action becomes a plain function of the
// same shape as the other handlers.
template <Result<ApBill> (*Fn)(const std::string&, const ApIn&)>
void handleAction(const web::Host& host, web::ResponseWriter& w, web::Request& r) {
  std::string dir;
  auto in = request(host, w, r, dir);
  if (!in) return;
  answerBill(host, w, Fn(dir, *in));
}

}  // namespace

void apRoutes(web::Router& router, const web::Host& host) {
  host.add(router, "/api/ap", "ap", handleList);
  host.add(router, "/api/ap/bill", "ap", handleSave);
  host.add(router, "/api/ap/category", "ap", handleCategory);
  host.add(router, "/api/ap/pay", "ap", handleAction<apMarkPaid>);
  host.add(router, "/api/ap/unpay", "ap", handleAction<apTakeOff>);
  host.add(router, "/api/ap/void", "ap", handleAction<apVoid>);
}

}  // namespace tessary::ap
