/*
 * Talks to the hosted pay service and keeps its results on disk: one settings file, and one link
 * file per work order. Requests go through stCall(), which adds the shop's credentials and turns
 * failures into sentences for the user. stPayLink() makes or reuses a link and records it;
 * stCheck() later asks about the recorded links and turns a payment into a paid record through
 * stMarkPaid(). stMu() guards the read-then-write steps on these files, and the polling thread
 * repeats stCheck() for as long as the process runs.
 */
#include "shared/paylink/payservice.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>

#include "shared/core/clock.h"
#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/core/utf8.h"
#include "shared/paylink/paylink.h"
#include "shared/records/recordfile.h"
#include "shared/store/coll.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/store/pg/config.h"
#include "shared/store/pg/managed.h"
#include "shared/store/records.h"
#include "shared/web/client.h"
#include "shared/web/response.h"

namespace tessary::paylink {

namespace {

// Used when neither the shop's credentials nor TESSARY_PAY_URL name an address.
constexpr const char* kDefaultBase = "https://pay.tessary.app";
// The info-table entries that hold the shop's service credentials.
constexpr const char* kInfoKey = "pay_key";
constexpr const char* kInfoServer = "pay_server_id";
constexpr const char* kInfoBase = "pay_url";
// Limits one request as a whole. stPayLink() holds stMu() during its request, so this is also
// about how long others may wait for that lock on its account.
constexpr auto kCallLimit = std::chrono::seconds(45);
// The 1 MiB that stCall() names in its error text; the two have to change together.
constexpr std::size_t kMaxReply = 1024 * 1024;
constexpr std::size_t kMaxRefBytes = 120;
constexpr std::size_t kBatch = 100;
constexpr auto kLinkCheckedFor = std::chrono::seconds(15552000);  // 180 days

std::mutex logMu;
std::function<void(const std::string&)> logSink;

void logLine(const std::string& text) {
  // Held while the sink runs, so a sink must not log or replace itself: logMu can't be locked
  // twice by one thread.
  std::lock_guard lock(logMu);
  if (logSink) {
    logSink(text);
    return;
  }
  std::string when = timefmt::formatDateTime(tessary::now(), timefmt::Zone::local());
  std::fprintf(stderr, "%s %s\n", when.c_str(), text.c_str());
}

const web::Client& client() {
  // Made on first use and shared by all calls from then on; C++ makes sure that only one thread
  // builds it.
  static const web::Client c;
  return c;
}

std::string trimmed(std::string_view s) { return std::string(text::trimSpace(s)); }

// Rounds to the nearest whole number, halves away from zero: 61.5 gives 62. A value that isn't a
// number gives 0, which callers treat as not set.
std::int64_t intOf(const json::Value& v) {
  if (!v.isNumber()) return 0;
  auto d = v.asDouble();
  return d ? static_cast<std::int64_t>(std::llround(*d)) : 0;
}

// A member that is set: not missing, null or the empty text.
bool isSet(const json::Value& obj, std::string_view key) {
  const json::Value* v = obj.find(key);
  return v != nullptr && !v->isNull() && !(v->isString() && v->str().empty());
}

std::string linksDir(const std::string& dataDir) { return dataDir + "/zuriredu/stripe/links"; }

// A pay link file's members in their stored order; empty optional members are left out.
std::string encodeLink(const json::Value& l) {
  // Members not written here are lost when stCheck() saves a file it has read, so a new member of
  // the link file must be added here as well.
  json::Writer w({.indent = 1});
  w.beginObject();
  w.member("order", l["order"].str());
  w.member("invoice", l["invoice"].str());
  w.member("amount", intOf(l["amount"]));
  w.member("url", l["url"].str());
  w.member("link", l["link"].str());
  if (std::int64_t fee = intOf(l["fee"]); fee != 0) w.member("fee", fee);
  w.member("at", l["at"].str());
  if (isSet(l, "paid")) w.member("paid", l["paid"].str());
  if (isSet(l, "payment")) w.member("payment", l["payment"].str());
  w.endObject();
  return w.take();
}

std::optional<json::Value> payReadMapText(std::string_view bytes) {
  auto v = json::parse(bytes);
  if (!v || !v->isObject()) return std::nullopt;
  return std::move(*v);
}

// Reads both the settings file and the service's status reply. Entries of due that aren't text are
// skipped.
StSettings settingsFrom(const json::Value& v) {
  StSettings s;
  s.on = v["on"].asBool();
  s.account = v["account"].str();
  s.ready = v["ready"].asBool();
  s.status = v["status"].str();
  if (v["due"].isArray())
    for (const json::Value& d : v["due"].array())
      if (d.isString()) s.due.push_back(d.str());
  s.checked = v["checked"].str();
  s.feeBps = intOf(v["feeBps"]);
  s.feeCap = intOf(v["feeCap"]);
  s.by = v["by"].str();
  s.at = v["at"].str();
  return s;
}

struct Creds {
  std::string key, serverId, base;
};

Result<Creds> credentials() {
  Creds c;
  // Takes "key|serverId|base" and then doesn't look at the database at all. With too few bars the
  // remaining parts stay empty: "k|s" leaves base empty, and stCall() fills in the default
  // address.
  if (const char* test = std::getenv("TESSARY_PAY_TEST"); test != nullptr && *test != '\0') {
    std::string_view rest = test;
    std::string* parts[] = {&c.key, &c.serverId, &c.base};
    for (std::string* p : parts) {
      size_t bar = rest.find('|');
      *p = std::string(rest.substr(0, bar));
      if (bar == std::string_view::npos) break;
      rest.remove_prefix(bar + 1);
    }
    return c;
  }
  // The settings file's own error names its path; the card says what is missing instead.
  if (auto cfg = store::pg::LoadConfig(); !cfg) {
    if (cfg.error().is(ErrNotFound))
      return failMsg("Tessary Payments needs the shop's database, and this computer isn't connected to one - run "
                     "Tessary Setup to connect it.");
    return failMsg("Tessary Payments needs the shop's database, and this computer's database settings can't be "
                   "used - run Tessary Setup again.");
  }
  // The values are passed on as stored; stCall() trims them and reports a missing key or server
  // id.
  auto values = store::pg::InfoValues({kInfoKey, kInfoServer, kInfoBase});
  if (!values) return failMsg("the shop's database can't be reached: " + values.error().message());
  c.key = (*values)[kInfoKey];
  c.serverId = (*values)[kInfoServer];
  c.base = (*values)[kInfoBase];
  return c;
}

// Turns 2505 into "$25.05"; the cents are padded to two digits, so 2500 gives "$25.00".
std::string cents(std::int64_t amount) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "$%lld.%02lld", static_cast<long long>(amount / 100),
                static_cast<long long>(amount % 100));
  return buf;
}

}  // namespace

// One lock for the settings file and the link files. It is not recursive: stRefresh(), stPayLink()
// and stCheck() take it, so code that holds it must not call them. stSave() and stMarkPaid() don't
// take it and can be called with it held.
std::mutex& stMu() {
  static std::mutex mu;
  return mu;
}

std::string stSettingsPath(const std::string& dataDir) { return dataDir + "/zuriredu/stripe/settings.json"; }

std::string stLinkPath(const std::string& dataDir, std::string_view orderId) {
  return linksDir(dataDir) + "/" + std::string(orderId) + ".json";
}

// For reading only: a missing and an unreadable file both give the defaults, with pay links off.
// Saving such a result could replace settings that are merely unreadable; a change starts from
// stLoadForChange().
StSettings stLoad(const std::string& dataDir) {
  auto v = payReadMap(stSettingsPath(dataDir));
  return v ? settingsFrom(*v) : StSettings{};
}

// Tells a missing file, which gives fresh defaults, from one that is there but can't be read or
// decoded, which is an error. Hold stMu() from this load until stSave(), or a change made in
// between is overwritten.
Result<StSettings> stLoadForChange(const std::string& dataDir) {
  store::Found f = store::FindFile(stSettingsPath(dataDir));
  if (f.state == store::Found::Missing) return StSettings{};
  std::optional<json::Value> v;
  if (f.state == store::Found::Readable) v = payReadMapText(f.bytes);
  if (!v)
    return fail(ErrUnreadable,
                store::UnreadableSentence("The card payment settings", "zuriredu/stripe/settings.json"));
  return settingsFrom(*v);
}

Status stSave(const std::string& dataDir, const StSettings& s) {
  // on and ready are written even when false; the other members are left out when empty or zero,
  // which settingsFrom() reads back as the same empty values.
  json::Writer w({.indent = 1});
  w.beginObject();
  w.member("on", s.on);
  if (!s.account.empty()) w.member("account", s.account);
  w.member("ready", s.ready);
  if (!s.status.empty()) w.member("status", s.status);
  if (!s.due.empty()) {
    w.key("due").beginArray();
    for (const std::string& d : s.due) w.value(d);
    w.endArray();
  }
  if (!s.checked.empty()) w.member("checked", s.checked);
  if (s.feeBps != 0) w.member("feeBps", s.feeBps);
  if (s.feeCap != 0) w.member("feeCap", s.feeCap);
  if (!s.by.empty()) w.member("by", s.by);
  if (!s.at.empty()) w.member("at", s.at);
  w.endObject();
  return store::Save(stSettingsPath(dataDir), w.str());
}

json::Value stSettingsJSON(const StSettings& s) {
  json::Value v = json::Value::newObject();
  v.set("on", s.on);
  v.set("account", s.account);
  v.set("ready", s.ready);
  v.set("status", s.status);
  // Unlike the settings file, this form has all members in it, with null for due when nothing is
  // outstanding.
  if (s.due.empty()) {
    v.set("due", json::Value());
  } else {
    json::Value due = json::Value::newArray();
    for (const std::string& d : s.due) due.push(d);
    v.set("due", std::move(due));
  }
  v.set("checked", s.checked);
  v.set("by", s.by);
  v.set("at", s.at);
  v.set("feeBps", s.feeBps);
  v.set("feeCap", s.feeCap);
  return v;
}

std::string stDefaultBase() {
  const char* v = std::getenv("TESSARY_PAY_URL");
  // Spaces and ending slashes are removed because paths are added with a leading slash. A value
  // made up of only those counts as not set.
  std::string s = v != nullptr ? trimmed(v) : "";
  while (s.ends_with('/')) s.pop_back();
  return s.empty() ? kDefaultBase : s;
}

// Sends one POST and fills output only on status 200 with a JSON object; on a failure output keeps
// what it held. path must begin with a slash, since it is joined to a base without one.
Status stCall(std::string_view path, json::Value input, json::Value& output) {
  auto creds = credentials();
  if (!creds) return fail(creds.error());
  std::string key = trimmed(creds->key), serverId = trimmed(creds->serverId);
  if (key.empty() || serverId.empty())
    return failMsg(
        "This shop's server has no Tessary Payments credentials yet - ask Tessary support to set up card "
        "payments for it.");
  std::string base = trimmed(creds->base);
  while (base.ends_with('/')) base.pop_back();
  if (base.empty()) base = stDefaultBase();
  if (!input.isObject()) input = json::Value::newObject();
  // Set last, so members of the same name in the caller's input are replaced by the shop's own
  // credentials.
  input.set("key", key);
  input.set("serverId", serverId);

  web::Client::Request req;
  req.method = "POST";
  req.url = base + std::string(path);
  req.headers.set("Content-Type", "application/json");
  req.body = json::encode(input, {.escapeHtml = false});
  req.timeout = kCallLimit;
  req.maxResponseBytes = kMaxReply;
  auto r = client().send(req);
  // Must come before the general test below, which would report an oversized answer as a service
  // that can't be reached.
  if (!r && r.error().is(ErrTooBig))
    return failMsg("Tessary's payment service sent an answer that can't be read (over 1 MiB).");
  if (!r) return failMsg("Tessary's payment service can't be reached: " + r.error().message());
  if (r->status == 200) {
    auto v = json::parse(r->body);
    if (!v || !v->isObject())
      return failMsg("Tessary's payment service sent an answer that can't be read" +
                     (v ? std::string(".") : ": " + v.error().message()));
    output = std::move(*v);
    return ok();
  }
  // For other statuses the service's own "error" text becomes the message. Without one the status
  // is named, so a 502 with an HTML page still gives a readable sentence.
  auto v = json::parse(r->body);
  std::string said = v && v->isObject() ? (*v)["error"].str() : "";
  if (said.empty())
    return failMsg("Tessary's payment service said " + std::to_string(r->status) + " " +
                   web::statusText(r->status));
  return failMsg(said);
}

Refreshed stRefresh(const std::string& dataDir) {
  json::Value out;
  // Asked before the lock is taken, so a slow answer doesn't hold up link making. If it fails, the
  // stored settings come back with the error and the file stays as it was.
  if (auto st = stCall("/v1/pay/status", json::Value::newObject(), out); !st)
    return {stLoad(dataDir), fail(st.error())};
  std::lock_guard lock(stMu());
  // Loaded again after the call so that on, by and at keep what another thread may have saved
  // meanwhile; only what the service reports is replaced.
  auto loaded = stLoadForChange(dataDir);
  if (!loaded) return {stLoad(dataDir), fail(loaded.error())};
  StSettings s = *loaded;
  StSettings reply = settingsFrom(out);
  s.account = reply.account;
  s.ready = reply.ready;
  s.status = reply.status;
  s.due = reply.due;
  s.feeBps = reply.feeBps;
  s.feeCap = reply.feeCap;
  // Without a connection no account details may linger, whatever else the reply holds. The fee
  // figures stay, since they are reported for unconnected shops too.
  if (!out["connected"].asBool()) {
    s.account.clear();
    s.ready = false;
    s.status.clear();
    s.due.clear();
  }
  s.checked = timefmt::formatUtc(tessary::now());
  Status saved = stSave(dataDir, s);
  return {std::move(s), saved};
}

Result<std::string> stOnboard(std::string_view email) {
  json::Value in = json::Value::newObject();
  in.set("email", std::string(email));
  json::Value out;
  if (auto st = stCall("/v1/pay/onboard", std::move(in), out); !st) return fail(st.error());
  const std::string& url = out["url"].str();
  // The address is handed on to be opened, so anything that doesn't start with https, an empty
  // text included, counts as no answer.
  if (!url.starts_with("https://")) return failMsg("no link came back");
  return url;
}

// Returns the recorded link when it still fits the invoice, and otherwise asks for a new one. No
// such order and nothing owed both give an empty text; an order that exists but can't be read is
// an error.
Result<std::string> stPayLink(const std::string& dataDir, std::string_view orderId) {
  std::string id(orderId);
  auto order = store::GetMap(dataDir, store::Orders, id);
  if (!order && (order.error().is(ErrNotFound) || order.error().is(ErrBadID))) return std::string();
  if (!order) return fail(order.error());
  if (!(*order)["id"].isString()) order->set("id", id);
  Owed owed = payOwed(dataDir, *order);
  if (owed.cents == 0) return std::string();

  // Held through the request until the link is saved. Of two callers for the same invoice, the
  // second then finds the first one's file and reuses its link instead of making another.
  std::lock_guard lock(stMu());
  std::string path = stLinkPath(dataDir, id);
  store::Found found = store::FindFile(path);
  std::optional<json::Value> old;
  if (found.state == store::Found::Readable) old = payReadMapText(found.bytes);
  // An unreadable link file stops here: writing over it would lose the id of a link the customer
  // may already have, and a payment on it would go unnoticed.
  if (found.state != store::Found::Missing && !old)
    return fail(ErrUnreadable, store::UnreadableSentence("The pay link of invoice " + owed.invoiceNo,
                                                         "zuriredu/stripe/links/" + id + ".json"));
  bool oldUnpaid = old && !isSet(*old, "paid");
  // A link is reused only while unpaid and with the same amount and invoice number. If a part
  // payment brings 10000 down to 4000, the old link asks too much and a new one is made.
  if (oldUnpaid && isSet(*old, "url") && intOf((*old)["amount"]) == owed.cents &&
      (*old)["invoice"].isString() && (*old)["invoice"].str() == owed.invoiceNo)
    return (*old)["url"].str();

  // Work order W100 with invoice 7 and 2500 cents gives "W100-7-2500". The amount is part of it,
  // so a changed amount has a different reference, unless the cut at 120 bytes takes the end off.
  std::string ref = id + "-" + owed.invoiceNo + "-" + std::to_string(owed.cents);
  json::Value in = json::Value::newObject();
  in.set("ref", std::string(text::cutBytes(ref, kMaxRefBytes)));
  in.set("amount", owed.cents);
  in.set("name", "Invoice " + owed.invoiceNo + " - " + payCompany(dataDir));
  in.set("order", id);
  in.set("invoice", owed.invoiceNo);
  // Names the unpaid link that the new one takes the place of. A paid link is not named, as it is
  // no longer open.
  if (oldUnpaid && isSet(*old, "link") && (*old)["link"].isString()) in.set("replace", (*old)["link"].str());
  json::Value out;
  if (auto st = stCall("/v1/pay/link", std::move(in), out); !st) return fail(st.error());
  const std::string& url = out["url"].str();
  if (!url.starts_with("https://")) return failMsg("no pay link came back");

  // Built from nothing rather than from the old file, so the new link doesn't take over a paid
  // mark or payment id.
  json::Value link = json::Value::newObject();
  link.set("order", id);
  link.set("invoice", owed.invoiceNo);
  link.set("amount", owed.cents);
  link.set("url", url);
  link.set("link", out["link"].str());
  link.set("fee", intOf(out["fee"]));
  link.set("at", timefmt::formatUtc(tessary::now()));
  // An unrecorded link would never be checked, so its payment would never be recorded.
  if (auto st = store::Save(path, encodeLink(link)); !st)
    return failMsg("The pay link couldn't be saved, so the invoice goes out without it: " +
                   st.error().message());
  return url;
}

// Reads one entry of the check reply; stCheck() passes over entries that aren't paid or whose link
// it doesn't know.
StResult stResultFrom(const json::Value& v) {
  StResult r;
  r.link = v["link"].str();
  r.paid = v["paid"].asBool();
  r.amount = intOf(v["amount"]);
  r.fee = intOf(v["fee"]);
  r.payment = v["payment"].str();
  r.card = v["card"].str();
  r.receipt = v["receipt"].str();
  r.at = v["at"].str();
  return r;
}

Status stMarkPaid(const std::string& dataDir, std::string_view orderId, const StResult& r) {
  std::string id(orderId);
  // Makes a repeated call harmless: an invoice that already has a paid record, of whatever method,
  // is left alone and reported as done.
  if (store::Has(dataDir, store::Paid, id)) return ok();
  auto order = store::GetMap(dataDir, store::Orders, id);
  if (!order && (order.error().is(ErrNotFound) || order.error().is(ErrBadID)))
    return failMsg("work order not found");
  if (!order) return fail(order.error());
  const json::Value& invoice = (*order)["invoice"];
  if (!invoice.isObject()) return failMsg("no invoice");

  // The receipt number is preferred, with the payment id in its place when there is none: receipt
  // "1234-plink_1" gives "Stripe 1234-plink_1".
  std::string confirm = "Stripe " + (r.receipt.empty() ? r.payment : r.receipt);
  auto paidAt = timefmt::parseRfc3339(r.at);
  TimePoint now = tessary::now();
  std::string note = "Paid online by card through Stripe (" + cents(r.amount) + ")";
  if (!r.card.empty()) note += " - " + r.card;
  std::string at = timefmt::formatUtc(now);

  json::Value rec = json::Value::newObject();
  rec.set("id", id);
  const json::Value* invNo = invoice.find("no");
  // Copied as stored, so a number stays a number and a text a text; a missing one becomes null.
  rec.set("invoiceNo", invNo ? *invNo : json::Value());
  const json::Value* orderNo = order->find("no");
  rec.set("orderNo", orderNo ? *orderNo : json::Value());
  rec.set("method", "card");
  rec.set("confirmNo", confirm);
  const json::Value* total = invoice.find("total");
  // The invoice's own total, not what the card paid. The charged amount stands under "stripe" and
  // in the note, and is smaller after a part payment.
  rec.set("amount", total ? *total : json::Value());
  // The calendar day in Chicago at the time of payment: 03:00 UTC on the 2nd is still the 1st
  // there. If the service's time doesn't parse, the current time is used.
  rec.set("date", timefmt::formatDay(paidAt ? *paidAt : now, timefmt::Zone::chicago()));
  rec.set("at", at);
  rec.set("by", "Stripe");
  rec.set("from", "Stripe online payment");
  rec.set("note", note);
  json::Value stripe = json::Value::newObject();
  stripe.set("payment", r.payment);
  stripe.set("receipt", r.receipt);
  stripe.set("amount", r.amount);
  stripe.set("fee", r.fee);
  rec.set("stripe", std::move(stripe));
  rec.set("firstAt", at);
  json::Value entry = json::Value::newObject();
  entry.set("at", at);
  entry.set("by", "Stripe");
  entry.set("note", "Marked paid: credit card, confirmation # " + confirm + " - " + note);
  json::Value history = json::Value::newArray();
  history.push(std::move(entry));
  rec.set("history", std::move(history));

  // Created only where none exists: a payment recorded meanwhile (the office, another program's
  // check) is kept and counts as done.
  auto put = records::qPutIf(dataDir, store::Paid, id, rec, "");
  if (!put && !put.error().is(ErrConflict)) return fail(put.error());
  return ok();
}

// First collects the links still worth asking about, without the lock, and then asks in batches.
// The lock is taken separately for each payment, so the requests themselves don't block
// stPayLink().
Checked stCheck(const std::string& dataDir) {
  Checked c;
  auto files = store::Glob(linksDir(dataDir) + "/*.json");
  if (!files) return c;
  std::map<std::string, std::string> fileOf;  // link id -> its file
  std::vector<std::string> ids;
  TimePoint now = tessary::now();
  for (const std::string& f : *files) {
    auto l = payReadMap(f);
    if (!l || isSet(*l, "paid") || !(*l)["link"].isString() || (*l)["link"].str().empty()) continue;
    // Links older than 180 days are no longer asked about. One whose time can't be parsed is still
    // checked, so a damaged date doesn't hide a payment.
    if (auto made = timefmt::parseRfc3339((*l)["at"].str()); made && now - *made > kLinkCheckedFor) continue;
    // Skips invoices settled some other way, and also links whose payment was recorded but whose
    // file couldn't be marked.
    if (store::Has(dataDir, store::Paid, (*l)["order"].str())) continue;
    const std::string& link = (*l)["link"].str();
    // An id found in two files is asked about once, and the later file in the list is the one that
    // gets marked.
    if (!fileOf.contains(link)) ids.push_back(link);
    fileOf[link] = f;
  }
  // With 250 links this sends 100, 100 and 50.
  for (size_t from = 0; from < ids.size(); from += kBatch) {
    json::Value batch = json::Value::newArray();
    for (size_t i = from; i < ids.size() && i < from + kBatch; ++i) batch.push(ids[i]);
    json::Value in = json::Value::newObject();
    in.set("links", std::move(batch));
    json::Value out;
    // Stops at the first failed batch. Payments recorded from earlier batches stay counted in
    // c.paid, and the rest are asked about at the next check.
    if (auto st = stCall("/v1/pay/check", std::move(in), out); !st) {
      c.status = fail(st.error());
      return c;
    }
    if (!out["results"].isArray()) continue;
    for (const json::Value& item : out["results"].array()) {
      StResult r = stResultFrom(item);
      auto known = fileOf.find(r.link);
      if (!r.paid || known == fileOf.end()) continue;
      std::lock_guard lock(stMu());
      // Read again under the lock, because the file may have changed since it was listed; one that
      // is gone, unreadable or already marked paid is skipped.
      auto l = payReadMap(known->second);
      if (!l || isSet(*l, "paid")) continue;
      std::string order = (*l)["order"].str();
      // The paid record is written before the link file is marked. If it fails, the link stays
      // unmarked and the next check tries again; in the other order the payment would be lost.
      if (auto st = stMarkPaid(dataDir, order, r); !st) {
        logLine("\U0001F4B3 Stripe payment for " + order + ": " + st.error().message());
        continue;
      }
      l->set("paid", r.at.empty() ? timefmt::formatUtc(tessary::now()) : r.at);
      l->set("payment", r.payment);
      // The paid record is written; a link file left unmarked is passed over by its record.
      if (auto st = store::Save(known->second, encodeLink(*l)); !st)
        logLine("\U0001F4B3 Stripe pay link of " + order + ": " + st.error().message());
      c.paid++;
    }
  }
  return c;
}

// Unreadable files are left out of both counts, and a link replaced by a newer one isn't counted,
// since each work order has a single file.
LinkCount stLinkCount(const std::string& dataDir) {
  LinkCount n;
  auto files = store::Glob(linksDir(dataDir) + "/*.json");
  if (!files) return n;
  for (const std::string& f : *files) {
    auto l = payReadMap(f);
    if (!l) continue;
    n.made++;
    if (isSet(*l, "paid")) n.paid++;
  }
  return n;
}

// Runs until pause returns false, which lets a caller end the loop or drive it without real
// waiting. The first check comes after 60 seconds, later ones 180 seconds after the previous round
// ends.
void stPollLoop(const std::string& dataDir, const Pause& pause) {
  if (!pause(std::chrono::seconds(60))) return;
  for (;;) {
    // Read anew in each round, so switching pay links on or off takes effect without a restart.
    if (stLoad(dataDir).on) {
      Checked c = stCheck(dataDir);
      if (!c.status) logLine("\U0001F4B3 Stripe pay links: " + c.status.error().message());
      if (c.paid > 0) logLine("\U0001F4B3 Stripe: " + std::to_string(c.paid) + " invoice(s) paid online");
    }
    if (!pause(std::chrono::seconds(180))) return;
  }
}

void stStartPolling(const std::string& dataDir) {
  // Later calls do nothing, even with another dataDir: the process polls the directory of the
  // first call.
  static std::once_flag once;
  std::call_once(once, [dataDir] {
    std::thread([dataDir] {
      // This pause returns true without exception, so the detached thread ends only with the
      // process. dataDir is captured by value because the caller's string may be gone by then.
      stPollLoop(dataDir, [](std::chrono::seconds d) {
        std::this_thread::sleep_for(d);
        return true;
      });
    }).detach();
  });
}

// An empty function brings back the output to stderr, as logLine() tests for one.
void stSetLogForTests(std::function<void(const std::string&)> sink) {
  std::lock_guard lock(logMu);
  logSink = std::move(sink);
}

}  // namespace tessary::paylink
