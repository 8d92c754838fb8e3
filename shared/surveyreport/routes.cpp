#include "shared/surveyreport/routes.h"

#include "shared/quotedoc/route.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>

#include "shared/company/company.h"
#include "shared/core/utf8.h"
#include "shared/invoicepdf/atts.h"
#include "shared/pdf/document.h"
#include "shared/quotes/quote.h"
#include "shared/store/coll.h"
#include "shared/store/records.h"
#include "shared/survey/record.h"
#include "shared/surveyreport/report.h"
#include "shared/surveyreport/rows.h"
#include "shared/web/jsonio.h"

namespace tessary::surveyreport {
namespace {

constexpr std::size_t kEmailedMax = 4096;

void logLine(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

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
    std::string out = withQuotes(r, dir, *rec, std::move(*pdf));
    w.header().set("Content-Type", "application/pdf");
    w.header().set("Cache-Control", "no-store");
    w.header().set("Content-Disposition", std::string(r.query("download") == "1" ? "attachment" : "inline") +
                                              "; filename=\"" + svPDFName(svCustomer(dir, *rec)) + "\"");
    w.writeHeader(200);
    (void)w.write(out);
  }

  std::string withQuotes(const web::Request& r, const std::string& dir, const json::Value& rec,
                         std::string pdf) const {
    std::vector<std::string> parts{pdf};
    std::string sid = rec.memberText("id");
    for (const std::string& qid : svQuoteIDs(dir, rec)) {
      auto quote = store::GetMap(dir, store::Quotes, qid);
      if (!quote) {
        logLine("survey " + sid + ": linked quote " + qid + " isn't in the quotes folder");
        continue;
      }
      std::string status = quote->memberText("status");
      if (status == "cancel" || status == "declined" || !drawQuote) continue;
      if (auto drawn = drawQuote(r, dir, *quote); drawn && !drawn->empty())
        parts.push_back(std::move(*drawn));
    }
    if (parts.size() == 1) return pdf;
    auto merged = invoicepdf::mergeLetterPDFs(parts, "Door and lock survey");
    if (!merged || merged->empty()) {
      logLine("survey " + sid + ": the quote pages couldn't be added to the PDF: " +
              (merged ? std::string("empty file") : merged.error().message()));
      return pdf;
    }
    return std::move(*merged);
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
    std::string to(text::cutBytes(text::trimSpace(v->memberText("to", json::Value::NameCase::Ignore)), 300));
    json::Value entry = json::Value::newObject();
    entry.set("to", to);
    entry.set("at", survey::fsvNow());
    entry.set("by", sender(m, r));
    auto done = survey::fsvPatch(m, r, id, [&](json::Value& s) -> Status {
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

std::vector<std::string> svQuoteIDs(const std::string& dir, const json::Value& survey) {
  std::vector<std::string> ids;
  std::set<std::string, std::less<>> seen;
  const json::Value& own = survey.get("quotes");
  if (own.isArray())
    for (const json::Value& q : own.array())
      if (q.isString() && quotes::quoteID(q.str()) && seen.insert(q.str()).second) ids.push_back(q.str());
  std::string sid = survey.memberText("id");
  if (sid.empty()) return ids;
  auto all = store::List(dir, store::Quotes);
  if (!all) return ids;
  std::sort(all->begin(), all->end(), [](const store::Rec& a, const store::Rec& b) { return a.ID < b.ID; });
  for (const store::Rec& rec : *all) {
    if (seen.contains(rec.ID) || !quotes::quoteID(rec.ID)) continue;
    auto q = json::parse(rec.Data);
    if (q && q->isObject() && q->memberText("fromSurvey") == sid && seen.insert(rec.ID).second)
      ids.push_back(rec.ID);
  }
  return ids;
}


void surveyReportRoutes(web::Router& router, const web::Host& host) {
  surveyReportRoutes(router, host,
                     quotedoc::quotePDFDrawer([from = host.fromEmail](const web::Request& r) { return from ? from(r) : std::string(); },
                                              host.program == web::Program::KeyShop ? quotedoc::QuoteLayout::KeyShop
                                                                                    : quotedoc::QuoteLayout::Office));
}

void surveyReportRoutes(web::Router& router, const web::Host& host, DrawQuote drawQuote) {
  auto ctx = std::make_shared<const Ctx>(Ctx{host, std::move(drawQuote)});
  host.add(router, "/api/survey.pdf", "survey", ctx, &Ctx::report);
  host.add(router, "/api/survey/emailed", "survey", ctx, &Ctx::emailed);
}

}  // namespace tessary::surveyreport
