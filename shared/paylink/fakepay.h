#pragma once
// A stand-in for the hosted pay service, for tests: an HTTPS server on 127.0.0.1 with a test CA
// of its own, answering the four calls of the pay service client from a small state (the account's
// status, the links it made, the links paid), and logging every request with the moment it came
// (tessary::now(), so a fake clock shows).

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shared/core/clock.h"
#include "shared/json/json.h"

namespace tessary::web {
class Server;
}

namespace tessary::paylink::testing {

inline constexpr const char* kFakeKey = "sk-test-key";
inline constexpr const char* kFakeServerId = "srv-test";

struct PayHit {
  std::string path;
  json::Value body;
  TimePoint at;
};

class FakePay {
 public:
  // Serves with a certificate of the test CA in dir (made there as pay-ca.pem when missing, so the
  // fakes of one process share one CA, as the client's TESSARY_TEST_CA is read once).
  explicit FakePay(const std::filesystem::path& dir);
  ~FakePay();

  std::string base() const;
  std::string caFile() const { return caFile_.string(); }
  // The value of TESSARY_PAY_TEST that points the client here with the right credentials.
  std::string credentials() const;
  // Closes the server: calls fail to connect from now on.
  void stop();

  // The status answer: not connected; connected but Stripe needs more; ready.
  void notConnected();
  void needsMore(std::vector<std::string> due);
  void ready();
  // The answer to every call of path from now on (status and body), instead of the normal one.
  void answer(const std::string& path, int status, std::string body);
  // How long the link call takes before it answers.
  void linkDelay(std::chrono::milliseconds d);
  // The link (by its id) was paid: the check reports it with these members.
  void pay(const std::string& link, std::int64_t amount, std::string at, std::string card = "Visa •••• 4242");

  std::vector<PayHit> hits(const std::string& path = "") const;

 private:
  json::Value handle(const std::string& path, const json::Value& body, int& status);

  mutable std::mutex mu_;
  std::filesystem::path caFile_;
  json::Value status_;
  std::map<std::string, std::pair<int, std::string>> fixed_;
  std::map<std::string, json::Value> paid_;
  std::chrono::milliseconds linkDelay_{0};
  int links_ = 0;
  std::vector<PayHit> hits_;
  std::unique_ptr<web::Server> server_;
  int port_ = 0;
};

}  // namespace tessary::paylink::testing
