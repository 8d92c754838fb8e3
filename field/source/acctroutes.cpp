/*
 * Serves the phones' accounting requests by putting the shared bill, posting, payroll and scan
 * code behind this program's own gate, and by keeping the vendors file. acctRoutes registers the
 * shared routes on an inner router and gives the outer router wrapped handlers that pass into it,
 * so a request meets acctWrap first, then acctBy on the stamped paths, then the shared code. The
 * two vendor handlers work on the vendors file directly and share purchasing::poMu(), which is
 * held across a read and the write that follows from it. The data folder is asked for on each
 * request, so a change of folder needs no new registration.
 */
#include "field/source/acctroutes.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "field/source/auth.h"
#include "field/source/datadir.h"
#include "field/source/feed.h"
#include "field/source/host.h"
#include "field/source/paygates.h"
#include "field/source/requestguard.h"
#include "field/source/signin.h"
#include "shared/ap/bill.h"
#include "shared/ap/apqb.h"
#include "shared/ap/payroll.h"
#include "shared/ap/routes.h"
#include "shared/ap/scan.h"
#include "shared/core/clock.h"
#include "shared/core/random.h"
#include "shared/purchasing/porecord.h"
#include "shared/records/recordfile.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/web/jsonio.h"

namespace tessary::field {
namespace {

// 1,048,576 bytes, the most acctBy reads before it parses a body and writes it out again.
constexpr std::size_t kByBodyMax = 1 << 20;
constexpr std::size_t kVendorBodyMax = 4096;
// Counted in bytes by std::string::size(), so a letter that takes two bytes in UTF-8 uses two of
// the 120.
constexpr std::size_t kVendorNameMax = 120;

// The bill, posting and payroll paths: stamped by acctBy.
constexpr const char* kStamped[] = {
    "/api/ap",           "/api/ap/bill",      "/api/ap/pay",        "/api/ap/unpay",   "/api/ap/void",
    "/api/ap/category",  "/api/ap/qb",        "/api/ap/qb/post",    "/api/ap/qb/unqueue",
    "/api/ap/qb/postpay", "/api/ap/qb/sync",  "/api/ap/qb/settings", "/api/payroll",
};
// These get the gate but not acctBy, which would answer 400 to any POST whose body isn't a JSON
// object.
constexpr const char* kScans[] = {"/api/ap/scan", "/api/ap/file", "/api/ap/scanfile"};

// Who a bill or payroll POST from a phone is by, whatever the phone sent.
std::string acctWho(const web::Request& r) { return sessionTech(r) + " (field)"; }

void refuse(web::ResponseWriter& w, int status, const std::string& text) {
  json::Value e = json::Value::newObject();
  e.set("error", text);
  jsonOut(w, status, e);
}

// The field program as the bill code sees it: the gate is put around the whole table here, and
// who acts is the technician marked as acting from the field.
web::Host acctHost(std::function<std::string()> dataDirOf) {
  // A changed copy: the empty signIn and permit leave the gating to acctWrap, and person names the
  // technician in the same form acctBy stamps.
  web::Host h = host();
  h.dataDir = [dataDirOf = std::move(dataDirOf)](const web::Request&) { return dataDirOf(); };
  h.signIn = {};
  h.permit = {};
  h.person = acctWho;
  return h;
}

// The vendors file as an object: none when it exists but doesn't decode as one.
std::optional<json::Value> vendorsDoc(const std::string& dataDir, std::string& err) {
  // Three outcomes that handleVendor tells apart: a missing file gives an empty object, a failed
  // read gives none with err filled, and content that isn't a JSON object gives none with err left
  // as it was.
  auto b = store::Read(purchasing::vendorsFileOf(dataDir));
  if (!b) {
    if (b.error().is(ErrNotFound)) return json::Value::newObject();
    err = b.error().message();
    return std::nullopt;
  }
  auto v = json::parse(*b);
  if (!v || !v->isObject()) return std::nullopt;
  return std::move(*v);
}

// The time in milliseconds as hex with a random tail, so ids made in the same millisecond still
// tend to differ. At 1700000000000 ms the id begins "v18bcfe56800".
std::string newVendorID() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch()).count();
  return "v" + fmt::format("{:x}", ms) + crypto::randomHex(2);
}

void handleVendors(web::ResponseWriter& w, web::Request&, const std::string& dir) {
  json::Value list = json::Value::newArray();
  {
    // Held while the file is read and the rows are built; the answer is written after the block
    // ends, so a slow phone doesn't keep other users of the file waiting.
    std::lock_guard hold(purchasing::poMu());
    json::Value all = acctVendorsLocked(dir);
    for (const auto& v : all.array()) {
      // Entries without a name are left out of the list but stay in the file. A phone gets just
      // the three members copied below, whatever else an entry holds.
      if (!v.isObject() || v.memberTrimmed("name").empty()) continue;
      json::Value row = json::Value::newObject();
      row.set("id", v.memberTrimmed("id"));
      row.set("name", v.memberTrimmed("name"));
      row.set("payUrl", v.memberTrimmed("payUrl"));
      list.push(std::move(row));
    }
  }
  json::Value out = json::Value::newObject();
  out.set("vendors", std::move(list));
  w.header().set("Cache-Control", "no-store");
  jsonOut(w, 200, out);
}

void handleVendor(web::ResponseWriter& w, web::Request& r, const std::string& dir) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  std::string name;
  // A body that is too long, unreadable or not an object leaves name empty, so all of these end in
  // the same 400 as a blank name.
  if (auto body = web::readBody(r, kVendorBodyMax)) {
    if (auto v = json::parse(*body); v && v->isObject()) name = v->memberTrimmed("name");
  }
  if (name.empty() || name.size() > kVendorNameMax) return refuse(w, 400, "Type the vendor's name.");
  // Asked before the file is read, because a file that isn't found counts as an empty vendor list
  // and would then be started afresh.
  if (!reachable(dir)) return refuse(w, 503, kOfficeUnreachable);
  // Kept from the read to the write, so two phones adding the same vendor at once can't both miss
  // the other's entry or overwrite it.
  std::lock_guard hold(purchasing::poMu());
  std::string readErr;
  auto doc = vendorsDoc(dir, readErr);
  // A file that is there but can't be read is never written over: its vendors would be lost.
  if (!doc) return refuse(w, 500, readErr.empty() ? "The vendors file couldn't be read - nothing was changed." : readErr);
  json::Value* vendors = doc->find("vendors");
  if (vendors != nullptr && vendors->isArray()) {
    for (const auto& v : vendors->array()) {
      // A name that differs just in case is the same vendor: the stored entry is answered with 200
      // and nothing is written, so sending the form twice adds one vendor.
      if (v.isObject() && ap::eqFold(v.memberTrimmed("name"), name)) {
        json::Value out = json::Value::newObject();
        out.set("vendor", v);
        return jsonOut(w, 200, out);
      }
    }
  } else {
    // A file without a vendors array gets an empty one. The pointer is looked up again because the
    // old one was null or pointed at the replaced value.
    doc->set("vendors", json::Value::newArray());
    vendors = doc->find("vendors");
  }
  json::Value made = json::Value::newObject();
  made.set("id", newVendorID());
  made.set("name", name);
  // A copy goes into the list, since made itself is moved into the answer below.
  vendors->push(made);
  const std::string path = purchasing::vendorsFileOf(dir);
  if (auto st = store::MkdirAll(dir + "/zuriredu"); !st) return refuse(w, 500, st.error().message());
  // The whole document is written back, so members other than vendors survive the change.
  if (auto st = records::qWrite(path, *doc); !st) return refuse(w, 500, st.error().message());
  json::Value out = json::Value::newObject();
  out.set("vendor", std::move(made));
  jsonOut(w, 200, out);
}

}  // namespace

web::Handler acctBy(web::Handler h) {
  return [h = std::move(h)](web::ResponseWriter& w, web::Request& r) {
    // Other methods go on with their body unread.
    if (r.method != "POST") return h(w, r);
    auto body = web::readBody(r, kByBodyMax);
    if (!body) return refuse(w, 400, "bad request");
    auto v = json::parse(*body);
    if (!v || !v->isObject()) return refuse(w, 400, "bad request");
    v->set("by", acctWho(r));
    // The handler behind this one reads the stamped body in place of what the phone sent; set
    // replaces a `by` that was already there.
    r.replaceBody(json::encode(*v, {.escapeHtml = false}));
    h(w, r);
  };
}

json::Value acctVendorsLocked(const std::string& dataDir) {
  std::string err;
  auto doc = vendorsDoc(dataDir, err);
  const json::Value* v = doc ? doc->find("vendors") : nullptr;
  // Copied out of the document, which ends with this function.
  return v != nullptr && v->isArray() ? *v : json::Value::newArray();
}

void acctRoutes(web::Router& router, std::function<std::string()> dataDirOf) {
  ap::apSetSide(ap::ApSide::Field);
  // Shared by the handler copies registered below, so the inner router outlives this function.
  auto inner = std::make_shared<web::Router>();
  const web::Host bills = acctHost(dataDirOf);
  ap::apRoutes(*inner, bills);
  ap::apQBRoutes(*inner, bills);
  ap::payrollRoutes(*inner, bills);
  ap::apScanRoutes(*inner, bills);
  web::Handler table = [inner](web::ResponseWriter& w, web::Request& r) { inner->serve(w, r); };
  // The gate is outermost: a request it refuses never has its body read by acctBy.
  for (const char* path : kStamped) router.handle(path, acctWrap(acctBy(table)));
  for (const char* path : kScans) router.handle(path, acctWrap(table));
  // Turns a plain function that takes the data folder into a gated handler, and asks for the
  // folder when the request comes in, not when the route is registered.
  auto withDir = [dataDirOf](void (*fn)(web::ResponseWriter&, web::Request&, const std::string&)) {
    return acctWrap([dataDirOf, fn](web::ResponseWriter& w, web::Request& r) { fn(w, r, dataDirOf()); });
  };
  router.handle("/api/acct/vendors", withDir(handleVendors));
  router.handle("/api/acct/vendor", withDir(handleVendor));
}

}  // namespace tessary::field
