// The Sage Accounting adapter's shared pieces (the business header, errors, paged lists, contacts,
// item accounts, the no-tax rate) and its sales side: customers, invoices and receipts.
#include "accountingsync/source/sageacct.h"

#include "accountingsync/source/config.h"
#include "accountingsync/source/frame.h"
#include "accountingsync/source/oauth.h"
#include "accountingsync/source/payref.h"
#include "accountingsync/source/qbo.h"
#include "accountingsync/source/xmlnode.h"
#include "shared/core/text.h"
#include "shared/core/unicode.h"
#include "shared/core/utf8.h"

namespace tessary::acctsync {
namespace {

constexpr int kPageCap = 500;  // pages below this are read

std::string sageBase() { return baseAddr("sageacct.api") + "/v3.1"; }

// Form encoding in key order (the map's).
std::string encoded(const SageAcct::Query& q) {
  // The separator goes in only once `s` holds something, so there is none before the first pair.
  // Key and value are escaped one at a time, because an `&` or `=` inside a searched name would
  // otherwise read as the start of another parameter.
  std::string s;
  for (const auto& [k, v] : q) {
    if (!s.empty()) s += '&';
    s += text::queryEscape(k) + "=" + text::queryEscape(v);
  }
  return s;
}

// Anything but a list gives an empty vector and entries that aren't objects are dropped, so
// callers can read members without checking each row.
std::vector<json::Value> objectsOf(const json::Value& list) {
  std::vector<json::Value> out;
  if (!list.isArray()) return out;
  for (const auto& r : list.array()) {
    if (r.isObject()) out.push_back(r);
  }
  return out;
}

// Shared by the invoice and bill readers, so money in and money out both arrive as type "Payment".
std::vector<LinkedPay> allocations(const json::Value& v) {
  std::vector<LinkedPay> out;
  for (const auto& p : objectsOf(v["payments_allocations"])) {
    LinkedPay lp;
    lp.Type = "Payment";
    lp.Amount = qf(p, {"amount"});
    lp.Date = qs(p, {"date"});
    lp.Ref = qs(p, {"reference"});
    lp.ID = qs(p, {"id"});
    out.push_back(std::move(lp));
  }
  return out;
}

// The item's kind and Sage id, from "product:7" or "service:9"; the kind is "" otherwise.
std::pair<std::string, std::string> kindAndId(const std::string& listID) {
  // Only the first colon splits, and the id may come out empty: "product:" gives {"product", ""},
  // which is why itemAccount tests both halves. A tax rate's listID carries no such prefix and
  // gives no kind.
  std::size_t colon = listID.find(':');
  if (colon == std::string::npos) return {"", ""};
  std::string kind = listID.substr(0, colon);
  if (kind != "product" && kind != "service") return {"", ""};
  return {kind, listID.substr(colon + 1)};
}

}  // namespace

// Members are set exactly as given, empty strings included. A member that Sage should not receive
// at all has to be left out here and set afterwards under a condition, as the callers do with
// addresses and tax rates.
json::Value sobj(std::initializer_list<std::pair<const char*, json::Value>> members) {
  json::Value v = json::Value::newObject();
  for (const auto& [k, m] : members) v.set(k, m);
  return v;
}

std::string firstNonBlank(const std::string& a, const std::string& b) {
  if (!text::trimSpace(a).empty()) return a;
  // A `b` of nothing but spaces comes back as "", so callers can chain calls and test the result
  // with empty().
  return text::trimSpace(b).empty() ? "" : b;
}

json::Value sageAddr(const json::Value& a) {
  return addrAs(a, {"address_line_1", "address_line_2", "city", "region", "postal_code"});
}

std::string sageReference(const std::string& text, const std::string& memo) {
  return withRefWithin(text, memo, kSageRef);
}

// Installed as the adapter's errText. The status plays no part, only the body does: one entry with
// `$message` "is required" and `$source` "date" gives "is required (date)".
std::string sageErr(int, const std::string& body) {
  auto v = json::parse(body);
  if (!v || !v->isArray()) return "";
  std::string joined;
  for (const auto& e : v->array()) {
    if (!joined.empty()) joined += "; ";
    joined += qs(e, {"$message"});
    if (std::string src = qs(e, {"$source"}); !src.empty()) joined += " (" + src + ")";
  }
  return joined;
}

// Reads search rows, single look-ups and the answer to a new invoice alike. RefNumber comes from
// `reference` alone, so an invoice that FindInvoices matched by its `invoice_number` can show a
// different RefNumber from the one searched for.
InvInfo sageInvoice(const json::Value& v) {
  InvInfo i;
  i.ID = qs(v, {"id"});
  i.RefNumber = qs(v, {"reference"});
  i.Date = qs(v, {"date"});
  i.Memo = qs(v, {"notes"});
  i.Customer = {qs(v, {"contact", "id"}), qs(v, {"contact", "displayed_as"})};
  i.Subtotal = qf(v, {"net_amount"});
  i.Tax = qf(v, {"tax_amount"});
  i.Total = qf(v, {"total_amount"});
  i.Balance = qnum(v, {"outstanding_amount"});
  i.Voided = qs(v, {"status", "id"}) == "VOID";
  // A void invoice owes nothing, whatever outstanding amount the answer still shows.
  if (i.Voided) i.Balance = 0;
  i.Payments = allocations(v);
  return i;
}

BillInfo sageBill(const json::Value& v) {
  BillInfo b;
  b.ID = qs(v, {"id"});
  // The vendor's own number is the bill's RefNumber, while Sage's `reference` becomes the memo
  // below. This mirrors AddBill, which writes the two the same way round; change one and the other
  // must follow.
  b.RefNumber = qs(v, {"vendor_reference"});
  b.Date = qs(v, {"date"});
  b.Vendor = {qs(v, {"contact", "id"}), qs(v, {"contact", "displayed_as"})};
  b.Amount = qf(v, {"total_amount"});
  b.Open = qnum(v, {"outstanding_amount"});
  b.Memo = firstNonBlank(qs(v, {"reference"}), qs(v, {"notes"}));
  b.Voided = qs(v, {"status", "id"}) == "VOID";
  if (b.Voided) b.Open = 0;
  b.Payments = allocations(v);
  return b;
}

Status sagePickBusiness(TokenSet& t) {
  // The set is stored first because the caller below is given only the provider's name, not `t`.
  // The business found afterwards is written to `t` alone, so storing it is left to whoever
  // called.
  if (auto st = saveTokens("sageacct", t); !st) return st;
  ApiCaller api{.prov = "sageacct"};
  json::Value out;
  // No business header is set on this caller, since the business is what the request is meant to
  // find out.
  auto r = api.call("GET", sageBase() + "/businesses", nullptr, &out);
  if (r.error) return fail(*r.error);
  if (!out.isArray() || out.size() == 0) return failMsg("no Sage business was allowed");
  // `pick` points into `out`, so `out` has to stay unchanged until the id and name are copied.
  // With businesses A, B (lead) and C (lead) the loop ends on C; with no lead it stays on A.
  const json::Value* pick = &out.at(0);
  for (const auto& b : out.array()) {
    if (qs(b, {"is_lead"}) == "true") pick = &b;
  }
  t.Tenant = qs(*pick, {"id"});
  t.TenantName = qs(*pick, {"name"});
  return ok();
}

SageAcct::SageAcct(std::string business, std::string bizName)
    : business_(std::move(business)), bizName_(std::move(bizName)), base_(sageBase()) {
  api_.prov = "sageacct";
  // The header is worked out from the token set in use at each request, not from `business_`,
  // which only Company uses for its path.
  api_.headers = [](const TokenSet& t) {
    return std::vector<std::pair<std::string, std::string>>{{"X-Business", t.Tenant}};
  };
  api_.errText = sageErr;
}

Result<std::unique_ptr<Acct>> newSageAcct() {
  auto t = freshToken("sageacct");
  if (!t) return fail(t.error());
  // A sign-in whose business look-up failed has no business to post to yet.
  if (t->Tenant.empty()) {
    return fail(ErrOffline, std::string("not connected to Sage Accounting yet - click Connect on the ") + kName + " page");
  }
  return std::unique_ptr<Acct>(std::make_unique<SageAcct>(t->Tenant, t->TenantName));
}

void registerSageAcct() {
  setAcctOpener("sageacct", [](const Config&) { return newSageAcct(); });
  setTenantPicker("sageacct", sagePickBusiness);
}

// Success doesn't mean there is something to read, since the value may be null. Look-ups therefore
// test isObject() and posts test for an id before using the answer.
Result<json::Value> SageAcct::send(const std::string& method, const std::string& path, const json::Value* body) {
  json::Value out;
  auto r = api_.call(method, base_ + "/" + path, body, &out);
  if (r.error) return fail(*r.error);
  return out;
}

Result<std::vector<json::Value>> SageAcct::all(const std::string& collection, Query q) {
  // `q` is this method's own copy, and both paging keys are overwritten in it, so values a caller
  // gives for them have no effect.
  q["items_per_page"] = "200";
  std::vector<json::Value> out;
  // Pages count from 1, so the loop makes at most 499 requests, or 99,800 entries at 200 a page. A
  // list of 450 takes three requests: 200, 200 and 50.
  for (int page = 1; page < kPageCap; ++page) {
    q["page"] = std::to_string(page);
    auto a = send("GET", collection + "?" + encoded(q), nullptr);
    if (!a) return fail(a.error());
    // An answer without an `$items` list counts as an empty page, which ends the read with what
    // was gathered so far, even when a next page is named.
    auto items = objectsOf((*a)["$items"]);
    out.insert(out.end(), items.begin(), items.end());
    // Only the presence of a next page counts: its address is never followed.
    if (qs(*a, {"$next"}).empty() || items.empty()) return out;
  }
  logf("Sage Accounting: the list " + collection + " was cut after " + std::to_string(kPageCap - 1) +
       " pages; the rest of it wasn't read");
  return out;
}

// Sage's search only narrows the list; the whole name must then match, ignoring case. "Acme" finds
// "ACME" but not "Acme Roofing", and the first match wins when several contacts share a name.
Result<std::optional<QbRef>> SageAcct::findContact(const std::string& name, const std::string& type) {
  auto rows = all("contacts", {{"search", name}, {"contact_type_id", type}, {"attributes", "name"}});
  if (!rows) return fail(rows.error());
  for (const auto& c : *rows) {
    std::string n = firstNonBlank(qs(c, {"name"}), qs(c, {"displayed_as"}));
    if (text::equalFold(n, name)) return std::optional<QbRef>(QbRef{qs(c, {"id"}), n});
  }
  return std::optional<QbRef>();
}

Result<QbRef> SageAcct::addContact(const std::string& type, const std::string& name, const std::string& person,
                                   const std::string& phone, const std::string& email, const json::Value& address) {
  json::Value types = json::Value::newArray();
  types.push(type);
  json::Value c = sobj({{"name", cut(name, kSageName)}, {"contact_type_ids", types}});
  if (json::Value a = sageAddr(address); a.isObject()) c.set("main_address", a);
  // The contact person is sent when any one of the three details is known. With only an email
  // given, the person takes the contact's own name so that the entry isn't nameless.
  if (!person.empty() || !phone.empty() || !email.empty()) {
    c.set("main_contact_person", sobj({{"name", firstNonBlank(person, name)}, {"telephone", phone}, {"email", email}}));
  }
  json::Value body = sobj({{"contact", c}});
  auto a = send("POST", "contacts", &body);
  if (!a) return fail(a.error());
  // Later invoices and bills are tied to the contact by this id, so an answer without one counts
  // as a failure even though the request itself went through.
  if (qs(*a, {"id"}).empty()) return failMsg("Sage Accounting didn't send the contact back");
  return QbRef{qs(*a, {"id"}), firstNonBlank(qs(*a, {"name"}), name)};
}

Result<std::string> SageAcct::itemAccount(const std::string& listID) {
  if (!salesAcc_) salesAcc_.emplace();
  // The map is shared with readItems, which fills it for the listed items. A stored "" is an
  // answer too: an item known to have no account isn't asked for again.
  if (auto it = salesAcc_->find(listID); it != salesAcc_->end()) return it->second;
  auto [kind, id] = kindAndId(listID);
  if (kind.empty() || id.empty()) return std::string();
  // The kind's plural is the collection, so "product:7" asks for products/7.
  auto a = send("GET", kind + "s/" + text::segmentEscape(id), nullptr);
  if (!a) {
    // Not reported here (the invoice fails naming the item), unless the provider is offline.
    if (isOffline(a.error())) return fail(a.error());
    // Nothing is stored after a failed read, so the next invoice line with this item asks again.
    return std::string();
  }
  std::string acc = qs(*a, {"sales_ledger_account", "id"});
  (*salesAcc_)[listID] = acc;
  return acc;
}

// Text that doesn't parse as a number, or a number with no double value, counts as not zero
// through value_or(1). "0.0" is therefore a no-tax rate, while "20" or an unreadable percentage is
// not.
bool sageZeroRate(const json::Value& rate) {
  auto n = json::Value::number(text::trimAscii(qs(rate, {"percentage"})));
  return n && n->asDouble().value_or(1) == 0;
}

Result<std::string> SageAcct::noTaxRate() {
  // readItems may already have set this while reading the lists, in which case no request is made.
  if (!noTax_.empty()) return noTax_;
  auto rows = all("tax_rates");
  if (!rows) {
    if (isOffline(rows.error())) return fail(rows.error());
    return std::string();
  }
  for (const auto& r : *rows) {
    if (sageZeroRate(r)) {
      noTax_ = qs(r, {"id"});
      break;
    }
  }
  return noTax_;
}

Result<std::pair<std::string, std::string>> SageAcct::Company() {
  auto a = send("GET", "businesses/" + text::segmentEscape(business_), nullptr);
  if (!a) return fail(a.error());
  return std::pair{firstNonBlank(qs(*a, {"name"}), bizName_), std::string("Sage Accounting")};
}

Result<std::optional<QbRef>> SageAcct::FindCustomer(const std::string& name) {
  // The name is cut to the same 100 as addContact uses, so a longer customer name is found again
  // under the shortened form it was created with.
  return findContact(cut(name, kSageName), "CUSTOMER");
}

Result<QbRef> SageAcct::AddCustomer(const json::Value& job) {
  // Trimming removes the stray space left when one of the two names is missing. The joined name is
  // used only when the job gives no contact.
  std::string names(text::trimSpace(job.memberText("firstName") + " " + job.memberText("lastName")));
  return addContact("CUSTOMER", job.memberText("name"), firstNonBlank(job.memberText("contact"), names),
                    job.memberText("phone"), job.memberText("email"), job["billTo"]);
}

Result<std::vector<InvInfo>> SageAcct::FindInvoices(const std::string& refNumber) {
  auto rows = all("sales_invoices", {{"search", refNumber}, {"attributes", "all"}});
  if (!rows) return fail(rows.error());
  std::vector<InvInfo> out;
  for (const auto& r : *rows) {
    // The search can return near matches, so one of the two numbers must equal the wanted one
    // exactly. Void invoices are left out, so a voided one doesn't count as the job's posted
    // invoice.
    bool carries = qs(r, {"reference"}) == refNumber || qs(r, {"invoice_number"}) == refNumber;
    if (carries && qs(r, {"status", "id"}) != "VOID") out.push_back(sageInvoice(r));
  }
  return out;
}

Result<std::optional<InvInfo>> SageAcct::GetInvoice(const std::string& id) {
  auto a = send("GET", "sales_invoices/" + text::segmentEscape(id), nullptr);
  if (!a) return fail(a.error());
  // No object means no such invoice, which is kept apart from a failed request. Unlike
  // FindInvoices, this also returns a void invoice, with Voided set.
  if (!a->isObject()) return std::optional<InvInfo>();
  return std::optional<InvInfo>(sageInvoice(*a));
}

// All lines are built and checked before the single POST, so a line that fails leaves no half-made
// invoice in Sage. The customer must already have a Sage contact id in its listID.
Result<InvInfo> SageAcct::AddInvoice(const json::Value& job) {
  std::string taxRate;
  QbRef taxItem = refFrom(job["salesTaxItem"]);
  if ((!taxItem.listID.empty() || !taxItem.fullName.empty()) && job.memberText("customerTaxCode") != "Non") {
    // readItems lists each tax rate under its bare Sage id, so this listID can be sent as
    // `tax_rate_id` unchanged.
    taxRate = taxItem.listID;
  }
  json::Value lines = json::Value::newArray();
  const json::Value& jl = job["lines"];
  for (std::size_t n = 0; jl.isArray() && n < jl.size(); ++n) {
    const json::Value& l = jl.at(n);
    const json::Value& item = l["item"];
    std::string listID = item.memberText("listID");
    json::Value line = sobj({{"description", cut(firstNonBlank(l.memberText("desc"), item.memberText("fullName")), kSageDesc)},
                             {"quantity", numberOf(l, "qty")},
                             {"unit_price", numberOf(l, "rate")}});
    // Sets `product_id` or `service_id`. A listID with neither prefix gets no link, and the empty
    // account that follows from it stops the invoice just below.
    if (auto [kind, id] = kindAndId(listID); !kind.empty()) line.set(kind + "_id", id);
    auto account = itemAccount(listID);
    if (!account) return fail(account.error());
    if (account->empty()) {
      return failMsg("the item " + firstNonBlank(item.memberText("fullName"), listID) +
                     " has no sales account in Sage Accounting - set one on the item in Sage");
    }
    line.set("ledger_account_id", *account);
    // The job's rate applies only to a taxable line on a taxed job. Every other line is given the
    // 0 % rate explicitly, and when no such rate is found the member is left off altogether.
    if (l.memberBool("taxable") && !taxRate.empty()) {
      line.set("tax_rate_id", taxRate);
    } else {
      auto none = noTaxRate();
      if (!none) return fail(none.error());
      if (!none->empty()) line.set("tax_rate_id", *none);
    }
    lines.push(line);
  }
  std::string po = job.memberText("poNumber");
  // A PO number of 4417 with the memo "Deck" becomes "PO / job # 4417", a line break, then "Deck".
  std::string notes = po.empty() ? job.memberText("memo") : "PO / job # " + po + "\n" + job.memberText("memo");
  json::Value inv = sobj({{"contact_id", job["customer"].memberText("listID")},
                          {"date", job.memberText("txnDate")},
                          {"reference", cut(job.memberText("refNumber"), kSageRef)},
                          {"notes", cut(notes, kSageNotes)},
                          {"invoice_lines", lines}});
  if (json::Value a = sageAddr(job["billTo"]); a.isObject()) inv.set("main_address", a);
  json::Value body = sobj({{"sales_invoice", inv}});
  auto got = send("POST", "sales_invoices", &body);
  if (!got) return fail(got.error());
  if (qs(*got, {"id"}).empty()) return failMsg("Sage Accounting didn't send the invoice back");
  // The result is read from Sage's answer, so tax, total and balance are Sage's own figures rather
  // than sums made from the job.
  return sageInvoice(*got);
}

// Receipts and vendor payments both end here; the transaction type already set in `payment` tells
// Sage which one it is.
Result<std::string> SageAcct::postPayment(const json::Value& payment) {
  json::Value body = sobj({{"contact_payment", payment}});
  auto got = send("POST", "contact_payments", &body);
  if (!got) return fail(got.error());
  if (qs(*got, {"id"}).empty()) return failMsg("Sage Accounting didn't send the payment back");
  return qs(*got, {"id"});
}

// Both callers pass the same rounded amount they send as the payment's total, so the whole payment
// is allocated and no part is left on account.
json::Value sageAllocation(const std::string& artefact, double amount) {
  json::Value a = json::Value::newArray();
  a.push(sobj({{"artefact_id", artefact}, {"amount", amount}}));
  return a;
}

Result<std::string> SageAcct::AddPayment(const QbRef& customer, const InvInfo& inv, const json::Value& pay,
                                         const std::optional<QbRef>& deposit) {
  if (!deposit || (deposit->listID.empty() && deposit->fullName.empty())) {
    return failMsg(std::string("no bank account is picked for payments to go into - pick one on the ") + kName + " page");
  }
  // Rounded once and used for both the total and the allocation, so the two can't differ by a
  // fraction of a cent: 33.3333 is sent as 33.33 in both places.
  double amount = dollarsToTheCent(numberOf(pay, "amount"));
  // A payment keeps no memo: its reference carries the job's, so that a posting cut short is found.
  json::Value p = sobj({{"transaction_type_id", "CUSTOMER_RECEIPT"},
                        {"contact_id", firstNonBlank(inv.Customer.listID, customer.listID)},
                        {"bank_account_id", deposit->listID},
                        {"date", pay.memberText("txnDate")},
                        {"total_amount", amount},
                        {"reference", sageReference(methodWord(pay), pay.memberText("memo"))},
                        {"allocated_artefacts", sageAllocation(inv.ID, amount)}});
  // The method is optional; an empty id is left out rather than sent.
  if (std::string m = refFrom(pay["methodRef"]).listID; !m.empty()) p.set("payment_method_id", m);
  return postPayment(p);
}

}  // namespace tessary::acctsync
