/*
 * Runs an in-process HTTPS server that plays the pay service. The request handler logs each
 * request in hits_, checks the method, body and credentials, and leaves the answer to handle(),
 * which reads the state the test set through calls such as ready() or pay(). Handler and test
 * share that state under mu_. Certificate files must be in place before the server listens, so the
 * constructor reads or makes them first.
 */
#include "shared/paylink/fakepay.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "shared/mail/testsupport.h"
#include "shared/web/cert_store.h"
#include "shared/web/server.h"

namespace tessary::paylink::testing {
namespace {

// A file that can't be opened gives an empty string, so a missing certificate shows up later, when
// the store is asked to take it.
std::string fileText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

FakePay::FakePay(const std::filesystem::path& dir) {
  // Fills status_ with an object before the server can answer; needsMore() and ready() then set
  // members on that object.
  notConnected();
  caFile_ = dir / "pay-ca.pem";
  web::CertKey leaf;
  // A second fake on the same directory takes the existing files, so both present a certificate of
  // the one CA that clients were told to trust.
  if (std::filesystem::exists(caFile_)) {
    leaf.certPem = fileText(dir / "pay-server.pem");
    leaf.keyPem = fileText(dir / "pay-server.key");
  } else {
    auto ca = mail::testing::makeTestCA(dir, "pay-");
    leaf.certPem = ca.certPem;
    leaf.keyPem = ca.keyPem;
  }
  auto certs = std::make_shared<web::CertStore>();
  // A constructor has no result to report a failure with, so the test process ends here rather
  // than run without a server.
  if (!certs->set({leaf})) std::abort();
  server_ = std::make_unique<web::Server>([this](web::ResponseWriter& w, web::Request& r) {
    auto bytes = r.readAll();
    auto body = json::parse(bytes ? *bytes : "");
    // A body that doesn't parse is logged as an empty value, so tests can count malformed requests
    // too.
    PayHit hit{r.path, body ? *body : json::Value(), tessary::now()};
    {
      // The lock must end with this block: handle() takes mu_ itself, and a std::mutex can't be
      // locked twice by one thread.
      std::lock_guard lock(mu_);
      hits_.push_back(hit);
    }
    int status = 200;
    json::Value out;
    std::string text;
    if (r.method != "POST" || !body || !body->isObject()) {
      status = 400;
      text = R"({"error":"bad request"})";
    } else if (hit.body["key"].str() != kFakeKey || hit.body["serverId"].str() != kFakeServerId) {
      status = 401;
      text = R"({"error":"This server isn't known to Tessary's payment service."})";
    } else {
      out = handle(r.path, hit.body, status);
      // A string from handle() goes out as it is, so answer() can send text that isn't JSON; other
      // values are encoded.
      text = out.isString() ? out.str() : json::encode(out);
    }
    w.header().set("Content-Type", "application/json");
    w.writeHeader(status);
    (void)w.write(text);
  });
  // Port 0 lets the system pick a free port, so fakes can run side by side; port() then tells
  // which one it was.
  auto id = server_->listenTls("127.0.0.1:0", certs);
  if (!id) std::abort();
  port_ = server_->port(*id);
  if (!server_->serve(*id)) std::abort();
}

FakePay::~FakePay() { stop(); }

std::string FakePay::base() const { return "https://127.0.0.1:" + std::to_string(port_); }

std::string FakePay::credentials() const {
  // Key, server id and address joined by bars, the form credentials() in payservice.cpp splits.
  // The slash at the end makes the client show that it strips one before adding the path.
  return std::string(kFakeKey) + "|" + kFakeServerId + "|" + base() + "/";
}

void FakePay::stop() {
  if (server_) server_->close();
}

void FakePay::notConnected() {
  std::lock_guard lock(mu_);
  status_ = json::Value::newObject();
  status_.set("connected", false);
  status_.set("feeBps", 50);
  status_.set("feeCap", 1500);
}

void FakePay::needsMore(std::vector<std::string> due) {
  std::lock_guard lock(mu_);
  // Sets members on the object that is there, so feeBps 50 and feeCap 1500 from notConnected()
  // stay in the answer.
  status_.set("connected", true);
  status_.set("account", "acct_1Test");
  status_.set("ready", false);
  status_.set("status", "restricted");
  json::Value list = json::Value::newArray();
  for (auto& d : due) list.push(std::move(d));
  status_.set("due", std::move(list));
}

void FakePay::ready() {
  std::lock_guard lock(mu_);
  status_.set("connected", true);
  status_.set("account", "acct_1Test");
  status_.set("ready", true);
  status_.set("status", "active");
  status_.set("due", json::Value::newArray());
}

void FakePay::answer(const std::string& path, int status, std::string body) {
  std::lock_guard lock(mu_);
  fixed_[path] = {status, std::move(body)};
}

void FakePay::linkDelay(std::chrono::milliseconds d) {
  std::lock_guard lock(mu_);
  linkDelay_ = d;
}

// The link id needn't have been handed out by the link call. For "plink_1" the payment is
// "pi_plink_1" and the receipt "1234-plink_1"; a second call for the same link replaces the first.
void FakePay::pay(const std::string& link, std::int64_t amount, std::string at, std::string card) {
  json::Value r = json::Value::newObject();
  r.set("link", link);
  r.set("paid", true);
  r.set("amount", amount);
  r.set("fee", 62);
  r.set("payment", "pi_" + link);
  r.set("card", std::move(card));
  r.set("receipt", "1234-" + link);
  r.set("at", std::move(at));
  std::lock_guard lock(mu_);
  paid_[link] = std::move(r);
}

std::vector<PayHit> FakePay::hits(const std::string& path) const {
  std::lock_guard lock(mu_);
  std::vector<PayHit> out;
  for (const auto& h : hits_)
    if (path.empty() || h.path == path) out.push_back(h);
  return out;
}

json::Value FakePay::handle(const std::string& path, const json::Value& body, int& status) {
  std::chrono::milliseconds delay{0};
  json::Value out = json::Value::newObject();
  {
    std::lock_guard lock(mu_);
    // Fixed answers come first, so they also replace the four normal calls; a link call answered
    // here uses up no link number.
    if (auto f = fixed_.find(path); f != fixed_.end()) {
      status = f->second.first;
      return json::Value(f->second.second);
    }
    if (path == "/v1/pay/status") return status_;
    if (path == "/v1/pay/onboard") {
      out.set("url", "https://connect.stripe.test/setup/" + body["email"].str());
      return out;
    }
    if (path == "/v1/pay/check") {
      json::Value results = json::Value::newArray();
      for (const json::Value& l : body["links"].array()) {
        // A link without a pay() entry is still listed, with paid false, so the reply has one
        // result for each link asked about.
        auto p = paid_.find(l.str());
        json::Value r = json::Value::newObject();
        r.set("link", l.str());
        r.set("paid", false);
        results.push(p != paid_.end() ? p->second : std::move(r));
      }
      out.set("results", std::move(results));
      return out;
    }
    if (path != "/v1/pay/link") {
      status = 404;
      return json::Value(R"({"error":"no such call"})");
    }
    // Counts up on each call, giving "plink_1", then "plink_2", so a test can tell a new link from
    // a reused one.
    int n = ++links_;
    out.set("url", "https://pay.stripe.test/l/" + std::to_string(n));
    out.set("link", "plink_" + std::to_string(n));
    out.set("fee", 30);
    delay = linkDelay_;
  }
  // Sleeps after mu_ is released, so other calls and hits() go on while a slow link answer is
  // pending.
  if (delay.count() > 0) std::this_thread::sleep_for(delay);
  return out;
}

}  // namespace tessary::paylink::testing
