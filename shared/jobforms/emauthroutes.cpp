// /api/emauth and /api/emauth.pdf: load, save and draw a work order's emergency service
// authorization form.
#include "shared/company/company.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/core/timetext.h"
#include "shared/core/utf8.h"
#include "shared/jobforms/emauth.h"
#include "shared/jobforms/maint.h"
#include "shared/jobforms/pdf.h"
#include "shared/mailtext/mailtext.h"
#include "shared/mailtext/senders.h"
#include "shared/store/coll.h"
#include "shared/store/records.h"
#include "shared/web/jsonio.h"

namespace tessary::jobforms {
namespace {

// One form for answers and errors alike, so a client meets the same headers and escaping whether a
// call succeeds or fails.
constexpr web::JsonForm kForm{.escapeHtml = true, .charset = false, .noStore = true, .newline = true};
// 3 << 20 is 3,145,728 bytes. The limit covers the whole body, both signatures included.
constexpr std::size_t kFormMax = 3 << 20;

void err(web::ResponseWriter& w, int status, std::string_view text) { web::jsonError(w, status, text, kForm); }

void methodNotAllowed(web::ResponseWriter& w) {
  w.header().set("Content-Type", "text/plain; charset=utf-8");
  w.writeHeader(405);
  (void)w.write("method not allowed\n");
}

// The host's hooks and the program's optional check, shared by both routes. The methods are const
// and keep nothing between requests.
struct Ctx {
  web::Host m;
  EmAuthAllow allow;

  // When this gives false the 503 has already been written, so the caller must return without
  // writing anything more.
  bool reachable(web::ResponseWriter& w, const std::string& dir) const {
    if (m.unreachableText(dir).empty()) return true;
    err(w, 503, "The data folder can't be reached right now.");
    return false;
  }
  // The program's own check of the order; "" when it may go on.
  std::string refused(const web::Request& r, const std::string& dir, const std::string& id) const {
    // With no check set nothing is refused. Otherwise the text given back is what the client reads
    // in the 403.
    return allow ? allow(r, dir, id) : "";
  }

  // The folder is tested before the method, so even a PUT gets 503 rather than 405 while the
  // folder can't be reached.
  void form(web::ResponseWriter& w, web::Request& r) const {
    std::string dir = m.dir(r);
    if (!reachable(w, dir)) return;
    if (r.method == "GET") return get(w, r, dir);
    if (r.method == "POST") return post(w, r, dir);
    methodNotAllowed(w);
  }

  void get(web::ResponseWriter& w, web::Request& r, const std::string& dir) const {
    std::string id = r.query("id");
    if (!maintID(id)) return err(w, 400, "bad id");
    // The check runs after the id's shape is tested and before anything about the order is read or
    // answered.
    if (std::string no = refused(r, dir, id); !no.empty()) return err(w, 403, no);
    auto info = emAuthInfo(dir, id);
    if (!info) return err(w, 404, info.error().message());
    // Two layers: a failed result means the form couldn't be read and gives 500. A good result
    // holding nothing means no form is saved yet, and the facts and mail text are still sent.
    auto found = emAuthFind(dir, id);
    if (!found) return err(w, 500, found.error().message());
    std::string no = info->memberText("orderNo");
    json::Value mail = json::Value::newObject();
    mail.set("subject", "Authorization for Emergency Locksmith Service - " + info->memberText("customer") +
                            " (work order #" + no + ")");
    mail.set("body", "Hello,\n\nAttached is the signed Authorization for Emergency Locksmith Service for work order #" + no +
                         ".\n\nThank you,\n" + mailtext::mailSignatureAs(dir, m.from(r)));
    json::Value out = json::Value::newObject();
    out.set("auth", *found ? emAuthJSON(**found) : json::Value());
    out.set("info", *info);
    out.set("declaration", emAuthDeclaration(dir));
    out.set("mail", std::move(mail));
    web::writeJson(w, 200, out, kForm);
  }

  void post(web::ResponseWriter& w, web::Request& r, const std::string& dir) const {
    auto body = web::readBody(r, kFormMax);
    if (!body) return err(w, 400, "Bad request.");
    auto v = json::parse(*body);
    if (!v || !v->isObject()) return err(w, 400, "Bad request.");
    std::string id = v->memberText("id");
    if (!maintID(id)) return err(w, 400, "Bad request.");
    if (std::string no = refused(r, dir, id); !no.empty()) return err(w, 403, no);
    // The mutex is taken first, then the record's lock, and both are held until the return.
    // Finding, changing and saving the form thus run as one step against other savers using the
    // same locks.
    std::lock_guard guard(emAuthMu());
    auto lock = store::Lock(dir, store::EmAuths, id);
    if (!lock) return err(w, 500, "Couldn't save the form: " + lock.error().message());
    auto info = emAuthInfo(dir, id);
    if (!info) return err(w, 404, info.error().message());
    // Taken once, so that created, updated and the time handed to both signatures agree within one
    // save.
    std::string at = timefmt::rfc3339Local(now());
    std::string who = m.person ? m.person(r) : std::string();
    auto found = emAuthFind(dir, id);
    // A form that is there but can't be read is kept as it is.
    if (!found) return err(w, 500, found.error().message());
    // Starting from the stored form keeps its id, created and createdBy. Those three are set just
    // for a new form.
    EmAuth a = *found ? std::move(**found) : EmAuth{};
    if (!*found) {
      a.id = id;
      a.created = at;
      a.createdBy = who;
    }
    // Both signatures are worked out against the stored ones before the form is changed. A bad one
    // ends the call with 400 and nothing is saved.
    auto tech = emAuthSigIn(v->get("techSig"), a.techSig, at);
    if (!tech) return err(w, 400, "Technician: " + tech.error().message());
    auto cust = emAuthSigIn(v->get("custSig"), a.custSig, at);
    if (!cust) return err(w, 400, "Customer: " + cust.error().message());
    std::string day(text::trimSpace(v->memberText("date")));
    // A date that parseDay refuses doesn't fail the save: today's date in the local zone is used
    // instead.
    a.date = timefmt::parseDay(day) ? day : timefmt::formatDay(now(), timefmt::Zone::local());
    // The number and customer come from the work order, not from the body, so each save brings
    // them up to date.
    a.orderNo = info->memberText("orderNo");
    a.customer = info->memberText("customer");
    a.work = maintClip(v->memberText("work"), 4000);
    a.address = maintClip(v->memberText("address"), 300);
    a.techName = maintClip(v->memberText("techName"), 80);
    a.custName = maintClip(v->memberText("custName"), 120);
    a.dlAddress = maintClip(v->memberText("dlAddress"), 300);
    a.phone = maintClip(v->memberText("phone"), 40);
    a.dlNo = maintClip(v->memberText("dlNo"), 40);
    a.dlState = maintClip(v->memberText("dlState"), 30);
    a.techSig = std::move(*tech);
    a.custSig = std::move(*cust);
    a.updated = at;
    a.by = who;
    if (auto saved = emAuthSave(dir, a); !saved) return err(w, 500, "Couldn't save the form: " + saved.error().message());
    json::Value out = json::Value::newObject();
    out.set("auth", emAuthJSON(a));
    web::writeJson(w, 200, out, kForm);
  }

  // Errors after the folder test are sent through web::error instead of as JSON.
  void pdf(web::ResponseWriter& w, web::Request& r) const {
    std::string dir = m.dir(r);
    if (!reachable(w, dir)) return;
    std::string id = r.query("id");
    if (!maintID(id)) return web::error(w, "bad id", 400);
    if (std::string no = refused(r, dir, id); !no.empty()) return web::error(w, no, 403);
    auto info = emAuthInfo(dir, id);
    if (!info) return web::error(w, info.error().message(), 404);
    auto found = emAuthFind(dir, id);
    if (!found) return web::error(w, found.error().message(), 500);
    // With no saved form the PDF is still drawn, from a blank one made out of the order's facts.
    // Nothing is stored.
    EmAuth a = *found ? **found : emAuthBlank(id, *info);
    json::Value facts = mailtext::docFrom(*info, emAuthFrom(dir, a, *info, m.from(r)));
    auto out = buildEmAuthPDF(dir, a, facts, company::companyPrintLogo(dir));
    if (!out) return web::error(w, out.error().message(), 500);
    answerPDF(w, r, emAuthPDFName(info->memberText("orderNo")), *out);
  }
};

}  // namespace

// Both routes share one const Ctx through a shared_ptr and go in under the same host key,
// "emauth".
void emAuthRoutes(web::Router& router, const web::Host& host, EmAuthAllow allow) {
  auto ctx = std::make_shared<const Ctx>(Ctx{host, std::move(allow)});
  host.add(router, "/api/emauth", "emauth", ctx, &Ctx::form);
  host.add(router, "/api/emauth.pdf", "emauth", ctx, &Ctx::pdf);
}

}  // namespace tessary::jobforms
