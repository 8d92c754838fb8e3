#pragma once
// A stand-in for Sage Accounting for tests, on the shared HTTPS fake: the token endpoint, the
// businesses list, and an API v3.1 that keeps contacts, items, tax rates, payment methods, ledger
// and bank accounts, sales and purchase invoices and contact payments in memory, serves lists in
// numbered pages with `$next`, answers validation errors in Sage's list shape, and requires the
// business header.

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "accountingsync/source/fakehttps.h"
#include "shared/json/json.h"

namespace tessary::acctsync::testing {

class FakeSage {
 public:
  explicit FakeSage(const std::filesystem::path& dir, std::string business = "biz-1");

  FakeHttps& http() { return http_; }
  const FakeHttps& http() const { return http_; }
  std::string base() const { return http_.base(); }
  std::string business() const { return business_; }

  // Records of a collection ("contacts", "products", "services", "tax_rates", "payment_methods",
  // "ledger_accounts", "bank_accounts", "sales_invoices", "purchase_invoices", "contact_payments"),
  // and adding one (its id given when missing).
  std::vector<json::Value> rows(const std::string& kind) const;
  void add(const std::string& kind, json::Value row);
  void clear(const std::string& kind);
  // Changes a record in place, as someone working in Sage would (false when there is none).
  bool change(const std::string& kind, const std::string& id, const std::function<void(json::Value&)>& edit);
  void businesses(json::Value list);
  void businessName(const std::string& name);
  // The next request for that page of the collection gets this answer.
  void failPage(const std::string& kind, int page, int status, std::string body = "");
  // Every page of the collection holds one entry and names a next page.
  void endless(const std::string& kind);
  // The body of the last request with that method whose path ends with suffix.
  json::Value sent(const std::string& method, const std::string& suffix) const;
  // The list reads of a collection, in order.
  std::vector<Hit> reads(const std::string& kind) const;

 private:
  void handle(const Hit& h, int& status, std::string& body);
  json::Value list(const Hit& h, const std::string& kind, int& status);
  json::Value post(const std::string& kind, const json::Value& body, int& status);
  json::Value postInvoice(const std::string& kind, json::Value inv, int& status);
  json::Value postPayment(json::Value p, int& status);
  void insert(const std::string& kind, json::Value row);  // under the lock
  json::Value* byId(const std::string& kind, const std::string& id);

  std::string business_, bizName_ = "Fake Locks Ltd";
  json::Value businesses_;
  int nextId_ = 1, tokens_ = 0;
  std::map<std::string, std::vector<json::Value>> book_;
  std::map<std::pair<std::string, int>, std::pair<int, std::string>> failPages_;
  std::set<std::string> endless_;
  FakeHttps http_;  // last: it serves as soon as it is made
};

}  // namespace tessary::acctsync::testing
