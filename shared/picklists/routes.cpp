// /api/fieldparts, /api/customtasks and /api/customtasks/delete for the office and key shop
// programs.

#include "shared/core/utf8.h"
#include "shared/fieldtasks/fieldtasks.h"
#include "shared/picklists/picklists.h"
#include "shared/store/records.h"

namespace tessary::picklists {
namespace {

// Serves the pick list routes: it checks the request, changes the typed-in names file under the
// program's locks, and answers with JSON lists. Reads go straight through answerLists, while
// adding and deleting share changeAndAnswer, which takes a change function to run on the lists and
// an optional step to run after it. The names and prices themselves come from taskLists,
// officeLists and fieldPrices. Bad input is refused before a lock is taken, and the answer is read
// afresh after a change.
constexpr std::size_t kAddMax = 1 << 20;
constexpr std::size_t kDeleteMax = 8192;
constexpr const char* kInvalid = "invalid data";
constexpr const char* kUnreachable = "data folder not reachable";

void writePrice(json::Writer& w, const FieldPrice& p) {
  w.beginObject().member("price", p.price).member("at", p.at).member("from", p.from);
  // A price without a part number has no "no" member at all, so a reader must treat it as
  // optional.
  if (!p.no.empty()) w.member("no", p.no);
  w.endObject();
}

void answerLists(const web::Host& site, web::ResponseWriter& w, const std::string& dir, bool office) {
  // Passing null instead of prices leaves the "prices" member out of the answer altogether.
  if (!office) return web::writeJsonText(w, 200, listsJSON(taskLists(dir), nullptr), site.form);
  Lists lists = officeLists(dir);
  // The prices are asked for with the very lists being answered, because fieldPrices spells its
  // names as they do and a reader can look up a listed name directly.
  auto prices = fieldPrices(dir, lists);
  web::writeJsonText(w, 200, listsJSON(lists, prices.get()), site.form);
}

// The sent names by category; every member must be a list of names (or null).
Result<fieldtasks::Lists> decodeAdd(std::string_view body) {
  auto v = json::parse(body);
  if (!v || !v->isObject()) return failMsg(kInvalid);
  fieldtasks::Lists out;
  for (const auto& [cat, names] : v->object()) {
    // A null member is skipped, but any other non-list, or one entry that isn't text, refuses the
    // whole body, so a request is never half applied. Unknown categories pass here and are ignored
    // by handleCustomTasks.
    if (names.isNull()) continue;
    if (!names.isArray()) return failMsg(kInvalid);
    auto& list = out[cat];
    for (const auto& n : names.array()) {
      if (!n.isString()) return failMsg(kInvalid);
      list.push_back(n.str());
    }
  }
  return out;
}

// A failed change of the names file: the busy lock as the suite answers it, else its text.
void answerChangeError(const web::Host& site, web::ResponseWriter& w, const Error& e) {
  if (e.is(ErrBusy)) return web::answerLockFailure(w, e, site.form);
  web::error(w, e.message(), 500);
}

// A change of the typed-in names under the program's locks, then the pick lists answered. after
// runs under the locks once the change is made.
void changeAndAnswer(const web::Host& site, web::ResponseWriter& w, web::Request& r, const fieldtasks::ChangeOptions& opts,
                     const std::function<bool(fieldtasks::Lists&)>& change,
                     const std::function<void(const std::string&)>& after = {}) {
  std::string dir;
  {
    // The names file's store lock first, then the data lock, where the program takes both;
    // else its data lock alone.
    std::shared_ptr<void> held;
    if (site.lockChange) {
      auto locks = site.lockChange([](const std::string& d) -> Result<std::shared_ptr<void>> {
        // The lock is moved into a shared pointer without a type, so held can own either kind of
        // lock and release it when the block ends.
        auto l = store::LockRecordPath(d, fieldtasks::tasksFile(d));
        if (!l) return fail(l.error());
        return std::shared_ptr<void>(std::make_shared<store::Unlock>(std::move(*l)));
      });
      if (!locks) return web::answerLockFailure(w, locks.error(), site.form);
      held = std::move(locks->locks);
    } else {
      held = site.held(true);
    }
    dir = site.dir(r);
    // Checked before the change, so an unreachable folder answers 503 and the names file isn't
    // touched.
    if (!site.unreachableText(dir).empty()) return web::jsonError(w, 503, kUnreachable, site.form);
    auto changed = fieldtasks::changeTasks(dir, change, opts);
    if (!changed) return answerChangeError(site, w, changed.error());
    if (after) after(dir);
  }
  // Runs after the block has released its locks, so gathering the lists from quotes, surveys and
  // invoices doesn't hold up other changes.
  answerLists(site, w, dir, true);
}

}  // namespace

std::string listsJSON(const Lists& lists, const Prices* prices) {
  json::Writer w;
  w.beginObject();
  auto list = [&](std::string_view name, const std::vector<std::string>& names) {
    w.key(name).beginArray();
    for (const auto& n : names) w.value(n);
    w.endArray();
  };
  list("parts", lists.parts);
  list("labor", lists.labor);
  list("service", lists.service);
  list("key", lists.key);
  if (prices != nullptr) {
    w.key("prices").beginObject();
    // The prices use the category name "part", while the list above is called "parts". A category
    // without prices still gets an empty object.
    for (std::string_view cat : {"part", "labor", "service", "key"}) {
      w.key(cat).beginObject();
      if (auto c = prices->find(cat); c != prices->end())
        for (const auto& [name, p] : c->second) {
          w.key(name);
          writePrice(w, p);
        }
      w.endObject();
    }
    w.endObject();
  }
  w.endObject();
  return w.take();
}

void handleFieldParts(const web::Host& site, web::ResponseWriter& w, web::Request& r) {
  answerLists(site, w, site.dir(r), site.program == web::Program::Dispatch);
}

void handleCustomTasks(const web::Host& site, web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  auto body = web::readBody(r, kAddMax);
  if (!body) return web::error(w, kInvalid, 400);
  auto sent = decodeAdd(*body);
  if (!sent) return web::error(w, kInvalid, 400);
  changeAndAnswer(site, w, r, {.tag = "", .backup = false}, [&](fieldtasks::Lists& lists) {
    std::size_t added = 0;
    for (std::string_view cat : fieldtasks::kCategories)
      if (auto s = sent->find(cat); s != sent->end()) added += fieldtasks::addNames(lists, cat, s->second);
    // False tells changeTasks that nothing was added, for example when the body held no known
    // category.
    return added > 0;
  });
}

void handleCustomTaskDelete(const web::Host& site, web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  auto body = web::readBody(r, kDeleteMax);
  if (!body) return web::error(w, kInvalid, 400);
  auto v = json::parse(*body);
  if (!v || !v->isObject()) return web::error(w, kInvalid, 400);
  auto cat = json::optString(*v, "cat");
  auto name = json::optString(*v, "name");
  // This also proves that name holds text, which the double dereference below relies on.
  if (!cat || !name || text::trimSpace(name->value_or("")).empty()) return web::error(w, kInvalid, 400);
  std::string category = cat->value_or("");
  // The answer calls this list "parts", so that spelling is accepted too and turned into the
  // category used in the files.
  if (category == "parts") category = "part";
  if (category != "part" && category != "labor" && category != "service" && category != "key")
    return web::error(w, "invalid section", 400);
  std::string lower = fieldtasks::nameKey(**name);
  changeAndAnswer(
      site, w, r, {.tag = "", .backup = true},
      [&](fieldtasks::Lists& lists) { return fieldtasks::removeName(lists, category, lower) > 0; },
      // Also when the name was only typed on quotes or surveys.
      [&](const std::string& dir) { fieldRemoved(dir, category, lower); });
}

void pickListRoutes(web::Router& router, const web::Host& host) {
  host.add(router, "/api/fieldparts", "picklists", handleFieldParts);
  host.add(router, "/api/customtasks", "picklists", handleCustomTasks);
  // Only the office deletes names.
  if (host.program == web::Program::Dispatch)
    host.add(router, "/api/customtasks/delete", "picklists", handleCustomTaskDelete);
}

}  // namespace tessary::picklists
