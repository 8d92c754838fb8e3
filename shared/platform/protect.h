#pragma once
// Data protection: secrets at rest are sealed with AES-256-GCM under a key that only the user
// (or, in machine scope, the programs of this computer) can read. It plays the part of the
// Windows data protection API: a copy of a protected value taken to another account or
// computer gives nothing away.
//
// A protected blob is binary: the prefix "TSP", a version byte, a scope byte, a 12-byte random
// nonce, the ciphertext and the 16-byte tag. The prefix lets callers tell protected values from
// plain ones that older files still hold. Callers that store text encode the blob themselves.

#include <filesystem>
#include <string>
#include <string_view>

#include "shared/core/error.h"

namespace tessary::platform {

enum class Scope {
  User,     // key in the user's app data folder
  Machine,  // key in the machine's program data folder
};

// unprotect of bytes that are not a protected blob.
extern const ErrorKind ErrNotProtected;  // "not protected"

// Seals data. Creates the scope's key on first use.
Result<std::string> protect(std::string_view data, Scope scope = Scope::User);

// Opens a blob made by protect in the same scope. A changed blob, another key or another scope
// is an error; bytes without the prefix give ErrNotProtected.
Result<std::string> unprotect(std::string_view blob, Scope scope = Scope::User);

// True when the bytes start like a protected blob (any version).
bool looksProtected(std::string_view blob);

// Secrets kept in text files: "protected:" and the base64 of a blob sealed in machine scope (so
// the service and a copy started by hand both open it), or in user scope when the machine's key
// can't be written. An empty value stays empty.
inline constexpr std::string_view kSealedPrefix = "protected:";
Result<std::string> sealText(std::string_view plain);
// The plain value of sealText's text; a value without the prefix is a plain one an older file
// holds and is given back as it stands. A sealed value that doesn't open is an error.
Result<std::string> openSealed(std::string_view stored);
bool isSealed(std::string_view stored);

// The key file of a scope (whether or not it exists yet).
Result<std::filesystem::path> protectKeyPath(Scope scope);

}  // namespace tessary::platform
