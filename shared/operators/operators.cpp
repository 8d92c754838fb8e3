/*
 * Turns the operators list into JSON text and back, hashes and checks secrets, and works out an
 * operator's rights and features. decodeFile parses the text and passes each entry of users to
 * decodeOperator, which passes the rv and bw objects to decodePart. All three read through
 * Members, which remembers the names asked for so that the remainder can be carried along in
 * extra. encodeFile walks the same structure and writes extra behind the known members. A member
 * added to a writer must therefore be taken in the matching decoder too, or it would also land in
 * extra and be written twice.
 */
#include "shared/operators/operators.h"

#include <algorithm>
#include <functional>
#include <type_traits>

#include "shared/core/clock.h"
#include "shared/core/crypto.h"
#include "shared/core/random.h"
#include "shared/core/timefmt.h"
#include "shared/core/unicode.h"
#include "shared/core/utf8.h"

namespace tessary::operators {

std::string opRandHex(std::size_t n) { return crypto::randomHex(n); }

std::string opNow() { return timefmt::formatUtc(now()); }

std::string opHash(std::string_view secret, std::string_view salt) {
  return crypto::hashSecretWithSalt(secret, salt);
}

bool opCheck(std::string_view secret, std::string_view salt, std::string_view hash) {
  // An operator without a password has empty texts here, and no secret may match those.
  if (salt.empty() || hash.empty()) return false;
  return crypto::constantTimeEqual(opHash(secret, salt), hash);
}

// Two texts of nothing but white space count as equal, so a caller that needs a real name has to
// test for that itself.
bool opSame(std::string_view a, std::string_view b) {
  return text::equalFold(text::trimSpace(a), text::trimSpace(b));
}

bool opUserOK(std::string_view user) {
  // The length is counted in bytes, which equals characters here because the test below admits
  // ASCII only.
  if (user.size() < 2 || user.size() > 40) return false;
  // Plain ranges keep the answer independent of the locale; bytes of a multi-byte UTF-8 character
  // fall outside all of them.
  return std::all_of(user.begin(), user.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '@' || c == '-';
  });
}

Operator opDefaultAdmin(std::string_view password) {
  Operator op;
  op.id = "admin";
  op.name = "Admin";
  op.user = "admin";
  op.pwSalt = opRandHex(crypto::kSecretSaltBytes);
  // The salt has to be set first, because the hash is computed from it.
  op.pwHash = opHash(password, op.pwSalt);
  op.pwSet = opNow();
  op.pwDefault = true;
  op.admin = true;
  // Copied rather than read from the clock again, so that both moments are identical.
  op.created = op.pwSet;
  op.by = "first start";
  return op;
}

// An entry counts by being present, not by being true: with false in the part and true in
// rvDefaults the answer is false. Whether the part is switched on is not looked at here.
bool rvFeature(const OpFile& f, const Operator& op, const Feature& feat) {
  if (op.rv)
    if (auto it = op.rv->feat.find(feat.key); it != op.rv->feat.end()) return it->second;
  if (auto it = f.rvDefaults.find(feat.key); it != f.rvDefaults.end()) return it->second;
  return feat.def;
}

bool bwFeature(const Operator& op, const Feature& feat) {
  if (op.bw)
    if (auto it = op.bw->feat.find(feat.key); it != op.bw->feat.end()) return it->second;
  return feat.def;
}

// The perm map is consulted only for operators who are not admins, and a section missing from it
// grants nothing. The lookup takes the string_view directly because PermMap compares with
// std::less<>.
bool granted(const Operator& op, Action act, std::string_view section) {
  if (op.admin) return true;
  auto it = op.perm.find(section);
  if (it == op.perm.end()) return false;
  const Perm& p = it->second;
  switch (act) {
    case Action::See:
      // Edit or delete rights imply seeing, so an entry with only edit set still opens the
      // section.
      return p.see || p.edit || p.del;
    case Action::Edit:
      return p.edit;
    case Action::Del:
      return p.del;
  }
  return false;
}

// Searches from the front, so the first of two equal ids wins. The pointer leads into f.users and
// becomes invalid when that vector grows or is reassigned.
Operator* findByID(OpFile& f, std::string_view id) {
  for (auto& op : f.users)
    if (op.id == id) return &op;
  return nullptr;
}

const Operator* findByID(const OpFile& f, std::string_view id) {
  for (const auto& op : f.users)
    if (op.id == id) return &op;
  return nullptr;
}

// ---- encoding ----

namespace {

void writeExtra(json::Writer& w, const json::Object& extra) {
  for (const auto& [k, v] : extra) w.member(k, v);
}

// Leaves an empty text out; the decoder then keeps the field's empty default, so the round trip
// loses nothing.
void writeStr(json::Writer& w, std::string_view key, const std::string& v) {
  if (!v.empty()) w.member(key, v);
}

void writeFlag(json::Writer& w, std::string_view key, bool v) {
  if (v) w.member(key, true);
}

void writePerm(json::Writer& w, const Perm& p) {
  w.beginObject();
  writeFlag(w, "see", p.see);
  writeFlag(w, "edit", p.edit);
  writeFlag(w, "del", p.del);
  w.endObject();
}

// A section without any right is still written, as an empty object, so its key survives a rewrite.
void writePermMap(json::Writer& w, std::string_view key, const PermMap& m) {
  w.key(key).beginObject();
  for (const auto& [k, p] : m) {
    w.key(k);
    writePerm(w, p);
  }
  w.endObject();
}

void writeFeat(json::Writer& w, std::string_view key, const FeatMap& m) {
  w.key(key).beginObject();
  // False is written as well, unlike in writeFlag, since an explicit false overrides a default
  // that is true.
  for (const auto& [k, v] : m) w.member(k, v);
  w.endObject();
}

// keyShop is true for the bw part only and adds the two members that belong to the key shop.
void writePart(json::Writer& w, const Part& p, bool keyShop) {
  w.beginObject();
  w.member("on", p.on);
  writeStr(w, "salt", p.salt);
  writeStr(w, "hash", p.hash);
  writeStr(w, "set", p.set);
  writeFlag(w, "off", p.off);
  writeStr(w, "signOut", p.signOut);
  if (!p.feat.empty()) writeFeat(w, "feat", p.feat);
  if (keyShop) {
    if (p.perm && !p.perm->empty()) writePermMap(w, "perm", *p.perm);
    writeFlag(w, "admin", p.admin);
  }
  writeExtra(w, p.extra);
  w.endObject();
}

void writeOperator(json::Writer& w, const Operator& op) {
  w.beginObject();
  w.member("id", op.id);
  w.member("name", op.name);
  writeStr(w, "user", op.user);
  writeStr(w, "pwSalt", op.pwSalt);
  writeStr(w, "pwHash", op.pwHash);
  writeStr(w, "pwSet", op.pwSet);
  writeFlag(w, "pwDefault", op.pwDefault);
  writeFlag(w, "admin", op.admin);
  if (!op.perm.empty()) writePermMap(w, "perm", op.perm);
  if (op.rv) {
    w.key("rv");
    writePart(w, *op.rv, false);
  }
  if (op.bw) {
    w.key("bw");
    writePart(w, *op.bw, true);
  }
  writeStr(w, "email", op.email);
  writeStr(w, "created", op.created);
  writeStr(w, "by", op.by);
  writeStr(w, "changed", op.changed);
  writeExtra(w, op.extra);
  w.endObject();
}

}  // namespace

// The member order has to stay fixed: refreshCache compares this output byte by byte with the
// cache file to decide whether to rewrite it. The users array is written even when it is empty.
std::string encodeFile(const OpFile& f, int indent) {
  json::EncodeOptions opts;
  opts.indent = indent;
  opts.escapeHtml = false;
  json::Writer w(opts);
  w.beginObject().key("users").beginArray();
  for (const auto& op : f.users) writeOperator(w, op);
  w.endArray();
  if (!f.rvDefaults.empty()) writeFeat(w, "rvDefaults", f.rvDefaults);
  writeStr(w, "rvImported", f.rvImported);
  writeExtra(w, f.extra);
  w.endObject();
  return w.take();
}

// ---- decoding ----

namespace {

// Reads the members of one object: known names are matched ignoring letter case (as the
// suite's other readers do); the rest is kept as extra.
class Members {
 public:
  Members(const json::Value& obj, std::string where) : obj_(obj), where_(std::move(where)) {}

  const json::Value* take(std::string_view name) {
    // The name is noted even when the object lacks it, in folded form so that rest() recognises
    // any spelling in other letter case.
    known_.push_back(text::simpleFold(name));
    const json::Value* v = json::findCI(obj_, name);
    return v;
  }

  // A text or true/false member; an absent one leaves out as it was.
  template <class T>
  Status scalar(std::string_view name, T& out) {
    const json::Value* v = take(name);
    if (v == nullptr) return ok();
    if constexpr (std::is_same_v<T, bool>) {
      if (!v->isBool()) return bad(name);
      out = v->asBool();
    } else {
      if (!v->isString()) return bad(name);
      out = v->str();
    }
    return ok();
  }

  Status feat(std::string_view name, FeatMap& out) {
    const json::Value* v = take(name);
    if (v == nullptr) return ok();
    if (!v->isObject()) return bad(name);
    for (const auto& [k, b] : v->object()) {
      // A null entry is treated as if it were absent, so the next default in line applies.
      if (b.isNull()) continue;
      // The path names the exact entry, for example users[0].rv.feat.x for a number under x.
      if (!b.isBool()) return bad(std::string(name) + "." + k);
      out[k] = b.asBool();
    }
    return ok();
  }

  Status perms(std::string_view name, PermMap& out, bool& present) {
    const json::Value* v = take(name);
    present = v != nullptr;
    if (v == nullptr) return ok();
    if (!v->isObject()) return bad(name);
    for (const auto& [k, p] : v->object()) {
      if (p.isNull()) continue;
      if (!p.isObject()) return bad(std::string(name) + "." + k);
      // Carries the full path down, so that a wrong see under call reports users[0].perm.call.see.
      Members m(p, where_ + "." + std::string(name) + "." + k);
      Perm perm;
      if (auto st = m.scalar("see", perm.see); !st) return st;
      if (auto st = m.scalar("edit", perm.edit); !st) return st;
      if (auto st = m.scalar("del", perm.del); !st) return st;
      out[k] = perm;
    }
    return ok();
  }

  // Returns the members whose folded names were never passed to take(), so it must be called after
  // the last of them. The object is copied from, not changed.
  json::Object rest() const {
    json::Object out;
    for (const auto& [k, v] : obj_.object()) {
      std::string folded = text::simpleFold(k);
      if (std::find(known_.begin(), known_.end(), folded) == known_.end()) out.emplace(k, v);
    }
    return out;
  }

  Status bad(std::string_view name) const {
    return failMsg("wrong type of member " + where_ + (where_.empty() ? "" : ".") + std::string(name));
  }

 private:
  // Only a reference: the parsed value must outlive this reader.
  const json::Value& obj_;
  std::string where_;
  std::vector<std::string> known_;
};

Result<Part> decodePart(const json::Value& v, const std::string& where) {
  Members m(v, where);
  Part p;
  // Each step runs only while the ones before it succeeded, so st ends up holding the first error.
  Status st = m.scalar("on", p.on);
  if (st) st = m.scalar("salt", p.salt);
  if (st) st = m.scalar("hash", p.hash);
  if (st) st = m.scalar("set", p.set);
  if (st) st = m.scalar("off", p.off);
  if (st) st = m.scalar("signOut", p.signOut);
  if (st) st = m.feat("feat", p.feat);
  if (st) {
    PermMap perm;
    bool present = false;
    st = m.perms("perm", perm, present);
    if (present && !perm.empty()) p.perm = std::move(perm);
  }
  if (st) st = m.scalar("admin", p.admin);
  if (!st) return fail(st.error());
  p.extra = m.rest();
  return p;
}

Result<Operator> decodeOperator(const json::Value& v, const std::string& where) {
  // Checked before any member is read, because rest() relies on having an object.
  if (!v.isObject()) return failMsg("wrong type of member " + where);
  Members m(v, where);
  Operator op;
  Status st = m.scalar("id", op.id);
  if (st) st = m.scalar("name", op.name);
  if (st) st = m.scalar("user", op.user);
  if (st) st = m.scalar("pwSalt", op.pwSalt);
  if (st) st = m.scalar("pwHash", op.pwHash);
  if (st) st = m.scalar("pwSet", op.pwSet);
  if (st) st = m.scalar("pwDefault", op.pwDefault);
  if (st) st = m.scalar("admin", op.admin);
  if (st) {
    bool present = false;
    st = m.perms("perm", op.perm, present);
  }
  // Both parts share one path; slot points at the optional in op that receives the decoded part,
  // and an absent part leaves it empty.
  for (auto [key, slot] : {std::pair{"rv", &op.rv}, std::pair{"bw", &op.bw}}) {
    if (!st) break;
    const json::Value* pv = m.take(key);
    if (pv == nullptr) continue;
    if (!pv->isObject()) {
      st = m.bad(key);
      break;
    }
    auto part = decodePart(*pv, where + "." + key);
    if (!part) return fail(part.error());
    *slot = std::move(*part);
  }
  if (st) st = m.scalar("email", op.email);
  if (st) st = m.scalar("created", op.created);
  if (st) st = m.scalar("by", op.by);
  if (st) st = m.scalar("changed", op.changed);
  if (!st) return fail(st.error());
  op.extra = m.rest();
  return op;
}

}  // namespace

Result<OpFile> decodeFile(std::string_view bytes) {
  auto v = json::parse(bytes);
  if (!v) return fail(v.error());
  // A file holding just null counts as an empty list, not as an error.
  if (v->isNull()) return OpFile{};
  if (!v->isObject()) return failMsg("the operators file is not a JSON object");
  Members m(*v, "");
  OpFile f;
  if (const json::Value* users = m.take("users")) {
    if (!users->isArray()) return fail(m.bad("users").error());
    for (std::size_t i = 0; i < users->array().size(); ++i) {
      // The index goes into the error path, so a fault in the third entry is reported under
      // users[2].
      auto op = decodeOperator(users->array()[i], "users[" + std::to_string(i) + "]");
      if (!op) return fail(op.error());
      f.users.push_back(std::move(*op));
    }
  }
  Status st = m.feat("rvDefaults", f.rvDefaults);
  if (st) st = m.scalar("rvImported", f.rvImported);
  if (!st) return fail(st.error());
  f.extra = m.rest();
  return f;
}

}  // namespace tessary::operators
