// /api/maint and /api/gsa: load and save a work order's maintenance report, and the GSA numbers.
#include <mutex>

#include "shared/core/clock.h"
#include "shared/core/timetext.h"
#include "shared/company/company.h"
#include "shared/jobforms/maint.h"
#include "shared/jobforms/pdf.h"
#include "shared/mailtext/senders.h"
#include "shared/mailtext/mailtext.h"
#include "shared/pdftext/pdftext.h"
#include "shared/store/coll.h"
#include "shared/store/records.h"
#include "shared/web/jsonio.h"

namespace tessary::jobforms {
namespace {

using NC = json::Value::NameCase;

constexpr web::JsonForm kForm{.escapeHtml = true, .charset = false, .noStore = true, .newline = true};
// 1 << 20 is 1,048,576, the limit post gives readBody for a whole report.
constexpr std::size_t kReportMax = 1 << 20;
constexpr std::size_t kGsaMax = 4096;

// Serializes this program's load-change-saves of reports and of the GSA list; the store's lock
// files keep the other program out.
std::mutex& maintMutex() {
  static std::mutex m;
  return m;
}

void err(web::ResponseWriter& w, int status, std::string_view text) { web::jsonError(w, status, text, kForm); }

// The handlers are const and keep nothing between requests: the folder comes from the request, and
// reports, orders and the GSA list are read from it again each time.
struct Ctx {
  web::Host m;

  // On false the 503 has already been sent, so the caller only has to return.
  bool reachable(web::ResponseWriter& w, const std::string& dir) const {
    if (m.unreachableText(dir).empty()) return true;
    err(w, 503, "The data folder can't be reached right now.");
    return false;
  }

  void maint(web::ResponseWriter& w, web::Request& r) const {
    std::string dir = m.dir(r);
    if (!reachable(w, dir)) return;
    if (r.method == "GET") return get(w, r, dir);
    if (r.method == "POST") return post(w, r, dir);
    w.header().set("Content-Type", "text/plain; charset=utf-8");
    w.writeHeader(405);
    (void)w.write("method not allowed\n");
  }

  // Answers with the saved report, the order's info and a mail draft filled in from both. found
  // has two layers: a failed result is a read error and gives 500, while an empty optional inside
  // a good one means no report yet and still gives 200.
  void get(web::ResponseWriter& w, web::Request& r, const std::string& dir) const {
    std::string id = r.query("id");
    if (!maintID(id)) return err(w, 400, "bad id");
    auto mo = maintOrder(dir, id);
    if (!mo) return err(w, 404, mo.error().message());
    auto found = maintFind(dir, id);
    if (!found) return err(w, 500, found.error().message());
    const json::Value& info = mo->info;
    mailtext::Values v;
    std::string contact = info.memberText("contact");
    // Without a space find returns npos and substr takes the whole contact: "Front Desk" gives
    // "Front", "Front" stays "Front".
    v["first name"] = contact.substr(0, contact.find(' '));
    v["customer"] = info.memberText("customer") + (info.memberText("site").empty() ? "" : " - " + info.memberText("site"));
    v["invoice #"] = info.memberText("invoiceNo");
    v["work order #"] = info.memberText("orderNo");
    v["PO #"] = info.memberText("po");
    // Until there is an invoice date the mail shows today, the first ten characters of the local
    // time; the PDF shows the day of the last save instead.
    v["date"] = maintWorkDate(info.memberText("invoiceDate"), maintShortDay(timefmt::rfc3339Local(now()).substr(0, 10)));
    v["technician"] = info.memberText("tech");
    std::size_t n = *found ? (*found)->items.size() : 0;
    // Empty without a report, otherwise "1 lock", or "3 locks" for three.
    v["locks"] = !*found ? "" : n == 1 ? "1 lock" : std::to_string(n) + " locks";
    v["company"] = info.memberText("org");
    v["signature"] = mailtext::mailSignatureAs(dir, m.from(r));
    mailtext::Text t = mailtext::mailText(dir, "maint", v);
    json::Value mail = json::Value::newObject();
    mail.set("subject", t.subject);
    mail.set("body", t.body);
    json::Value out = json::Value::newObject();
    out.set("report", *found ? maintJSON(**found) : json::Value());
    out.set("info", info);
    out.set("mail", std::move(mail));
    web::writeJson(w, 200, out, kForm);
  }

  // The body is checked in full before any lock is taken, so a bad request never holds up another
  // save. What follows is one load, change and save under both locks.
  void post(web::ResponseWriter& w, web::Request& r, const std::string& dir) const {
    auto body = web::readBody(r, kReportMax);
    if (!body) return err(w, 400, "Bad request.");
    auto v = json::parse(*body);
    if (!v || !v->isObject()) return err(w, 400, "Bad request.");
    std::string id = v->memberText("id");
    if (!maintID(id)) return err(w, 400, "Bad request.");
    std::vector<MaintItem> items = cleanItems(v->get("items"));
    if (items.empty())
      return err(w, 400, "Fill in at least one lock (manufacturer, type, serial #, location, problems or maintenance).");
    // The mutex comes first, then the store's lock, and both are held until return. The report is
    // loaded only after that; loaded earlier, it could be out of date by the time it is written
    // back, and another save would be lost.
    std::lock_guard guard(maintMutex());
    auto lock = store::Lock(dir, store::MaintReports, id);
    if (!lock) return err(w, 500, "Couldn't save the report: " + lock.error().message());
    auto mo = maintOrder(dir, id);
    if (!mo) return err(w, 404, mo.error().message());
    std::string at = timefmt::rfc3339Local(now());
    // The host may have no person function; created by and saved by are then empty.
    std::string who = m.person ? m.person(r) : std::string();
    auto found = maintFind(dir, id);
    // A report that is there but can't be read is kept as it is.
    if (!found) return err(w, 500, found.error().message());
    // Starting from the stored report keeps its id, created and createdBy, which are set only for
    // a new one.
    MaintReport rep = *found ? std::move(**found) : MaintReport{};
    if (!*found) {
      rep.id = id;
      rep.created = at;
      rep.createdBy = who;
    }
    const json::Value& info = mo->info;
    // These five are taken from the order on every save, not from the body, so the report follows
    // the order as it is now.
    rep.orderNo = info.memberText("orderNo");
    rep.systemId = pdftext::pStr(&mo->order, "systemId");
    rep.customer = info.memberText("customer");
    rep.invoiceNo = info.memberText("invoiceNo");
    rep.invoiceDate = info.memberText("invoiceDate");
    rep.items = std::move(items);
    // The name and number limits, 80 and 40, are the same as in gsa, so both ways into the GSA
    // list cut at the same length.
    rep.tech = maintClip(v->memberText("tech"), 80);
    rep.gsa = maintClip(v->memberText("gsa"), 40);
    rep.org = maintClip(v->memberText("org"), 120);
    if (rep.org.empty()) rep.org = info.memberText("org");
    rep.notes = maintClip(v->memberText("notes"), 4000);
    rep.updated = at;
    rep.by = who;
    if (auto saved = maintSave(dir, rep); !saved) return err(w, 500, "Couldn't save the report: " + saved.error().message());
    // Remembers the technician's number once the report is stored, and writes only when it differs
    // from the list. A failure here is ignored because the report itself is saved, and the answer
    // says so.
    if (!rep.tech.empty() && !rep.gsa.empty() && gsaOf(dir, rep.tech) != rep.gsa) (void)gsaSet(dir, rep.tech, rep.gsa);
    json::Value out = json::Value::newObject();
    out.set("report", maintJSON(rep));
    web::writeJson(w, 200, out, kForm);
  }

  // Errors go out through web::error, not as the JSON the other handlers send. The PDF is built
  // whole in memory before answerPDF writes anything, so a failed build can still be answered with
  // a 500.
  void pdf(web::ResponseWriter& w, web::Request& r) const {
    std::string dir = m.dir(r);
    if (!reachable(w, dir)) return;
    std::string id = r.query("id");
    if (!maintID(id)) return web::error(w, "bad id", 400);
    auto found = maintFind(dir, id);
    if (!found) return web::error(w, found.error().message(), 500);
    if (!*found) return web::error(w, "There's no maintenance report on this work order yet.", 404);
    auto mo = maintOrder(dir, id);
    if (!mo) return web::error(w, mo.error().message(), 404);
    json::Value info = mailtext::docFrom(mo->info, m.from(r));
    auto out = buildMaintPDF(dir, **found, mo->order, mo->system, info, company::companyPrintLogo(dir));
    if (!out) return web::error(w, out.error().message(), 500);
    answerPDF(w, r, maintPDFName(**found), *out);
  }

  // A POST changes one entry and then falls through to the listing, so its answer is the list
  // after the change. Any other method only lists.
  void gsa(web::ResponseWriter& w, web::Request& r) const {
    std::string dir = m.dir(r);
    if (!reachable(w, dir)) return;
    if (r.method == "POST") {
      auto body = web::readBody(r, kGsaMax);
      if (!body) return err(w, 400, "Bad request.");
      auto v = json::parse(*body);
      if (!v || !v->isObject()) return err(w, 400, "Bad request.");
      std::string name = maintClip(v->memberText("name", NC::Ignore), 80);
      if (name.empty()) return err(w, 400, "Bad request.");
      std::string number = maintClip(v->memberText("gsa", NC::Ignore), 40);
      // Held to the end of the POST block, so the list below is read without it.
      std::lock_guard guard(maintMutex());
      if (auto set = gsaSet(dir, name, number); !set) return err(w, 500, set.error().message());
    }
    auto list = gsaFind(dir);
    if (!list) return err(w, 500, list.error().message());
    web::writeJson(w, 200, gsaJSON(*list), kForm);
  }
};

}  // namespace

void maintRoutes(web::Router& router, const web::Host& host) {
  // Ctx has its own copy of host, and the three routes share it through the pointer.
  auto ctx = std::make_shared<const Ctx>(Ctx{host});
  host.add(router, "/api/maint", "maint", ctx, &Ctx::maint);
  host.add(router, "/api/maint.pdf", "maint", ctx, &Ctx::pdf);
  host.add(router, "/api/gsa", "gsa", ctx, &Ctx::gsa);
}

}  // namespace tessary::jobforms
