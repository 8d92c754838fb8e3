#pragma once
// The Tailscale certificate of this computer: the tailnet's name from `tailscale status --json`,
// the certificate for it written by `tailscale cert` into a program's own folder
// ("tailscale-https.crt" and "tailscale-https.key"), and read back. Every run of the tool has a
// time limit; a run that passes it is killed and counts as a failed run. Each program says the
// outcome in its own sentences.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "shared/web/cert_store.h"

namespace tessary::tailcert {

// Tailscale's MagicDNS names (the names it issues certificates for) all end in this suffix.
inline constexpr std::string_view kMagicDNSSuffix = ".ts.net";
// The host of Tailscale's admin console, where HTTPS certificates are turned on.
inline constexpr std::string_view kAdminConsoleHost = "login.tailscale.com";

// The host (lower case, one final dot ignored) is a MagicDNS name.
bool isMagicDNSName(std::string_view host);

enum class Outcome {
  NotInstalled,  // no Tailscale program on this computer
  StatusFailed,  // `status --json` didn't start, failed or ran out of time: see said
  NoDomains,     // the tailnet issues no certificates (or the status didn't decode)
  NotLoaded,     // the certificate files are missing or don't load
  Loaded,        // cert holds the certificate for domain
};

struct Fetch {
  Outcome outcome = Outcome::NotInstalled;
  std::string said;         // StatusFailed: the tool's standard error (or why it ended), trimmed
  std::string domain;       // the first certificate name, one final dot dropped
  std::string certFailure;  // `cert` failed: its output, trimmed, at most 240 bytes; else ""
  std::optional<web::CertKey> cert;  // Loaded: named domain and domain + "."
};

// One attempt: files that an earlier run left in dir are still loaded when `cert` fails.
Fetch fetchCert(const std::string& dir, std::chrono::milliseconds limit = std::chrono::seconds(60));

// Puts the certificates a TLS listener serves into certs: the office leaf first (it answers a
// handshake by address, by a local name, or without a name), then the Tailscale certificate under
// its own name; whichever there is when only one is. An empty set fails every handshake.
Status serveCerts(web::CertStore& certs, std::optional<web::CertKey> officeLeaf,
                  std::optional<web::CertKey> tailscale);

// The two files in dir.
std::string certFile(const std::string& dir);
std::string keyFile(const std::string& dir);

}  // namespace tessary::tailcert
