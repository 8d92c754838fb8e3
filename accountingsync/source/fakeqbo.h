#pragma once
// A stand-in for QuickBooks Online's sign-in and accounting API, for tests, on the shared HTTPS
// fake. It serves the authorization page (straight back to the
// redirect address with a code), the token endpoint, and a v3 API that keeps customers, invoices,
// payments, vendors, bills, bill payments and the lists in memory and answers queries. It can be
// told to answer the next requests otherwise (any status, Retry-After, a redirect to another host
// name of the same server), and it records every request.

#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "accountingsync/source/fakehttps.h"
#include "shared/json/json.h"
#include "shared/web/headers.h"

namespace tessary::acctsync::testing {

using QboHit = Hit;
using QboReply = Reply;

class FakeQbo {
 public:
  // The CA is made in dir as qbo-ca.pem when missing (one CA per process: the client reads
  // TESSARY_TEST_CA once).
  explicit FakeQbo(const std::filesystem::path& dir, std::string realm = "9130");


  std::string base() const { return http_.base(); }  // https://127.0.0.1:<port>
  std::string caFile() const { return http_.caFile(); }
  std::string realm() const { return realm_; }
  void stop() { http_.stop(); }

  // Replies for the next API (/v3/...) or token requests, in order, before the book answers.
  void queueApi(QboReply r);
  void queueToken(QboReply r);
  // The token endpoint's lifetime for new access tokens (seconds; a JSON value).
  void tokenLife(json::Value v);
  // How long the token endpoint takes before it answers.
  void tokenDelay(std::chrono::milliseconds d);

  std::vector<QboHit> hits(const std::string& pathPrefix = "") const { return http_.hits(pathPrefix); }
  // Rows of an entity ("Customer", "Invoice", ...), and adding rows (an Id is given when missing).
  std::vector<json::Value> rows(const std::string& entity) const;
  void add(const std::string& entity, json::Value row);
  void clearHits() { http_.clearHits(); }

 private:
  void handle(const QboHit& h, int& status, std::string& body, web::Headers& out);
  json::Value api(const QboHit& h, const std::string& rest, int& status);
  json::Value query(const std::string& statement, int& status);
  json::Value post(const std::string& entity, json::Value row);

  void insert(const std::string& entity, json::Value row);  // under the lock

  std::string realm_;
  json::Value tokenLife_ = 3600;
  int tokens_ = 0;
  int nextId_ = 100;
  std::map<std::string, std::vector<json::Value>> book_;
  FakeHttps http_;  // last: it serves as soon as it is made
};

}  // namespace tessary::acctsync::testing
