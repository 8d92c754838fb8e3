/*
 * Answers a customer's requests for surveys, for the account's own documents, and for product
 * documents listed in a quote or survey. Access follows from the session's account: a survey
 * counts when its key system is among the account's, expansions included, and a product document
 * when a record the account can see lists it. The survey list is drawn from rows kept between
 * requests, while a single survey is read from its file. Uploads and deletions happen under the
 * shared write lock.
 */
#include "portal/source/surveys.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "portal/source/appstate.h"
#include "portal/source/docs.h"
#include "portal/source/messages.h"
#include "portal/source/quotes.h"
#include "portal/source/sites.h"
#include "portal/source/sysrows.h"
#include "shared/company/company.h"
#include "shared/core/clock.h"
#include "shared/core/random.h"
#include "shared/keptrows/keptrows.h"
#include "shared/portaloffice/pdocs.h"
#include "shared/proddocs/proddocs.h"
#include "shared/proddocs/routes.h"
#include "shared/store/coll.h"
#include "shared/store/ops.h"
#include "shared/survey/record.h"
#include "shared/surveyreport/report.h"
#include "shared/surveyreport/rows.h"

namespace tessary::portal {
namespace {

constexpr const char* kGone = "That document isn't there any more.";
// 25 MiB is 26214400 bytes; with one more, a body over the limit can be told from one exactly at
// it.
constexpr std::size_t kUpRead = 26214401;  // one byte past the largest document, for its refusal
constexpr std::size_t kDelBody = 4096;

std::string surveysDir(const std::string& dir) { return store::FolderOf(dir, store::Surveys); }

std::optional<json::Value> visibleSurvey(const std::string& dir, const std::set<std::string>& systems,
                                         const std::string& id) {
  // The id goes into a file path below, so its form is checked first.
  if (!survey::fieldID(id)) return std::nullopt;
  auto rec = readJSONMap(surveysDir(dir) + "/" + id + ".json");
  if (!rec) return std::nullopt;
  if (rec->memberTextOrWhole("id") != id || !systems.contains(rec->memberText("systemId"))) return std::nullopt;
  // A survey without openings is treated as not there, here and in the list.
  if (!(*rec)["openings"].isArray() || (*rec)["openings"].size() == 0) return std::nullopt;
  return std::move(*rec);
}

void notAllowed(web::ResponseWriter& w) { web::error(w, "method not allowed", 405); }

void docsUp(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s) {
  auto body = web::readUpTo(r, kUpRead);
  if (!body) return jsonError(w, 400, "The file didn't come through - try again.");
  // The lock ends with the lambda, so the message and the answer are made without holding up other
  // writers.
  Result<portaloffice::PortalDoc> saved = [&] {
    std::lock_guard lock(writeMu());
    return portaloffice::pdocSave(dir, s.account.id, r.query("name"), r.query("note"), "customer", s.device.name, *body);
  }();
  if (!saved) return jsonError(w, 400, saved.error().message());
  std::string text = "📎 Added a document: " + saved->name;
  if (!saved->note.empty()) text += "\n" + saved->note;
  noteFromPhone(dir, s, "dm", text);
  auto answer = json::Value::newObject();
  answer.set("ok", true);
  answer.set("doc", portaloffice::pdocJSON(*saved));
  jsonOut(w, 200, answer);
}

void docsDel(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s) {
  std::string id;
  if (auto in = bodyObject(web::readUpTo(r, kDelBody))) (void)readTexts(*in, {{"id", &id}});
  Status st = [&] {
    std::lock_guard lock(writeMu());
    return portaloffice::pdocDelete(dir, s.account.id, id, "customer");
  }();
  if (!st) return jsonError(w, 409, st.error().message());
  auto answer = json::Value::newObject();
  answer.set("ok", true);
  jsonOut(w, 200, answer);
}

}  // namespace

std::optional<json::Value> accountSurvey(const std::string& dir, const portalfolder::Account& a, const std::string& id) {
  return visibleSurvey(dir, accountSysSet(dir, a), id);
}

namespace {

// A survey a customer may see (with openings), noted by its key system, in the order of the file
// names.
std::optional<keptrows::Row> surveyRow(const store::Rec& rec) {
  // The checks are those of visibleSurvey, except for the key system: the rows serve every
  // account, so the system is put in the row and the account's set is applied in handleSurveys. A
  // check changed in one place has to change in the other, or the list could show surveys whose
  // PDF answers 404.
  if (!survey::fieldID(rec.ID)) return std::nullopt;
  auto v = json::parse(rec.Data);
  if (!v || !v->isObject() || v->memberTextOrWhole("id") != rec.ID) return std::nullopt;
  if (!(*v)["openings"].isArray() || (*v)["openings"].size() == 0) return std::nullopt;
  // The suffix matters to the order: "-" sorts before ".", so a-1.json comes ahead of a.json,
  // though a alone comes ahead of a-1.
  return keptrows::Row{rec.ID + ".json", json::encode(*v), v->memberText("systemId")};
}

// The surveys of every customer, kept from one request to the next by each survey's revision: a
// request reads only the surveys changed since the one before, not every survey of the shop.
keptrows::Rows& surveyRows() {
  // Never deleted, so no destructor can take the rows away from a request still running at exit.
  // The static is made once, even when first calls come together.
  static auto* rows = new keptrows::Rows;  // used until the process ends
  return *rows;
}

}  // namespace

void handleSurveys(web::ResponseWriter& w, web::Request&, const std::string& dir, const Session& s) {
  auto systems = accountSysSet(dir, s.account);
  auto labels = siteLabels(dir, s.account);
  std::vector<json::Value> out;
  for (const auto& rec : systemsRows(surveyRows(), dir, store::Surveys, surveyRow, systems)) {
    std::string id = rec.memberTextOrWhole("id");
    std::string sys = rec.memberText("systemId");
    auto v = json::Value::newObject();
    v.set("id", id);
    v.set("title", rec.memberTextOrWhole("title"));
    v.set("date", rec.memberTextOrWhole("created"));
    v.set("updated", rec.memberTextOrWhole("updated"));
    v.set("tech", rec.memberTextOrWhole("createdBy"));
    v.set("doors", static_cast<std::int64_t>(rec["openings"].size()));
    // The account's set can also hold ids whose records can't be read, and siteLabels has no entry
    // for those.
    v.set("site", labels.contains(sys) ? labels[sys] : "");
    v.set("notes", rec.memberTextOrWhole("custNotes"));
    v.set("prodDocs", prodBrief(dir, rec));
    out.push_back(std::move(v));
  }
  listOut(w, "surveys", std::move(out), acctEmail(dir, s.account));
}

void handleSurveyPDF(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s) {
  auto rec = accountSurvey(dir, s.account, r.query("id"));
  // A survey of another account gets the same answer as one that doesn't exist.
  if (!rec) return web::error(w, "That survey wasn't found.", 404);
  auto pdf = surveyreport::buildSurveyPDF(dir, *rec, "", company::companyPrintLogo(dir));
  if (!pdf) return web::error(w, pdf.error().message(), 500);
  pdfOut(w, r, *pdf, surveyreport::svPDFName(surveyreport::svCustomer(dir, *rec)));
}

void handleDocs(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s) {
  const std::string& path = r.path;
  if (path == "/api/docs") {
    auto list = json::Value::newArray();
    for (const auto& d : portaloffice::pdocList(dir, s.account.id)) list.push(portaloffice::pdocJSON(d));
    auto answer = json::Value::newObject();
    answer.set("docs", std::move(list));
    return jsonOut(w, 200, answer);
  }
  // This path and the next change stored documents, so anything but POST gets 405.
  if (path == "/api/docs/up") return r.method == "POST" ? docsUp(w, r, dir, s) : notAllowed(w);
  if (path == "/api/docs/del") return r.method == "POST" ? docsDel(w, r, dir, s) : notAllowed(w);
  if (path == "/api/docs/file") {
    auto place = portaloffice::pdocGet(dir, s.account.id, r.query("id"));
    if (!place) return web::error(w, kGone, 404);
    return portaloffice::pdocServe(w, r, *place);
  }
  web::notFound(w, r);
}

void handleProdDoc(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s) {
  std::string kind = r.query("kind"), ref = r.query("ref"), id = r.query("id");
  std::optional<json::Value> rec;
  if (kind == "quote") {
    if (auto q = accountQuote(dir, s.account, ref)) rec = std::move(q->rec);
  } else if (kind == "survey") {
    rec = accountSurvey(dir, s.account, ref);
  }
  // Seeing the record isn't enough: id must also be among the documents it lists. An unknown kind,
  // a ref outside the account, an unlisted id and a document prodGet doesn't find all end in the
  // same 404.
  if (rec)
    for (const auto& listed : proddocs::prodIDs(*rec)) {
      if (listed != id) continue;
      if (auto place = proddocs::prodGet(dir, id)) return proddocs::prodServe(w, r, place->dataDir, place->blob, place->doc);
    }
  web::error(w, kGone, 404);
}

}  // namespace tessary::portal
