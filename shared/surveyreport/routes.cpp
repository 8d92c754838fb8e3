/*
 * Serves a survey's report as a PDF and records on the survey that the report was emailed; it
 * sends no mail itself. Both handlers are methods of one shared context holding a copy of the host
 * and the quote drawing. The report path reads the record, builds the PDF, merges the quotes in
 * and answers, while the note path checks a small JSON body and appends an entry through the
 * survey's patch function.
 */
#include "shared/surveyreport/routes.h"

#include <memory>

#include "shared/company/company.h"
#include "shared/core/utf8.h"
#include "shared/pdf/document.h"
#include "shared/store/records.h"
#include "shared/survey/record.h"
#include "shared/surveyreport/report.h"
#include "shared/surveyreport/rows.h"
#include "shared/web/jsonio.h"

namespace tessary::surveyreport {
namespace {

// In bytes, for the whole request body; a body that can't be read within it is answered with 400.
constexpr std::size_t kEmailedMax = 4096;

// Who sent the report, as the survey's note names them: the signed-in person with the program's
// name, else the office's own name on surveys (nobody signed in: the host names its label both
// ways).
std::string sender(const web::Host& m, const web::Request& r) {
  std::string person = m.person ? m.person(r) : std::string();
  if (person.empty() || (m.actor && person == m.actor(r))) return survey::surveyActor(m);
  return person + (m.program == web::Program::KeyShop ? " (Bitwell)" : " (Zuriredu)");
}

struct Ctx {
  web::Host m;
  DrawQuote drawQuote;

  // The folder is checked before the id and the id before the record is read, giving 503, 400 or
  // 404. The PDF headers are set only once the document is complete, so a failed build can still
  // be answered as an error.
  void report(web::ResponseWriter& w, web::Request& r) const {
    std::string dir = m.dir(r);
    if (!m.unreachableText(dir).empty()) return web::error(w, survey::kUnreachable, 503);
    std::string id = r.query("s");
    if (!svFieldID(id)) return web::error(w, "bad id", 400);
    auto rec = survey::fsvGet(dir, id);
    if (!rec) return web::error(w, "404 page not found", 404);
    auto pdf = buildSurveyPDF(dir, *rec, m.from(r),
                              company::companyPrintLogo(dir));
    if (!pdf) return web::error(w, pdf.error().message(), 500);
    std::string out = svWithQuotes(dir, *rec, std::move(*pdf), m.from(r), drawQuote);
    w.header().set("Content-Type", "application/pdf");
    w.header().set("Cache-Control", "no-store");
    // Shown in the browser unless the request says download=1 exactly.
    w.header().set("Content-Disposition", std::string(r.query("download") == "1" ? "attachment" : "inline") +
                                              "; filename=\"" + svPDFName(svCustomer(dir, *rec)) + "\"");
    w.writeHeader(200);
    (void)w.write(out);
  }

  void emailed(web::ResponseWriter& w, web::Request& r) const {
    auto bad = [&] { web::jsonError(w, 400, "bad request", m.form); };
    if (r.method != "POST") return bad();
    auto body = web::readBody(r, kEmailedMax);
    if (!body) return bad();
    auto v = json::parse(*body);
    if (!v || !v->isObject()) return bad();
    std::string id = v->memberText("id", json::Value::NameCase::Ignore);
    if (!svFieldID(id)) return bad();
    // Trimmed before the cut, so leading spaces don't use up the 300 bytes. An empty address is
    // accepted and noted as such.
    std::string to(text::cutBytes(text::trimSpace(v->memberText("to", json::Value::NameCase::Ignore)), 300));
    json::Value entry = json::Value::newObject();
    entry.set("to", to);
    entry.set("at", survey::fsvNow());
    entry.set("by", sender(m, r));
    auto done = survey::fsvPatch(m, r, id, [&](json::Value& s) -> Status {
      // Earlier entries are kept and the new one goes last. An "emailed" value that is missing or
      // not a list is replaced by a new list.
      json::Value list = s.get("emailed").isArray() ? s.get("emailed") : json::Value::newArray();
      list.push(entry);
      s.set("emailed", std::move(list));
      return {};
    });
    if (!done) return survey::answerPatchError(m, w, done.error());
    json::Value ok = json::Value::newObject();
    ok.set("ok", true);
    web::writeJson(w, 200, ok, m.form);
  }
};

}  // namespace

void surveyReportRoutes(web::Router& router, const web::Host& host) {
  surveyReportRoutes(router, host,
                     quoteDrawer(host.program == web::Program::KeyShop ? quotedoc::QuoteLayout::KeyShop
                                                                       : quotedoc::QuoteLayout::Office));
}

void surveyReportRoutes(web::Router& router, const web::Host& host, DrawQuote drawQuote) {
  // Both routes hold the same context. It is const, so requests share it without changing it, and
  // it doesn't depend on the caller's host object staying alive.
  auto ctx = std::make_shared<const Ctx>(Ctx{host, std::move(drawQuote)});
  host.add(router, "/api/survey.pdf", "survey", ctx, &Ctx::report);
  host.add(router, "/api/survey/emailed", "survey", ctx, &Ctx::emailed);
}

}  // namespace tessary::surveyreport
