#pragma once
// Checking passkeys (WebAuthn) without a helper library: the CBOR the authenticator speaks, its
// authenticator data, the client data, the public key and the signature. The dispatch and field
// programs are both relying parties and share these checks; where the keys are kept and how a
// request names its host is theirs.
//
// Every failure is an Error whose message is the short sentence the program shows after its own
// lead-in ("Face ID didn't match (" + message + ")").

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/core/error.h"

namespace tessary::passkeys {

// Base64 from a browser: either alphabet, with or without padding, blanks around it allowed.
Result<std::string> b64any(std::string_view text);

// One CBOR data item, as far as WebAuthn needs them.
struct Cbor {
  enum class Kind { Int, Bytes, Text, Array, Map, Bool, Null };
  struct Key {
    bool text = false;
    std::int64_t num = 0;
    std::string str;
    bool operator==(const Key&) const = default;
  };
  Kind kind = Kind::Null;
  std::int64_t num = 0;  // Int
  bool flag = false;     // Bool
  std::string bytes;     // Bytes and Text
  std::vector<Cbor> items;
  std::vector<std::pair<Key, Cbor>> members;  // Map, in first-seen order; a later equal key replaces

  const Cbor* find(std::int64_t label) const;
  const Cbor* find(std::string_view label) const;
};

// Reads one item from the front of data; bytes after it are left (used tells how many were read).
// Definite lengths only; nesting deeper than 16 below the top item is refused.
Result<Cbor> readCbor(std::string_view data, std::size_t* used = nullptr);

struct ClientData {
  std::string type, challenge, origin;
};

// The addresses a request was made on: the Host header as sent (with any port) and the
// relying-party id (the host name alone, lower case).
struct Site {
  std::string host;
  std::string rpId;
};

// The client data JSON must be of the wanted type, carry the wanted challenge and come from this
// site over https.
Result<ClientData> checkClientData(const Site& site, std::string_view raw, std::string_view wantType,
                                   std::string_view wantChallenge);

struct AuthData {
  std::string rpHash;  // 32 bytes
  std::uint8_t flags = 0;
  std::uint32_t count = 0;
  std::string credID;
  Cbor cose;  // the credential public key (with credential only)
};
Result<AuthData> parseAuthData(std::string_view bytes, bool withCredential);

// The data is for this site and the person was present and verified.
Status checkFlags(const Site& site, const AuthData& ad);

// A public key, owned.
struct PublicKey {
  std::shared_ptr<void> pkey;  // EVP_PKEY
  int alg = 0;                 // -7 (ES256) or -257 (RS256)
};
Result<PublicKey> coseKey(const Cbor& map);
// The key as DER SubjectPublicKeyInfo.
Result<std::string> publicKeyDer(const PublicKey& key);

// A key made by registration: what the relying party stores.
struct NewKey {
  std::string id;   // the credential id, base64url without padding
  std::string pub;  // DER SubjectPublicKeyInfo, standard base64 with padding
  int alg = 0;
  std::uint32_t count = 0;
};
Result<NewKey> verifyRegistration(const Site& site, std::string_view challenge,
                                  std::string_view clientDataB64, std::string_view attestationB64);

// A stored key as verifyAssertion needs it.
struct StoredKey {
  std::string pub;  // standard base64 DER
  std::uint32_t count = 0;
};
// Answers the authenticator's new signature counter.
Result<std::uint32_t> verifyAssertion(const Site& site, std::string_view challenge, const StoredKey& key,
                                      std::string_view clientDataB64, std::string_view authDataB64,
                                      std::string_view signatureB64);

}  // namespace tessary::passkeys
