#pragma once
// Hashes and key derivation over OpenSSL 3 (EVP and OSSL_PARAM interfaces), and the suite's
// way of keeping secrets at rest: PBKDF2-HMAC-SHA256 with a random salt, in lower-case hex.
//
// A digest that OpenSSL can't compute means a broken installation; these functions then stop
// the process rather than hand back a value someone might compare against.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shared/core/error.h"

namespace tessary::crypto {

// SHA-256 of data: 32 raw bytes, or 64 lower-case hex characters.
std::string sha256(std::string_view data);
std::string sha256Hex(std::string_view data);

// HMAC-SHA-256 of data under key: 32 raw bytes, or 64 lower-case hex characters.
std::string hmacSha256(std::string_view key, std::string_view data);
std::string hmacSha256Hex(std::string_view key, std::string_view data);

// PBKDF2-HMAC-SHA256: keyLen raw bytes derived from password and salt. Fails when iterations
// or keyLen is 0 or OpenSSL refuses the parameters.
Result<std::string> pbkdf2(std::string_view password, std::string_view salt, uint32_t iterations,
                           std::size_t keyLen);

// True when a and b hold the same bytes; the time taken does not depend on where they differ
// (only on their lengths).
bool constantTimeEqual(std::string_view a, std::string_view b);

// Secrets at rest (PINs, passwords): 210000 iterations, a 32-byte key, a salt of 16 random
// bytes written as 32 lower-case hex characters. The salt's hex text itself is what PBKDF2
// gets as salt bytes. Both values are stored as lower-case hex.
inline constexpr uint32_t kSecretIterations = 210000;
inline constexpr std::size_t kSecretKeyLen = 32;
inline constexpr std::size_t kSecretSaltBytes = 16;

struct SecretHash {
  std::string salt;  // 32 lower-case hex characters
  std::string hash;  // 64 lower-case hex characters
};

// Hashes a new secret with a fresh random salt (from randomSource()).
SecretHash hashSecret(std::string_view secret);
// The stored hash of secret under a given salt text (64 lower-case hex characters).
std::string hashSecretWithSalt(std::string_view secret, std::string_view salt);
// True when secret matches the stored salt and hash (hash compared in constant time,
// upper-case hex accepted).
bool verifySecret(std::string_view secret, std::string_view salt, std::string_view hash);

}  // namespace tessary::crypto
