/*
 * Serves the secure address on the port after port() and keeps its certificates current.
 * startTailscaleHTTPS sets up the certificate set, opens the listener and leaves two endless
 * threads behind: one refreshes the office's own certificate, the other asks Tailscale for one.
 * Both end in updateCerts, which builds the set from the two certificates and puts it into the
 * store the listener was given. What the threads learn sits in one record behind a mutex, and the
 * small functions at the end read it from there.
 */
#include "field/source/tailscale.h"

#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "field/source/appstate.h"
#include "field/source/folders.h"
#include "shared/core/utf8.h"
#include "shared/officeca/officeca.h"
#include "shared/tailcert/tailcert.h"
#include "shared/web/cert_store.h"
#include "shared/web/server.h"

namespace tessary::field {
namespace {

using namespace std::chrono_literals;

// mu guards every field. listening means the port was opened; on also needs a Tailscale
// certificate to have been loaded.
struct TsHTTPS {
  std::mutex mu;
  bool on = false;
  bool listening = false;
  std::string listenErr;
  std::string domain;
  std::string status;
  std::optional<web::CertKey> cert;
};

// Never destroyed, because the detached threads may still use it while the process is ending.
TsHTTPS& ts() {
  static TsHTTPS* t = new TsHTTPS;
  return *t;
}

const std::shared_ptr<web::CertStore>& certs() {
  static auto* c = new std::shared_ptr<web::CertStore>(std::make_shared<web::CertStore>());
  return *c;
}

// The handshakes' set follows both certificates: called after either changes.
void updateCerts() {
  // The certificate is copied out so that the lock isn't held while the set is built.
  std::optional<web::CertKey> tsCert;
  {
    std::lock_guard lock(ts().mu);
    tsCert = ts().cert;
  }
  (void)tailcert::serveCerts(*certs(), officeca::localLeaf(), std::move(tsCert));
}

void openListener(web::Handler h) {
  static web::Server* server = nullptr;
  web::ServerOptions o;
  o.readHeaderTimeout = 15s;
  o.readTimeout = 10min;
  o.writeTimeout = 10min;
  o.idleTimeout = 120s;
  o.maxHeaderBytes = 65536;
  server = new web::Server(std::move(h), o);  // serves for the life of the process
  auto id = server->listenTls(":" + std::to_string(securePort()), certs());
  if (!id) {
    // listening stays false on this path, so on stays false too, even when a certificate is loaded
    // later.
    std::lock_guard lock(ts().mu);
    ts().listenErr = "Port " + std::to_string(securePort()) +
                     " is in use by another program, so the secure address can't start.";
    return;
  }
  {
    std::lock_guard lock(ts().mu);
    ts().listening = true;
  }
  (void)server->serve(*id);
}

}  // namespace

int securePort() { return port() + 1; }

void tsSetStatus(std::string text) {
  std::lock_guard lock(ts().mu);
  ts().status = std::move(text);
}

// Goes by address alone: Tailscale gives its machines IPv4 addresses from the carrier-grade NAT
// range, so one interface with such an address is enough.
bool tsConnected() {
  for (const auto& a : officeca::interfaceAddrs())
    if (a.v4 && officeca::inCGNAT(*a.v4)) return true;
  return false;
}

// connected and asService are passed in, so the wording depends on nothing but the arguments;
// tsWhyNot fills them in from this PC.
std::string tsWhyNotFor(std::string_view said, bool connected, bool asService) {
  // Keeps a long message from Tailscale to 200 bytes.
  said = text::cutBytes(said, 200);
  if (connected) {
    std::string out =
        "Tailscale is connected on this PC, but wouldn't let this program ask it for this PC's secure "
        "(https) certificate";
    if (asService)
      out += " - this program runs as a Windows service. In Tailscale (its icon by the clock) > Preferences, "
             "turn on \"Run unattended\" (that also keeps Tailscale on when nobody is signed in to this PC), "
             "- this page picks it up within 10 minutes";
    if (!said.empty()) out += ". Tailscale said: " + std::string(said);
    return out + ".";
  }
  if (said.empty()) return "Tailscale isn't running or isn't signed in on this PC.";
  return "Tailscale isn't running or isn't signed in on this PC. Tailscale said: " + std::string(said);
}

std::string tsWhyNot(std::string_view said) { return tsWhyNotFor(said, tsConnected(), runningAsService()); }

// True only when a certificate was put in use. A failure leaves the earlier certificate and domain
// as they are and changes at most the status text.
bool tsRefresh() {
  tailcert::Fetch f = tailcert::fetchCert(appDir());
  switch (f.outcome) {
    case tailcert::Outcome::NotInstalled:
      tsSetStatus("Tailscale isn't installed on this PC.");
      return false;
    case tailcert::Outcome::StatusFailed:
      tsSetStatus(tsWhyNot(f.said));
      return false;
    case tailcert::Outcome::NoDomains:
      tsSetStatus(
          "HTTPS certificates are turned off for your Tailscale network. Turn on MagicDNS and HTTPS "
          "Certificates at " +
          std::string(tailcert::kAdminConsoleHost) + " > DNS.");
      return false;
    case tailcert::Outcome::NotLoaded:
    case tailcert::Outcome::Loaded:
      break;
  }
  // Not the end yet: if a certificate came along with the failure, it is used below and this text
  // is cleared.
  if (!f.certFailure.empty())
    tsSetStatus("Tailscale couldn't issue the certificate for " + f.domain + ": " + f.certFailure);
  if (!f.cert) return false;
  {
    std::lock_guard lock(ts().mu);
    ts().cert = std::move(f.cert);
    ts().domain = f.domain;
    ts().status.clear();
  }
  // Called after the block above has let go of the mutex, since updateCerts locks it again and a
  // std::mutex can't be taken twice by one thread.
  updateCerts();
  return true;
}

// The 10 minutes are also what tsWhyNotFor promises on the page, so change both together.
std::chrono::minutes tsRefreshWait(bool everLoaded) { return everLoaded ? 12h : 10min; }

void startTailscaleHTTPS(web::Handler h) {
  (void)officeca::refreshLocalCert();
  // Comes before the listener opens, so the first connections already find a certificate set.
  updateCerts();
  openListener(std::move(h));
  std::thread([] {
    for (;;) {
      std::this_thread::sleep_for(10min);
      (void)officeca::refreshLocalCert();
      updateCerts();
    }
  }).detach();
  std::thread([] {
    bool everLoaded = false;
    for (;;) {
      if (tsRefresh()) {
        everLoaded = true;
        std::lock_guard lock(ts().mu);
        // With the port taken, a loaded certificate still leaves on false. The lock ends with this
        // if, before the long sleep.
        ts().on = ts().listening;
      }
      std::this_thread::sleep_for(tsRefreshWait(everLoaded));
    }
  }).detach();
}

json::Value tsHTTPSInfo() {
  std::lock_guard lock(ts().mu);
  json::Value out = json::Value::newObject();
  out.set("on", ts().on);
  // Empty until the address works, so the page has no dead link to show; with port() 8080 it ends
  // in ":8081/".
  out.set("url", ts().on && !ts().domain.empty()
                     ? "https://" + ts().domain + ":" + std::to_string(securePort()) + "/"
                     : std::string());
  out.set("status", ts().status);
  return out;
}

bool tsListening() {
  std::lock_guard lock(ts().mu);
  return ts().listening;
}

std::string tsListenErr() {
  std::lock_guard lock(ts().mu);
  return ts().listenErr;
}

bool tsHaveCert() {
  std::lock_guard lock(ts().mu);
  return ts().cert.has_value();
}

}  // namespace tessary::field
