#pragma once
// The people who may sign in at the key shop desk, read from the operators file the dispatch
// program keeps. Desk sign-in is on once one of them has a key shop PIN; a marker file in the
// program's own folder remembers that, so a data folder that can't be read keeps the desk locked.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/core/clock.h"
#include "shared/operators/operators.h"

namespace tessary::masterkey {

struct bwUser {
  std::string ID;
  std::string Name;
  std::string Email;
  std::string Salt;
  std::string Hash;
  bool Off = false;
  std::string SignOut;
  std::map<std::string, bool, std::less<>> Feat;
  std::optional<operators::PermMap> Perm;
  bool Admin = false;
};

inline constexpr const char* kSigninMarker = "bitwell-signin.on";

// The desk people in the file's order, and whether the last read of the file worked (when not,
// the list is the last good one).
std::pair<std::vector<bwUser>, bool> bwRead();
bool bwOn();
std::string bwPinHash(std::string_view pin, std::string_view salt);
bool bwSame(std::string_view a, std::string_view b);
std::optional<bwUser> bwCheck(std::string_view name, std::string_view pin);
// Whom the wrong-PIN count of a typed name belongs to: the person it names (whole or first name),
// else the name itself; a name and its first-name form count as one.
std::string bwWhoKey(std::string_view name);
// The person, when a session of theirs begun at created still counts.
std::optional<bwUser> bwStill(std::string_view id, TimePoint created);
// A feature's value for the person: theirs, else the default.
bool bwFeature(const bwUser& u, std::string_view key);

// The desk features' keys, in order.
std::vector<std::string_view> bwFeatureKeys();

// Forgets the cached list (tests, and a switch of the data folder).
void bwForget();

}  // namespace tessary::masterkey
