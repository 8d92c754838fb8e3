#pragma once
// The challenges a relying party has handed out and not yet seen back: one per key (a session or
// a sign-in attempt), 32 random bytes, valid three minutes, marked for registration or sign-in.
// Taking one removes it whatever the caller does next, so a challenge is answered at most once.

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "shared/core/clock.h"

namespace tessary::passkeys {

enum class Purpose { Register, SignIn };

class Challenges {
 public:
  static constexpr auto kLife = std::chrono::minutes(3);
  static constexpr std::size_t kMax = 10000;

  // A new challenge for key; it replaces the key's earlier one, whatever its purpose.
  std::string newChallenge(const std::string& key, Purpose p);
  // The key's challenge when it is there, unexpired and made for p; removed in every case.
  std::optional<std::string> takeChallenge(const std::string& key, Purpose p);

 private:
  struct Entry {
    std::string bytes;
    Purpose purpose;
    TimePoint expires;
  };
  std::mutex mu_;
  std::map<std::string, Entry> entries_;
};

}  // namespace tessary::passkeys
