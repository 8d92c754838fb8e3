#include "accountingsync/source/ledger.h"

#include <cmath>
#include <cstdio>

#include "shared/core/text.h"

namespace tessary::acctsync {

const ErrorKind ErrOffline{"the ledger can't be reached"};

bool isOffline(const Error& e) { return e.is(ErrOffline); }

namespace {

std::string txt(const json::Value& v, std::string_view key) { return v.memberText(key); }

json::Value payList(const std::vector<LinkedPay>& pays) {
  json::Value a = json::Value::newArray();
  for (const auto& p : pays) a.push(toJson(p));
  return a;
}

std::vector<LinkedPay> paysFrom(const json::Value& v) {
  std::vector<LinkedPay> out;
  if (!v.isArray()) return out;
  for (const auto& p : v.array()) {
    out.push_back({txt(p, "type"), numberOf(p, "amount"), txt(p, "date"), txt(p, "ref"), txt(p, "id"), txt(p, "memo")});
  }
  return out;
}

json::Value entries(const std::vector<json::Value>& list) {
  json::Value a = json::Value::newArray();
  for (const auto& e : list) a.push(e);
  return a;
}

std::vector<json::Value> entriesFrom(const json::Value& v) {
  std::vector<json::Value> out;
  if (v.isArray()) {
    for (const auto& e : v.array()) out.push_back(e);
  }
  return out;
}

}  // namespace

json::Value refJson(const QbRef& r) {
  json::Value o = json::Value::newObject();
  o.set("listID", r.listID);
  o.set("fullName", r.fullName);
  return o;
}

QbRef refFrom(const json::Value& v) { return {txt(v, "listID"), txt(v, "fullName")}; }

json::Value toJson(const LinkedPay& p) {
  json::Value o = json::Value::newObject();
  o.set("type", p.Type);
  o.set("amount", p.Amount);
  o.set("date", p.Date);
  o.set("ref", p.Ref);
  o.set("id", p.ID);
  o.set("memo", p.Memo);
  return o;
}

json::Value toJson(const InvInfo& i) {
  json::Value o = json::Value::newObject();
  o.set("id", i.ID);
  o.set("refNumber", i.RefNumber);
  o.set("date", i.Date);
  o.set("customer", refJson(i.Customer));
  o.set("subtotal", i.Subtotal);
  o.set("tax", i.Tax);
  o.set("total", i.Total);
  o.set("balance", i.Balance ? json::Value(*i.Balance) : json::Value());
  o.set("voided", i.Voided);
  o.set("memo", i.Memo);
  o.set("payments", payList(i.Payments));
  return o;
}

json::Value toJson(const BillInfo& b) {
  json::Value o = json::Value::newObject();
  o.set("id", b.ID);
  o.set("refNumber", b.RefNumber);
  o.set("date", b.Date);
  o.set("vendor", refJson(b.Vendor));
  o.set("amount", b.Amount);
  o.set("open", b.Open ? json::Value(*b.Open) : json::Value());
  o.set("memo", b.Memo);
  o.set("voided", b.Voided);
  o.set("payments", payList(b.Payments));
  return o;
}

json::Value toJson(const ListsOut& l) {
  json::Value o = json::Value::newObject();
  o.set("customers", entries(l.Customers));
  o.set("items", entries(l.Items));
  o.set("taxCodes", entries(l.TaxCodes));
  o.set("paymentMethods", entries(l.Methods));
  o.set("accounts", entries(l.Accounts));
  o.set("deposit", entries(l.Deposit));
  o.set("undepositedFunds", l.Undep ? refJson(*l.Undep) : json::Value());
  return o;
}

InvInfo invFrom(const json::Value& v) {
  InvInfo i;
  i.ID = txt(v, "id");
  i.RefNumber = txt(v, "refNumber");
  i.Date = txt(v, "date");
  i.Customer = refFrom(v["customer"]);
  i.Subtotal = numberOf(v, "subtotal");
  i.Tax = numberOf(v, "tax");
  i.Total = numberOf(v, "total");
  if (const json::Value* b = v.find("balance"); b && b->isNumber()) i.Balance = numberOf(v, "balance");
  i.Voided = v.memberBool("voided");
  i.Memo = txt(v, "memo");
  i.Payments = paysFrom(v["payments"]);
  return i;
}

BillInfo billFrom(const json::Value& v) {
  BillInfo b;
  b.ID = txt(v, "id");
  b.RefNumber = txt(v, "refNumber");
  b.Date = txt(v, "date");
  b.Vendor = refFrom(v["vendor"]);
  b.Amount = numberOf(v, "amount");
  if (const json::Value* o = v.find("open"); o && o->isNumber()) b.Open = numberOf(v, "open");
  b.Memo = txt(v, "memo");
  b.Voided = v.memberBool("voided");
  b.Payments = paysFrom(v["payments"]);
  return b;
}

ListsOut listsFrom(const json::Value& v) {
  ListsOut l;
  l.Customers = entriesFrom(v["customers"]);
  l.Items = entriesFrom(v["items"]);
  l.TaxCodes = entriesFrom(v["taxCodes"]);
  l.Methods = entriesFrom(v["paymentMethods"]);
  l.Accounts = entriesFrom(v["accounts"]);
  l.Deposit = entriesFrom(v["deposit"]);
  if (v["undepositedFunds"].isObject()) l.Undep = refFrom(v["undepositedFunds"]);
  return l;
}

json::Value addrAs(const json::Value& a, const std::array<const char*, 5>& names) {
  if (!a.isObject()) return {};
  static constexpr std::array<const char*, 5> parts = {"addr1", "addr2", "city", "state", "postalCode"};
  json::Value out = json::Value::newObject();
  bool any = false;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string v = a.memberText(parts[i]);
    any = any || !v.empty();
    out.set(names[i], v);
  }
  return any ? out : json::Value();
}

double numberOf(const json::Value& v, std::string_view key) {
  const json::Value& n = v[key];
  if (!n.isNumber()) return 0;
  auto d = n.asDouble();
  return d ? *d : 0;
}

std::string methodWord(const json::Value& payment) {
  std::string method = txt(payment, "method");
  std::string word = method == "check" ? "Check" : method == "card" ? "Credit card" : method == "cash" ? "Cash" : "";
  if (word.empty() && payment["methodRef"].isObject()) word = txt(payment["methodRef"], "fullName");
  return std::string(text::trimAscii(word + " " + txt(payment, "refNumber")));
}

// The half cent as the decimal amounts mean it: 100.005 - 100 comes out of binary doubles a hair
// under 0.005, and must still count as half a cent.
constexpr double kHalfCent = 0.005 - 1e-9;
bool moneyEq(double a, double b) { return std::fabs(a - b) < kHalfCent; }
bool moneyMore(double a, double b) { return a - b > 0.005 + 1e-9; }
bool nothingOwed(double balance) { return balance < kHalfCent; }

double dollarsToTheCent(double v) {
  auto cents = json::Value(v).dollarsAsCents();
  if (!cents) return std::round(v * 100) / 100;
  return static_cast<double>(*cents) / 100;
}

// Worked on the decimal text (nine places), so that a rate like 0.000015 rounds up as written.
double round5(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.9f", std::fabs(v));
  std::string t(buf);
  size_t dot = t.find('.');
  long long n = std::stoll(t.substr(0, dot)) * 1000000000LL + std::stoll(t.substr(dot + 1));
  double r = static_cast<double>((n + 5000) / 10000) / 100000;
  return v < 0 ? -r : r;
}

}  // namespace tessary::acctsync
