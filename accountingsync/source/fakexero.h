#pragma once
// A stand-in for Xero for tests, on the shared HTTPS fake: the token endpoint, the connections
// list, and an accounting API that keeps contacts, invoices and bills with their payments, items,
// tax rates and accounts in memory, reads `where` filters as Xero writes them (a malformed one is
// a 400), answers validation errors in Xero's shape, and requires the organisation header.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "accountingsync/source/fakehttps.h"
#include "shared/json/json.h"

namespace tessary::acctsync::testing {

class FakeXero {
 public:
  explicit FakeXero(const std::filesystem::path& dir, std::string tenant = "tenant-1");

  FakeHttps& http() { return http_; }
  const FakeHttps& http() const { return http_; }
  std::string base() const { return http_.base(); }
  std::string tenant() const { return tenant_; }

  // Records of a kind ("Contacts", "Invoices", "Items", "TaxRates", "Accounts"), and adding one
  // (its id given when missing; a contact is ACTIVE unless it says otherwise).
  std::vector<json::Value> rows(const std::string& kind) const;
  void add(const std::string& kind, json::Value row);
  void organisation(const std::string& name);  // "" : no organisation listed
  void connections(json::Value list);
  // The body of the last request with that method whose path ends with suffix.
  json::Value sent(const std::string& method, const std::string& suffix) const;
  // The decoded `where` of every request to a path ending with suffix.
  std::vector<std::string> wheres(const std::string& suffix) const;

 private:
  void handle(const Hit& h, int& status, std::string& body, web::Headers& out);
  json::Value api(const Hit& h, const std::string& seg, int& status);
  json::Value postInvoice(json::Value inv, int& status);
  json::Value putPayment(const json::Value& p, int& status);
  void insert(const std::string& kind, json::Value row);  // under the lock
  json::Value* byId(const std::string& kind, const std::string& idKey, const std::string& id);

  std::string tenant_, orgName_ = "Fake Locks Ltd";
  json::Value connections_;
  int nextId_ = 1, tokens_ = 0;
  std::map<std::string, std::vector<json::Value>> book_;
  FakeHttps http_;  // last: it serves as soon as it is made
};

}  // namespace tessary::acctsync::testing
