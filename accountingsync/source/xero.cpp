/*
 * Talks to Xero's accounting API on behalf of the sync: jobs come in as JSON, are reshaped into
 * Xero records, and the answers are turned into the shared InvInfo, BillInfo and QbRef types.
 * registerXero() hooks up the two entry points, the tenant picker used after sign-in and the
 * opener that builds a XeroAcct from a fresh token. Requests of a XeroAcct go through send(), and
 * those that write a record go through postOne() on top of it. The organisation must have been
 * picked before an account can be opened, since its id goes out as a header with the calls.
 */
#include "accountingsync/source/xero.h"

#include <chrono>
#include <cstdio>

#include "accountingsync/source/config.h"
#include "accountingsync/source/frame.h"
#include "accountingsync/source/oauth.h"
#include "accountingsync/source/payref.h"
#include "accountingsync/source/qbo.h"
#include "accountingsync/source/xmlnode.h"
#include "shared/core/text.h"
#include "shared/core/unicode.h"

namespace tessary::acctsync {
namespace {

// kNameLen limits contact names, invoice numbers and references; kDesc limits the description of
// an invoice line.
constexpr std::size_t kNameLen = 255, kDesc = 4000;

bool blank(std::string_view s) { return text::trimAscii(s).empty(); }

std::vector<LinkedPay> paymentsOf(const json::Value& v) {
  std::vector<LinkedPay> out;
  for (const auto& p : records(v, "Payments")) {
    LinkedPay lp;
    lp.Type = "Payment";
    lp.Amount = qf(p, {"Amount"});
    lp.Date = xdate(qs(p, {"Date"}));
    lp.Ref = qs(p, {"Reference"});
    lp.ID = qs(p, {"PaymentID"});
    out.push_back(std::move(lp));
  }
  return out;
}

// Prefers DateString and falls back to Date when that is missing or empty. xdate() brings either
// one to YYYY-MM-DD.
std::string dayOf(const json::Value& v) {
  std::string d = xdate(qs(v, {"DateString"}));
  return d.empty() ? xdate(qs(v, {"Date"})) : d;
}

// A deleted record is treated like a voided one, so xeroInvoice() and xeroBill() report nothing
// open on it.
bool voidedStatus(const json::Value& v) {
  std::string st = qs(v, {"Status"});
  return st == "VOIDED" || st == "DELETED";
}

json::Value phone(const char* type, const std::string& number) {
  return xobj({{"PhoneType", type}, {"PhoneNumber", number}});
}

}  // namespace

// Members keep the order given. The elements of an initializer_list are const, so the values are
// copied into the object and can't be moved.
json::Value xobj(std::initializer_list<std::pair<const char*, json::Value>> members) {
  json::Value v = json::Value::newObject();
  for (const auto& [k, m] : members) v.set(k, m);
  return v;
}

json::Value xlist(json::Value one) {
  json::Value a = json::Value::newArray();
  a.push(std::move(one));
  return a;
}

// The records of a list member of an answer, objects only.
std::vector<json::Value> records(const json::Value& answer, std::string_view list) {
  std::vector<json::Value> out;
  const json::Value& l = answer[list];
  // A missing or wrongly typed list reads as empty, so callers can loop over the result without
  // checking the answer's shape first.
  if (!l.isArray()) return out;
  for (const auto& r : l.array()) {
    if (r.isObject()) out.push_back(r);
  }
  return out;
}

// Gives a one-element array, or null when addrAs() finds no address. AddCustomer() tests for the
// array and leaves Addresses out otherwise.
json::Value xeroAddr(const json::Value& a) {
  json::Value out = addrAs(a, {"AddressLine1", "AddressLine2", "City", "Region", "PostalCode"});
  if (out.isNull()) return out;
  out.set("AddressType", "POBOX");
  return xlist(out);
}

// Makes a string literal for a where filter. A backslash goes before each quote and backslash, so
// Bob "B" Ray becomes "Bob \"B\" Ray"; without it a quote in a name would end the literal early.
std::string xeroQuoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Accepts two forms. "2024-03-05T00:00:00" is cut to its first ten characters, and
// "/Date(1709596800000+0000)/" is read as milliseconds since 1970, giving "2024-03-05" for both.
// Reading stops at the first character after the digits, so the offset isn't applied and the day
// is the UTC one.
std::string xdate(std::string_view s) {
  constexpr std::string_view head = "/Date(";
  if (!s.starts_with(head)) return std::string(s.substr(0, std::min<std::size_t>(10, s.size())));
  std::string_view rest = s.substr(head.size());
  std::size_t n = 0;
  if (n < rest.size() && (rest[n] == '-' || rest[n] == '+')) ++n;
  while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9') ++n;
  long long ms = 0;
  if (auto v = text::parseInt64(rest.substr(0, n))) ms = *v;
  // floor, not a plain cast, keeps times before 1970 on the right day: -1 ms belongs to
  // 1969-12-31, whereas rounding toward zero would give 1970-01-01.
  auto days = std::chrono::floor<std::chrono::days>(std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(ms)));
  std::chrono::year_month_day ymd{days};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return buf;
}

// Goes from the most specific text to the least: the validation messages of all elements joined
// with "; ", then Detail, then Message. A body that isn't a JSON object, or has none of these,
// gives "".
std::string xeroErr(int, const std::string& body) {
  auto v = json::parse(body);
  if (!v || !v->isObject()) return "";
  std::string joined;
  for (const auto& e : records(*v, "Elements")) {
    for (const auto& ve : records(e, "ValidationErrors")) {
      if (!joined.empty()) joined += "; ";
      joined += qs(ve, {"Message"});
    }
  }
  if (!joined.empty()) return joined;
  if (std::string d = qs(*v, {"Detail"}); !blank(d)) return d;
  if (std::string m = qs(*v, {"Message"}); !blank(m)) return m;
  return "";
}

InvInfo xeroInvoice(const json::Value& v) {
  InvInfo i;
  i.ID = qs(v, {"InvoiceID"});
  i.RefNumber = qs(v, {"InvoiceNumber"});
  i.Memo = qs(v, {"Reference"});
  i.Date = dayOf(v);
  i.Customer = {qs(v, {"Contact", "ContactID"}), qs(v, {"Contact", "Name"})};
  i.Subtotal = qf(v, {"SubTotal"});
  i.Tax = qf(v, {"TotalTax"});
  i.Total = qf(v, {"Total"});
  i.Balance = qnum(v, {"AmountDue"});
  i.Voided = voidedStatus(v);
  // Set after the AmountDue read above, so a voided invoice has no balance whatever amount the
  // answer carries.
  if (i.Voided) i.Balance = 0;
  i.Payments = paymentsOf(v);
  return i;
}

// Bills are read from the same record layout as invoices, hence InvoiceID and InvoiceNumber here;
// the contact becomes the vendor and AmountDue the open amount.
BillInfo xeroBill(const json::Value& v) {
  BillInfo b;
  b.ID = qs(v, {"InvoiceID"});
  b.RefNumber = qs(v, {"InvoiceNumber"});
  b.Memo = qs(v, {"Reference"});
  b.Date = dayOf(v);
  b.Vendor = {qs(v, {"Contact", "ContactID"}), qs(v, {"Contact", "Name"})};
  b.Amount = qf(v, {"Total"});
  b.Open = qnum(v, {"AmountDue"});
  b.Voided = voidedStatus(v);
  if (b.Voided) b.Open = 0;
  b.Payments = paymentsOf(v);
  return b;
}

// Takes the first connection of type ORGANISATION and skips other types. Tenant and TenantName are
// set in t after the save below, so the caller has to store t again to keep them.
Status xeroPickTenant(TokenSet& t) {
  // Has to come before the call: the ApiCaller is given just the provider's name, not t, so it
  // depends on the stored tokens.
  if (auto st = saveTokens("xero", t); !st) return st;
  ApiCaller api{.prov = "xero"};
  json::Value out;
  auto r = api.call("GET", baseAddr("xero.api") + "/connections", nullptr, &out);
  if (r.error) return fail(*r.error);
  for (std::size_t i = 0; out.isArray() && i < out.size(); ++i) {
    const json::Value& c = out.at(i);
    if (qs(c, {"tenantType"}) == "ORGANISATION") {
      t.Tenant = qs(c, {"tenantId"});
      t.TenantName = qs(c, {"tenantName"});
      return ok();
    }
  }
  return failMsg("no Xero organisation was allowed");
}

XeroAcct::XeroAcct(std::string tenant, std::string tenantName)
    : tenant_(std::move(tenant)), tenantNm_(std::move(tenantName)) {
  api_.prov = "xero";
  // The header takes the tenant from the token set passed in for the call, not from tenant_.
  api_.headers = [](const TokenSet& t) {
    return std::vector<std::pair<std::string, std::string>>{{"Xero-tenant-id", t.Tenant}};
  };
  api_.errText = xeroErr;
  base_ = baseAddr("xero.api") + "/api.xro/2.0";
}

// Fails with the token's own error when there is no usable sign-in, and with ErrOffline when there
// is one but no organisation was picked.
Result<std::unique_ptr<Acct>> newXero() {
  auto t = freshToken("xero");
  if (!t) return fail(t.error());
  // A sign-in whose organisation look-up failed has no organisation to post to yet.
  if (t->Tenant.empty()) {
    return fail(ErrOffline, std::string("not connected to Xero yet - click Connect on the ") + kName + " page");
  }
  return std::unique_ptr<Acct>(std::make_unique<XeroAcct>(t->Tenant, t->TenantName));
}

void registerXero() {
  setAcctOpener("xero", [](const Config&) { return newXero(); });
  setTenantPicker("xero", xeroPickTenant);
}

Result<json::Value> XeroAcct::send(const std::string& method, const std::string& segment, const Query& q,
                                   const json::Value* body) {
  std::string u = base_ + "/" + segment;
  // The first pair is joined with '?' and later ones with '&', as in "Invoices?IDs=1&page=2".
  // Names and values are both escaped, so a where filter may hold quotes, spaces and '='.
  char sep = '?';
  for (const auto& [k, v] : q) {
    u += sep + text::queryEscape(k) + "=" + text::queryEscape(v);
    sep = '&';
  }
  json::Value out;
  auto r = api_.call(method, u, body, &out);
  if (r.error) return fail(*r.error);
  return out;
}

// Wraps the record as {list: [record]} and unwraps the first record of the answer. A request that
// worked but returned no record gives a null value, not an error; callers check isNull() and word
// the failure themselves.
Result<json::Value> XeroAcct::postOne(const std::string& method, const std::string& list, const json::Value& record) {
  json::Value body = xobj({{list.c_str(), xlist(record)}});
  auto a = send(method, list, {}, &body);
  if (!a) return fail(a.error());
  auto got = records(*a, list);
  if (got.empty()) return json::Value();
  return got.front();
}

Result<std::vector<json::Value>> XeroAcct::getInvoices(const Query& q) {
  auto a = send("GET", "Invoices", q, nullptr);
  if (!a) return fail(a.error());
  return records(*a, "Invoices");
}

// An empty optional means that no such contact exists, while an error means that the look-up
// itself failed. Keep the two apart, or a failed request would look like a missing customer.
Result<std::optional<QbRef>> XeroAcct::findContact(const std::string& name) {
  auto a = send("GET", "Contacts", {{"where", "Name==" + xeroQuoted(name)}}, nullptr);
  if (!a) return fail(a.error());
  for (const auto& c : records(*a, "Contacts")) {
    // The answer is checked again here, ignoring letter case, and archived contacts are passed
    // over even when their name matches.
    if (text::equalFold(qs(c, {"Name"}), name) && qs(c, {"ContactStatus"}) != "ARCHIVED") {
      return std::optional<QbRef>(QbRef{qs(c, {"ContactID"}), qs(c, {"Name"})});
    }
  }
  return std::optional<QbRef>();
}

Result<QbRef> XeroAcct::addContact(const json::Value& contact) {
  auto c = postOne("POST", "Contacts", contact);
  if (!c) return fail(c.error());
  if (c->isNull()) return failMsg("Xero didn't send the contact back");
  return QbRef{qs(*c, {"ContactID"}), qs(*c, {"Name"})};
}

Result<std::string> XeroAcct::payment(const std::string& invoiceID, const std::optional<QbRef>& account,
                                      const std::string& day, const std::string& ref, double amount) {
  // Refused before any request goes out, with a message that tells the user where to pick the
  // account.
  if (!account || (account->listID.empty() && account->fullName.empty())) {
    return failMsg(std::string("no account is picked for payments to go into - pick one on the ") + kName + " page");
  }
  json::Value p = xobj({{"Invoice", xobj({{"InvoiceID", invoiceID}})},
                       {"Account", xobj({{"AccountID", account->listID}})},
                       {"Date", day},
                       {"Amount", dollarsToTheCent(amount)},
                       {"Reference", cut(ref, kNameLen)}});
  auto got = postOne("PUT", "Payments", p);
  if (!got) return fail(got.error());
  if (got->isNull()) return failMsg("Xero didn't send the payment back");
  return qs(*got, {"PaymentID"});
}

// Finds the tax type for untaxed lines: the first active rate of 0 percent that can be used on
// revenue. The result is kept in exempt_, so an invoice with many untaxed lines costs one request.
std::string XeroAcct::exemptType() {
  if (!exempt_.empty()) return exempt_;
  // Set before the request, so "NONE" is what remains after a failed call or when no rate fits,
  // and this object doesn't ask again.
  exempt_ = "NONE";
  auto a = send("GET", "TaxRates", {}, nullptr);
  if (!a) return exempt_;
  for (const auto& r : records(*a, "TaxRates")) {
    if (qs(r, {"Status"}) == "ACTIVE" && qf(r, {"EffectiveRate"}) == 0 && qs(r, {"CanApplyToRevenue"}) == "true") {
      exempt_ = qs(r, {"TaxType"});
      break;
    }
  }
  return exempt_;
}

Result<std::pair<std::string, std::string>> XeroAcct::Company() {
  auto a = send("GET", "Organisation", {}, nullptr);
  if (!a) return fail(a.error());
  auto orgs = records(*a, "Organisations");
  // Falls back to the name stored at sign-in when the answer lists no organisation.
  return std::pair{orgs.empty() ? tenantNm_ : qs(orgs.front(), {"Name"}), std::string("Xero")};
}

// Cuts the name to the same length as AddCustomer() does; otherwise a longer name would be stored
// short and not be found by the next look-up.
Result<std::optional<QbRef>> XeroAcct::FindCustomer(const std::string& name) { return findContact(cut(name, kNameLen)); }

Result<QbRef> XeroAcct::AddCustomer(const json::Value& job) {
  json::Value c = xobj({{"Name", cut(job.memberText("name"), kNameLen)},
                       {"FirstName", job.memberText("firstName")},
                       {"LastName", job.memberText("lastName")},
                       {"EmailAddress", job.memberText("email")}});
  json::Value phones = json::Value::newArray();
  if (std::string p = job.memberText("phone"); !p.empty()) phones.push(phone("DEFAULT", p));
  if (std::string p = job.memberText("altPhone"); !p.empty()) phones.push(phone("MOBILE", p));
  // Phones is left out altogether when the job has neither number.
  if (phones.size() > 0) c.set("Phones", phones);
  if (json::Value a = xeroAddr(job["billTo"]); a.isArray()) c.set("Addresses", a);
  return addContact(c);
}

Result<std::vector<InvInfo>> XeroAcct::FindInvoices(const std::string& refNumber) {
  auto rows = getInvoices({{"InvoiceNumbers", refNumber}, {"Statuses", kXeroOpen}, {"where", "Type==\"ACCREC\""}});
  if (!rows) return fail(rows.error());
  std::vector<InvInfo> out;
  for (const auto& r : *rows) {
    // Keeps exact matches of the number, in case the answer holds other invoices too. The result
    // can still have several entries, and it is empty when none match.
    if (qs(r, {"InvoiceNumber"}) == refNumber) out.push_back(xeroInvoice(r));
  }
  return out;
}

// No status filter is sent, unlike in FindInvoices(), so a voided invoice that comes back is
// reported with Voided set. An empty optional means that Xero returned no invoice for the id.
Result<std::optional<InvInfo>> XeroAcct::GetInvoice(const std::string& id) {
  auto rows = getInvoices({{"IDs", id}});
  if (!rows) return fail(rows.error());
  if (rows->empty()) return std::optional<InvInfo>();
  return std::optional<InvInfo>(xeroInvoice(rows->front()));
}

Result<InvInfo> XeroAcct::AddInvoice(const json::Value& job) {
  // Stays empty when the job names no sales tax item or the customer's tax code is "Non"; every
  // line is then sent with the exempt type, even one marked taxable.
  std::string taxType;
  QbRef taxItem = refFrom(job["salesTaxItem"]);
  if ((!taxItem.listID.empty() || !taxItem.fullName.empty()) && job.memberText("customerTaxCode") != "Non") {
    taxType = taxItem.listID;
  }
  json::Value lines = json::Value::newArray();
  const json::Value& jl = job["lines"];
  for (std::size_t n = 0; jl.isArray() && n < jl.size(); ++n) {
    const json::Value& l = jl.at(n);
    std::string desc = l.memberText("desc");
    // A line without a description shows the item's full name instead.
    if (blank(desc)) desc = l["item"].memberText("fullName");
    // The amount is the job's own, rounded to the cent, and isn't worked out from quantity and
    // rate. A quantity of 3 at 0.333 with amount 0.999 goes out with the rate unrounded and a
    // LineAmount of 1.00.
    json::Value line = xobj({{"Description", cut(desc, kDesc)},
                            {"Quantity", numberOf(l, "qty")},
                            {"UnitAmount", numberOf(l, "rate")},
                            {"LineAmount", dollarsToTheCent(numberOf(l, "amount"))}});
    // ItemCode is left out when the job's item has no id, so no empty code is sent.
    if (std::string code = l["item"].memberText("listID"); !code.empty()) line.set("ItemCode", code);
    // With tax type T, a taxable line gets T and an untaxed one gets exemptType(), which is asked
    // for just when a line needs it.
    line.set("TaxType", l.memberBool("taxable") && !taxType.empty() ? taxType : exemptType());
    lines.push(line);
  }
  std::string po = job.memberText("poNumber");
  // The due date equals the invoice date. Reference carries the purchase order number, or the memo
  // if that number is blank, so a memo beside a purchase order isn't sent.
  json::Value inv = xobj({{"Type", "ACCREC"},
                         {"Contact", xobj({{"ContactID", job["customer"].memberText("listID")}})},
                         {"Date", job.memberText("txnDate")},
                         {"DueDate", job.memberText("txnDate")},
                         {"InvoiceNumber", cut(job.memberText("refNumber"), kNameLen)},
                         {"Reference", cut(blank(po) ? job.memberText("memo") : po, kNameLen)},
                         {"Status", "AUTHORISED"},
                         {"LineAmountTypes", "Exclusive"},
                         {"LineItems", lines}});
  auto got = postOne("POST", "Invoices", inv);
  if (!got) return fail(got.error());
  if (got->isNull()) return failMsg("Xero didn't send the invoice back");
  // Built from Xero's answer rather than from the job, so the id, totals and balance are the ones
  // Xero recorded.
  return xeroInvoice(*got);
}

// Only the invoice's id is used from inv, and the customer is not needed. A missing deposit
// account is turned down in payment().
Result<std::string> XeroAcct::AddPayment(const QbRef&, const InvInfo& inv, const json::Value& pay,
                                         const std::optional<QbRef>& deposit) {
  // Xero keeps no memo on a payment: its reference carries the job's, so that a posting cut short
  // is found again.
  std::string ref = withRefWithin(methodWord(pay), pay.memberText("memo"), kXeroRef);
  return payment(inv.ID, deposit, pay.memberText("txnDate"), ref, numberOf(pay, "amount"));
}

}  // namespace tessary::acctsync
