#include "accountingsync/source/fakesage.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "shared/core/unicode.h"
#include "shared/core/utf8.h"

namespace tessary::acctsync::testing {
namespace {

json::Value J(std::string_view text) { return json::parse(text).value_or(json::Value()); }
double cents(double v) { return std::round(v * 100) / 100; }
// Sage writes money as text with two decimals; numbers are read too.
std::string money(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}
double num(const json::Value& v) {
  if (v.isNumber()) return v.asDouble().value_or(0);
  if (v.isString()) {
    auto n = json::Value::number(v.str());
    return n ? n->asDouble().value_or(0) : 0;
  }
  return 0;
}

// Sage's validation answer: a list of errors, each with its message and source.
std::string invalid(const std::vector<std::pair<std::string, std::string>>& errs) {
  json::Value a = json::Value::newArray();
  for (const auto& [msg, src] : errs) {
    json::Value e = json::Value::newObject();
    e.set("$severity", "error");
    e.set("$dataCode", "RecordInvalid");
    e.set("$message", msg);
    e.set("$source", src);
    a.push(e);
  }
  return json::encode(a);
}

std::string q(const Hit& h, const char* k) { return h.query.count(k) ? h.query.at(k) : std::string(); }

bool holds(const std::string& text, const std::string& part) {
  return text::simpleFold(text).find(text::simpleFold(part)) != std::string::npos;
}

bool hasType(const json::Value& contact, const std::string& type) {
  const json::Value& types = contact["contact_types"];
  for (std::size_t i = 0; types.isArray() && i < types.size(); ++i) {
    if (types.at(i).memberText("id") == type) return true;
  }
  return false;
}

// Whether a list row passes the request's filters, as Sage applies them per collection.
bool keep(const std::string& kind, const json::Value& r, const Hit& h) {
  std::string search = q(h, "search");
  if (kind == "contacts") {
    if (!q(h, "contact_type_id").empty() && !hasType(r, q(h, "contact_type_id"))) return false;
    return search.empty() || holds(r.memberText("name"), search) || holds(r.memberText("displayed_as"), search);
  }
  if (kind == "sales_invoices") {
    return search.empty() || holds(r.memberText("reference"), search) || holds(r.memberText("invoice_number"), search);
  }
  if (kind == "purchase_invoices") {
    if (!q(h, "contact_id").empty() && r["contact"].memberText("id") != q(h, "contact_id")) return false;
    if (!q(h, "from_date").empty() && r.memberText("date") < q(h, "from_date")) return false;
    if (!q(h, "to_date").empty() && r.memberText("date") > q(h, "to_date")) return false;
    return search.empty() || holds(r.memberText("vendor_reference"), search) || holds(r.memberText("reference"), search);
  }
  if (kind == "products" || kind == "services") {
    return q(h, "active") != "true" || !(r.find("active") && r["active"].isBool() && !r["active"].asBool());
  }
  return true;
}

json::Value ref(const json::Value& row) {
  json::Value v = json::Value::newObject();
  v.set("id", row["id"]);
  v.set("displayed_as", row.memberText("displayed_as").empty() ? row["name"] : row["displayed_as"]);
  return v;
}

}  // namespace

FakeSage::FakeSage(const std::filesystem::path& dir, std::string business)
    : business_(std::move(business)),
      businesses_(J(R"([{"id":"biz-1","name":"Fake Locks Ltd","is_lead":true}])")),
      http_(dir, [this](const Hit& h, int& status, std::string& body, web::Headers&) { handle(h, status, body); }) {}

std::vector<json::Value> FakeSage::rows(const std::string& kind) const {
  auto lock = http_.lock();
  auto it = book_.find(kind);
  return it == book_.end() ? std::vector<json::Value>{} : it->second;
}

void FakeSage::add(const std::string& kind, json::Value row) {
  auto lock = http_.lock();
  insert(kind, std::move(row));
}

void FakeSage::clear(const std::string& kind) {
  auto lock = http_.lock();
  book_.erase(kind);
}

bool FakeSage::change(const std::string& kind, const std::string& id, const std::function<void(json::Value&)>& edit) {
  auto lock = http_.lock();
  json::Value* row = byId(kind, id);
  if (row) edit(*row);
  return row != nullptr;
}

void FakeSage::insert(const std::string& kind, json::Value row) {
  if (row.memberText("id").empty()) row.set("id", kind + "-" + std::to_string(nextId_++));
  book_[kind].push_back(std::move(row));
}

void FakeSage::businesses(json::Value list) {
  auto lock = http_.lock();
  businesses_ = std::move(list);
}
void FakeSage::businessName(const std::string& name) {
  auto lock = http_.lock();
  bizName_ = name;
}
void FakeSage::failPage(const std::string& kind, int page, int status, std::string body) {
  auto lock = http_.lock();
  failPages_[{kind, page}] = {status, std::move(body)};
}
void FakeSage::endless(const std::string& kind) {
  auto lock = http_.lock();
  endless_.insert(kind);
}

json::Value FakeSage::sent(const std::string& method, const std::string& suffix) const {
  auto hits = http_.hits();
  for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
    if (it->method == method && it->path.ends_with(suffix)) return J(it->body);
  }
  return {};
}

std::vector<Hit> FakeSage::reads(const std::string& kind) const {
  std::vector<Hit> out;
  for (const auto& h : http_.hits("/v3.1/" + kind)) {
    if (h.method == "GET" && h.path == "/v3.1/" + kind) out.push_back(h);
  }
  return out;
}

json::Value* FakeSage::byId(const std::string& kind, const std::string& id) {
  for (auto& r : book_[kind]) {
    if (r.memberText("id") == id) return &r;
  }
  return nullptr;
}

void FakeSage::handle(const Hit& h, int& status, std::string& body) {
  if (h.path == "/token") {
    ++tokens_;
    json::Value a = json::Value::newObject();
    a.set("access_token", "acc-" + std::to_string(tokens_));
    a.set("refresh_token", "ref-" + std::to_string(tokens_));
    a.set("expires_in", 300);
    body = json::encode(a);
    return;
  }
  if (!h.headers.get("Authorization").starts_with("Bearer acc-")) {
    status = 401;
    body = invalid({{"Invalid or expired token", ""}});
    return;
  }
  const std::string prefix = "/v3.1/";
  if (!h.path.starts_with(prefix)) {
    status = 404;
    return;
  }
  std::string seg = h.path.substr(prefix.size());
  if (seg == "businesses" && h.method == "GET") {
    body = json::encode(businesses_);
    return;
  }
  if (h.headers.get("X-Business") != business_) {
    status = 403;
    body = invalid({{"You do not have access to this business", "X-Business"}});
    return;
  }
  std::size_t slash = seg.find('/');
  std::string kind = seg.substr(0, slash), id = slash == std::string::npos ? "" : seg.substr(slash + 1);
  json::Value v;
  if (kind == "businesses" && h.method == "GET") {
    v = J(R"({"id":")" + business_ + R"("})");
    v.set("name", bizName_);
  } else if (h.method == "GET" && id.empty()) {
    v = list(h, kind, status);
  } else if (h.method == "GET") {
    if (json::Value* r = byId(kind, id)) {
      v = *r;
    } else {
      status = 404;
      v = json::Value(invalid({{"Resource not found", ""}}));
    }
  } else if (h.method == "POST" && id.empty()) {
    auto b = json::parse(h.body);
    if (!b || !b->isObject()) {
      status = 400;
      v = json::Value(invalid({{"The body doesn't read", ""}}));
    } else {
      v = post(kind, *b, status);
    }
  } else {
    status = 405;
  }
  body = v.isNull() ? "" : v.isString() ? v.str() : json::encode(v);
}

json::Value FakeSage::list(const Hit& h, const std::string& kind, int& status) {
  int page = std::atoi(q(h, "page").c_str()), per = std::atoi(q(h, "items_per_page").c_str());
  if (page < 1) page = 1;
  if (per < 1) per = 20;
  if (auto f = failPages_.find({kind, page}); f != failPages_.end()) {
    status = f->second.first;
    json::Value b(f->second.second);
    failPages_.erase(f);
    return b;
  }
  json::Value items = json::Value::newArray();
  json::Value out = json::Value::newObject();
  std::string next = "/v3.1/" + kind + "?page=" + std::to_string(page + 1);
  if (endless_.count(kind)) {
    items.push(J(R"({"id":"e)" + std::to_string(page) + R"("})"));
    out.set("$items", items);
    out.set("$next", next);
    return out;
  }
  std::vector<json::Value> kept;
  for (const auto& r : book_[kind]) {
    if (keep(kind, r, h)) kept.push_back(r);
  }
  std::size_t from = static_cast<std::size_t>((page - 1) * per);
  for (std::size_t i = from; i < kept.size() && i < from + per; ++i) items.push(kept[i]);
  out.set("$total", static_cast<int64_t>(kept.size()));
  out.set("$items", items);
  out.set("$next", from + per < kept.size() ? json::Value(next) : json::Value());
  return out;
}

json::Value FakeSage::post(const std::string& kind, const json::Value& body, int& status) {
  if (kind == "contacts") {
    json::Value c = body["contact"];
    if (c.memberText("name").empty()) {
      status = 422;
      return json::Value(invalid({{"can't be blank", "name"}}));
    }
    json::Value types = json::Value::newArray();
    for (std::size_t i = 0; c["contact_type_ids"].isArray() && i < c["contact_type_ids"].size(); ++i) {
      types.push(J(R"({"id":)" + json::encode(c["contact_type_ids"].at(i)) + "}"));
    }
    c.set("contact_types", types);
    c.set("displayed_as", c.memberText("name"));
    insert("contacts", c);
    return book_["contacts"].back();
  }
  if (kind == "sales_invoices") return postInvoice(kind, body["sales_invoice"], status);
  if (kind == "purchase_invoices") return postInvoice(kind, body["purchase_invoice"], status);
  if (kind == "contact_payments") return postPayment(body["contact_payment"], status);
  status = 404;
  return {};
}

json::Value FakeSage::postInvoice(const std::string& kind, json::Value inv, int& status) {
  std::vector<std::pair<std::string, std::string>> errs;
  json::Value* contact = byId("contacts", inv.memberText("contact_id"));
  if (!contact) errs.emplace_back("Contact not found", "contact_id");
  double net = 0, tax = 0;
  const json::Value& lines = inv["invoice_lines"];
  for (std::size_t i = 0; lines.isArray() && i < lines.size(); ++i) {
    const json::Value& l = lines.at(i);
    if (!byId("ledger_accounts", l.memberText("ledger_account_id"))) {
      errs.emplace_back("Ledger account is not valid", "invoice_lines.ledger_account_id");
    }
    double amount = cents(num(l["quantity"]) * num(l["unit_price"]));
    net += amount;
    if (std::string rate = l.memberText("tax_rate_id"); !rate.empty()) {
      if (json::Value* r = byId("tax_rates", rate)) {
        tax += cents(amount * num((*r)["percentage"]) / 100);
      } else {
        errs.emplace_back("Tax rate is not valid", "invoice_lines.tax_rate_id");
      }
    }
  }
  if (!errs.empty()) {
    status = 422;
    return json::Value(invalid(errs));
  }
  inv.set("contact", ref(*contact));
  inv.set("net_amount", money(net));
  inv.set("tax_amount", money(tax));
  inv.set("total_amount", money(net + tax));
  inv.set("outstanding_amount", money(net + tax));
  inv.set("status", J(R"({"id":"UNPAID","displayed_as":"Unpaid"})"));
  inv.set("payments_allocations", json::Value::newArray());
  std::string prefix = kind == "sales_invoices" ? "SI-" : "PI-";
  inv.set("invoice_number", prefix + std::to_string(book_[kind].size() + 1));
  insert(kind, inv);
  return book_[kind].back();
}

json::Value FakeSage::postPayment(json::Value p, int& status) {
  std::vector<std::pair<std::string, std::string>> errs;
  std::string type = p.memberText("transaction_type_id");
  std::string kind = type == "CUSTOMER_RECEIPT" ? "sales_invoices" : type == "VENDOR_PAYMENT" ? "purchase_invoices" : "";
  if (kind.empty()) errs.emplace_back("is not a valid transaction type", "transaction_type_id");
  if (!byId("bank_accounts", p.memberText("bank_account_id"))) errs.emplace_back("Bank account not found", "bank_account_id");
  if (text::runeCount(p.memberText("reference")) > 25) errs.emplace_back("is too long (maximum is 25 characters)", "reference");
  json::Value alloc = p["allocated_artefacts"].at(0);
  json::Value* art = kind.empty() ? nullptr : byId(kind, alloc.memberText("artefact_id"));
  double amount = num(p["total_amount"]);
  if (!art) {
    errs.emplace_back("Artefact not found", "allocated_artefacts.artefact_id");
  } else {
    if ((*art)["contact"].memberText("id") != p.memberText("contact_id")) {
      errs.emplace_back("does not belong to this contact", "contact_id");
    }
    if (amount > num((*art)["outstanding_amount"]) + 0.001) {
      errs.emplace_back("The amount allocated exceeds the outstanding amount", "allocated_artefacts.amount");
    }
  }
  if (!errs.empty()) {
    status = 422;
    return json::Value(invalid(errs));
  }
  insert("contact_payments", p);
  json::Value pay = book_["contact_payments"].back();
  double open = cents(num((*art)["outstanding_amount"]) - amount);
  art->set("outstanding_amount", money(open));
  art->set("status", J(open <= 0 ? R"({"id":"PAID"})" : R"({"id":"PART_PAID"})"));
  json::Value allocs = (*art)["payments_allocations"];
  json::Value a = json::Value::newObject();
  a.set("id", pay["id"]);
  a.set("date", p["date"]);
  a.set("amount", money(amount));
  a.set("reference", p["reference"]);
  allocs.push(a);
  art->set("payments_allocations", allocs);
  return pay;
}

}  // namespace tessary::acctsync::testing
