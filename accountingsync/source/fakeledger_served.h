#pragma once
// The in-memory ledger served over HTTP on 127.0.0.1, and the ledger handle the sync program uses to
// call it. Served, the book lives in the test and keeps every call across kills of the sync program
// and across restarts of its own server; each change is answered only some time after it is made,
// the window in which a killed or cut-off caller has posted without knowing it.
//
// The calls: POST /<operation> with the arguments as a JSON object; the answer {"value": ...} or
// {"error": text, "offline": true when the ledger is offline}.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "accountingsync/source/fakeledger.h"

namespace tessary::web {
class Server;
}

namespace tessary::acctsync {

class ServedLedger {
 public:
  ServedLedger(std::shared_ptr<FakeBook> book, std::chrono::milliseconds answerAfterChange);
  ~ServedLedger();
  ServedLedger(const ServedLedger&) = delete;
  ServedLedger& operator=(const ServedLedger&) = delete;

  std::string url() const;
  // Closes the server, cutting the calls in flight (their changes stay made), and serves again on
  // the same port with the same book.
  void restart();
  // Runs f on the book under the lock every call takes.
  template <class F>
  auto withBook(F f) {
    std::lock_guard lock(mu_);
    return f(*book_);
  }

 private:
  void open(int port);
  json::Value call(const std::string& op, const json::Value& args);

  std::mutex mu_;
  std::shared_ptr<FakeBook> book_;
  std::chrono::milliseconds delay_;
  std::unique_ptr<web::Server> server_;
  int port_ = 0;
};

// The handle of a served ledger at url: any failure to reach it is the offline error.
std::unique_ptr<Acct> remoteLedger(const std::string& url);

}  // namespace tessary::acctsync
