/*
 * Turns customer, invoice and payment jobs into JSON requests, and the answers back into the
 * ledger's records. newQBO takes the company from the stored token and builds a QboAcct, whose
 * base address is fixed from then on. Requests go through url and api_.call, mostly by way of
 * send; getOne calls api_ itself because it needs the HTTP status. Rows from query or getOne are
 * shaped by invoiceOf, which calls linked and so may send one more request for each payment. The
 * readers, quoted, query, getOne and linked also serve the vendor and bill methods.
 */
#include "accountingsync/source/payref.h"
#include "accountingsync/source/qbo.h"

#include <charconv>
#include <cstdlib>

#include "accountingsync/source/config.h"
#include "accountingsync/source/oauth.h"
#include "accountingsync/source/xmlnode.h"
#include "shared/core/text.h"

namespace tessary::acctsync {
namespace {

// Limits handed to cut. A lookup and the matching add have to use the same one: a name stored cut
// to 100 would not be found again by its full text.
constexpr std::size_t kName100 = 100, kPhone = 30, kDocNumber = 21, kNote = 4000, kCustomerMemo = 1000;
// Both the page size asked for and the step between start positions; query's end test relies on
// the two being equal.
constexpr int kPage = 1000;

// Gives null as soon as a name is missing or a value on the way is not an object; an empty path
// gives v itself. The result may point into v, so v must outlive its use.
const json::Value* walk(const json::Value& v, std::initializer_list<std::string_view> path) {
  const json::Value* at = &v;
  for (auto name : path) {
    if (!at->isObject()) return nullptr;
    at = at->find(name);
    if (!at) return nullptr;
  }
  return at;
}

std::string lower(std::string s) {
  // The cast matters: tolower is undefined for negative values, which bytes outside ASCII can be
  // where char is signed.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// A missing member, null, an array and an object all read as "", so callers can't tell absent from
// empty here.
std::string qs(const json::Value& v, std::initializer_list<std::string_view> path) {
  const json::Value* at = walk(v, path);
  if (!at) return "";
  if (at->isString()) return at->str();
  if (at->isBool()) return at->asBool() ? "true" : "false";
  if (at->isNumber()) {
    double d = at->asDouble().value_or(0);
    char buf[64];
    // The shortest form that reads back as the same double: 7.0 gives "7" and 0.25 gives "0.25".
    // 64 bytes are ample for it.
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general);
    return std::string(buf, r.ptr);
  }
  return "";
}

// Takes a JSON number or text holding one, so " 12.50 " gives 12.5. Keeping "none" apart from 0
// matters for balances, where 0 means paid in full.
std::optional<double> qnum(const json::Value& v, std::initializer_list<std::string_view> path) {
  const json::Value* at = walk(v, path);
  if (!at) return std::nullopt;
  std::optional<json::Value> n;
  if (at->isNumber()) n = *at;
  if (at->isString()) {
    if (auto t = json::Value::number(text::trimAscii(at->str()))) n = *t;
  }
  if (!n) return std::nullopt;
  auto d = n->asDouble();
  return d ? std::optional<double>(*d) : std::nullopt;
}

double qf(const json::Value& v, std::initializer_list<std::string_view> path) { return qnum(v, path).value_or(0); }

// Both escapes are made in a single pass, so the backslash put before a quote is not doubled
// itself: O'Neil becomes 'O\'Neil'.
std::string quoted(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\'') {
      out += "\\'";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Reports the first error of the fault, its Detail or, when that is blank, its Message: Detail
// "Bad name" with code 2040 gives "Bad name (error 2040)". getOne searches messages for "error
// 610", so the wording of this suffix must stay in step with it. A body that is not JSON or holds
// no error list gives "".
std::string qboErr(int, const std::string& body) {
  auto v = json::parse(body);
  if (!v) return "";
  const json::Value& list = (*v)["Fault"]["Error"];
  if (!list.isArray() || list.size() == 0) return "";
  const json::Value& e = list.at(0);
  std::string why = qs(e, {"Detail"});
  if (text::trimAscii(why).empty()) why = qs(e, {"Message"});
  return std::string(text::trimAscii(why + " (error " + qs(e, {"code"}) + ")"));
}

std::string segment(std::string_view s) { return text::segmentEscape(s); }


json::Value refValue(std::string_view id) {
  json::Value v = json::Value::newObject();
  v.set("value", id);
  return v;
}

json::Value qboAddr(const json::Value& a) {
  return addrAs(a, {"Line1", "Line2", "City", "CountrySubDivisionCode", "PostalCode"});
}

// The realm is escaped once here for the base address, which has no closing slash; url adds the
// one before the resource.
QboAcct::QboAcct(std::string realm, bool sandbox) : realm_(std::move(realm)) {
  api_.prov = "qbo";
  api_.errText = qboErr;
  base_ = baseAddr(sandbox ? "qbo.sandbox" : "qbo.api") + "/v3/company/" + segment(realm_);
}

// Only the realm and the sandbox flag are taken from the token; the token itself is not handed to
// the adapter, which gives api_ just the provider's name.
Result<std::unique_ptr<Acct>> newQBO() {
  auto t = freshToken("qbo");
  if (!t) return fail(t.error());
  return std::unique_ptr<Acct>(std::make_unique<QboAcct>(t->Realm, t->Sandbox));
}

// The opener runs newQBO at each opening, so a changed connection is picked up then; the
// configuration passed in is not used.
void registerQBO() {
  setAcctOpener("qbo", [](const Config&) { return newQBO(); });
}

// "customer" gets "?minorversion=75", while "query?query=..." gets "&minorversion=75". Ids and
// query text must be escaped before they come here, or a question mark inside one would pick the
// wrong separator.
std::string QboAcct::url(std::string_view resource) const {
  std::string u = base_ + "/" + std::string(resource);
  return u + (resource.find('?') == std::string_view::npos ? "?" : "&") + "minorversion=75";
}

Result<json::Value> QboAcct::send(const std::string& method, std::string_view resource, const json::Value* body) {
  json::Value out;
  auto r = api_.call(method, url(resource), body, &out);
  if (r.error) return fail(*r.error);
  return out;
}

// entity is both the table asked for and the member of the answer that holds the rows. Values in
// cond must already be quoted. An empty cond adds no where clause, and a failure on a later page
// discards the rows gathered so far.
Result<std::vector<json::Value>> QboAcct::query(const std::string& entity, const std::string& cond) {
  std::vector<json::Value> rows;
  // Positions start at 1. With 2,300 rows the pages start at 1, 1001 and 2001, and the third
  // returns 300 and ends the loop; exactly 1,000 rows cost one more request, which comes back
  // empty.
  for (int pos = 1;; pos += kPage) {
    std::string q = "select * from " + entity + (cond.empty() ? "" : " where " + cond) + " startposition " +
                    std::to_string(pos) + " maxresults " + std::to_string(kPage);
    auto a = send("GET", "query?query=" + text::queryEscape(q), nullptr);
    if (!a) return fail(a.error());
    const json::Value& page = (*a)["QueryResponse"][entity];
    std::size_t n = page.isArray() ? page.size() : 0;
    for (std::size_t i = 0; i < n; ++i) {
      // An entry that is no object is skipped but still counts in n, so it can't make a full page
      // look like the last one.
      if (page.at(i).isObject()) rows.push_back(page.at(i));
    }
    if (n < static_cast<std::size_t>(kPage)) return rows;
  }
}

Result<std::optional<json::Value>> QboAcct::getOne(const std::string& entity, std::string_view path,
                                                   const std::string& id) {
  json::Value out;
  auto r = api_.call("GET", url(std::string(path) + "/" + segment(id)), nullptr, &out);
  // Checked before r.error, so that a 404 is reported as "no such record" and not as a failure.
  if (r.status == 404) return std::optional<json::Value>();
  if (r.error) {
    const std::string& m = r.error->message();
    // An offline error is never read as "not found", whatever its text: a caller would take the
    // record for gone when it simply couldn't be reached.
    if (!isOffline(*r.error) && (m.find("Object Not Found") != std::string::npos || m.find("error 610") != std::string::npos)) {
      return std::optional<json::Value>();
    }
    return fail(*r.error);
  }
  if (!out[entity].isObject()) return std::optional<json::Value>();
  return std::optional<json::Value>(out[entity]);
}

Result<std::optional<QbRef>> QboAcct::findByName(const std::string& entity, const std::string& name) {
  // Cut to the same length as the DisplayName that is sent when adding. The first row wins, and
  // the name returned is QuickBooks' own spelling.
  auto rows = query(entity, "DisplayName = " + quoted(cut(name, kName100)));
  if (!rows) return fail(rows.error());
  if (rows->empty()) return std::optional<QbRef>();
  return std::optional<QbRef>(QbRef{qs(rows->front(), {"Id"}), qs(rows->front(), {"DisplayName"})});
}

Result<std::vector<LinkedPay>> QboAcct::linked(const json::Value& doc, std::initializer_list<std::string_view> kinds,
                                               std::string_view payPath, const std::string& payEntity) {
  std::vector<LinkedPay> out;
  const json::Value& list = doc["LinkedTxn"];
  for (std::size_t i = 0; i < list.size() && list.isArray(); ++i) {
    std::string type = qs(list.at(i), {"TxnType"});
    bool wanted = false;
    // Kinds must match exactly; links of other types are dropped before any request is made for
    // them.
    for (auto k : kinds) wanted = wanted || type == k;
    if (!wanted) continue;
    LinkedPay p;
    p.Type = type;
    p.Ref = qs(list.at(i), {"TxnId"});
    p.ID = p.Ref;
    // The payment's note carries the reference of the job that posted it, so a posting cut short
    // is found again instead of paid twice.
    if (type != "CreditMemo" && !p.ID.empty()) {
      auto pay = getOne(payEntity, payPath, p.ID);
      if (!pay) return fail(pay.error());
      if (*pay) p.Memo = qs(**pay, {"PrivateNote"});
    }
    out.push_back(std::move(p));
  }
  return out;
}

Result<InvInfo> QboAcct::invoiceOf(const json::Value& v) {
  InvInfo i;
  i.ID = qs(v, {"Id"});
  i.RefNumber = qs(v, {"DocNumber"});
  i.Date = qs(v, {"TxnDate"});
  i.Customer = {qs(v, {"CustomerRef", "value"}), qs(v, {"CustomerRef", "name"})};
  i.Total = qf(v, {"TotalAmt"});
  i.Tax = qf(v, {"TxnTaxDetail", "TotalTax"});
  // QuickBooks' total includes the tax: 108.25 with 8.25 tax gives 100.00. Rounding clears what
  // the subtraction of doubles leaves behind.
  i.Subtotal = dollarsToTheCent(i.Total - i.Tax);
  // Stays empty when the answer has no balance, unlike the total and tax, which fall back to 0.
  i.Balance = qnum(v, {"Balance"});
  i.Memo = qs(v, {"PrivateNote"});
  // Both signs are needed: a total of 0 may be a genuine no-charge invoice, and a note may mention
  // "voided" on one that still has an amount.
  i.Voided = i.Total == 0 && lower(i.Memo).find("voided") != std::string::npos;
  auto pays = linked(v, {"Payment", "CreditMemo", "ReceivePayment"}, "payment", "Payment");
  if (!pays) return fail(pays.error());
  i.Payments = std::move(*pays);
  return i;
}

Result<std::pair<std::string, std::string>> QboAcct::Company() {
  auto a = send("GET", "companyinfo/" + segment(realm_), nullptr);
  if (!a) return fail(a.error());
  return std::pair{qs(*a, {"CompanyInfo", "CompanyName"}), std::string("QuickBooks Online")};
}

Result<std::optional<QbRef>> QboAcct::FindCustomer(const std::string& name) { return findByName("Customer", name); }

Result<QbRef> QboAcct::AddCustomer(const json::Value& job) {
  json::Value c = json::Value::newObject();
  c.set("DisplayName", cut(job.memberText("name"), kName100));
  // Adds a text member only when there is something in it, so blank fields are left out of the
  // request; wrapped does the same for values that sit inside an object of their own.
  auto opt = [&](const char* key, const char* member, std::size_t n) {
    if (std::string v = cut(job.memberText(key), n); !v.empty()) c.set(member, v);
  };
  opt("companyName", "CompanyName", kName100);
  opt("firstName", "GivenName", kName100);
  opt("lastName", "FamilyName", kName100);
  auto wrapped = [&](const char* key, const char* member, const char* inner, std::size_t n) {
    if (std::string v = cut(job.memberText(key), n); !v.empty()) {
      json::Value o = json::Value::newObject();
      o.set(inner, v);
      c.set(member, o);
    }
  };
  wrapped("phone", "PrimaryPhone", "FreeFormNumber", kPhone);
  wrapped("altPhone", "AlternatePhone", "FreeFormNumber", kPhone);
  wrapped("email", "PrimaryEmailAddr", "Address", kName100);
  if (json::Value a = qboAddr(job["billTo"]); a.isObject()) c.set("BillAddr", a);
  // Only the code "Non" marks the customer as not taxable; for other codes the member is left out.
  if (job.memberText("taxCode") == "Non") c.set("Taxable", false);
  auto a = send("POST", "customer", &c);
  if (!a) return fail(a.error());
  return QbRef{qs(*a, {"Customer", "Id"}), qs(*a, {"Customer", "DisplayName"})};
}

Result<std::vector<InvInfo>> QboAcct::FindInvoices(const std::string& refNumber) {
  // The number is cut as AddInvoice cuts it, so an overlong one is still found. Each match goes
  // through invoiceOf, with its payment requests.
  return readEach<InvInfo>(query("Invoice", "DocNumber = " + quoted(cut(refNumber, kDocNumber))),
                           [this](const json::Value& r) { return invoiceOf(r); });
}

Result<InvInfo> QboAcct::AddInvoice(const json::Value& job) {
  json::Value inv = json::Value::newObject();
  json::Value lines = json::Value::newArray();
  const json::Value& jl = job["lines"];
  for (std::size_t n = 0; jl.isArray() && n < jl.size(); ++n) {
    const json::Value& l = jl.at(n);
    json::Value item = json::Value::newObject();
    item.set("value", l["item"].memberText("listID"));
    item.set("name", l["item"].memberText("fullName"));
    json::Value d = json::Value::newObject();
    d.set("ItemRef", item);
    d.set("Qty", numberOf(l, "qty"));
    d.set("UnitPrice", numberOf(l, "rate"));
    // TAX and NON are the same two ids that Lists offers as tax codes.
    d.set("TaxCodeRef", refValue(l.memberBool("taxable") ? "TAX" : "NON"));
    json::Value line = json::Value::newObject();
    line.set("DetailType", "SalesItemLineDetail");
    // The job's own amount, rounded to cents; it is not worked out from qty and rate here.
    line.set("Amount", dollarsToTheCent(numberOf(l, "amount")));
    line.set("Description", cut(l.memberText("desc"), kNote));
    line.set("SalesItemLineDetail", d);
    lines.push(line);
  }
  inv.set("Line", lines);
  inv.set("CustomerRef", refValue(job["customer"].memberText("listID")));
  inv.set("TxnDate", job.memberText("txnDate"));
  inv.set("DocNumber", cut(job.memberText("refNumber"), kDocNumber));
  std::string po = job.memberText("poNumber");
  std::string memo = job.memberText("memo");
  // With po "1234" the note starts with the line "PO 1234" and the memo follows. They are joined
  // before the cut, so the limit covers both.
  if (!po.empty()) memo = "PO " + po + "\n" + memo;
  inv.set("PrivateNote", cut(memo, kNote));
  if (!po.empty()) inv.set("CustomerMemo", refValue(cut("PO / job # " + po, kCustomerMemo)));
  if (json::Value a = qboAddr(job["billTo"]); a.isObject()) inv.set("BillAddr", a);
  std::string taxItem = job["salesTaxItem"].memberText("listID");
  // "AST" is the id of an entry that Lists adds itself, not a tax code in QuickBooks, so it must
  // not be sent. Leaving out TxnTaxDetail lets the service work out the tax.
  if (!taxItem.empty() && taxItem != "AST" && job.memberText("customerTaxCode") != "Non") {
    json::Value t = json::Value::newObject();
    t.set("TxnTaxCodeRef", refValue(taxItem));
    inv.set("TxnTaxDetail", t);
  }
  auto a = send("POST", "invoice", &inv);
  if (!a) return fail(a.error());
  // Built from the answer and not from the job, so totals and tax are those QuickBooks recorded.
  return invoiceOf((*a)["Invoice"]);
}

Result<std::optional<InvInfo>> QboAcct::GetInvoice(const std::string& id) {
  return readIf<InvInfo>(getOne("Invoice", "invoice", id), [this](const json::Value& r) { return invoiceOf(r); });
}

Result<std::string> QboAcct::AddPayment(const QbRef& customer, const InvInfo& inv, const json::Value& pay,
                                        const std::optional<QbRef>& deposit) {
  double amount = dollarsToTheCent(numberOf(pay, "amount"));
  json::Value p = json::Value::newObject();
  // A blank customer falls back to the one on the invoice being paid.
  std::string cust = text::trimAscii(customer.listID).empty() ? inv.Customer.listID : customer.listID;
  p.set("CustomerRef", refValue(cust));
  p.set("TotalAmt", amount);
  p.set("TxnDate", pay.memberText("txnDate"));
  p.set("PaymentRefNum", cut(pay.memberText("refNumber"), kDocNumber));
  // linked reads this note back as the payment's memo, which is how an earlier posting is
  // recognised.
  p.set("PrivateNote", withRefWithin(pay.memberText("memo"), pay.memberText("memo"), kQboNote));
  json::Value link = json::Value::newObject();
  link.set("TxnType", "Invoice");
  link.set("TxnId", inv.ID);
  json::Value links = json::Value::newArray();
  links.push(link);
  json::Value line = json::Value::newObject();
  // The same rounded amount as TotalAmt, so the whole payment is applied to this one invoice and
  // none of it is left unapplied.
  line.set("Amount", amount);
  line.set("LinkedTxn", links);
  json::Value lines = json::Value::newArray();
  lines.push(line);
  p.set("Line", lines);
  if (std::string m = pay["methodRef"].memberText("listID"); !m.empty()) p.set("PaymentMethodRef", refValue(m));
  // With no deposit account, or one without an id, the member is left out and the choice is
  // QuickBooks'.
  if (deposit && !deposit->listID.empty()) p.set("DepositToAccountRef", refValue(deposit->listID));
  auto a = send("POST", "payment", &p);
  if (!a) return fail(a.error());
  return qs(*a, {"Payment", "Id"});
}

}  // namespace tessary::acctsync
