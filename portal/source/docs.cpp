/*
 * Serves the customer's document routes with their shared reads and answers. An account's contact
 * address is looked up in the stored key systems and goes out beside the sorted lists, which leave
 * as JSON through jsonOut, while PDFs are written straight to the response. E-mail requests take
 * another path: they become small JSON files in the outbox folder, named by a random id that the
 * caller keeps to find the result.
 */
#include "portal/source/docs.h"

#include <algorithm>

#include "portal/source/appstate.h"
#include "shared/core/clock.h"
#include "shared/core/random.h"
#include "shared/core/timefmt.h"
#include "shared/proddocs/proddocs.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/store/records.h"

namespace tessary::portal {

Result<json::Value> readJSONMap(const std::string& path) {
  auto bytes = store::Read(path);
  if (!bytes) return std::unexpected(bytes.error());
  auto v = json::parse(*bytes);
  if (!v) return failMsg(path + ": " + v.error().message());
  if (v->isNull()) return fail(ErrNotFound, path + " holds nothing");
  if (!v->isObject()) return failMsg(path + " is not a JSON object");
  return std::move(*v);
}

std::string acctEmail(const std::string& dir, const portalfolder::Account& a) {
  // A system is passed over when its id fails okID, its record can't be read, its contact isn't an
  // object or the address is empty, so one bad record doesn't hide the address of the next system.
  for (const auto& id : a.systemIds) {
    if (!portalfolder::okID(id)) continue;
    auto rec = store::GetMap(dir, store::Systems, id);
    if (!rec) continue;
    const json::Value& contact = (*rec)["sigCard"]["contact"];
    if (!contact.isObject()) continue;
    if (std::string email = contact.memberTextOrWhole("email"); !email.empty()) return email;
  }
  return "";
}

void pdfOut(web::ResponseWriter& w, const web::Request& r, std::string_view pdf, std::string name) {
  // The name stands inside a quoted string in the header, where a double quote would end it early.
  std::erase(name, '"');
  w.header().set("Content-Type", "application/pdf");
  w.header().set("Content-Disposition",
                 std::string(r.query("download") == "1" ? "attachment" : "inline") + "; filename=\"" + name + "\"");
  w.header().set("Cache-Control", "private, no-store");
  w.writeHeader(200);
  (void)w.write(pdf);
}

std::string outboxDir(const std::string& dir) { return portalfolder::dir(dir) + "/outbox"; }

std::string portalJob(const std::string& dir, std::string_view kind, std::string_view ref, std::string_view to,
                      std::string_view by) {
  std::string id = crypto::randomHex(10);
  json::Writer jw;
  jw.beginObject()
      .member("kind", kind)
      .member("ref", ref)
      .member("to", to)
      .member("by", by)
      .member("at", timefmt::formatUtc(now()))
      .endObject();
  (void)store::MkdirAll(outboxDir(dir));
  // A folder that couldn't be made shows up here as a failed write, so the result of MkdirAll can
  // be dropped.
  if (!writeAtomic(outboxDir(dir) + "/" + id + ".json", jw.str())) return "";
  return id;
}

void listOut(web::ResponseWriter& w, std::string_view member, std::vector<json::Value> views, const std::string& email) {
  // Dates are compared as text, which works for year-first dates: 2027-02-01 comes before
  // 2027-01-01. Equal dates keep the order they came in.
  std::stable_sort(views.begin(), views.end(),
                   [](const json::Value& a, const json::Value& b) { return a["date"].str() > b["date"].str(); });
  auto list = json::Value::newArray();
  for (auto& v : views) list.push(std::move(v));
  auto answer = json::Value::newObject();
  answer.set(member, std::move(list));
  answer.set("email", email);
  jsonOut(w, 200, answer);
}

json::Value prodBrief(const std::string& dir, const json::Value& record) {
  auto out = json::Value::newArray();
  for (const auto& d : proddocs::prodOf(dir, record)) {
    auto b = json::Value::newObject();
    b.set("id", d.id);
    b.set("name", d.name);
    b.set("ext", d.ext);
    b.set("size", d.size);
    b.set("note", d.note);
    out.push(std::move(b));
  }
  return out;
}

}  // namespace tessary::portal
