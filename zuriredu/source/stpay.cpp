/*
 * Turns requests on the office's card payment routes into calls on the paylink functions, and
 * their results into JSON answers. The settings and check handlers stop when the data folder can't
 * be reached; the connect handler uses no folder. A settings change refreshes from the pay service
 * first, outside the settings lock. It then loads, changes and saves the stored settings under
 * stMu.
 */
#include "zuriredu/source/stpay.h"

#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/paylink/payservice.h"
#include "zuriredu/source/actor.h"
#include "zuriredu/source/answer.h"
#include "zuriredu/source/appstate.h"
#include "zuriredu/source/datadir.h"

namespace tessary::zuriredu {
namespace {

constexpr std::size_t kMaxBody = 4096;

void methodNotAllowed(web::ResponseWriter& w) { web::error(w, "method not allowed", 405); }

// The settings object with the link counts, and warn when there is one.
void answerSettings(web::ResponseWriter& w, const std::string& dir, const paylink::StSettings& s,
                    const std::string& warn) {
  json::Value v = paylink::stSettingsJSON(s);
  paylink::LinkCount n = paylink::stLinkCount(dir);
  v.set("made", n.made);
  v.set("paid", n.paid);
  if (!warn.empty()) v.set("warn", warn);
  jsonOut(w, 200, v);
}

void handleStPay(web::ResponseWriter& w, web::Request& r) {
  std::string dir = dataDir();
  if (!dirReachable(dir)) return answerUnreachable(w);
  if (r.method == "GET" || r.method == "HEAD") {
    if (r.query("refresh") != "1") return answerSettings(w, dir, paylink::stLoad(dir), "");
    paylink::Refreshed got = paylink::stRefresh(dir);
    // A failed refresh still answers 200 with the settings that stRefresh handed back; the reason
    // travels in warn.
    return answerSettings(w, dir, got.settings, got.status ? "" : got.status.error().message());
  }
  if (r.method != "POST") return methodNotAllowed(w);

  auto body = readBody(r, kMaxBody);
  // A failed read is carried over as a failed parse, so one check below covers both.
  auto v = body ? json::parse(*body) : Result<json::Value>(std::unexpected(body.error()));
  const json::Value* on = v && v->isObject() ? v->find("on") : nullptr;
  if (!v || !v->isObject() || (on != nullptr && !on->isNull() && !on->isBool()))
    return jsonError(w, 400, "Bad request.");
  // A missing or null "on" counts as false, so the body {} turns pay links off, while {"on":"yes"}
  // has already been refused.
  bool turnOn = on != nullptr && on->asBool();
  // Turning pay links off works while the service can't be reached.
  paylink::Refreshed got = paylink::stRefresh(dir);
  if (turnOn && !got.status) return jsonError(w, 400, got.status.error().message());
  if (turnOn && got.settings.account.empty()) return jsonError(w, 400, "Connect your Stripe account first.");

  paylink::StSettings s;
  {
    // The settings are loaded again under the lock instead of saving the copy from the refresh.
    // That way only on, by and at change, on top of what is stored now.
    std::lock_guard lock(paylink::stMu());
    auto loaded = paylink::stLoadForChange(dir);
    if (!loaded) return jsonError(w, 409, loaded.error().message());
    s = *loaded;
    s.on = turnOn;
    // Without a signed-in name, by keeps its stored value.
    if (const auto* name = r.value<std::string>(kActorKey); name != nullptr && !name->empty()) s.by = *name;
    s.at = timefmt::formatRfc3339(tessary::now(), timefmt::Zone::local());
    if (auto st = paylink::stSave(dir, s); !st) return jsonError(w, 500, st.error().message());
  }
  answerSettings(w, dir, s, "");
}

void handleConnect(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return methodNotAllowed(w);
  std::string email;
  // The email is optional: a body that can't be read or parsed leaves it empty, and stOnboard is
  // still asked.
  if (auto body = readBody(r, kMaxBody))
    if (auto v = json::parse(*body); v && v->isObject()) email = (*v)["email"].str();
  auto url = paylink::stOnboard(email);
  if (!url) return jsonError(w, 400, url.error().message());
  json::Value out = json::Value::newObject();
  out.set("url", *url);
  jsonOut(w, 200, out);
}

void handleCheck(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return methodNotAllowed(w);
  std::string dir = dataDir();
  if (!dirReachable(dir)) return answerUnreachable(w);
  paylink::Checked c = paylink::stCheck(dir);
  if (!c.status) return jsonError(w, 400, c.status.error().message());
  json::Value out = json::Value::newObject();
  out.set("paid", c.paid);
  jsonOut(w, 200, out);
}

}  // namespace

void stripePayRoutes(web::Router& router) {
  router.handle("/api/stpay", handleStPay);
  router.handle("/api/stpay/connect", handleConnect);
  router.handle("/api/stpay/check", handleCheck);
}

}  // namespace tessary::zuriredu
