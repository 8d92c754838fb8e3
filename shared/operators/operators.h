#pragma once
// The operators file: the one list of people of the whole suite. Each person can carry a
// dispatch sign-in (user name and password), a field technician PIN (the "rv" part) and a key
// shop PIN (the "bw" part), with their rights in each program. The dispatch program writes it;
// the field and key shop programs read it (and the field program writes it once on import), so
// the format here is binding for all three.
//
// Members the suite does not know (written by a newer version) are kept through a rewrite.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"

namespace tessary::operators {

// Rights in one permission section; written as {"see", "edit", "del"}, each left out when false.
struct Perm {
  bool see = false;
  bool edit = false;
  bool del = false;
  bool operator==(const Perm&) const = default;
};

using PermMap = std::map<std::string, Perm, std::less<>>;
using FeatMap = std::map<std::string, bool, std::less<>>;

// The field technician part ("rv") or the key shop part ("bw") of an operator.
struct Part {
  bool on = false;  // always written
  std::string salt;
  std::string hash;
  std::string set;  // when the PIN was set
  bool off = false;
  std::string signOut;  // sessions older than this moment end
  FeatMap feat;
  // Key shop only: rights by key shop section; absent means full rights.
  std::optional<PermMap> perm;
  bool admin = false;  // key shop only
  json::Object extra;

  bool hasPin() const { return !hash.empty(); }
};

struct Operator {
  std::string id;
  std::string name;
  std::string user;
  std::string pwSalt;
  std::string pwHash;
  std::string pwSet;
  bool pwDefault = false;
  bool admin = false;
  PermMap perm;  // dispatch rights; only sections with see are stored
  std::optional<Part> rv;
  std::optional<Part> bw;
  std::string email;
  std::string created;
  std::string by;
  std::string changed;
  json::Object extra;
};

struct OpFile {
  std::vector<Operator> users;
  FeatMap rvDefaults;
  std::string rvImported;
  json::Object extra;
};

// ---- fixed tables ----

struct Section {
  std::string_view key;
  std::string_view label;
  bool edit;  // Change applies
  bool del;   // Delete applies
  std::string_view help;
};

// The dispatch permission sections, in the order of the Operators screen.
const std::vector<Section>& opSections();
// The section's label; the key itself for an unknown key.
std::string_view sectionLabel(std::string_view key);

struct Feature {
  std::string_view key;
  std::string_view label;
  bool def;
};
const std::vector<Feature>& opRVFeatures();
const std::vector<Feature>& opBWFeatures();

// The key shop's permission sections, as the key shop program defines them.
struct BWSection {
  std::string_view key;
  std::string_view label;
  bool edit;
  bool del;
  std::string_view help;
  Perm def;  // what a new key shop person gets
  bool readOpen;
};
const std::vector<BWSection>& bwSections();

// ---- helpers ----

// n random bytes from the cryptographic source as 2n lower-case hex digits.
std::string opRandHex(std::size_t n);
// Now, UTC, whole seconds: 2025-03-01T14:22:33Z.
std::string opNow();
// PBKDF2-HMAC-SHA256 of the secret under the salt text: 64 lower-case hex digits.
std::string opHash(std::string_view secret, std::string_view salt);
// False when salt or hash is empty; otherwise a constant-time compare of the hash.
bool opCheck(std::string_view secret, std::string_view salt, std::string_view hash);
// Equal after trimming white space at both ends, with Unicode case folding.
bool opSame(std::string_view a, std::string_view b);
// ^[A-Za-z0-9._@-]{2,40}$
bool opUserOK(std::string_view user);

// The first-start operator "admin" with the given first-start password.
Operator opDefaultAdmin(std::string_view password);

// A feature's effective value for a technician: the part's entry, else the file's default
// (field program only), else the table default.
bool rvFeature(const OpFile& f, const Operator& op, const Feature& feat);
bool bwFeature(const Operator& op, const Feature& feat);

// Granted action in a dispatch section: admins everything; see by any of see/edit/del.
enum class Action { See, Edit, Del };
bool granted(const Operator& op, Action act, std::string_view section);

// ---- coding ----

// Indented with one blank per level, members in the fixed order, maps with sorted keys.
std::string encodeFile(const OpFile& f, int indent = 1);
// Fails with a message naming the member whose type is wrong, or the parser's message.
Result<OpFile> decodeFile(std::string_view bytes);

// The operator with that id, or null.
Operator* findByID(OpFile& f, std::string_view id);
const Operator* findByID(const OpFile& f, std::string_view id);

}  // namespace tessary::operators
