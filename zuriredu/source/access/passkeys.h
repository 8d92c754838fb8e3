#pragma once
// Face ID / fingerprint sign-in for the dispatch program: the passkeys file of this computer, the
// pending challenges and the failed checks per address, all under one lock.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shared/attempts/attempts.h"
#include "shared/core/clock.h"
#include "shared/core/error.h"
#include "shared/operators/operators.h"
#include "shared/passkeys/challenges.h"

namespace tessary::zuriredu::access {

struct Passkey {
  std::string id, op, pub;
  int alg = 0;
  std::string rp, kind, device, pwTag, added, used;
  std::uint32_t count = 0;
};

struct BioFile {
  std::string secret;
  std::vector<Passkey> keys;
};

// The tag a key carries of the password it was made under; a new password gives a new tag.
std::string pwTag(const operators::Operator& op);

class BioStore {
 public:
  static constexpr int kMaxFailures = 8;

  explicit BioStore(std::string path) : path_(std::move(path)) {}

  std::mutex& mu() { return mu_; }
  // The file, loaded on first use (caller holds mu).
  BioFile& loadLocked();
  // Writes the whole file (caller holds mu). A file that was there but didn't read is never
  // overwritten: the save then fails.
  Status saveLocked();
  // Keys of the operator with its present tag, for one host or (empty host) any.
  std::vector<const Passkey*> keysOfLocked(const operators::Operator& op, const std::string& host);
  int countOf(const operators::Operator& op);
  // Loads the file and, when it still holds its secret in the clear, writes it back protected.
  Status sealOldSecret();

  passkeys::Challenges& challenges() { return challenges_; }

  // Failed checks per address: 8 in 5 minutes lock it out until the oldest leaves; a good one
  // clears them. The attempt is counted before the check.
  attempts::Limiter& failures() { return failures_; }

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::mutex mu_;
  std::optional<BioFile> file_;
  bool unreadable_ = false;
  bool plainSecret_ = false;
  passkeys::Challenges challenges_;
  attempts::Limiter failures_{{{.limit = kMaxFailures, .window = std::chrono::minutes(5)}}, 4096};
};

}  // namespace tessary::zuriredu::access
