#pragma once
// The office certificate authority: a P-256 root made once per computer and kept in its own
// folder, and the leaf it issues (in memory only) for this computer's local names and private
// addresses, so that phones and Macs that installed the root trust the office's HTTPS address.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/core/error.h"
#include "shared/web/cert_store.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::officeca {

using IPv4 = std::array<uint8_t, 4>;

struct OfficeNames {
  std::vector<IPv4> addrs;         // private IPv4 addresses, ascending
  std::vector<std::string> names;  // "<host>.local", "<host>", "localhost"
};

// One interface address as the system lists it.
struct IfAddr {
  std::string name;  // the interface's
  bool up = false;
  bool loopback = false;
  bool hasMask = false;
  std::optional<IPv4> v4;
};

// The office names for a host name and a list of interface addresses.
OfficeNames officeNamesFrom(const std::string& host, const std::vector<IfAddr>& ifs);
// This computer's host name as the system gives it; "" when it can't be read.
std::string hostName();
// This computer's interface addresses, listed afresh (none when they can't be listed).
std::vector<IfAddr> interfaceAddrs();
// This computer's, computed afresh.
OfficeNames officeNames();
std::string ipText(const IPv4& a);
bool privateV4(const IPv4& a);
bool inCGNAT(const IPv4& a);

// The CA folder, created owner-only.
std::string caDir();

// Loads or makes the CA and issues a new leaf when one is due; whether a leaf is available.
bool refreshLocalCert();
// The current leaf (chain leaf, CA; with its key), or nothing.
std::optional<web::CertKey> localLeaf();
// "AB CD ..." (32 pairs) of the CA certificate; "" while there is none.
std::string caFingerprint();
// The last failure to load, make or issue; "" after a successful issue.
std::string caError();
// The CA certificate in DER and its serial as upper-case hex (no leading zero bytes); empty without a CA.
std::string caDER();
std::string caSerialHex();

// /office-ca.crt of the set-up page.
void handleOfficeCA(web::ResponseWriter& w, web::Request& r);

// https://NAME:PORT/ for a ".local" first name, then one per address, on the program's TLS port.
std::vector<std::string> officeHTTPSURLs(int tlsPort);
// The same with http:// and the program's set-up port.
std::vector<std::string> officeCAURLs(int setupPort);

// Makes and stores a new CA at the two paths, or waits for another process making one.
Status makeCA(const std::string& certPath, const std::string& keyPath);
// Reads the CA from the two paths; a not-found error when it can't be used.
Status readCA(const std::string& certPath, const std::string& keyPath);

// For tests: forgets the CA and the leaf held in memory.
void resetOfficeCAForTest();

}  // namespace tessary::officeca
