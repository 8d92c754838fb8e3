/*
 * Answers the HTTP requests for purchase orders, their PDFs and the vendors document, and turns
 * results and error kinds into status codes. A purchase order POST goes to savePOs, which does the
 * checking and writing; the handler only adds the folder, the actor and the program, all taken
 * from the host. The vendors handler saves by itself: it compares the editor's revision with the
 * file's, holding the same mutex as savePOs. A 409 for a lost race carries the current content, so
 * the editor needn't ask for it again.
 */
#include "shared/purchasing/poroutes.h"

#include "shared/company/company.h"
#include "shared/mailtext/senders.h"
#include "shared/pricedocs/pricedocs.h"
#include "shared/purchasing/popdf.h"
#include "shared/purchasing/porecord.h"
#include "shared/purchasing/posave.h"
#include "shared/quotes/quote.h"
#include "shared/records/recordfile.h"
#include "shared/store/files.h"
#include "shared/store/records.h"
#include "shared/web/static.h"

namespace tessary::purchasing {
namespace {

constexpr std::size_t kPOMax = 2 << 20;
constexpr std::size_t kVendorsMax = 4 << 20;
constexpr const char* kNotThrough = "The purchase order didn't come through - try again.";

// With an error the answer still lists the POs, which on a conflict hold the stored record, but
// leaves out rev. A plain success passes nullptr.
void answerPOs(const web::Host& site, web::ResponseWriter& w, int status, const std::vector<json::Value>& pos,
               const std::string& dir, const char* error) {
  json::Writer out;
  out.beginObject();
  if (error != nullptr) out.member("error", error);
  out.key("pos").beginArray();
  for (const auto& p : pos) out.value(p);
  out.endArray();
  if (error == nullptr) out.member("rev", posRev(dir));
  out.endObject();
  web::writeJsonText(w, status, out.str(), site.form);
}

std::string vendorsAnswer(const std::string& file) {
  return pricedocs::docAnswer(pricedocs::readCurrent(file).stored, store::RevSizeTime(file), "{}");
}

void handlePO(const web::Host& site, web::ResponseWriter& w, web::Request& r) {
  std::string dir = site.dir(r);
  if (!site.unreachableText(dir).empty()) return web::jsonError(w, 503, "The data folder can't be reached right now.", site.form);
  // The phones read one purchase order to show it (the office loads its whole list elsewhere).
  if (r.method == "GET" && site.program == web::Program::Field) {
    std::string id = r.query("id");
    // A malformed id never reaches the store and gets the same 404 as a missing PO.
    auto rec = poID(id) ? poReadRev(dir, id) : fail(ErrNotFound);
    if (!rec && rec.error().is(ErrNotFound)) return web::jsonError(w, 404, "Purchase order " + id + " wasn't found.", site.form);
    // A PO that is there but can't be read answers 409, so it isn't taken for a missing one.
    if (!rec) return web::jsonError(w, rec.error().is(ErrUnreadable) ? 409 : 500, rec.error().message(), site.form);
    return answerPOs(site, w, 200, {rec->first}, dir, nullptr);
  }
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  auto body = web::readBody(r, kPOMax);
  if (!body) return web::jsonError(w, 400, kNotThrough, site.form);
  auto req = json::parse(*body);
  if (!req || !req->isObject()) return web::jsonError(w, 400, kNotThrough, site.form);
  // The actor and the technician come from the host, not the body. The lambda captures dir by
  // reference, so who must not outlive this call.
  SaveBy who{.by = site.actor(r),
             .tech = site.program == web::Program::Field ? site.person(r) : "",
             .from = std::string(site.id()),
             .customerOnFile = [&](const std::string& id) { return quotes::quoteSystem(dir, id).has_value(); }};
  auto saved = savePOs(dir, *req, who);
  if (!saved) {
    const Error& e = saved.error();
    if (e.is(ErrBusy)) return web::answerLockFailure(w, e, site.form);
    // Refusals of what was sent are 400; a kind not named here falls to 500.
    int status = e.is(ErrRefused) ? 400 : e.is(ErrNotFound) ? 404 : e.is(ErrUnreadable) ? 409 : 500;
    return web::jsonError(w, status, e.message(), site.form);
  }
  // A conflict is not an error in saved: it comes back as a value with the stored record in pos.
  if (saved->conflict) return answerPOs(site, w, 409, saved->pos, dir, kPOConflict);
  answerPOs(site, w, 200, saved->pos, dir, nullptr);
}

void handlePOPDF(const web::Host& site, web::ResponseWriter& w, web::Request& r) {
  std::string dir = site.dir(r);
  if (!site.unreachableText(dir).empty()) return web::error(w, "The data folder can't be reached right now.", 503);
  std::string id = r.query("id");
  if (!poID(id)) return web::error(w, "bad id", 400);
  // A torn PO is said to be torn, never printed as missing, nor half printed.
  auto read = poReadRev(dir, id);
  if (!read && read.error().is(ErrNotFound)) return web::error(w, "404 page not found", 404);
  if (!read) return web::error(w, read.error().message(), read.error().is(ErrUnreadable) ? 409 : 500);
  const json::Value& rec = read->first;
  VendorFile vendors = poVendorsLoad(dir);
  json::Value order = mailtext::docFrom(rec, site.program == web::Program::Field ? "" : site.from(r));
  auto pdf = buildPOPDF(order, vendors.find(rec.memberText("vendorId")), company::companyInfo(dir),
                        company::companyPrintLogo(dir));
  if (!pdf) return web::error(w, pdf.error().message(), 500);
  web::Headers& h = w.header();
  h.set("Content-Type", "application/pdf");
  h.set("Cache-Control", "no-store");
  h.set("Content-Disposition", std::string(r.query("download") == "1" ? "attachment" : "inline") + "; filename=\"" +
                                   poPDFName(rec) + "\"");
  web::serveContent(w, r, *pdf);
}

void handleVendors(const web::Host& site, web::ResponseWriter& w, web::Request& r) {
  // Held for the whole request, reads included, so no savePOs in this process loads the vendors
  // while they are being replaced.
  std::lock_guard hold(poMu());
  std::string dir = site.dir(r);
  std::string file = vendorsFileOf(dir);
  if (r.method == "GET" || r.method == "HEAD") return web::writeJsonText(w, 200, vendorsAnswer(file), site.form);
  if (r.method != "PUT") return web::error(w, "method not allowed", 405);
  auto put = pricedocs::readDocPut(r, kVendorsMax);
  if (!put || !decodeVendors(put->data)) return web::error(w, "invalid data", 400);
  auto conflict = [&] { web::writeJsonText(w, 409, vendorsAnswer(file), site.form); };
  // A stale editor is turned away here without taking the store lock. The test is made again under
  // the lock, as another computer may have written in between.
  if (store::RevSizeTime(file) != put->rev) return conflict();
  // Other office computers save the same file: the test and the write under its store lock.
  auto lock = store::LockRecordPath(dir, file);
  if (!lock) return web::answerLockFailure(w, lock.error(), site.form);
  if (store::RevSizeTime(file) != put->rev) return conflict();
  // A vendors file that can't be read is left as it is, not replaced by the sent one.
  if (pricedocs::readCurrent(file).unreadable)
    return web::jsonError(w, 500, pricedocs::unreadableSentence("The vendors file"), site.form);
  // Replaces any "by" in the sent data with the person the host names.
  put->data.set("by", site.person(r));
  if (auto st = records::qWrite(file, put->data); !st) return web::error(w, st.error().message(), 500);
  json::Writer out;
  // Read after the write and still under the lock, so it belongs to this save and can serve as the
  // rev of the editor's next PUT.
  out.beginObject().member("rev", store::RevSizeTime(file)).endObject();
  web::writeJsonText(w, 200, out.str(), site.form);
}

}  // namespace

void poRoutes(web::Router& router, const web::Host& host) {
  host.add(router, "/api/po", "po", handlePO);
  host.add(router, "/api/po.pdf", "po.pdf", handlePOPDF);
  if (host.program == web::Program::Dispatch) host.add(router, "/api/vendors", "vendors", handleVendors);
}

}  // namespace tessary::purchasing
