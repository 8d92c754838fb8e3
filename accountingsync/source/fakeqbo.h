#pragma once
// A stand-in for QuickBooks Online's sign-in and accounting API, for tests: an HTTPS server on
// 127.0.0.1 with a test CA of its own. It serves the authorization page (straight back to the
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

#include "shared/json/json.h"
#include "shared/web/headers.h"

namespace tessary::web {
class Server;
}

namespace tessary::acctsync::testing {

struct QboHit {
  std::string method, path, raw;  // raw: the query as sent
  std::string query;               // the API's "query" parameter, decoded
  web::Headers headers;
  std::string body;
};

struct QboReply {
  int status = 200;
  std::string body;
  std::string retryAfter;  // sent when not empty
  bool redirectElsewhere = false;  // 307 to the same path on https://localhost:<port>
  std::string match;               // only for a request whose path or decoded query holds this
};

class FakeQbo {
 public:
  // The CA is made in dir as qbo-ca.pem when missing (one CA per process: the client reads
  // TESSARY_TEST_CA once).
  explicit FakeQbo(const std::filesystem::path& dir, std::string realm = "9130");
  ~FakeQbo();

  std::string base() const;  // https://127.0.0.1:<port>
  std::string caFile() const { return caFile_.string(); }
  std::string realm() const { return realm_; }
  void stop();

  // Replies for the next API (/v3/...) or token requests, in order, before the book answers.
  void queueApi(QboReply r);
  void queueToken(QboReply r);
  // The token endpoint's lifetime for new access tokens (seconds; a JSON value).
  void tokenLife(json::Value v);
  // How long the token endpoint takes before it answers.
  void tokenDelay(std::chrono::milliseconds d);

  std::vector<QboHit> hits(const std::string& pathPrefix = "") const;
  // Rows of an entity ("Customer", "Invoice", ...), and adding rows (an Id is given when missing).
  std::vector<json::Value> rows(const std::string& entity) const;
  void add(const std::string& entity, json::Value row);
  void clearHits();

 private:
  void handle(const QboHit& h, int& status, std::string& body, web::Headers& out);
  json::Value api(const std::string& method, const std::string& rest, const std::string& body, int& status);
  json::Value query(const std::string& statement, int& status);
  json::Value post(const std::string& entity, json::Value row);

  mutable std::mutex mu_;
  std::filesystem::path caFile_;
  std::string realm_;
  std::deque<QboReply> apiQ_, tokenQ_;
  json::Value tokenLife_ = 3600;
  int tokens_ = 0;
  std::chrono::milliseconds tokenDelay_{0};
  int nextId_ = 100;
  std::map<std::string, std::vector<json::Value>> book_;
  std::vector<QboHit> hits_;
  std::unique_ptr<web::Server> server_;
  int port_ = 0;
};

}  // namespace tessary::acctsync::testing
