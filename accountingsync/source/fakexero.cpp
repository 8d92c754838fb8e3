/*
 * Answers the requests of a client under test as Xero would, from records held in book_. The HTTP
 * server calls handle, which deals with tokens, sign-in and the tenant header, then passes
 * accounting calls to api; that either filters stored rows or hands a posted document to
 * postInvoice or putPayment. Tests fill book_ through add and look at the outcome through rows,
 * sent and wheres. The two sides share book_ and nextId_, so test-side calls that touch the
 * records take the server's lock first, while insert and byId take none themselves. Failures set
 * status and return a body in the validation error shape.
 */
#include "accountingsync/source/fakexero.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>

#include "shared/core/unicode.h"

namespace tessary::acctsync::testing {
namespace {

// Text that doesn't parse becomes a null value rather than an error, so a caller can't tell it
// from a literal null.
json::Value J(std::string_view text) { return json::parse(text).value_or(json::Value()); }
// A missing field or a number sent as text counts as 0.
double num(const json::Value& v) { return v.isNumber() ? v.asDouble().value_or(0) : 0; }
// Rounds to two decimals, halves away from zero: 0.125 becomes 12.5, then 13, then 0.13.
double cents(double v) { return std::round(v * 100) / 100; }

// Puts all the messages into one element, so a client finds them at
// Elements[0].ValidationErrors[i].Message. The result is already encoded text; api wraps it in a
// string value, and handle writes strings out unquoted.
std::string invalid(const std::vector<std::string>& messages) {
  json::Value errs = json::Value::newArray();
  for (const auto& m : messages) {
    json::Value e = json::Value::newObject();
    e.set("Message", m);
    errs.push(e);
  }
  json::Value el = json::Value::newObject();
  el.set("ValidationErrors", errs);
  json::Value els = json::Value::newArray();
  els.push(el);
  json::Value v = json::Value::newObject();
  v.set("ErrorNumber", 10);
  v.set("Type", "ValidationException");
  v.set("Message", "A validation exception occurred");
  v.set("Elements", els);
  return json::encode(v);
}

// One condition of a `where` filter: a dotted field and the value it must have.
struct Cond {
  std::string field, value;
};

// Reads Field=="text", Field==guid("text") and Field==DateTime(y,m,d) joined by " AND "; a
// backslash escapes the next character. None when the filter doesn't read.
std::optional<std::vector<Cond>> parseWhere(std::string_view w) {
  // An empty filter gives an empty list of conditions, which matches every row.
  std::vector<Cond> out;
  std::size_t i = 0;
  while (i < w.size()) {
    std::size_t eq = w.find("==", i);
    if (eq == std::string_view::npos) return std::nullopt;
    // Everything up to the == is the field name, taken as it stands:
    // Contact.ContactID==guid("abc") gives the field Contact.ContactID and the value abc.
    Cond c{std::string(w.substr(i, eq - i)), ""};
    i = eq + 2;
    bool guid = w.substr(i).starts_with("guid(");
    if (guid) i += 5;
    if (w.substr(i).starts_with("DateTime(")) {
      std::size_t end = w.find(')', i);
      if (end == std::string_view::npos) return std::nullopt;
      int y = 0, m = 0, d = 0;
      if (std::sscanf(std::string(w.substr(i + 9, end - i - 9)).c_str(), "%d,%d,%d", &y, &m, &d) != 3) return std::nullopt;
      char buf[16];
      // The date is padded to the form fieldText returns, since matches compares plain text:
      // DateTime(2024,3,5) becomes 2024-03-05.
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
      c.value = buf;
      i = end + 1;
    } else {
      if (i >= w.size() || w[i] != '"') return std::nullopt;
      ++i;
      bool closed = false;
      while (i < w.size()) {
        char ch = w[i++];
        // An escaped character is added without being looked at, so \" puts a quote into the value
        // instead of ending it.
        if (ch == '\\' && i < w.size()) {
          c.value += w[i++];
        } else if (ch == '"') {
          closed = true;
          break;
        } else {
          c.value += ch;
        }
      }
      if (!closed) return std::nullopt;
      if (guid) {
        if (i >= w.size() || w[i] != ')') return std::nullopt;
        ++i;
      }
    }
    out.push_back(std::move(c));
    if (i >= w.size()) break;
    // Conditions can only be joined by AND in capitals with one space on either side; anything
    // else after a value makes the whole filter unreadable.
    if (w.substr(i, 5) != " AND ") return std::nullopt;
    i += 5;
  }
  return out;
}

std::string fieldText(const json::Value& row, const std::string& field) {
  // A posted invoice's Date is overwritten with the /Date(...)/ form, so the day is read from
  // DateString: 2024-03-05T00:00:00 is cut to 2024-03-05. A row put in by add needs a DateString
  // too if it is to be found by date.
  if (field == "Date") return row.memberText("DateString").substr(0, 10);
  std::size_t dot = field.find('.');
  // Goes one level down, splitting at the first dot: Contact.ContactID reads ContactID inside the
  // row's Contact.
  if (dot != std::string::npos) return row[field.substr(0, dot)].memberText(field.substr(dot + 1));
  return row.memberText(field);
}

// All conditions must hold. Values are compared as text, and only the field called exactly Name
// ignores case; Contact.Name does not.
bool matches(const json::Value& row, const std::vector<Cond>& conds) {
  for (const auto& c : conds) {
    std::string v = fieldText(row, c.field);
    // Xero compares names without regard to letter case.
    if (c.field == "Name" ? !text::equalFold(v, c.value) : v != c.value) return false;
  }
  return true;
}

// Turns a day into milliseconds since 1970 at midnight UTC: 1970-01-02 gives
// /Date(86400000+0000)/. Text that doesn't read as year-month-day gives an empty string.
std::string msDate(const std::string& day) {
  int y = 0;
  unsigned m = 0, d = 0;
  if (std::sscanf(day.c_str(), "%d-%u-%u", &y, &m, &d) != 3) return "";
  auto days = std::chrono::sys_days(std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d});
  long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(days.time_since_epoch()).count();
  return "/Date(" + std::to_string(ms) + "+0000)/";
}

// Compares whole entries, so INV-1 isn't found in a list holding only INV-10. Spaces around the
// commas are not trimmed.
bool inList(const std::string& csv, const std::string& v) {
  std::size_t i = 0;
  while (i <= csv.size()) {
    std::size_t c = csv.find(',', i);
    if (csv.substr(i, c == std::string::npos ? std::string::npos : c - i) == v) return true;
    if (c == std::string::npos) break;
    i = c + 1;
  }
  return false;
}

// Even a single record is answered as an array under the collection's name, so clients read its
// first entry.
json::Value wrap(const std::string& list, std::vector<json::Value> rows) {
  json::Value a = json::Value::newArray();
  for (auto& r : rows) a.push(std::move(r));
  json::Value v = json::Value::newObject();
  v.set(list, a);
  return v;
}

// The field that holds each kind's id. Tax rates have no separate id and go by their TaxType.
// insert looks the kind up with at(), so a kind not listed here throws.
const std::map<std::string, std::string>& idKeys() {
  static const std::map<std::string, std::string> m = {{"Contacts", "ContactID"}, {"Invoices", "InvoiceID"},
                                                       {"Items", "ItemID"},       {"TaxRates", "TaxType"},
                                                       {"Accounts", "AccountID"}};
  return m;
}

}  // namespace

// The handler captures this and may run as soon as http_ exists, so everything it reads must be
// initialised before that member.
FakeXero::FakeXero(const std::filesystem::path& dir, std::string tenant)
    : tenant_(std::move(tenant)),
      connections_(J(R"([{"tenantId":"tenant-1","tenantType":"ORGANISATION","tenantName":"Fake Locks Ltd"}])")),
      http_(dir, [this](const Hit& h, int& status, std::string& body, web::Headers& out) { handle(h, status, body, out); }) {}

// Hands back a copy, so a test can go on reading it after the lock is released and later requests
// don't change it.
std::vector<json::Value> FakeXero::rows(const std::string& kind) const {
  auto lock = http_.lock();
  auto it = book_.find(kind);
  return it == book_.end() ? std::vector<json::Value>{} : it->second;
}

void FakeXero::add(const std::string& kind, json::Value row) {
  auto lock = http_.lock();
  insert(kind, std::move(row));
}

// The caller must already hold the lock. One counter serves all kinds and payments too, so the
// numbers don't restart per kind: Contacts-1 may be followed by Invoices-2 and pay-3. A given id
// is kept without a check for duplicates. Adding a row can move the others of its kind, so a
// pointer from byId must not be used after an insert into the same kind.
void FakeXero::insert(const std::string& kind, json::Value row) {
  std::string key = idKeys().at(kind);
  if (row.memberText(key).empty()) row.set(key, kind + "-" + std::to_string(nextId_++));
  if (kind == "Contacts" && row.memberText("ContactStatus").empty()) row.set("ContactStatus", "ACTIVE");
  book_[kind].push_back(std::move(row));
}

void FakeXero::organisation(const std::string& name) {
  auto lock = http_.lock();
  orgName_ = name;
}
void FakeXero::connections(json::Value list) {
  auto lock = http_.lock();
  connections_ = std::move(list);
}

// Searches from the newest request backwards. The result is null when no request matches, and also
// when the body isn't JSON.
json::Value FakeXero::sent(const std::string& method, const std::string& suffix) const {
  auto hits = http_.hits();
  for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
    if (it->method == method && it->path.ends_with(suffix)) return J(it->body);
  }
  return {};
}

std::vector<std::string> FakeXero::wheres(const std::string& suffix) const {
  std::vector<std::string> out;
  for (const auto& h : http_.hits()) {
    // A request without a filter adds an empty string, so the entries stay in step with the
    // requests.
    if (h.path.ends_with(suffix)) out.push_back(h.query.count("where") ? h.query.at("where") : "");
  }
  return out;
}

// Returns a pointer into book_, so edits through it change the stored record. With duplicate ids
// the first one wins.
json::Value* FakeXero::byId(const std::string& kind, const std::string& idKey, const std::string& id) {
  for (auto& r : book_[kind]) {
    if (r.memberText(idKey) == id) return &r;
  }
  return nullptr;
}

void FakeXero::handle(const Hit& h, int& status, std::string& body, web::Headers&) {
  // Comes before the bearer check because a client asking for a token has none yet. The counter
  // makes each answer different (acc-1 with ref-1, then acc-2 with ref-2), so a test can see which
  // one the client uses.
  if (h.path == "/connect/token") {
    ++tokens_;
    json::Value a = json::Value::newObject();
    a.set("access_token", "acc-" + std::to_string(tokens_));
    a.set("refresh_token", "ref-" + std::to_string(tokens_));
    a.set("expires_in", 1800);
    body = json::encode(a);
    return;
  }
  // Only the start of the token is checked, so one issued earlier keeps working after a refresh.
  if (!h.headers.get("Authorization").starts_with("Bearer acc-")) {
    status = 401;
    body = R"({"Title":"Unauthorized","Detail":"TokenExpired"})";
    return;
  }
  // Sits before the tenant check, as a client learns its tenant id from this list.
  if (h.path == "/connections") {
    body = json::encode(connections_);
    return;
  }
  const std::string prefix = "/api.xro/2.0/";
  if (!h.path.starts_with(prefix)) {
    status = 404;
    return;
  }
  if (h.headers.get("Xero-tenant-id") != tenant_) {
    status = 403;
    body = R"({"Title":"Forbidden","Detail":"AuthenticationUnsuccessful"})";
    return;
  }
  json::Value v = api(h, h.path.substr(prefix.size()), status);
  // Null gives an empty body. A string is error text that is already encoded; encoding it again
  // would send it as one quoted string.
  body = v.isNull() ? "" : v.isString() ? v.str() : json::encode(v);
}

json::Value FakeXero::api(const Hit& h, const std::string& seg, int& status) {
  std::vector<Cond> conds;
  // The filter is read before the request is routed, so an unreadable one is a 400 whatever the
  // path or method.
  if (auto w = h.query.find("where"); w != h.query.end()) {
    auto c = parseWhere(w->second);
    if (!c) {
      status = 400;
      return json::Value(invalid({"The where filter doesn't read: " + w->second}));
    }
    conds = *c;
  }
  if (h.method == "GET" && seg == "Organisation") {
    std::vector<json::Value> orgs;
    // The name goes through the encoder so that quotes or backslashes in it can't break the JSON.
    if (!orgName_.empty()) orgs.push_back(J("{\"Name\":" + json::encode(json::Value(orgName_)) + "}"));
    return wrap("Organisations", orgs);
  }
  if (h.method == "GET" && (seg == "Contacts" || seg == "Items" || seg == "TaxRates" || seg == "Accounts")) {
    std::vector<json::Value> out;
    for (const auto& r : book_[seg]) {
      if (matches(r, conds)) out.push_back(r);
    }
    if (auto p = h.query.find("page"); p != h.query.end()) {
      // Pages count from 1 and hold 100 rows, cut after filtering: page 2 is rows 100 to 199 of
      // the matches. A page past the end is an empty list, which tells a client to stop.
      std::size_t page = std::stoul(p->second), from = (page - 1) * 100;
      std::vector<json::Value> cut;
      for (std::size_t i = from; i < out.size() && i < from + 100; ++i) cut.push_back(out[i]);
      out = cut;
    }
    return wrap(seg, out);
  }
  if (h.method == "GET" && seg == "Invoices") {
    std::vector<json::Value> out;
    // An absent parameter reads as empty, and an empty one doesn't filter. Those given must all
    // match, along with the where conditions.
    auto q = [&](const char* k) { return h.query.count(k) ? h.query.at(k) : std::string(); };
    for (const auto& r : book_["Invoices"]) {
      if (!q("IDs").empty() && !inList(q("IDs"), r.memberText("InvoiceID"))) continue;
      if (!q("InvoiceNumbers").empty() && !inList(q("InvoiceNumbers"), r.memberText("InvoiceNumber"))) continue;
      if (!q("Statuses").empty() && !inList(q("Statuses"), r.memberText("Status"))) continue;
      if (matches(r, conds)) out.push_back(r);
    }
    return wrap("Invoices", out);
  }
  auto body = json::parse(h.body);
  if (!body || !body->isObject()) {
    status = 400;
    return json::Value(invalid({"The body doesn't read"}));
  }
  if (h.method == "POST" && seg == "Contacts") {
    json::Value c = (*body)["Contacts"].at(0);
    std::string name = c.memberText("Name");
    if (name.empty()) {
      status = 400;
      return json::Value(invalid({"The contact name must be given"}));
    }
    for (const auto& r : book_["Contacts"]) {
      // Names are unique without regard to case, and a contact's status makes no difference: Acme
      // is refused when ACME exists, even an archived one.
      if (text::equalFold(r.memberText("Name"), name)) {
        status = 400;
        return json::Value(invalid({"The contact name " + name + " is already assigned to another contact."}));
      }
    }
    insert("Contacts", c);
    // Answers with the stored row, not c, because insert filled in the id and status on its own
    // copy.
    return wrap("Contacts", {book_["Contacts"].back()});
  }
  if (h.method == "POST" && seg == "Invoices") return postInvoice((*body)["Invoices"].at(0), status);
  if (h.method == "PUT" && seg == "Payments") return putPayment((*body)["Payments"].at(0), status);
  status = 400;
  return json::Value(invalid({"unsupported " + h.method + " " + seg}));
}

// Checks the contact and every line before storing anything, and gathers all the errors into one
// answer. Only the first posted invoice reaches this method.
json::Value FakeXero::postInvoice(json::Value inv, int& status) {
  std::vector<std::string> errs;
  json::Value* contact = byId("Contacts", "ContactID", inv["Contact"].memberText("ContactID"));
  if (!contact) errs.push_back("The contact doesn't exist.");
  double sub = 0, tax = 0;
  for (const auto& l : inv["LineItems"].array()) {
    // A given LineAmount is used as it is; otherwise quantity times price is rounded per line: 1.5
    // at 2.25 is 3.375, so 3.38.
    double amount = l.find("LineAmount") ? num(l["LineAmount"]) : cents(num(l["Quantity"]) * num(l["UnitAmount"]));
    sub += amount;
    if (inv.memberText("Type") == "ACCPAY") {
      bool known = false;
      for (const auto& a : book_["Accounts"]) {
        // Only bills (ACCPAY) need a known account. A line that has an AccountCode is judged by it
        // alone; AccountID is used only when there is no code.
        known = known || (l.find("AccountCode") ? a.memberText("Code") == l.memberText("AccountCode")
                                                : a.memberText("AccountID") == l.memberText("AccountID"));
      }
      if (!known) errs.push_back("Account code '" + l.memberText("AccountCode") + "' is not a valid code for this document.");
    }
    if (inv.memberText("LineAmountTypes") == "Exclusive") {
      json::Value* rate = byId("TaxRates", "TaxType", l.memberText("TaxType"));
      if (!rate) {
        errs.push_back("The TaxType code '" + l.memberText("TaxType") + "' does not exist or cannot be used for this type of transaction.");
      } else {
        // Tax is added up unrounded and rounded once for the whole document: lines of 10 and 5.50
        // at 20 give 2 + 1.10, so TotalTax 3.10 and Total 18.60. With other LineAmountTypes no tax
        // is worked out and Total equals SubTotal.
        tax += amount * num((*rate)["EffectiveRate"]) / 100;
      }
    }
  }
  if (!errs.empty()) {
    status = 400;
    return json::Value(invalid(errs));
  }
  // The contact pointer can't be null here, since a missing contact has already returned an error.
  // The stored name replaces whatever the client sent.
  inv.set("Contact", J("{\"ContactID\":" + json::encode((*contact)["ContactID"]) + ",\"Name\":" +
                       json::encode((*contact)["Name"]) + "}"));
  inv.set("SubTotal", cents(sub));
  inv.set("TotalTax", cents(tax));
  inv.set("Total", cents(sub + tax));
  inv.set("AmountDue", cents(sub + tax));
  // Must be set before the next line, which replaces the plain day in Date that both are made
  // from.
  inv.set("DateString", inv.memberText("Date") + "T00:00:00");
  inv.set("Date", msDate(inv.memberText("Date")));
  inv.set("Payments", json::Value::newArray());
  insert("Invoices", inv);
  return wrap("Invoices", {book_["Invoices"].back()});
}

// Records a payment on the stored invoice itself. The inv pointer stays good to the end because
// nothing is added to Invoices on the way.
json::Value FakeXero::putPayment(const json::Value& p, int& status) {
  json::Value* inv = byId("Invoices", "InvoiceID", p["Invoice"].memberText("InvoiceID"));
  std::vector<std::string> errs;
  if (!inv) errs.push_back("Invoice could not be found");
  if (!byId("Accounts", "AccountID", p["Account"].memberText("AccountID"))) errs.push_back("Account must be valid.");
  double amount = num(p["Amount"]);
  // The small margin keeps floating-point error from refusing a payment of exactly the amount due.
  if (inv && amount > num((*inv)["AmountDue"]) + 0.001) {
    errs.push_back("Payment amount exceeds the amount outstanding on this document");
  }
  if (!errs.empty()) {
    status = 400;
    return json::Value(invalid(errs));
  }
  json::Value pay = json::Value::newObject();
  pay.set("PaymentID", "pay-" + std::to_string(nextId_++));
  pay.set("Amount", amount);
  pay.set("Date", msDate(p.memberText("Date")));
  pay.set("Reference", p["Reference"]);
  double due = cents(num((*inv)["AmountDue"]) - amount);
  inv->set("AmountDue", due);
  // Paying 40 of 100 leaves 60 and the status alone; another 60 brings it to 0 and marks the
  // invoice PAID.
  if (due <= 0) inv->set("Status", "PAID");
  json::Value pays = (*inv)["Payments"];
  pays.push(pay);
  inv->set("Payments", pays);
  return wrap("Payments", {pay});
}

}  // namespace tessary::acctsync::testing
