/*
 * Plays the browser and the authenticator for the tests, with a freshly generated key pair. The
 * cbor helpers write the encoding that readCbor reads, and cose, authData and attestation nest
 * them into a registration answer. For a sign-in, authData without a credential and clientData are
 * built first and then passed to sign, which covers them with the private key.
 */
#include "shared/passkeys/testauthenticator.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>

#include "shared/core/base64.h"
#include "shared/core/crypto.h"

namespace tessary::passkeys::testing {

// Writes a head in its shortest form: (4, 2) gives the single byte 0x82, and (2, 300) gives 0x59
// 0x01 0x2c, where 25 in the low bits announces two bytes.
std::string cborHead(int major, std::uint64_t n) {
  std::string out;
  auto m = static_cast<char>(major << 5);
  if (n < 24) return std::string(1, static_cast<char>(m | static_cast<char>(n)));
  int bytes = n < 0x100 ? 1 : n < 0x10000 ? 2 : n < 0x100000000ULL ? 4 : 8;
  out.push_back(static_cast<char>(m | (bytes == 1 ? 24 : bytes == 2 ? 25 : bytes == 4 ? 26 : 27)));
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>(n >> (8 * i)));
  return out;
}
std::string cborBytes(std::string_view b) { return cborHead(2, b.size()) + std::string(b); }
std::string cborText(std::string_view t) { return cborHead(3, t.size()) + std::string(t); }
// A negative v is stored as -1 - v under major type 1, so -7 becomes an argument of 6, the byte
// 0x26.
std::string cborInt(std::int64_t v) {
  return v >= 0 ? cborHead(0, static_cast<std::uint64_t>(v))
                : cborHead(1, static_cast<std::uint64_t>(-1 - v));
}

Authenticator::Authenticator(int alg, std::string credID) : alg_(alg), credID_(std::move(credID)) {
  // EVP_PKEY_Q_keygen is variadic, so the RSA size must be passed as a size_t; a plain int would
  // be read with the wrong width.
  EVP_PKEY* k = alg == -7 ? EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")
                          : EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048));
  key_ = std::shared_ptr<void>(k, [](void* p) { EVP_PKEY_free(static_cast<EVP_PKEY*>(p)); });
}
Authenticator::~Authenticator() = default;

std::string Authenticator::cose() const {
  auto* k = static_cast<EVP_PKEY*>(key_.get());
  if (alg_ == -7) {
    // Room for an uncompressed P-256 point: the byte 0x04, then 32 bytes each of x and y, which is
    // why the coordinates are cut out at 1 and 33.
    unsigned char pt[65];
    size_t n = 0;
    EVP_PKEY_get_octet_string_param(k, OSSL_PKEY_PARAM_PUB_KEY, pt, sizeof pt, &n);
    std::string p(reinterpret_cast<char*>(pt), n);
    return cborHead(5, 5) + cborInt(1) + cborInt(2) + cborInt(3) + cborInt(-7) + cborInt(-1) + cborInt(1) +
           cborInt(-2) + cborBytes(p.substr(1, 32)) + cborInt(-3) + cborBytes(p.substr(33, 32));
  }
  // Starting from null makes OpenSSL allocate both numbers, so they are freed here after being
  // copied out.
  BIGNUM *n = nullptr, *e = nullptr;
  EVP_PKEY_get_bn_param(k, OSSL_PKEY_PARAM_RSA_N, &n);
  EVP_PKEY_get_bn_param(k, OSSL_PKEY_PARAM_RSA_E, &e);
  std::string nb(static_cast<std::size_t>(BN_num_bytes(n)), '\0'),
      eb(static_cast<std::size_t>(BN_num_bytes(e)), '\0');
  BN_bn2bin(n, reinterpret_cast<unsigned char*>(nb.data()));
  BN_bn2bin(e, reinterpret_cast<unsigned char*>(eb.data()));
  BN_free(n);
  BN_free(e);
  return cborHead(5, 4) + cborInt(1) + cborInt(3) + cborInt(3) + cborInt(-257) + cborInt(-1) + cborBytes(nb) +
         cborInt(-2) + cborBytes(eb);
}

std::string Authenticator::authData(std::string_view rpId, std::uint8_t flags, bool withCredential) const {
  std::string out = crypto::sha256(rpId);
  out.push_back(static_cast<char>(flags));
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>(count >> (8 * i)));
  if (withCredential) {
    // Fills positions 37 to 52, which parseAuthData passes over.
    out += std::string(16, '\0');
    out.push_back(static_cast<char>(credID_.size() >> 8));
    out.push_back(static_cast<char>(credID_.size()));
    out += credID_ + cose();
  }
  return out;
}

// The credential is attached whatever the flags say, so a test can leave out a flag and keep the
// bytes.
std::string Authenticator::attestation(std::string_view rpId, std::uint8_t flags) const {
  return cborHead(5, 3) + cborText("fmt") + cborText("none") + cborText("attStmt") + cborHead(5, 0) +
         cborText("authData") + cborBytes(authData(rpId, flags, true));
}

std::string Authenticator::sign(std::string_view authData, std::string_view cd) const {
  std::string msg = std::string(authData) + crypto::sha256(cd);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, static_cast<EVP_PKEY*>(key_.get()));
  size_t n = 0;
  // The first call, without a buffer, asks for the largest size and the second signs. An ECDSA
  // signature in DER is often shorter than that, hence the resize at the end.
  EVP_DigestSign(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(msg.data()), msg.size());
  std::string sig(n, '\0');
  EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &n,
                 reinterpret_cast<const unsigned char*>(msg.data()), msg.size());
  EVP_MD_CTX_free(ctx);
  sig.resize(n);
  return sig;
}

std::string b64url(std::string_view bytes) { return codec::base64Encode(bytes, codec::Base64::RawUrl); }

// The values are pasted in without JSON escaping, so type and origin must not contain quotes or
// backslashes.
std::string clientData(std::string_view type, std::string_view challenge, std::string_view origin) {
  return std::string(R"({"type":")") + std::string(type) + R"(","challenge":")" + b64url(challenge) +
         R"(","origin":")" + std::string(origin) + R"(","crossOrigin":false})";
}

}  // namespace tessary::passkeys::testing
