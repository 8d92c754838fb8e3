/*
 * Turns a stored order's invoice and paid record into the job for the accounting software, or into
 * a sentence that tells the office what is missing. qbBuildInvoice reads the order, resolves the
 * customer through the links, matches lines and tax to refs from the settings, and calls
 * qbBuildPayment when the order is marked paid. The builders return the job and leave queueing to
 * the caller. Stored amounts are cents and leave as dollars. qbRev sums up the exchange files in
 * one text, so that a change to them can be noticed.
 */
#include "zuriredu/source/qbjobs.h"

#include <cmath>

#include <fmt/format.h>

#include "shared/core/clock.h"
#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/core/utf8.h"
#include "shared/exchange/exchange.h"
#include "shared/paid/paid.h"
#include "shared/store/coll.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/store/records.h"

namespace tessary::zuriredu {

namespace ds = tessary::store;

std::string qStr(const json::Value& obj, std::string_view name) {
  const json::Value* v = json::findCI(obj, name);
  if (v == nullptr) return "";
  if (v->isString()) return std::string(text::trimAscii(v->str()));
  if (!v->isNumber()) return "";
  const std::string& text = v->numberText();
  // Plain integers keep their stored digits, so a long number isn't rounded by a trip through
  // double.
  if (text.find_first_of(".eE") == std::string::npos) return text;
  auto d = v->asDouble();
  if (!d) return text;
  // Below 9e15 a double still holds whole numbers exactly, and the cast to int64_t can't overflow.
  if (std::trunc(*d) == *d && std::fabs(*d) < 9e15) return std::to_string(static_cast<int64_t>(*d));
  std::string s = json::formatDouble(*d);
  if (s.find('e') == std::string::npos) return s;
  // Fixed notation in place of an exponent: 1e-7 becomes "0.00000010000000000000" and, with the
  // zeros stripped, "0.0000001".
  s = fmt::format("{:.20f}", *d);
  while (s.ends_with('0')) s.pop_back();
  if (s.ends_with('.')) s.pop_back();
  return s;
}

// Takes a number or text that holds one, so " 8.25 " gives 8.25. Anything else is nullopt and not
// 0, which leaves the default to the caller.
std::optional<double> qNum(const json::Value& obj, std::string_view name) {
  const json::Value* v = json::findCI(obj, name);
  if (v == nullptr) return std::nullopt;
  if (v->isNumber()) {
    if (auto d = v->asDouble()) return *d;
    return std::nullopt;
  }
  if (!v->isString()) return std::nullopt;
  auto n = json::Value::number(text::trimAscii(v->str()));
  if (!n) return std::nullopt;
  if (auto d = n->asDouble()) return *d;
  return std::nullopt;
}

double qbLineCents(double qty, double priceCents) {
  double p = qty * priceCents;
  // Binary products can fall just short of a half cent: 1.005 x 100 comes out as
  // 100.49999999999999 and would round to 100. Rounding to nine decimals first gives 100.5, and
  // then 101. From 1e9 up a double has no nine decimals left to round.
  if (std::fabs(p) < 1e9) p = std::round(p * 1e9) / 1e9;
  return std::round(p);
}

std::string qbPath(const std::string& dataDir, std::string_view rel) {
  return exchange::store{exchange::folderOf(dataDir)}.path(rel);
}
std::string qbSettingsFile(const std::string& dataDir) { return qbPath(dataDir, "settings.json"); }

// A key is one of the three prefixes plus a valid record id. The first prefix that fits decides.
bool qbKeyOK(std::string_view key) {
  for (std::string_view prefix : {"sys:", "order:", "billto:"})
    if (key.starts_with(prefix)) return text::recordIDOK(key.substr(prefix.size()));
  return false;
}

// An order with a usable systemId shares the link of its key system, as in "sys:site1". Otherwise
// the key is its own, as in "order:W101", and the link serves that order alone.
std::string qbLinkKey(const json::Value& order, const std::string& orderID) {
  std::string sys = qStr(order, "systemId");
  return text::recordIDOK(sys) ? "sys:" + sys : "order:" + orderID;
}

// Gives an object in every case, so the lookups that follow need no check; missing or unreadable
// settings simply match nothing.
json::Value qbLoadSettings(const std::string& dataDir) {
  json::Value v;
  if (!exchange::store{exchange::folderOf(dataDir)}.read("settings.json", v) || !v.isObject())
    return json::Value::newObject();
  return v;
}

// A file that can't be read gives the same empty map as one without links. A caller about to write
// the links back has to tell the two apart itself.
std::map<std::string, billto::QbLink> qbLoadLinks(const std::string& dataDir) {
  std::map<std::string, billto::QbLink> out;
  json::Value v;
  if (!exchange::store{exchange::folderOf(dataDir)}.read("links.json", v)) return out;
  for (const auto& [key, l] : v.object()) {
    if (!l.isObject()) continue;
    out[key] = {l.memberText("listID", json::Value::NameCase::Ignore), l.memberText("fullName", json::Value::NameCase::Ignore),
                l.memberText("by", json::Value::NameCase::Ignore), l.memberText("at", json::Value::NameCase::Ignore)};
  }
  return out;
}

// The counterpart of qbLoadLinks. Empty texts are left out, and they read back as empty.
json::Value qbLinksJSON(const std::map<std::string, billto::QbLink>& links) {
  json::Value out = json::Value::newObject();
  for (const auto& [key, l] : links) {
    json::Value one = json::Value::newObject();
    if (!l.listID.empty()) one.set("listID", l.listID);
    if (!l.fullName.empty()) one.set("fullName", l.fullName);
    if (!l.by.empty()) one.set("by", l.by);
    if (!l.at.empty()) one.set("at", l.at);
    out.set(key, std::move(one));
  }
  return out;
}

namespace {

// "<entries>.<newest mtime ns>" of a job folder; entries whose details can't be read don't count.
std::string folderRev(const std::string& path) {
  auto entries = ds::ReadDir(path);
  if (!entries) return "0.0";
  int64_t n = 0, newest = 0;
  for (const auto& e : *entries) {
    std::optional<ds::FileInfo> info = e.info;
    // The listing may come without details for an entry, which are then fetched one by one; a file
    // that has gone in the meantime is skipped.
    if (!info) {
      auto st = ds::Stat(path + "/" + e.name);
      if (!st) continue;
      info = *st;
    }
    ++n;
    newest = std::max(newest, ds::unixNanos(info->mtime));
  }
  // The count is there because the newest time alone wouldn't show that an older file was removed.
  return n == 0 ? "0.0" : std::to_string(n) + "." + std::to_string(newest);
}

}  // namespace

// The parts are joined in a fixed order with bars. The text is only good for comparing with an
// earlier one, and a file that isn't listed here can change without anyone being told.
std::string qbRev(const std::string& dataDir) {
  std::string out;
  for (const char* f : {"settings.json", "links.json", "posts.json", "status.json", "payments.json",
                        "customers.json", "items.json"})
    out += ds::Rev(qbPath(dataDir, f)) + "|";
  out += ds::Stamp(dataDir, ds::Paid);
  for (const char* d : {"outbox", "results", "requests"}) out += "|" + folderRev(qbPath(dataDir, d));
  return out;
}

std::string qbTaxKey(double rate) {
  // The rate is a fraction and is counted in thousandths of a percent: 0.0825 gives 8250, then
  // "8.250" and "8.25". Rounding to a whole number also drops binary noise, so equal rates get
  // equal keys in the settings' tax table.
  auto n = static_cast<int64_t>(std::llround(rate * 100000));  // half away from zero
  std::string s = fmt::format("{}{}.{:03}", n < 0 ? "-" : "", std::llabs(n) / 1000, std::llabs(n) % 1000);
  while (s.ends_with('0')) s.pop_back();
  // The point stops the stripping of zeros, so "10.000" becomes "10." and then "10", not "1".
  if (s.ends_with('.')) s.pop_back();
  return s;
}

// Keeps just the two members that identify an entry. With neither present the result is null,
// which the builders read as "not matched".
json::Value qbRefOf(const json::Value& ref) {
  json::Value out = json::Value::newObject();
  if (std::string id = ref.memberText("listID", json::Value::NameCase::Ignore); !id.empty()) out.set("listID", id);
  if (std::string name = ref.memberText("fullName", json::Value::NameCase::Ignore); !name.empty())
    out.set("fullName", name);
  return out.size() == 0 ? json::Value() : out;
}

// Unlike qbRefOf this gives an empty object for an empty link, so the link has to be checked with
// usable() beforehand.
json::Value qbLinkRef(const billto::QbLink& link) {
  json::Value out = json::Value::newObject();
  if (!link.listID.empty()) out.set("listID", link.listID);
  if (!link.fullName.empty()) out.set("fullName", link.fullName);
  return out;
}

// Renames zip to postalCode and leaves out empty parts. An address with no parts at all is null,
// so the job goes without billTo.
json::Value qbAddr(const json::Value& addr) {
  json::Value out = json::Value::newObject();
  const std::pair<const char*, const char*> parts[] = {
      {"addr1", "addr1"}, {"addr2", "addr2"}, {"city", "city"}, {"state", "state"}, {"zip", "postalCode"}};
  for (const auto& [from, to] : parts)
    if (std::string v = qStr(addr, from); !v.empty()) out.set(to, v);
  return out.size() == 0 ? json::Value() : out;
}

namespace {

// Cents that may carry a fraction (a price), as dollars; whole cents stay exact.
json::Value dollarsOf(double cents) {
  // A price of 4000 goes through the whole-cent conversion; 12.5 cents takes the division below
  // and gives 0.125.
  if (std::trunc(cents) == cents && std::fabs(cents) < 9e15) return qbDollars(static_cast<int64_t>(cents));
  return json::Value(cents / 100);
}

std::string cut(std::string_view s, size_t n) { return std::string(text::cutRunes(text::trimAscii(s), n)); }

std::string payName(std::string_view method) {
  if (method == "check") return "Check";
  if (method == "card") return "Credit card";
  if (method == "cash") return "Cash";
  if (method == "register") return "Register";
  return "";
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string localDay(ds::Time t) { return timefmt::formatDay(t, timefmt::Zone::local()); }

// An invoice's or payment's day: a plain day is that day; a moment is its day here.
std::string dayOf(std::string_view text) {
  std::string_view t = text::trimAscii(text);
  if (t.size() == 10 && timefmt::parseDay(t)) return std::string(t);
  if (auto at = timefmt::parseRfc3339(t)) return localDay(*at);
  return "";
}

const json::Value& member(const json::Value& obj, std::string_view name) {
  // One shared null value stands in for a missing member, so lookups can be nested without checks.
  // Otherwise the reference points into obj, which has to outlive it.
  static const json::Value none;
  const json::Value* v = json::findCI(obj, name);
  return v != nullptr ? *v : none;
}

}  // namespace

// Looks for a method by its usual name and, for cards, falls back on the type. Nothing found, or
// no single answer, gives null, and the office has to choose.
json::Value qbPayMethodGuess(const std::string& dataDir, std::string_view method) {
  json::Value items;
  if (!exchange::store{exchange::folderOf(dataDir)}.read("items.json", items)) return {};
  const json::Value& list = member(items, "paymentMethods");
  auto refOf = [](const json::Value& m) {
    json::Value ref = json::Value::newObject();
    if (std::string id = qStr(m, "listID"); !id.empty()) ref.set("listID", id);
    ref.set("fullName", qStr(m, "name"));
    return ref;
  };
  std::vector<std::string_view> names;
  if (method == "check") names = {"check"};
  if (method == "cash") names = {"cash"};
  if (method == "card") names = {"credit card", "creditcard", "credit"};
  if (method == "register") names = {"register", "cash register"};
  // The wanted names are the outer loop, so "credit card" wins over a method called "credit" that
  // comes earlier in the list.
  for (std::string_view want : names)
    for (const auto& m : list.array())
      if (lower(qStr(m, "name")) == want) return refOf(m);
  if (method != "card") return {};
  const json::Value* only = nullptr;
  int cards = 0;
  for (const auto& m : list.array()) {
    std::string type = qStr(m, "type");
    if (type == "Visa" || type == "Discover" || type == "MasterCard" || type == "AmericanExpress" ||
        type == "OtherCreditCard") {
      ++cards;
      only = &m;
    }
  }
  // A single card method is taken whatever its name. With Visa and MasterCard both there, the
  // choice would be a guess.
  return cards == 1 ? refOf(*only) : json::Value();
}

Result<json::Value> qbBuildPayment(const std::string& dataDir, const json::Value& rec, const std::string& label,
                                   const json::Value& settings) {
  std::string method = qStr(rec, "method");
  // The office's own choice in the settings comes first; the guess is only asked when there is
  // none.
  json::Value ref = qbRefOf(member(member(settings, "pay"), method));
  if (ref.isNull()) ref = qbPayMethodGuess(dataDir, method);
  std::string acct = exchange::officeAcctName(dataDir);
  if (ref.isNull()) {
    std::string name = payName(method);
    return failMsg(label + " was paid by " + lower(name) + " - pick the " + acct + " payment method for " + name +
                   " in Settings > Integration > Payment methods");
  }
  json::Value out = json::Value::newObject();
  out.set("method", method);
  out.set("methodRef", ref);
  // Only checks and cards have a number to pass on; for other methods refNumber is left out.
  std::string refNo = method == "check" ? rec.memberText("checkNo") : method == "card" ? rec.memberText("confirmNo") : "";
  if (std::string r = cut(refNo, 20); !r.empty()) out.set("refNumber", r);
  std::string day = dayOf(qStr(rec, "date"));
  out.set("txnDate", day.empty() ? localDay(tessary::now()) : day);
  auto amount = qNum(rec, "amount");
  // A missing amount counts as 0. qbBuildInvoice replaces this value with the invoice's total.
  out.set("amount", dollarsOf(amount ? std::round(*amount) : 0));
  // The text for the memo is made from the record itself, so it can show in full a number that
  // refNumber had to cut to 20 characters.
  std::string memo = cut(label + " - paid by " + paid::paidText(rec) + " (taken by " + qStr(rec, "by") + ")", 4000);
  if (!memo.empty()) out.set("memo", memo);
  return out;
}

namespace {

// The name of a category as the office sees it in the refusal; an unknown one is called Labor.
std::string section(std::string_view cat) {
  if (cat == "key") return "Keys";
  if (cat == "part") return "Parts";
  if (cat == "service") return "Service call";
  return "Labor";
}

int64_t cents(std::optional<double> v) { return v ? static_cast<int64_t>(std::llround(*v)) : 0; }

}  // namespace

// The first check that fails ends the build, so the order of the checks decides which sentence is
// shown. Nothing is half done at that point, since the job is put together only after the last
// check.
Result<json::Value> qbBuildInvoice(const std::string& dataDir, const std::string& id,
                                   const std::map<std::string, billto::QbLink>& links, const json::Value& settings) {
  auto order = ds::GetMap(dataDir, ds::Orders, id);
  if (!order) return failMsg("the order isn't on file");
  const json::Value& inv = (*order)["invoice"];
  if (!inv.isObject()) return failMsg("this order has no invoice");
  std::string no = qStr(inv, "no");
  std::string label = "Invoice " + no;
  // Any value but null means cancelled. This comes before the look at the results, so a cancelled
  // invoice is reported as such even when it was posted.
  if (const json::Value* v = inv.find("void"); v != nullptr && !v->isNull())
    return failMsg(label + " was cancelled - it isn't posted");
  exchange::store ex{exchange::folderOf(dataDir)};
  std::string acct = exchange::officeAcctName(dataDir);
  json::Value result;
  // Keeps an invoice from being entered twice; a result with another status doesn't block a new
  // attempt.
  if (ex.read("results/invoice-" + id + ".json", result) && qStr(result, "status") == "posted")
    return failMsg(label + " is already in " + acct + " (#" + qStr(result, "qbRefNumber") + ")");
  if (no.empty()) return failMsg("the invoice has no invoice #");
  std::string provider = exchange::acctProvider(dataDir);
  // 0 means that no limit is applied for the provider.
  size_t limit = provider == "qbd" ? 11 : provider == "qbo" ? 21 : 0;
  // The cut counts characters. Comparing byte sizes works all the same, because the cut text is
  // shorter only when something was cut off.
  if (limit != 0 && text::cutRunes(no, limit).size() < no.size())
    return failMsg(fmt::format("invoice # {} is longer than the {} characters {} allows", no, limit, acct));
  std::string day = dayOf(qStr(inv, "date"));
  if (day.empty()) return failMsg(label + " has no date");
  std::string cutover = qStr(settings, "cutover");
  // Both are year-first days, so comparing text compares dates. An invoice dated on the cutover
  // itself is let through.
  if (!cutover.empty() && day < cutover)
    return failMsg(label + " is dated " + day + ", before the " + acct + " start date (" + cutover +
                   ") - KVT handled invoices from before then");

  billto::ResolvedLink found = billto::qbResolveLink(dataDir, *order, id, links);
  if (!found.link || !found.link->usable())
    return failMsg(std::string(found.key.starts_with("billto:") ? "the Bill To company" : "the customer") +
                   " isn't linked to a " + acct + " customer yet");
  const json::Value& sys = found.sys;

  bool taxable = member(inv, "taxable").asBool();
  // Either the invoice or the key system can make the sale exempt.
  bool exempt = member(inv, "taxExempt").asBool() || (sys.isObject() && member(sys, "taxExempt").asBool());
  auto rate = qNum(inv, "taxRate");
  // A missing, zero or negative rate is taken as 8.25%, so a rate of 0 doesn't mean untaxed here;
  // the tax amount decides that further down.
  double taxRate = rate && *rate > 0 ? *rate : 0.0825;
  int64_t tax = cents(qNum(inv, "tax")), subtotal = cents(qNum(inv, "subtotal")), total = cents(qNum(inv, "total"));

  json::Value billTo;
  if (sys.isObject()) {
    const json::Value& bt = member(sys, "billTo");
    // A third party is billed at its own address, but only when it has a name; otherwise the
    // contact on the key system's card is used.
    billTo = member(sys, "thirdParty").asBool() && !qStr(bt, "name").empty()
                 ? qbAddr(bt)
                 : qbAddr(member(member(sys, "sigCard"), "contact"));
  } else {
    // Without a key system on file, the address entered on the order itself has to do.
    billTo = qbAddr(member(*order, "cust"));
  }

  const json::Value& lines = member(inv, "lines");
  if (!lines.isArray() || lines.size() == 0) return failMsg(label + " has no lines");
  json::Value outLines = json::Value::newArray();
  int64_t sum = 0;
  for (const auto& line : lines.array()) {
    std::string cat = qStr(line, "cat");
    if (cat.empty()) cat = "labor";
    std::string text = qStr(line, "text");
    // An item chosen for this very text comes first, under a key such as "labor|rekey"; the item
    // of the category is the fallback. The text is lowered here, so the settings' keys have to be
    // in lower case.
    json::Value item = qbRefOf(member(member(settings, "items"), cat + "|" + lower(text)));
    if (item.isNull()) item = qbRefOf(member(member(settings, "cat"), cat));
    if (item.isNull())
      return failMsg("the line \"" + text + "\" (" + section(cat) + ") isn't matched to a " + acct +
                     " item - Settings > Integration > Items");
    auto qty = qNum(line, "qty");
    auto price = qNum(line, "price");
    auto amount = qNum(line, "amount");
    // A stored amount is taken over quantity times price, so a line keeps the sum it was invoiced
    // with.
    double lineCents = amount ? *amount : qbLineCents(qty.value_or(0), price.value_or(0));
    sum += static_cast<int64_t>(std::llround(lineCents));
    json::Value out = json::Value::newObject();
    out.set("item", item);
    std::string desc = text;
    if (std::string lno = qStr(line, "no"); !lno.empty()) desc += " #" + lno;
    if (!desc.empty()) out.set("desc", desc);
    out.set("qty", qty ? json::Value(*qty) : json::Value(0));
    // Puts the stored number in place of the double, so it goes out with its own digits. A
    // quantity given as text keeps the converted value.
    if (const json::Value* q = json::findCI(line, "qty"); q != nullptr && q->isNumber()) out.set("qty", *q);
    out.set("rate", dollarsOf(price.value_or(0)));
    out.set("amount", dollarsOf(lineCents));
    out.set("taxable", taxable && !exempt);
    outLines.push(std::move(out));
  }
  // Compared in whole cents with no tolerance: three lines of 3333 make 9999 and don't match a
  // subtotal of 10000.
  if (sum != subtotal)
    return failMsg(fmt::format("the lines on {} add up to ${:.2f} but its subtotal is ${:.2f}", label,
                               static_cast<double>(sum) / 100, static_cast<double>(subtotal) / 100));

  json::Value payment;
  if (auto rec = paid::readPaid(dataDir, id)) {
    auto built = qbBuildPayment(dataDir, *rec, label, settings);
    // A payment that can't be matched holds back the whole invoice, because the two go out as one
    // job.
    if (!built) return std::unexpected(built.error());
    payment = std::move(*built);
    // The paid mark may date from before a correction to the invoice, so the total replaces the
    // amount on record.
    payment.set("amount", qbDollars(total));
  }

  std::string taxKey = qbTaxKey(taxRate);
  json::Value taxItem = qbRefOf(member(member(settings, "tax"), taxKey));
  // Only an actual tax amount needs an item. With tax 0 the job goes out without salesTaxItem.
  if (tax != 0 && taxItem.isNull())
    return failMsg("no " + acct + " sales tax item is set for the " + taxKey +
                   "% rate - Settings > Integration > Sales tax");

  json::Value job = json::Value::newObject();
  job.set("id", id);
  job.set("refNumber", no);
  job.set("txnDate", day);
  job.set("customer", qbLinkRef(*found.link));
  // Optional members are left out when empty, so the reader of a job has to expect them to be
  // missing.
  if (std::string po = cut(qStr(*order, "po"), 25); !po.empty()) job.set("poNumber", po);
  std::string memo = "Work order #" + qStr(*order, "no");
  if (qStr(inv, "source") == "Key order") memo += " (key order)";
  if (std::string tech = qStr(inv, "tech"); !tech.empty()) memo += " - " + tech;
  job.set("memo", memo);
  if (!billTo.isNull()) job.set("billTo", billTo);
  if (!taxItem.isNull()) job.set("salesTaxItem", taxItem);
  // Follows the exemption alone; the invoice's taxable mark only affects the lines.
  job.set("customerTaxCode", exempt ? "Non" : "Tax");
  job.set("lines", std::move(outLines));
  job.set("subtotal", qbDollars(subtotal));
  job.set("tax", qbDollars(tax));
  job.set("total", qbDollars(total));
  if (!payment.isNull()) job.set("payment", std::move(payment));
  return job;
}

}  // namespace tessary::zuriredu
