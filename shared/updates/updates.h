#pragma once
// Signed release lists from the publisher's update server: fetching over HTTPS, the Ed25519
// signature over the list's exact bytes, each file's size and SHA-256, and suite versions.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"

namespace tessary::updates {

// "this copy of Tessary has no update key - updates aren't set up"
extern const ErrorKind ErrNoKey;
// "not published": the server answered 404.
extern const ErrorKind ErrNotFound;

// The publisher's public key (standard base64 of 32 bytes) and the default update server this
// build carries; both empty unless the build was given them.
std::string_view BuiltInKey();
std::string_view DefaultServer();

struct File {
  std::string name;
  int64_t size = 0;
  std::string sha256;
  // The bytes are exactly this file: same length and digest (hex case ignored).
  Status Check(std::string_view data) const;
};

struct Release {
  std::string suite;
  std::string channel;
  std::string published;
  std::map<std::string, std::string> programs;
  std::vector<File> files;
  std::string notes;
};

// Checks the signature of a signed list over its `release` bytes as they stand, then reads them.
Result<Release> Verify(std::string_view publicKey, std::string_view signedList);

// Whether suite version a is newer than b (the suite's one version rule, text::compareVersions).
bool Newer(std::string_view a, std::string_view b);

struct GetOptions {
  std::string caFile;  // a CA to trust instead of the system's (tests)
};

// The object at base (trailing slashes dropped) + "/" + key. 404 wraps ErrNotFound.
Result<std::string> Get(std::string_view base, std::string_view key, const GetOptions& opts = {});

struct Fetched {
  Release release;
  std::string raw;  // the signed list exactly as downloaded
};
// The channel's signed list, verified.
Result<Fetched> Fetch(std::string_view base, std::string_view channel, std::string_view publicKey,
                      const GetOptions& opts = {});

}  // namespace tessary::updates
