#pragma once
// Tests only: a software authenticator that makes P-256 or RSA keys and answers registrations and
// sign-ins as a phone's platform authenticator would, so the checks can be driven end to end.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tessary::passkeys::testing {

// CBOR writing, enough for the test data.
std::string cborHead(int major, std::uint64_t n);
std::string cborBytes(std::string_view b);
std::string cborText(std::string_view t);
std::string cborInt(std::int64_t v);

class Authenticator {
 public:
  static constexpr std::uint8_t kUP = 0x01, kUV = 0x04, kAT = 0x40;

  explicit Authenticator(int alg, std::string credID = "cred-0001");
  ~Authenticator();

  int alg() const { return alg_; }
  const std::string& credID() const { return credID_; }
  std::uint32_t count = 0;

  // The COSE key map of the public key.
  std::string cose() const;
  // Authenticator data: with the credential for a registration.
  std::string authData(std::string_view rpId, std::uint8_t flags, bool withCredential) const;
  // {"fmt":"none","attStmt":{},"authData":...}
  std::string attestation(std::string_view rpId, std::uint8_t flags = kUP | kUV | kAT) const;
  // The signature of authData followed by SHA-256 of the client data.
  std::string sign(std::string_view authData, std::string_view clientData) const;

 private:
  int alg_;
  std::string credID_;
  std::shared_ptr<void> key_;
};

// The client data JSON a browser sends.
std::string clientData(std::string_view type, std::string_view challenge, std::string_view origin);
std::string b64url(std::string_view bytes);

}  // namespace tessary::passkeys::testing
