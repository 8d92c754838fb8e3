#include "accountingsync/source/fakeqbo.h"

#include <algorithm>
#include <cmath>

#include "shared/web/request.h"

namespace tessary::acctsync::testing {
namespace {

json::Value J(std::string_view text) { return json::parse(text).value_or(json::Value()); }

std::string fault(const std::string& message, const std::string& code, const std::string& detail = "") {
  json::Value e = json::Value::newObject();
  e.set("Message", message);
  e.set("Detail", detail);
  e.set("code", code);
  json::Value list = json::Value::newArray();
  list.push(e);
  json::Value f = json::Value::newObject();
  f.set("Error", list);
  f.set("type", "ValidationFault");
  json::Value v = json::Value::newObject();
  v.set("Fault", f);
  return json::encode(v);
}

double num(const json::Value& v) {
  if (v.isNumber()) return v.asDouble().value_or(0);
  return 0;
}
double cents(double v) { return std::round(v * 100) / 100; }

// A member as the query compares it: text as it is, numbers and flags as their text.
std::string textOf(const json::Value& row, const std::string& field) {
  const json::Value& v = row[field];
  if (v.isObject()) return v.memberText("value");
  if (v.isString()) return v.str();
  if (v.isNumber()) return v.numberText();
  if (v.isBool()) return v.asBool() ? "true" : "false";
  if (field == "Active") return "true";
  return "";
}

const std::map<std::string, std::string>& entityOfPath() {
  static const std::map<std::string, std::string> m = {
      {"customer", "Customer"}, {"invoice", "Invoice"}, {"payment", "Payment"},
      {"vendor", "Vendor"},     {"bill", "Bill"},       {"billpayment", "BillPayment"}};
  return m;
}

}  // namespace

FakeQbo::FakeQbo(const std::filesystem::path& dir, std::string realm)
    : realm_(std::move(realm)),
      http_(dir, [this](const QboHit& h, int& status, std::string& body, web::Headers& out) {
        handle(h, status, body, out);
      }) {
  add("CompanyInfo", J(R"({"Id":"1","CompanyName":"Fake Locks LLC"})"));
}

void FakeQbo::queueApi(QboReply r) {
  r.under = "/v3/";
  http_.queue(std::move(r));
}
void FakeQbo::queueToken(QboReply r) {
  r.under = "/oauth2/v1/tokens/bearer";
  http_.queue(std::move(r));
}
void FakeQbo::tokenDelay(std::chrono::milliseconds d) { http_.delay("/oauth2/v1/tokens/bearer", d); }
void FakeQbo::tokenLife(json::Value v) {
  auto lock = http_.lock();
  tokenLife_ = std::move(v);
}

std::vector<json::Value> FakeQbo::rows(const std::string& entity) const {
  auto lock = http_.lock();
  auto it = book_.find(entity);
  return it == book_.end() ? std::vector<json::Value>{} : it->second;
}

void FakeQbo::add(const std::string& entity, json::Value row) {
  auto lock = http_.lock();
  insert(entity, std::move(row));
}

void FakeQbo::insert(const std::string& entity, json::Value row) {
  if (row.memberText("Id").empty()) row.set("Id", std::to_string(nextId_++));
  book_[entity].push_back(std::move(row));
}

void FakeQbo::handle(const QboHit& h, int& status, std::string& body, web::Headers& out) {
  if (h.path == "/connect/oauth2") {
    // The sign-in page approves at once and sends the browser back with a code.
    std::map<std::string, std::string> q = h.query;
    if (q["response_type"] != "code" || q["redirect_uri"].empty()) {
      status = 400;
      return;
    }
    out.set("Location", q["redirect_uri"] + "?code=code-" + std::to_string(tokens_ + 1) + "&state=" + q["state"] +
                            "&realmId=" + realm_);
    status = 302;
    return;
  }
  if (h.path.ends_with("/tokens/bearer")) {
    if (h.method != "POST" || h.body.find("grant_type=") == std::string::npos) {
      status = 400;
      body = R"({"error":"invalid_request"})";
      return;
    }
    ++tokens_;
    json::Value a = json::Value::newObject();
    a.set("access_token", "acc-" + std::to_string(tokens_));
    a.set("refresh_token", "ref-" + std::to_string(tokens_));
    a.set("expires_in", tokenLife_);
    a.set("x_refresh_token_expires_in", 8726400);
    body = json::encode(a);
    return;
  }
  std::string prefix = "/v3/company/" + realm_ + "/";
  if (!h.path.starts_with(prefix)) {
    status = 404;
    return;
  }
  if (!h.headers.get("Authorization").starts_with("Bearer acc-")) {
    status = 401;
    body = fault("AuthenticationFailed", "3200");
    return;
  }
  if (h.raw.find("minorversion=75") == std::string::npos) {
    status = 400;
    body = fault("minorversion missing", "4000");
    return;
  }
  json::Value v = api(h, h.path.substr(prefix.size()), status);
  body = v.isNull() ? "" : json::encode(v);
}

json::Value FakeQbo::api(const QboHit& h, const std::string& rest, int& status) {
  const std::string& method = h.method;
  const std::string& body = h.body;
  if (rest == "query") return query(h.query.count("query") ? h.query.at("query") : "", status);
  if (rest.starts_with("companyinfo/")) {
    json::Value v = json::Value::newObject();
    v.set("CompanyInfo", book_["CompanyInfo"].front());
    return v;
  }
  size_t slash = rest.find('/');
  std::string kind = rest.substr(0, slash);
  auto it = entityOfPath().find(kind);
  if (it == entityOfPath().end()) {
    status = 404;
    return {};
  }
  const std::string& entity = it->second;
  if (method == "POST" && slash == std::string::npos) {
    auto row = json::parse(body);
    if (!row || !row->isObject()) {
      status = 400;
      return J(fault("Request has invalid or unsupported property", "2010"));
    }
    json::Value made = post(entity, *row);
    if (made.isString()) {
      status = 400;
      return J(made.str());
    }
    json::Value v = json::Value::newObject();
    v.set(entity, made);
    return v;
  }
  if (method == "GET" && slash != std::string::npos) {
    std::string id = rest.substr(slash + 1);
    for (const auto& row : book_[entity]) {
      if (row.memberText("Id") == id) {
        json::Value v = json::Value::newObject();
        v.set(entity, row);
        return v;
      }
    }
    status = 400;
    return J(fault("Object Not Found", "610", "Object Not Found : Something you're trying to use has been made inactive. Check the fields with accounts, customers, items, vendors or employees."));
  }
  status = 400;
  return J(fault("Unsupported Operation", "500"));
}

json::Value FakeQbo::post(const std::string& entity, json::Value row) {
  row.set("Id", std::to_string(nextId_++));
  auto find = [&](const std::string& e, const std::string& id) -> json::Value* {
    for (auto& r : book_[e]) {
      if (r.memberText("Id") == id) return &r;
    }
    return nullptr;
  };
  if (entity == "Customer" || entity == "Vendor") {
    for (const auto& r : book_[entity]) {
      if (r.memberText("DisplayName") == row.memberText("DisplayName")) {
        return json::Value(fault("Duplicate Name Exists Error", "6240", "The name supplied already exists."));
      }
    }
  }
  if (entity == "Invoice" || entity == "Bill") {
    double sum = 0, taxable = 0;
    for (const auto& l : row["Line"].array()) {
      sum += num(l["Amount"]);
      if (l["SalesItemLineDetail"]["TaxCodeRef"].memberText("value") == "TAX") taxable += num(l["Amount"]);
    }
    double tax = 0;
    if (entity == "Invoice") {
      json::Value detail = row["TxnTaxDetail"].isObject() ? row["TxnTaxDetail"] : json::Value::newObject();
      // Tax worked out by the fake: 8.25 % of the taxable lines, whichever code was asked for.
      tax = cents(taxable * 0.0825);
      detail.set("TotalTax", tax);
      row.set("TxnTaxDetail", detail);
      const std::string cust = row["CustomerRef"].memberText("value");
      json::Value* c = find("Customer", cust);
      if (!c) return json::Value(fault("Invalid Reference Id", "2500", "Invalid Customer"));
      json::Value ref = row["CustomerRef"];
      ref.set("name", c->memberText("DisplayName"));
      row.set("CustomerRef", ref);
    } else {
      json::Value* v = find("Vendor", row["VendorRef"].memberText("value"));
      if (!v) return json::Value(fault("Invalid Reference Id", "2500", "Invalid Vendor"));
      json::Value ref = row["VendorRef"];
      ref.set("name", v->memberText("DisplayName"));
      row.set("VendorRef", ref);
    }
    row.set("TotalAmt", cents(sum + tax));
    row.set("Balance", cents(sum + tax));
    row.set("LinkedTxn", json::Value::newArray());
  }
  if (entity == "Payment" || entity == "BillPayment") {
    std::string target = entity == "Payment" ? "Invoice" : "Bill";
    std::string type = entity == "Payment" ? "Payment"
                       : row.memberText("PayType") == "CreditCard" ? "BillPaymentCreditCard" : "BillPaymentCheck";
    for (const auto& l : row["Line"].array()) {
      for (const auto& t : l["LinkedTxn"].array()) {
        json::Value* doc = find(target, t.memberText("TxnId"));
        if (!doc) return json::Value(fault("Invalid Reference Id", "2500", "Invalid " + target));
        doc->set("Balance", cents(num((*doc)["Balance"]) - num(l["Amount"])));
        json::Value link = json::Value::newObject();
        link.set("TxnId", row.memberText("Id"));
        link.set("TxnType", type);
        json::Value links = (*doc)["LinkedTxn"].isArray() ? (*doc)["LinkedTxn"] : json::Value::newArray();
        links.push(link);
        doc->set("LinkedTxn", links);
      }
    }
  }
  book_[entity].push_back(row);
  return row;
}

json::Value FakeQbo::query(const std::string& statement, int& status) {
  auto bad = [&](const std::string& why) {
    status = 400;
    return J(fault("QueryParserError: " + why, "4000"));
  };
  const std::string head = "select * from ";
  if (!statement.starts_with(head)) return bad("select");
  size_t sp = statement.rfind(" startposition ");
  size_t mr = statement.rfind(" maxresults ");
  if (sp == std::string::npos || mr == std::string::npos || mr < sp) return bad("paging");
  long start = std::stol(statement.substr(sp + 15, mr - sp - 15));
  long max = std::stol(statement.substr(mr + 12));
  std::string body = statement.substr(head.size(), sp - head.size());
  size_t space = body.find(' ');
  std::string entity = body.substr(0, space);
  std::vector<std::pair<std::string, std::string>> conds;
  if (space != std::string::npos) {
    std::string c = body.substr(space);
    if (!c.starts_with(" where ")) return bad("where");
    size_t i = 7;
    while (i < c.size()) {
      size_t eq = c.find(" = ", i);
      if (eq == std::string::npos) return bad("condition");
      std::string field = c.substr(i, eq - i);
      i = eq + 3;
      std::string value;
      if (i < c.size() && c[i] == '\'') {
        ++i;
        bool closed = false;
        while (i < c.size()) {
          char ch = c[i++];
          if (ch == '\\' && i < c.size()) {
            value += c[i++];
          } else if (ch == '\'') {
            closed = true;
            break;
          } else {
            value += ch;
          }
        }
        if (!closed) return bad("unterminated text");
      } else {
        size_t end = c.find(' ', i);
        value = c.substr(i, end == std::string::npos ? std::string::npos : end - i);
        i = end == std::string::npos ? c.size() : end;
      }
      conds.emplace_back(field, value);
      if (i >= c.size()) break;
      if (c.compare(i, 5, " and ") != 0) return bad("expected and");
      i += 5;
    }
  }
  json::Value page = json::Value::newArray();
  long pos = 0;
  for (const auto& row : book_[entity]) {
    bool match = true;
    for (const auto& [f, v] : conds) match = match && textOf(row, f) == v;
    if (!match) continue;
    ++pos;
    if (pos >= start && pos < start + max) page.push(row);
  }
  json::Value qr = json::Value::newObject();
  if (page.size() > 0) qr.set(entity, page);
  qr.set("startPosition", start);
  qr.set("maxResults", static_cast<long>(page.size()));
  json::Value v = json::Value::newObject();
  v.set("QueryResponse", qr);
  return v;
}

}  // namespace tessary::acctsync::testing
