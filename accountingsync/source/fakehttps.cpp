/*
 * Runs a real TLS server on a free local port and answers ledger requests from a script or from
 * the test's handler. Each request is read in full, waits out its delay, is recorded, and then
 * takes the first queued reply that fits; without one the handler answers. One mutex guards the
 * hits, the queue, the delays and the handler's own data.
 */
#include "accountingsync/source/fakehttps.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "shared/mail/testsupport.h"
#include "shared/web/cert_store.h"
#include "shared/web/request.h"
#include "shared/web/server.h"

namespace tessary::acctsync::testing {
namespace {

std::string fileText(const std::filesystem::path& p) {
  std::ifstream f(p);
  return {std::istreambuf_iterator<char>(f), {}};
}

// A part without "=" is dropped, a repeated key keeps its last value, and text that can't be
// unescaped becomes empty: "a=1&b&a=2" gives just a = 2.
std::map<std::string, std::string> decoded(const std::string& raw) {
  std::map<std::string, std::string> q;
  std::size_t i = 0;
  while (i < raw.size()) {
    std::size_t amp = raw.find('&', i);
    std::string pair = raw.substr(i, amp == std::string::npos ? std::string::npos : amp - i);
    std::size_t eq = pair.find('=');
    if (eq != std::string::npos) {
      q[web::unescape(pair.substr(0, eq), true).value_or("")] = web::unescape(pair.substr(eq + 1), true).value_or("");
    }
    if (amp == std::string::npos) break;
    i = amp + 1;
  }
  return q;
}

}  // namespace

FakeHttps::FakeHttps(const std::filesystem::path& dir, Handler handler) : handler_(std::move(handler)) {
  server_ = std::make_unique<web::Server>([this](web::ResponseWriter& w, web::Request& r) {
    Hit h{r.method, r.path, r.rawQuery, decoded(r.rawQuery), r.headers, ""};
    if (auto b = r.readAll()) h.body = *b;
    int status = 200;
    std::string body;
    web::Headers out;
    std::chrono::milliseconds wait{0};
    {
      std::lock_guard lock(mu_);
      // The last match wins. The map is sorted, so among prefixes of one path the longest comes
      // last: "/api/bills" overrides "/api".
      for (const auto& [prefix, d] : delays_) {
        if (h.path.starts_with(prefix)) wait = d;
      }
    }
    // Sleeps without the lock, so other requests and the test's thread go on. A delayed request
    // shows up in hits only after its wait.
    std::this_thread::sleep_for(wait);
    {
      std::lock_guard lock(mu_);
      hits_.push_back(h);
      // Queue order decides between replies that fit, and each is used once. Both under and match
      // must hold; left empty, they fit any request.
      auto pick = std::find_if(queue_.begin(), queue_.end(), [&](const Reply& rep) {
        if (!h.path.starts_with(rep.under)) return false;
        if (rep.match.empty() || h.path.find(rep.match) != std::string::npos) return true;
        for (const auto& [k, v] : h.query) {
          if (v.find(rep.match) != std::string::npos) return true;
        }
        return false;
      });
      if (pick != queue_.end()) {
        Reply rep = *pick;
        queue_.erase(pick);
        if (rep.redirectElsewhere) {
          // The same server and port, but another host name, so a client sees a redirect to a
          // different host.
          out.set("Location", "https://localhost:" + std::to_string(port_) + r.path + "?" + r.rawQuery);
          status = 307;
        } else {
          status = rep.status;
          body = rep.body;
          if (!rep.retryAfter.empty()) out.set("Retry-After", rep.retryAfter);
        }
      } else {
        // The lock is held here, so a handler that calls queue, hits or lock would block itself.
        handler_(h, status, body, out);
      }
    }
    for (const auto& f : out.fields()) w.header().set(f.first, f.second);
    if (!body.empty()) w.header().set("Content-Type", "application/json");
    w.writeHeader(status);
    if (!body.empty()) (void)w.write(body);
  });
  caFile_ = dir / "fake-ca.pem";
  web::CertKey leaf;
  // A CA made earlier in this folder is used again, since a client that has already read it
  // wouldn't accept a new one.
  if (std::filesystem::exists(caFile_)) {
    leaf.certPem = fileText(dir / "fake-server.pem");
    leaf.keyPem = fileText(dir / "fake-server.key");
  } else {
    auto ca = mail::testing::makeTestCA(dir, "fake-");
    leaf.certPem = ca.certPem;
    leaf.keyPem = ca.keyPem;
  }
  auto certs = std::make_shared<web::CertStore>();
  if (!certs->set({leaf})) std::abort();
  auto id = server_->listenTls("127.0.0.1:0", certs);
  if (!id) std::abort();
  // Port 0 let the system choose. The number must be stored before serving starts, because
  // redirects read it.
  port_ = server_->port(*id);
  if (!server_->serve(*id)) std::abort();
}

FakeHttps::~FakeHttps() { stop(); }

void FakeHttps::stop() {
  if (server_) server_->close();
}

std::string FakeHttps::base() const { return "https://127.0.0.1:" + std::to_string(port_); }

void FakeHttps::delay(const std::string& pathPrefix, std::chrono::milliseconds d) {
  std::lock_guard lock(mu_);
  delays_[pathPrefix] = d;
}

void FakeHttps::queue(Reply r) {
  std::lock_guard lock(mu_);
  queue_.push_back(std::move(r));
}

std::vector<Hit> FakeHttps::hits(const std::string& prefix) const {
  std::lock_guard lock(mu_);
  std::vector<Hit> out;
  for (const auto& h : hits_) {
    if (h.path.starts_with(prefix)) out.push_back(h);
  }
  return out;
}

void FakeHttps::clearHits() {
  std::lock_guard lock(mu_);
  hits_.clear();
}

}  // namespace tessary::acctsync::testing
