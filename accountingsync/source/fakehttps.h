#pragma once
// The online ledgers' tests' stand-in server: HTTPS on 127.0.0.1 with a test CA of its own (made
// in the given folder once per process, since the client reads TESSARY_TEST_CA once), every
// request recorded, scripted answers for the next requests that match, and the ledger's own
// handler for the rest. A fake ledger (Xero's, Sage Accounting's) is this plus its book.

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shared/web/headers.h"

namespace tessary::web {
class Server;
}

namespace tessary::acctsync::testing {

struct Hit {
  std::string method, path, raw;             // raw: the query as sent
  std::map<std::string, std::string> query;  // decoded
  web::Headers headers;
  std::string body;
};

struct Reply {
  int status = 200;
  std::string body;
  std::string retryAfter;  // sent when not empty
  std::string match;       // only for a request whose path or decoded query holds this
  std::string under;       // only for a request whose path begins with this
  bool redirectElsewhere = false;  // 307 to the same address on https://localhost:<port>
};

class FakeHttps {
 public:
  // Answers a request that no scripted reply took; runs under the server's lock.
  using Handler = std::function<void(const Hit&, int& status, std::string& body, web::Headers& out)>;
  FakeHttps(const std::filesystem::path& dir, Handler handler);
  ~FakeHttps();

  std::string base() const;  // https://127.0.0.1:<port>
  std::string caFile() const { return caFile_.string(); }
  void stop();

  void queue(Reply r);
  // How long requests under the path prefix wait before they are answered (outside the lock).
  void delay(const std::string& pathPrefix, std::chrono::milliseconds d);
  std::vector<Hit> hits(const std::string& pathPrefix = "") const;
  void clearHits();
  // The lock the handler runs under, for a book read or changed by the test's own thread.
  std::unique_lock<std::mutex> lock() const { return std::unique_lock(mu_); }

 private:
  mutable std::mutex mu_;
  Handler handler_;
  std::filesystem::path caFile_;
  std::deque<Reply> queue_;
  std::map<std::string, std::chrono::milliseconds> delays_;
  std::vector<Hit> hits_;
  std::unique_ptr<web::Server> server_;
  int port_ = 0;
};

}  // namespace tessary::acctsync::testing
