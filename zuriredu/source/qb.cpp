/*
 * Answers the /api/qb routes, where operators queue invoices, payments, new customers and requests
 * for a sync program that shares a folder with the server. Jobs go out as files in outbox and
 * their outcomes come back in results; handleOverview gathers both, and paymentJob builds a
 * payment once the invoice's result says posted. Every handler holds storeMu while it works on the
 * data folder. A change to settings.json, links.json or posts.json also runs under that file's own
 * lock, from the read to the write. If one of these three is there but doesn't decode, it is left
 * as it is.
 */
#include "zuriredu/source/qb.h"

#include <functional>

#include <fmt/format.h>

#include "shared/core/clock.h"
#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/core/utf8.h"
#include "shared/exchange/exchange.h"
#include "shared/paid/paid.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/store/records.h"
#include "zuriredu/source/actor.h"
#include "zuriredu/source/answer.h"
#include "zuriredu/source/appstate.h"
#include "zuriredu/source/datadir.h"
#include "zuriredu/source/qbjobs.h"

namespace tessary::zuriredu {
namespace {

namespace ds = tessary::store;

// 1,048,576 bytes. The body limits below are given in bytes.
constexpr std::size_t kMiB = 1 << 20;

std::string nowLocal() { return timefmt::formatRfc3339(tessary::now(), timefmt::Zone::local()); }
// Trims first and cuts second, so leading blanks don't use up the n runes, and text of blanks
// alone comes out empty.
std::string cut(std::string_view s, size_t n) { return std::string(text::cutRunes(text::trimAscii(s), n)); }

// The data folder, or the 503 answer and false.
bool qbReady(web::ResponseWriter& w, std::string& dir) {
  // dir is set even when the test fails. After false the answer is already out, so the caller must
  // return without writing another.
  dir = dataDir();
  if (dirReachable(dir)) return true;
  answerUnreachable(w);
  return false;
}

void invalid(web::ResponseWriter& w) { web::error(w, "invalid request", 400); }

// The POST body as a JSON object; none (and the 400 answer) otherwise.
std::optional<json::Value> postBody(web::ResponseWriter& w, web::Request& r, std::size_t limit) {
  // A wrong method gets the same 400 as a bad body here; handleSettings answers 405 instead.
  if (r.method != "POST") return invalid(w), std::nullopt;
  auto body = readBody(r, limit);
  // A failed read is carried on as a failed parse, so one test below covers an oversized or broken
  // body, bad JSON, and JSON that isn't an object, such as [1,2].
  auto v = body ? json::parse(*body) : Result<json::Value>(std::unexpected(body.error()));
  if (!v || !v->isObject()) return invalid(w), std::nullopt;
  return *v;
}

// The start of every changing POST route: the data lock for the whole run, the folder test, then
// the body; none when one of them already answered.
struct QbPost {
  // Moves out to the handler with the struct, so storeMu stays held until the handler's call
  // variable goes. When beginPost gives none, the lock is let go on return.
  std::unique_lock<DataLock> lock;
  std::string dir;
  json::Value body;
};
std::optional<QbPost> beginPost(web::ResponseWriter& w, web::Request& r, std::size_t limit) {
  // The lock comes before the folder test and the reading of the body, so nothing a handler learns
  // about the folder can be changed by another handler in between.
  QbPost p{std::unique_lock(storeMu()), "", {}};
  if (!qbReady(w, p.dir)) return std::nullopt;
  auto body = postBody(w, r, limit);
  if (!body) return std::nullopt;
  p.body = std::move(*body);
  return p;
}

// Who acts: the signed-in operator, never a name the body brings.
std::string actor(web::Request& r) { return cut(actingName(r), 80); }

// A failed read gives a fresh null value, so content that was only partly read into v never gets
// out.
json::Value stored(const exchange::store& ex, std::string_view rel) {
  json::Value v;
  return ex.read(rel, v) ? v : json::Value();
}

// A file that is there but doesn't decode into its object: nothing may be written over it.
bool damaged(const std::string& path) {
  ds::Found f = ds::FindFile(path);
  // A missing file isn't damaged, so the first save can create it. One that is there but can't be
  // read is.
  if (f.state != ds::Found::Readable) return f.state == ds::Found::Unreadable;
  auto v = json::parse(f.bytes);
  return !v || !v->isObject();
}

// Job or result files of one kind in a folder: id -> content (undecodable ones left out).
json::Value kindFiles(const exchange::store& ex, std::string_view folder, std::string_view kind) {
  json::Value out = json::Value::newObject();
  auto entries = ex.dReadDir(folder);
  if (!entries) return out;
  std::string prefix = std::string(kind) + "-";
  for (const auto& e : *entries) {
    if (e.isDir || !e.name.starts_with(prefix) || !e.name.ends_with(".json")) continue;
    json::Value v;
    if (!ex.read(std::string(folder) + "/" + e.name, v)) continue;
    // Takes the id out of the middle of the name: for kind "invoice", "invoice-123.json" has 16
    // characters, less 8 for the prefix and 5 for ".json" leaves "123". The prefix ends in a dash,
    // which ".json" doesn't contain, so the two can't overlap and the length can't fall below
    // zero.
    out.set(e.name.substr(prefix.size(), e.name.size() - prefix.size() - 5), std::move(v));
  }
  return out;
}

// Goes by the file names alone and opens nothing, so a job that doesn't decode is still listed,
// unlike in kindFiles.
json::Value idList(const exchange::store& ex, std::string_view kind) {
  json::Value out = json::Value::newArray();
  auto entries = ex.dReadDir("outbox");
  if (!entries) return out;
  std::string prefix = std::string(kind) + "-";
  for (const auto& e : *entries)
    if (!e.isDir && e.name.starts_with(prefix) && e.name.ends_with(".json"))
      out.push(e.name.substr(prefix.size(), e.name.size() - prefix.size() - 5));
  return out;
}

// Links for customers the sync program created, each added once; a link already there is kept.
std::map<std::string, billto::QbLink> adoptCreated(const std::string& dir, const json::Value& results) {
  std::string file = qbPath(dir, "links.json");
  // An empty map here means the file couldn't be decoded. Going on would replace the operator's
  // links with just the created ones.
  if (damaged(file)) return {};
  auto lock = ds::LockRecordPath(dir, file);
  // Loaded under the lock, so that a link saved elsewhere just before isn't lost when the whole
  // map is written back.
  auto links = qbLoadLinks(dir);
  bool added = false;
  for (const auto& [id, res] : results.object()) {
    std::string key = qStr(res, "keySystemId");
    // The contains test covers links set by hand and also a second result for the same key in this
    // loop: the first one met wins.
    if (qStr(res, "status") != "created" || !qbKeyOK(key) || links.contains(key)) continue;
    links[key] = {qStr(res, "listID"), qStr(res, "fullName"), "QuickBooks (created)", qStr(res, "at")};
    added = true;
  }
  // Without the lock nothing is written, but the merged links still go into the answer. The result
  // files stay, so the next overview tries again.
  if (added && lock) {
    if (auto st = exchange::store{exchange::folderOf(dir)}.write("links.json", qbLinksJSON(links)); !st)
      fmt::print(stderr, "TessaryZuriredu: accounting: adopting created customers: {}\n", st.error().message());
  }
  return links;
}

void handleOverview(web::ResponseWriter& w, web::Request&) {
  // Needed although this route mostly reads: adoptCreated, near the end, may write links.json.
  std::unique_lock lock(storeMu());
  std::string dir;
  if (!qbReady(w, dir)) return;
  exchange::store ex{exchange::folderOf(dir)};
  json::Value out = json::Value::newObject();
  out.set("rev", qbRev(dir));
  out.set("settings", qbLoadSettings(dir));
  // handleSettings expects this value back as rev and refuses the save when the file has changed
  // since.
  out.set("settingsRev", ds::Rev(qbSettingsFile(dir)));
  // Each of these is null in the answer when its file is missing or doesn't decode; posts below
  // becomes an empty object instead.
  for (const char* f : {"status", "payments", "customers", "items"}) out.set(f, stored(ex, std::string(f) + ".json"));
  json::Value posts = stored(ex, "posts.json");
  out.set("posts", posts.isObject() ? posts : json::Value::newObject());
  out.set("invoiceResults", kindFiles(ex, "results", exchange::kInvoice));
  // Kept in a variable because it is used twice: sent as it is, and searched by adoptCreated for
  // new links.
  json::Value customerResults = kindFiles(ex, "results", exchange::kCustomer);
  out.set("customerResults", customerResults);
  out.set("paymentResults", kindFiles(ex, "results", exchange::kPayment));
  out.set("paid", paid::allPaid(dir));
  out.set("queued", idList(ex, exchange::kInvoice));
  // Waiting customers go out with their content, while waiting invoices and payments go out as ids
  // only.
  out.set("queuedCustomers", kindFiles(ex, "outbox", exchange::kCustomer));
  out.set("queuedPayments", idList(ex, exchange::kPayment));
  out.set("links", qbLinksJSON(adoptCreated(dir, customerResults)));
  jsonOut(w, 200, out);
}

void handleSettings(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "PUT") return web::error(w, "method not allowed", 405);
  std::unique_lock lock(storeMu());
  std::string dir;
  if (!qbReady(w, dir)) return;
  auto got = readBody(r, 4 * kMiB);
  auto v = got ? json::parse(*got) : Result<json::Value>(std::unexpected(got.error()));
  // When the body isn't an object this holds an empty success, not an error; the test two lines
  // down rejects that case through v.
  auto rev = v && v->isObject() ? json::optString(*v, "rev") : Result<std::optional<std::string>>();
  // Points into v, so v has to stay alive and unchanged until the data is copied into saved.
  const json::Value* data = v && v->isObject() ? v->find("data") : nullptr;
  if (!v || !v->isObject() || !rev || data == nullptr || !data->isObject()) return web::error(w, "invalid data", 400);
  std::string file = qbSettingsFile(dir);
  // The compare and the write under the file's lock: another computer's save in between is seen.
  auto held = ds::LockRecordPath(dir, file);
  if (!held) return answerLockFailure(w, held.error());
  if (damaged(file))
    return web::error(w, "The accounting settings (settings.json) couldn't be read - nothing was changed.", 500);
  // Read under the file's lock, so it can't go stale before the write below.
  std::string current = ds::Rev(file);
  // A rev left out counts as an empty string. On a mismatch nothing is written, and the 409 brings
  // the current data and rev: if the caller sends "a" and the file is at "b", it gets the settings
  // of "b" and can save again on top of them.
  if (current != rev->value_or("")) {
    json::Value out = json::Value::newObject();
    out.set("data", qbLoadSettings(dir));
    out.set("rev", current);
    return jsonOut(w, 409, out);
  }
  // An empty or absent date is allowed; only a given one must parse as a day.
  std::string cutover = qStr(*data, "cutover");
  if (!cutover.empty() && !timefmt::parseDay(cutover)) return web::error(w, "bad cutover date", 400);
  // Who saved comes from the session, never from the body.
  json::Value saved = *data;
  saved.set("by", actor(r));
  // Has to run before the write, or the backup would hold the new settings instead of the ones
  // being replaced.
  ds::Backup(dir, file, 30);
  if (auto st = exchange::store{exchange::folderOf(dir)}.write("settings.json", saved); !st)
    return web::error(w, st.error().message(), 500);
  json::Value out = json::Value::newObject();
  // Taken after the write, so the caller can save again with it without loading everything anew.
  out.set("rev", ds::Rev(file));
  jsonOut(w, 200, out);
}

void handleLink(web::ResponseWriter& w, web::Request& r) {
  auto call = beginPost(w, r, kMiB);
  if (!call) return;
  const std::string& dir = call->dir;
  const json::Value* body = &call->body;
  std::string key = body->memberText("key");
  if (!qbKeyOK(key)) return invalid(w);
  std::string file = qbPath(dir, "links.json");
  auto held = ds::LockRecordPath(dir, file);
  if (!held) return answerLockFailure(w, held.error());
  if (damaged(file))
    return web::error(w, "The customer links (links.json) couldn't be read - nothing was changed.", 500);
  auto links = qbLoadLinks(dir);
  // A null ref means unlink. Erasing a key that has no link changes nothing, and the call still
  // succeeds.
  json::Value ref = qbRefOf((*body)["ref"]);
  if (ref.isNull()) {
    links.erase(key);
  } else {
    links[key] = {ref.memberText("listID"), ref.memberText("fullName"), actor(r), nowLocal()};
  }
  ds::Backup(dir, file, 30);
  // The same value is written and answered, so the caller sees the full set of links as saved.
  json::Value all = qbLinksJSON(links);
  if (auto st = exchange::store{exchange::folderOf(dir)}.write("links.json", all); !st)
    return web::error(w, st.error().message(), 500);
  json::Value out = json::Value::newObject();
  out.set("links", all);
  jsonOut(w, 200, out);
}

// Turns a key such as "a:12" into "a-12" for use in a job file's name, where Windows allows no
// colon. The key must hold a colon, because the position found is used directly as an index;
// handleCustomer checks qbKeyOK first.
std::string fileID(const std::string& key) {
  std::string id = key;
  id[id.find(':')] = '-';
  return id;
}

void handleCustomer(web::ResponseWriter& w, web::Request& r) {
  auto call = beginPost(w, r, kMiB);
  if (!call) return;
  const std::string& dir = call->dir;
  const json::Value* body = &call->body;
  std::string key = body->memberText("key");
  if (!qbKeyOK(key)) return invalid(w);
  const json::Value& sent = (*body)["customer"];
  std::string name = cut(sent.memberText("name"), 41);
  if (name.empty())
    return jsonError(w, 400, "Type the customer's name as it should appear in " + exchange::officeAcctName(dir) + ".");
  std::string id = fileID(key);
  json::Value job = json::Value::newObject();
  job.set("id", id);
  // The key goes in unchanged next to the id, which has lost its colon. adoptCreated reads the
  // same member from a result to know which customer the new link belongs to.
  job.set("keySystemId", key);
  job.set("name", name);
  // Empty fields are left out of the job rather than sent as empty text; the address parts below
  // are treated alike.
  for (const char* m : {"companyName", "firstName", "lastName", "contact", "phone", "altPhone", "email", "taxCode"})
    if (std::string v = sent.memberText(m); !v.empty()) job.set(m, v);
  // The address comes in the exchange's own form already.
  json::Value addr = json::Value::newObject();
  for (const char* m : {"addr1", "addr2", "city", "state", "postalCode"})
    if (std::string v = sent["billTo"].memberText(m); !v.empty()) addr.set(m, v);
  // With no address part given, the job has no billTo at all instead of an empty object.
  if (addr.size() != 0) job.set("billTo", addr);
  if (std::string by = actor(r); !by.empty()) job.set("queuedBy", by);
  job.set("queuedAt", nowLocal());
  exchange::store ex{exchange::folderOf(dir)};
  if (auto st = exchange::queueJob(ex, exchange::kCustomer, id, job); !st)
    return web::error(w, st.error().message(), 500);
  json::Value out = json::Value::newObject();
  out.set("ok", true);
  jsonOut(w, 200, out);
}

void handleRequest(web::ResponseWriter& w, web::Request& r) {
  auto call = beginPost(w, r, 64 << 10);
  if (!call) return;
  const std::string& dir = call->dir;
  const json::Value* body = &call->body;
  std::string what = body->memberText("what");
  // Just these two words pass; anything else, an absent one included, gets the 400 before a
  // request is put.
  if (what != exchange::kSyncNow && what != exchange::kRefreshLists) return invalid(w);
  exchange::store ex{exchange::folderOf(dir)};
  if (auto st = exchange::putRequest(ex, what); !st) return web::error(w, st.error().message(), 500);
  json::Value out = json::Value::newObject();
  out.set("ok", true);
  jsonOut(w, 200, out);
}

// An empty error text means success: row("7", "") gives ok true and no error member. A failure
// therefore has to bring a message.
json::Value row(const std::string& id, const std::string& error) {
  json::Value out = json::Value::newObject();
  out.set("id", id);
  out.set("ok", error.empty());
  if (!error.empty()) out.set("error", error);
  return out;
}

// Builds and writes one job per id in the order sent; one bad id or job doesn't stop the others.
// Answers the rows; none (and the 400 answer) when the body isn't a list of ids.
using BuildJob = std::function<Result<json::Value>(const std::string& id)>;
using WriteJob = std::function<Status(const std::string& id, const json::Value& job)>;
// The answer is 200 even when every id failed, so the outcome has to be read from the rows. Both
// callbacks run before this returns, which is why callers may capture their locals by reference.
void queueEach(web::ResponseWriter& w, web::Request& r, const json::Value& body, const BuildJob& build,
               const WriteJob& write) {
  const json::Value& ids = body["ids"];
  if (!ids.isArray()) return invalid(w);
  std::string by = actor(r);
  json::Value rows = json::Value::newArray();
  for (const auto& v : ids.array()) {
    std::string id = v.str();
    // Tested before build and write, because both callers put the id into file paths such as
    // "results/invoice-<id>.json".
    if (!text::recordIDOK(id)) {
      rows.push(row(id, "bad id"));
      continue;
    }
    auto job = build(id);
    if (!job) {
      rows.push(row(id, job.error().message()));
      continue;
    }
    // Stamped between build and write, because handlePost's write copies both values from the job
    // into the log.
    if (!by.empty()) job->set("queuedBy", by);
    job->set("queuedAt", nowLocal());
    auto st = write(id, *job);
    rows.push(row(id, st ? "" : st.error().message()));
  }
  json::Value out = json::Value::newObject();
  out.set("results", std::move(rows));
  jsonOut(w, 200, out);
}

// posts.json for a change; none when it is there but doesn't decode: it is kept for a look and
// the jobs go without it.
std::optional<json::Value> loadPosts(const std::string& dir) {
  std::string file = qbPath(dir, "posts.json");
  ds::Found f = ds::FindFile(file);
  // No file yet is the normal start: an empty object lets the first post create it.
  if (f.state == ds::Found::Missing) return json::Value::newObject();
  if (f.state == ds::Found::Readable)
    if (auto v = json::parse(f.bytes); v && v->isObject()) return *v;
  fmt::print(stderr, "TessaryZuriredu: accounting: {} can't be read; it is kept and not updated\n", file);
  return std::nullopt;
}

void savePosts(const std::string& dir, const json::Value& posts) {
  if (auto st = exchange::store{exchange::folderOf(dir)}.write("posts.json", posts); !st)
    fmt::print(stderr, "TessaryZuriredu: accounting: writing posts.json: {}\n", st.error().message());
}

void handlePost(web::ResponseWriter& w, web::Request& r) {
  auto call = beginPost(w, r, kMiB);
  if (!call) return;
  const std::string& dir = call->dir;
  const json::Value* body = &call->body;
  // Settings and links are loaded once, so all invoices of one call are built from the same state.
  auto settings = qbLoadSettings(dir);
  auto links = qbLoadLinks(dir);
  // Held until the handler returns, so the log is loaded, extended and saved with no other change
  // in between.
  auto held = ds::LockRecordPath(dir, qbPath(dir, "posts.json"));
  if (!held) return answerLockFailure(w, held.error());
  std::optional<json::Value> posts = loadPosts(dir);
  exchange::store ex{exchange::folderOf(dir)};
  bool changed = false;
  queueEach(
      w, r, *body, [&](const std::string& id) { return qbBuildInvoice(dir, id, links, settings); },
      [&](const std::string& id, const json::Value& job) -> Status {
        // An old result stays: the sync program replaces it when it posts.
        if (auto st = ex.write("outbox/invoice-" + id + ".json", job); !st) return st;
        // Reached once the job file is written, so a failed write leaves no entry. The values come
        // from the job itself, so the log shows what was queued; posting an id again replaces its
        // entry.
        json::Value entry = json::Value::newObject();
        entry.set("no", job["refNumber"]);
        entry.set("by", job["queuedBy"].str());
        entry.set("at", job["queuedAt"]);
        entry.set("total", job["total"]);
        entry.set("customer", job["customer"].memberText("fullName"));
        if (posts) posts->set(id, std::move(entry));
        // Set even when posts couldn't be loaded; the save below needs both.
        changed = true;
        return {};
      });
  // One save for all ids. queueEach has already answered by now, so a failed save goes to stderr
  // and the jobs stay queued.
  if (changed && posts) savePosts(dir, *posts);
}

// The id of a take-back request, or none (and the 400 answer).
std::optional<std::string> takeBackID(web::ResponseWriter& w, web::Request& r) {
  auto body = postBody(w, r, 64 << 10);
  if (!body) return std::nullopt;
  std::string id = body->memberText("id");
  if (!text::recordIDOK(id)) return invalid(w), std::nullopt;
  return id;
}

void handleUnqueue(web::ResponseWriter& w, web::Request& r) {
  std::unique_lock lock(storeMu());
  std::string dir;
  if (!qbReady(w, dir)) return;
  auto id = takeBackID(w, r);
  if (!id) return;
  exchange::store ex{exchange::folderOf(dir)};
  // A missing job file means there is nothing left to take back, so this is a conflict (409) and
  // the log keeps its entry.
  if (!ex.exists("outbox/invoice-" + *id + ".json"))
    return jsonError(w, 409, "It's no longer waiting - " + exchange::officeAcctName(dir) +
                                 " may already have it. Check its status.");
  // The log's lock before the job goes: a job taken back always leaves the log.
  auto held = ds::LockRecordPath(dir, qbPath(dir, "posts.json"));
  if (!held) return answerLockFailure(w, held.error());
  // The job goes first: if that fails, the log still lists it as queued.
  if (auto st = exchange::takeBack(ex, exchange::kInvoice, *id); !st) return web::error(w, st.error().message(), 500);
  // Saves only when an entry was really removed. A log that doesn't decode doesn't stop the
  // take-back.
  if (auto posts = loadPosts(dir); posts && posts->erase(*id)) savePosts(dir, *posts);
  json::Value out = json::Value::newObject();
  out.set("ok", true);
  jsonOut(w, 200, out);
}

// Payments have no entries in posts.json, so unlike handleUnqueue this needs neither its lock nor
// a save.
void handleUnqueuePay(web::ResponseWriter& w, web::Request& r) {
  std::unique_lock lock(storeMu());
  std::string dir = dataDir();
  auto id = takeBackID(w, r);
  if (!id) return;
  exchange::store ex{exchange::folderOf(dir)};
  if (!ex.exists("outbox/payment-" + *id + ".json"))
    return jsonError(w, 409, "It's no longer waiting - " + exchange::officeAcctName(dir) + " may already have it.");
  if (auto st = exchange::takeBack(ex, exchange::kPayment, *id); !st) return web::error(w, st.error().message(), 500);
  json::Value out = json::Value::newObject();
  out.set("ok", true);
  jsonOut(w, 200, out);
}

// The payment job of one posted invoice, or the sentence why not.
Result<json::Value> paymentJob(const std::string& dir, const std::string& id,
                               const std::map<std::string, billto::QbLink>& links, const json::Value& settings) {
  exchange::store ex{exchange::folderOf(dir)};
  std::string acct = exchange::officeAcctName(dir);
  auto rec = paid::readPaid(dir, id);
  if (!rec) return failMsg("it isn't marked paid");
  json::Value result = stored(ex, "results/invoice-" + id + ".json");
  // A posted result without a txnID counts as not posted, because the payment job has to name the
  // invoice by it.
  if (qStr(result, "status") != "posted" || qStr(result, "txnID").empty())
    return failMsg("the invoice isn't in " + acct + " yet - post the invoice (it takes the payment with it)");
  json::Value payResult = stored(ex, "results/payment-" + id + ".json");
  // A payment can have gone in two ways: along with the invoice, noted inside the invoice's
  // result, or as a job of its own. Either one posted stops a second payment.
  const json::Value* inner = json::findCI(result, "payment");
  if ((inner != nullptr && qStr(*inner, "status") == "posted") || qStr(payResult, "status") == "posted")
    return failMsg("its payment is already in " + acct);
  auto order = ds::GetMap(dir, ds::Orders, id);
  if (!order) return failMsg("the order isn't on file");
  const json::Value& inv = (*order)["invoice"];
  auto payment = qbBuildPayment(dir, *rec, "Invoice " + qStr(inv, "no"), settings);
  if (!payment) return payment;
  // The invoice's total, when it converts to cents, replaces the amount qbBuildPayment set;
  // otherwise that amount stands.
  if (const json::Value* total = json::findCI(inv, "total"); total != nullptr && total->isNumber())
    if (auto c = total->storedCents()) payment->set("amount", qbDollars(*c));
  json::Value customer;
  // The customer named in the invoice's result comes first, so the payment follows the invoice
  // even if the link was changed after posting. The links are asked only when the result names
  // none.
  if (const json::Value* c = json::findCI(result, "customer"); c != nullptr) customer = qbRefOf(*c);
  if (customer.isNull()) {
    billto::ResolvedLink found = billto::qbResolveLink(dir, *order, id, links);
    if (found.link && found.link->usable()) customer = qbLinkRef(*found.link);
  }
  if (customer.isNull()) return failMsg("the customer isn't linked to a " + acct + " customer");
  json::Value job = json::Value::newObject();
  job.set("id", id);
  job.set("invoiceRef", qStr(result, "qbRefNumber"));
  job.set("invoiceTxnID", qStr(result, "txnID"));
  job.set("customer", customer);
  job.set("payment", std::move(*payment));
  return job;
}

void handlePostPay(web::ResponseWriter& w, web::Request& r) {
  auto call = beginPost(w, r, kMiB);
  if (!call) return;
  const std::string& dir = call->dir;
  const json::Value* body = &call->body;
  auto settings = qbLoadSettings(dir);
  auto links = qbLoadLinks(dir);
  exchange::store ex{exchange::folderOf(dir)};
  // No lock on posts.json is taken, since payments aren't logged there; storeMu from beginPost
  // covers the run.
  queueEach(
      w, r, *body, [&](const std::string& id) { return paymentJob(dir, id, links, settings); },
      [&](const std::string& id, const json::Value& job) {
        return exchange::queueJob(ex, exchange::kPayment, id, job);
      });
}

}  // namespace

// Routes are matched here by path only, so the handlers that change something test the method
// themselves.
void qbRegister(web::Router& router) {
  router.handle("/api/qb", handleOverview);
  router.handle("/api/qb/settings", handleSettings);
  router.handle("/api/qb/link", handleLink);
  router.handle("/api/qb/post", handlePost);
  router.handle("/api/qb/unqueue", handleUnqueue);
  router.handle("/api/qb/customer", handleCustomer);
  router.handle("/api/qb/request", handleRequest);
  router.handle("/api/qb/postpay", handlePostPay);
  router.handle("/api/qb/unqueuepay", handleUnqueuePay);
}

}  // namespace tessary::zuriredu
