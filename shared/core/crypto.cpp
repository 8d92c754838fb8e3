/*
 * Computes digests, keyed digests and derived keys through OpenSSL, and builds the hashing and
 * checking of secrets on top. The algorithm objects are fetched on first use and kept, while each
 * HMAC or PBKDF2 call makes a context of its own, which a unique_ptr frees on return. New secrets
 * and secrets being checked both go through hashSecretWithSalt, so the same iterations, key length
 * and hex form apply to both. A failed digest ends the process; pbkdf2 instead hands the failure
 * to its caller.
 */
#include "shared/core/crypto.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "shared/core/hex.h"
#include "shared/core/random.h"

namespace tessary::crypto {
namespace {

[[noreturn]] void fatal(const char* what) {
  std::fprintf(stderr, "fatal: OpenSSL could not compute %s\n", what);
  std::abort();
}

// Algorithms are fetched once; fetched objects are safe to share between threads.
EVP_MD* sha256Md() {
  // Initialization of a local static runs once even when several threads arrive together; later
  // calls just read the pointer.
  static EVP_MD* md = [] {
    EVP_MD* m = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (m == nullptr) fatal("SHA-256");
    return m;
  }();
  return md;
}

EVP_MAC* hmacMac() {
  static EVP_MAC* mac = [] {
    EVP_MAC* m = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (m == nullptr) fatal("HMAC");
    return m;
  }();
  return mac;
}

EVP_KDF* pbkdf2Kdf() {
  static EVP_KDF* kdf = [] {
    EVP_KDF* k = EVP_KDF_fetch(nullptr, "PBKDF2", nullptr);
    if (k == nullptr) fatal("PBKDF2");
    return k;
  }();
  return kdf;
}

// OSSL_PARAM wants non-const pointers even for input it only reads.
char* mutableChars(std::string_view s) { return const_cast<char*>(s.data()); }

}  // namespace

std::string sha256(std::string_view data) {
  std::string out(32, '\0');
  unsigned int len = 0;
  // The length is checked along with the status, so a shorter result can't pass as a digest with
  // zero bytes at its end.
  if (EVP_Digest(data.data(), data.size(), reinterpret_cast<unsigned char*>(out.data()), &len, sha256Md(),
                 nullptr) != 1 ||
      len != out.size()) {
    fatal("SHA-256");
  }
  return out;
}

std::string sha256Hex(std::string_view data) { return codec::hexEncode(sha256(data)); }

std::string hmacSha256(std::string_view key, std::string_view data) {
  std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> ctx(EVP_MAC_CTX_new(hmacMac()),
                                                                &EVP_MAC_CTX_free);
  // A writable array, because the parameter constructor takes a char*; the length 0 makes it
  // measure the string itself. params only points at digest, which must therefore live until
  // EVP_MAC_init has run.
  char digest[] = "SHA256";
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_end(),
  };
  // An empty key is legal HMAC; give OpenSSL a valid pointer for it.
  static const unsigned char kEmpty = 0;
  // An empty view may hold a null pointer, and EVP_MAC_init takes a null key as no key given, not
  // as a key of length 0.
  const auto* keyBytes = key.empty() ? &kEmpty : reinterpret_cast<const unsigned char*>(key.data());
  std::string out(32, '\0');
  std::size_t len = 0;
  if (!ctx || EVP_MAC_init(ctx.get(), keyBytes, key.size(), params) != 1 ||
      EVP_MAC_update(ctx.get(), reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1 ||
      EVP_MAC_final(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len, out.size()) != 1 ||
      len != out.size()) {
    fatal("HMAC-SHA-256");
  }
  return out;
}

std::string hmacSha256Hex(std::string_view key, std::string_view data) {
  return codec::hexEncode(hmacSha256(key, data));
}

Result<std::string> pbkdf2(std::string_view password, std::string_view salt, uint32_t iterations,
                           std::size_t keyLen) {
  if (iterations == 0 || keyLen == 0) return failMsg("pbkdf2 needs at least one iteration and one key byte");
  std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(EVP_KDF_CTX_new(pbkdf2Kdf()),
                                                                &EVP_KDF_CTX_free);
  char digest[] = "SHA256";
  char empty[] = "";
  // The parameter refers to a 64-bit integer by address, so the 32-bit argument needs a uint64_t
  // copy that lives until the derive call.
  uint64_t iter = iterations;
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD,
                                        password.empty() ? empty : mutableChars(password), password.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt.empty() ? empty : mutableChars(salt),
                                        salt.size()),
      OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_ITER, &iter),
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_end(),
  };
  std::string out(keyLen, '\0');
  if (!ctx ||
      EVP_KDF_derive(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), out.size(), params) != 1) {
    return failMsg("pbkdf2: OpenSSL refused the parameters");
  }
  return out;
}

bool constantTimeEqual(std::string_view a, std::string_view b) {
  // CRYPTO_memcmp reads the same number of bytes from both sides, so unequal sizes have to be
  // turned away first.
  if (a.size() != b.size()) return false;
  return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

SecretHash hashSecret(std::string_view secret) {
  SecretHash h;
  // The salt has to be set first, as the next step derives the hash from h.salt.
  h.salt = randomHex(kSecretSaltBytes);
  h.hash = hashSecretWithSalt(secret, h.salt);
  return h;
}

std::string hashSecretWithSalt(std::string_view secret, std::string_view salt) {
  auto key = pbkdf2(secret, salt, kSecretIterations, kSecretKeyLen);
  // Both constants passed are above 0, so a failure here is OpenSSL's own and not a matter of the
  // secret's content being empty.
  if (!key) fatal("PBKDF2-HMAC-SHA256");
  return codec::hexEncode(*key);
}

bool verifySecret(std::string_view secret, std::string_view salt, std::string_view hash) {
  // 32 key bytes make 64 hex characters; any other length, empty included, is refused before the
  // costly derivation.
  if (hash.size() != kSecretKeyLen * 2) return false;
  std::string want(hash);
  for (char& c : want) {
    // Folds A to F to match the lower case that hexEncode writes. Other characters stay as they
    // are, so one that isn't a hex digit makes the comparison fail.
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return constantTimeEqual(hashSecretWithSalt(secret, salt), want);
}

}  // namespace tessary::crypto
