#pragma once
// The certificates of a TLS listener, chosen per handshake by the name the client asks for (SNI).
// The set can be replaced while the server runs; the next handshake uses the new one.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"

struct ssl_ctx_st;  // OpenSSL's SSL_CTX

namespace tessary::web {

struct CertKey {
  std::string certPem;  // the certificate, then its chain
  std::string keyPem;
  // Host names it answers ("*.example.com" allowed). Empty: the DNS names of the certificate
  // (subject alternative names, else the common name).
  std::vector<std::string> names;
};

class CertStore {
 public:
  // A compiled entry; opaque outside the server.
  struct Entry;

  // Replaces the whole set. The first entry also answers a handshake without a name or with a
  // name no entry holds. Nothing changes when an entry fails to load.
  Status set(std::vector<CertKey> entries);
  // Adds or replaces (by the same names) one entry.
  Status put(CertKey entry);
  size_t size() const;

  // The entry for a name; null when the set is empty.
  std::shared_ptr<const Entry> choose(std::string_view serverName) const;
  static ssl_ctx_st* context(const Entry& e);
  static const std::vector<std::string>& names(const Entry& e);

 private:
  mutable std::mutex mu_;
  std::vector<std::shared_ptr<const Entry>> entries_;
};

}  // namespace tessary::web
