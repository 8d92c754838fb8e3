// The Operators screen's routes: the list, saving a person, their e-mail address, and removing
// them; plus the upkeep of the technician list in the dispatch settings.

#include <algorithm>

#include "shared/core/unicode.h"
#include "shared/core/utf8.h"
#include "shared/operators/opstore.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/store/records.h"
#include "zuriredu/source/access/state.h"

namespace tessary::zuriredu::access {
namespace {

using operators::Operator;
using operators::OpFile;
using operators::Part;
using operators::Perm;

std::string settingsFile(const std::string& dir) { return dir + "/zuriredu/settings.json"; }

// The technician list: the settings' techs when they decode as a list of names, else none.
std::vector<std::string> techNames(const std::string& dir) {
  auto bytes = store::Read(settingsFile(dir));
  if (!bytes) return {};
  auto v = json::parse(*bytes);
  if (!v || !v->isObject()) return {};
  const json::Value* techs = v->find("techs");
  if (techs == nullptr || !techs->isArray()) return {};
  std::vector<std::string> out;
  for (const auto& t : techs->array()) {
    // One entry that isn't a text discards the whole list: ["Ann", 5] gives no names, not just
    // Ann.
    if (!t.isString()) return {};
    out.push_back(t.str());
  }
  return out;
}

// Adds a field technician's name to the technician list once. A settings file that exists but
// can't be read is left alone rather than replaced by a list holding one name; every failure is
// reported, since the operator's save itself has already gone through.
Status addTech(Access& acc, const std::string& name) {
  // The file's lock is waited for before the data lock, so that a file held on another computer
  // stalls this request only.
  std::string dir = acc.dataDir();
  // A missing settings file counts as a new, empty one further down. Without this check, a data
  // folder that can't be reached could pass for one that simply has no settings yet.
  if (auto info = store::fsStat(dir); !info || !info->isDir) return failMsg("data folder not reachable");
  std::string file = settingsFile(dir);
  auto held = store::LockPath(file);
  if (!held) return fail(held.error());
  // Without a storeMu this lock stays empty and the file's lock alone covers the change. Both are
  // held until return, so reading, adding the name and writing happen as one step.
  std::unique_lock<DataLock> data;
  if (acc.cfg().storeMu != nullptr) data = std::unique_lock(*acc.cfg().storeMu);
  // The folder was read before waiting for the two locks. If it changed during the wait, file
  // still points into the former folder and the name would be written there.
  if (acc.dataDir() != dir) return failMsg("the data folder was switched meanwhile");
  // The whole settings object is read, changed in one member and written back, so the other
  // settings survive. Only when the file doesn't exist does the write start from this empty
  // object.
  json::Value settings = json::Value::newObject();
  if (auto bytes = store::Read(file)) {
    auto v = json::parse(*bytes);
    if (!v || !v->isObject()) return failMsg("the Zuriredu settings (zuriredu/settings.json) can't be read");
    settings = std::move(*v);
  } else if (!bytes.error().is(ErrNotFound)) {
    return failMsg("the Zuriredu settings (zuriredu/settings.json) can't be read");
  }
  // A missing techs, or one that isn't a list, is replaced by an empty list. A name that opSame
  // finds already there ends with ok before any backup or write, so saving the same technician
  // again leaves the file untouched.
  json::Value* techs = settings.find("techs");
  if (techs == nullptr || !techs->isArray()) techs = &settings.set("techs", json::Value::newArray());
  for (const auto& t : techs->array())
    if (t.isString() && operators::opSame(t.str(), name)) return ok();
  techs->push(name);
  // Encoding comes before the folder, backup and write steps, so settings that can't be encoded
  // leave the disk as it was. The backup has to run before the write to catch the previous
  // content.
  auto bytes = store::EncodeJSON(settings);
  if (!bytes) return fail(bytes.error());
  if (auto st = store::MkdirAll(dir + "/zuriredu"); !st) return st;
  store::Backup(dir, file, 30);
  return store::WriteAtomic(file, *bytes, "");
}

void writeFeatures(json::Writer& w, const std::vector<operators::Feature>& t) {
  w.beginArray();
  for (const auto& f : t)
    w.beginObject().member("key", f.key).member("label", f.label).member("def", f.def).endObject();
  w.endArray();
}

// Rights that are false are left out, so a section with see alone becomes {"see":true} and one
// without any right becomes {}. A reader has to take a missing right as false.
void writePermMap(json::Writer& w, const operators::PermMap& m) {
  w.beginObject();
  for (const auto& [k, p] : m) {
    w.key(k).beginObject();
    if (p.see) w.member("see", true);
    if (p.edit) w.member("edit", true);
    if (p.del) w.member("del", true);
    w.endObject();
  }
  w.endObject();
}

// The part may be absent for a person who was never given that program. It is still written, with
// on and pinSet false and a value for every feature, so the screen needs no special case for it.
void writePartOut(json::Writer& w, const OpFile& f, const Operator& op, bool keyShop) {
  const std::optional<Part>& part = keyShop ? op.bw : op.rv;
  w.beginObject();
  w.member("on", part && part->on);
  w.member("pinSet", part && part->hasPin());
  if (part && !part->set.empty()) w.member("set", part->set);
  if (part && part->off) w.member("off", true);
  w.key("feat").beginObject();
  for (const auto& feat : keyShop ? operators::opBWFeatures() : operators::opRVFeatures())
    w.member(feat.key, keyShop ? operators::bwFeature(op, feat) : operators::rvFeature(f, op, feat));
  w.endObject();
  if (keyShop && part) {
    if (part->perm) {
      w.key("perm");
      writePermMap(w, *part->perm);
    }
    if (part->admin) w.member("admin", true);
    // A key shop part without a permission map is reported as full, which differs from a map whose
    // rights are all false. applyPart keeps the two apart by setting a map only when the request
    // brought one.
    if (!part->perm) w.member("full", true);
  }
  w.endObject();
}

// What the Operators screen gets: no salt and no hash ever leaves the program.
std::string opsOut(Access& acc, const OpFile& f) {
  json::Writer w;
  w.beginObject().key("users").beginArray();
  // Pointers are sorted, so f keeps its own order and no operator is copied. Names that are equal
  // in lower case stay in the order of the file, because the sort is stable.
  std::vector<const Operator*> users;
  for (const auto& op : f.users) users.push_back(&op);
  std::stable_sort(users.begin(), users.end(), [](const Operator* a, const Operator* b) {
    return text::simpleLower(a->name) < text::simpleLower(b->name);
  });
  for (const Operator* op : users) {
    w.beginObject().member("id", op->id).member("name", op->name).member("user", op->user);
    if (!op->pwSet.empty()) w.member("pwSet", op->pwSet);
    if (op->pwDefault) w.member("pwDefault", true);
    w.member("admin", op->admin);
    w.key("perm");
    writePermMap(w, op->perm);
    w.key("rv");
    writePartOut(w, f, *op, false);
    w.key("bw");
    writePartOut(w, f, *op, true);
    if (!op->changed.empty()) w.member("changed", op->changed);
    if (!op->by.empty()) w.member("by", op->by);
    if (!op->email.empty()) w.member("email", op->email);
    // The passkey counter is optional in the configuration. Without it, or with a count of zero,
    // the bio member is missing rather than 0.
    if (acc.cfg().passkeyCount)
      if (int n = acc.cfg().passkeyCount(*op); n > 0) w.member("bio", n);
    w.endObject();
  }
  w.endArray();
  w.key("sections").beginArray();
  for (const auto& s : operators::opSections()) {
    w.beginObject().member("key", s.key).member("label", s.label).member("edit", s.edit).member("del", s.del);
    w.member("help", s.help).endObject();
  }
  w.endArray();
  w.key("rvFeatures");
  writeFeatures(w, operators::opRVFeatures());
  w.key("bwFeatures");
  writeFeatures(w, operators::opBWFeatures());
  w.key("bwSections").beginArray();
  for (const auto& s : operators::bwSections()) {
    w.beginObject().member("key", s.key).member("label", s.label).member("edit", s.edit).member("del", s.del);
    w.member("help", s.help);
    w.key("def").beginObject().member("see", s.def.see).member("edit", s.def.edit).member("del", s.def.del);
    w.endObject();
    if (s.readOpen) w.member("readOpen", true);
    w.endObject();
  }
  w.endArray();
  w.key("rvDefaults").beginObject();
  // A stored default wins over the built-in one: a feature with def true and a stored false is
  // sent as false. Features without a stored default fall back to def.
  for (const auto& feat : operators::opRVFeatures()) {
    auto it = f.rvDefaults.find(feat.key);
    w.member(feat.key, it != f.rvDefaults.end() ? it->second : feat.def);
  }
  w.endObject();
  w.key("techs").beginArray();
  // The list is read from the settings file for each answer, so a name that addTech has just added
  // shows up here. That needs addTech to run before answerOps, as the save handler does.
  for (const auto& t : techNames(acc.dataDir())) w.value(t);
  w.endArray();
  w.member("rvImported", f.rvImported);
  w.endObject();
  return w.take();
}

// {ok: true, [id], ops: ...} with the operators as they are now (or as just written), and the
// error of a later step that failed after the save itself went through.
void answerOps(Access& acc, web::ResponseWriter& w, const OpFile& written, const std::string* id, bool reload,
               const std::string& laterError = "") {
  // The save is already on disk when this runs, so a reload that fails is not reported as an
  // error. The answer then uses the list as it was written.
  OpFile now = written;
  if (reload)
    if (auto f = operators::opsLoad(acc.dataDir())) now = std::move(*f);
  // opsOut returns finished JSON, so the outer object is put together as text around it. The
  // optional members can each end in a comma because ops always follows; the id and the error go
  // through appendQuoted to be escaped.
  std::string out = R"({"ok":true,)";
  if (id != nullptr) {
    out += R"("id":)";
    json::appendQuoted(out, *id);
    out += ",";
  }
  if (!laterError.empty()) {
    out += R"("error":)";
    json::appendQuoted(out, laterError);
    out += ",";
  }
  out += R"("ops":)" + opsOut(acc, now) + "}";
  jsonOutText(w, 200, out);
}

// A name shows in lists and on sign-in screens: no control characters (C0, DEL, C1) and no
// characters that turn the direction of the text around it (embeddings, overrides, isolates).
bool plainName(std::string_view name) {
  // The test is made on decoded characters, not bytes. "À" is stored as C3 80, and its second byte
  // alone would look like a C1 control character, while the decoded U+00C0 passes.
  for (std::size_t i = 0; i < name.size();) {
    text::Rune r = text::decodeRune(name, i);
    char32_t c = r.cp;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
      return false;
    i += r.len;
  }
  return true;
}

// The PIN is kept as text, so 012345 is valid and differs from 12345, which is too short. An empty
// PIN fails here; callers test for it first, because an empty one in a save means no new PIN.
bool pinOK(const std::string& pin) {
  return pin.size() >= 6 && pin.size() <= 12 &&
         std::all_of(pin.begin(), pin.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// One character of an e-mail address part: not @, white space, < > , ; " ( ).
bool emailChar(char c) { return std::string_view("@ \t\n\f\r<>,;\"()").find(c) == std::string_view::npos; }

bool emailOK(std::string_view a) {
  auto at = a.find('@');
  if (at == std::string_view::npos || at == 0) return false;
  std::string_view local = a.substr(0, at), domain = a.substr(at + 1);
  if (!std::all_of(local.begin(), local.end(), emailChar)) return false;
  if (!std::all_of(domain.begin(), domain.end(), emailChar)) return false;
  auto dot = domain.rfind('.');
  return dot != std::string_view::npos && dot > 0 && dot + 1 < domain.size();
}

// The save request's part for the field program ("rv") or the key shop ("bw").
struct PartIn {
  bool on = false;
  // Empty means that no new PIN was sent, and the stored one stays.
  std::string pin;
  bool off = false;
  bool signOut = false;
  operators::FeatMap feat;
  // Unset and empty differ: without a map applyPart leaves the stored permissions alone, while an
  // empty map that was sent takes away every section's rights.
  std::optional<operators::PermMap> perm;
  bool admin = false;
};

// An empty id means a new person and an empty pw means keeping the stored password. The other
// members replace what is stored: a request that leaves out user clears the username, and one that
// leaves out admin asks for admin to be false.
struct SaveIn {
  std::string id, name, user, pw;
  bool admin = false;
  operators::PermMap perm;
  PartIn rv, bw;
};

// A missing map is accepted and leaves out empty. Section names aren't checked here; unknown ones
// fall away later, because the save and applyPart go through the known sections and look each one
// up in this map.
Status readPerms(const json::Value* v, operators::PermMap& out) {
  if (v == nullptr) return ok();
  if (!v->isObject()) return failMsg("perm");
  for (const auto& [k, p] : v->object()) {
    if (p.isNull()) continue;
    if (!p.isObject()) return failMsg("perm");
    Perm perm;
    for (auto [name, slot] :
         {std::pair{"see", &perm.see}, std::pair{"edit", &perm.edit}, std::pair{"del", &perm.del}}) {
      // The result has two levels: a failure means the member couldn't be read as a boolean and
      // refuses the whole request, while an empty optional counts as false.
      auto b = json::optBool(p, name);
      if (!b) return fail(b.error());
      *slot = b->value_or(false);
    }
    out[k] = perm;
  }
  return ok();
}

Status readPart(const json::Value* v, PartIn& out) {
  if (v == nullptr) return ok();
  if (!v->isObject()) return failMsg("part");
  for (auto [name, slot] : {std::pair{"on", &out.on}, std::pair{"off", &out.off},
                            std::pair{"signOut", &out.signOut}, std::pair{"admin", &out.admin}}) {
    auto b = json::optBool(*v, name);
    if (!b) return fail(b.error());
    *slot = b->value_or(false);
  }
  auto pin = json::optString(*v, "pin");
  if (!pin) return fail(pin.error());
  out.pin = pin->value_or("");
  if (const json::Value* feat = json::findCI(*v, "feat")) {
    if (!feat->isObject()) return failMsg("feat");
    // Null values are skipped as if not sent, so applyPart fills in the default for them. Names
    // outside the feature table are collected here but not stored, since applyPart walks the
    // table.
    for (const auto& [k, b] : feat->object()) {
      if (b.isNull()) continue;
      if (!b.isBool()) return failMsg("feat");
      out.feat[k] = b.asBool();
    }
  }
  if (const json::Value* perm = json::findCI(*v, "perm")) {
    operators::PermMap m;
    if (auto st = readPerms(perm, m); !st) return st;
    out.perm = std::move(m);
  }
  return ok();
}

Result<SaveIn> decodeSave(std::string_view bytes) {
  auto v = json::parse(bytes);
  if (!v || !v->isObject()) return failMsg("bad request");
  SaveIn in;
  for (auto [name, slot] : {std::pair{"id", &in.id}, std::pair{"name", &in.name}, std::pair{"user", &in.user},
                            std::pair{"pw", &in.pw}}) {
    auto s = json::optString(*v, name);
    if (!s) return fail(s.error());
    *slot = s->value_or("");
  }
  auto admin = json::optBool(*v, "admin");
  if (!admin) return fail(admin.error());
  in.admin = admin->value_or(false);
  if (auto st = readPerms(json::findCI(*v, "perm"), in.perm); !st) return fail(st.error());
  if (auto st = readPart(json::findCI(*v, "rv"), in.rv); !st) return fail(st.error());
  if (auto st = readPart(json::findCI(*v, "bw"), in.bw); !st) return fail(st.error());
  return in;
}

// The admin flag alone isn't enough: without a username and a password hash the person doesn't
// count. The checks that protect the last admin rely on this, so an admin who has just a PIN can't
// stand in for one who signs in with a password.
bool canSignInAsAdmin(const Operator& op) { return op.admin && !op.user.empty() && !op.pwHash.empty(); }

bool otherAdminCanSignIn(const OpFile& f, const std::string& id) {
  return std::any_of(f.users.begin(), f.users.end(),
                     [&](const Operator& o) { return o.id != id && canSignInAsAdmin(o); });
}

// Applies the sent part: on, off, PIN, signing out and the features.
void applyPart(std::optional<Part>& slot, const PartIn& in, const std::vector<operators::Feature>& table,
               const OpFile& f, bool keyShop, const std::string& now) {
  // Switching off a part that never existed creates nothing. An existing part that is switched off
  // is kept with its PIN hash, so it can be switched on again later without typing a new PIN.
  if (!in.on && !slot) return;
  if (!slot) slot.emplace();
  Part& p = *slot;
  // Has to be taken before on and off are overwritten, since the sign-out stamp below depends on
  // the change from active to inactive. Setting off on an active part stamps signOut even when the
  // request didn't ask for it; switching a part on doesn't.
  bool wasActive = p.on && !p.off;
  p.on = in.on;
  p.off = in.off;
  if (!in.pin.empty()) {
    p.salt = operators::opRandHex(16);
    p.hash = operators::opHash(in.pin, p.salt);
    p.set = now;
  }
  if (in.signOut || (wasActive && !(p.on && !p.off))) p.signOut = now;
  // The feature map is rebuilt from the table, not merged with the stored one. A feature missing
  // from the request goes back to its default, even if the person had another value before: first
  // the stored rvDefaults, for the field program alone, then the table's def.
  operators::FeatMap feat;
  for (const auto& ft : table) {
    if (auto it = in.feat.find(ft.key); it != in.feat.end()) {
      feat[std::string(ft.key)] = it->second;
    } else if (auto d = f.rvDefaults.find(ft.key); !keyShop && d != f.rvDefaults.end()) {
      feat[std::string(ft.key)] = d->second;
    } else {
      feat[std::string(ft.key)] = ft.def;
    }
  }
  p.feat = std::move(feat);
  if (keyShop) {
    if (in.perm) {
      operators::PermMap perm;
      for (const auto& s : operators::bwSections()) {
        Perm sent;
        if (auto it = in.perm->find(s.key); it != in.perm->end()) sent = it->second;
        Perm got;
        // A right counts only where the section offers it, and edit or del brings see along.
        // Sending just edit gives see and edit if the section can be edited, and nothing if it
        // can't. Sections without any right are still stored here, with all three false.
        got.edit = sent.edit && s.edit;
        got.del = sent.del && s.del;
        got.see = sent.see || got.edit || got.del;
        perm[std::string(s.key)] = got;
      }
      p.perm = std::move(perm);
    }
    p.admin = in.admin;
  }
}

const Operator* actorOf(Access& acc, web::Request& r) {
  // The session is looked up only when the request has no signed-in operator yet. Null means
  // neither was found, and the three changing handlers answer that with a sign-in refusal.
  if (const Operator* op = signedInOperator(r)) return op;
  auto su = acc.dSessUser(r);
  return su ? &su->op : nullptr;
}

}  // namespace

void handleOperators(Access& acc, web::ResponseWriter& w, web::Request&) {
  // A list that can't be loaded is answered with 503, not with an empty list that would look as if
  // there were no operators.
  auto f = operators::opsLoad(acc.dataDir());
  if (!f) return jsonError(w, 503, f.error().message());
  jsonOutText(w, 200, opsOut(acc, *f));
}

void handleOperatorsSave(Access& acc, web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  const Operator* actor = actorOf(acc, r);
  if (actor == nullptr) return signInRefusal(w);
  const Operator me = *actor;
  std::string bytes;
  if (!readBodyOrRefuse(w, r, 64 * 1024, bytes)) return;
  auto decoded = decodeSave(bytes);
  if (!decoded) return jsonError(w, 400, "bad request");
  SaveIn& in = *decoded;
  // Trimming comes before the length and duplicate checks, so "Ann " can't be saved next to "Ann".
  // The password is not trimmed. The limit of 60 counts bytes: a name made of "é" reaches it after
  // 30 letters.
  in.name = std::string(text::trimSpace(in.name));
  in.user = std::string(text::trimSpace(in.user));
  if (in.name.empty() || in.name.size() > 60) return jsonError(w, 400, "Type the person's name.");
  if (!plainName(in.name))
    return jsonError(w, 400,
                     "A name can't contain control characters or characters that change the text direction.");
  if (!in.user.empty() && !operators::opUserOK(in.user))
    return jsonError(w, 400, "Usernames are 2 to 40 letters or numbers (. _ - @ allowed, no spaces).");
  if (!in.pw.empty() && (in.pw.size() < 6 || in.pw.size() > 100))
    return jsonError(w, 400, "Passwords need at least 6 characters.");
  if (!in.rv.pin.empty() && !pinOK(in.rv.pin)) return jsonError(w, 400, "The Rovarin PIN is 6 to 12 digits.");
  if (!in.bw.pin.empty() && !pinOK(in.bw.pin))
    return jsonError(w, 400, "The key shop PIN is 6 to 12 digits.");

  std::string savedID;
  bool rvOn = false;
  std::string savedName;
  OpFile written;
  {
    // The inner block limits how long the edit lives: it ends before addTech waits for the
    // settings file's locks. All refusals up to the point where op is stored return with f
    // unchanged, so a rejected request leaves nothing half done.
    auto edit = operators::OpsEdit::begin(acc.dataDir());
    if (!edit) return jsonError(w, 503, edit.error().message());
    OpFile& f = edit->file();
    Operator fresh;
    const Operator* stored = nullptr;
    if (!in.id.empty()) {
      stored = operators::findByID(f, in.id);
      if (stored == nullptr) return jsonError(w, 404, "That operator isn't on the list any more.");
    }
    // For a new person cur refers to the blank fresh operator, so the same comparisons serve both
    // cases. While the names and usernames are compared its id is still blank; the id given to
    // fresh afterwards shows through cur as well.
    const Operator& cur = stored != nullptr ? *stored : fresh;

    // Only an admin hands out or takes away admin rights, or touches an admin's sign-ins.
    if (!me.admin) {
      if (in.admin != cur.admin) return permRefusal(w, "Only an admin can give or take away admin rights.");
      if (cur.admin && (in.user != cur.user || !in.pw.empty() || !in.rv.pin.empty() || !in.bw.pin.empty()))
        return permRefusal(w, "Only an admin can change an admin's username, password or PINs.");
    }

    for (const auto& o : f.users) {
      if (o.id != cur.id && operators::opSame(o.name, in.name))
        return jsonError(w, 400, "There's already an operator named " + o.name + ".");
    }
    if (!in.user.empty()) {
      for (const auto& o : f.users) {
        if (o.id != cur.id && !o.user.empty() && operators::opSame(o.user, in.user))
          return jsonError(w, 400, "The username " + in.user + " is already used by " + o.name + ".");
      }
    }
    if (stored == nullptr) {
      fresh.id = "u" + operators::opRandHex(6);
      fresh.created = operators::opNow();
    }
    // A stored password can be kept only if the person already had both a username and a hash.
    // Renaming the username "ann" to "anna" needs no password, but giving a first username to
    // someone who had just a PIN does.
    if (!in.user.empty() && in.pw.empty() && (cur.user.empty() || cur.pwHash.empty()))
      return jsonError(w, 400, "Type a password for " + in.user + ".");
    // Applies when this save would take the admin flag or the username from an admin who has a
    // username. It is refused unless another admin has both a username and a password.
    if (cur.admin && !cur.user.empty() && (!in.admin || in.user.empty()) && !otherAdminCanSignIn(f, cur.id))
      return jsonError(w, 400,
                       cur.name + " is the only admin who can sign in - make someone else an admin first.");
    if (cur.id == me.id) {
      auto op = in.perm.find("operators");
      bool keepsOperators = in.admin || (op != in.perm.end() && op->second.edit);
      if (in.user.empty() || !keepsOperators)
        return jsonError(w, 400, "You can't take away your own sign-in or Operators permission.");
    }
    // PINs are stored as salted hashes, so equal PINs can't be found by comparing stored values;
    // the typed PIN is checked against each other person's salt and hash. The two programs are
    // looked at separately, so one number may serve as a Rovarin PIN and as a key shop PIN.
    auto pinUsed = [&](const std::string& pin, bool keyShop) {
      return std::any_of(f.users.begin(), f.users.end(), [&](const Operator& o) {
        const std::optional<Part>& p = keyShop ? o.bw : o.rv;
        return o.id != cur.id && p && p->on && operators::opCheck(pin, p->salt, p->hash);
      });
    };
    // The clash message names nobody: it would tell whoever picks PINs another person's PIN.
    if (in.rv.on && !in.rv.pin.empty() && pinUsed(in.rv.pin, false))
      return jsonError(w, 400, "That PIN can't be used - pick a different one.");
    if (in.rv.on && in.rv.pin.empty() && !(cur.rv && cur.rv->hasPin()))
      return jsonError(w, 400, "Type a Rovarin PIN (6 to 12 digits) for " + in.name + ".");
    if (in.bw.on && !in.bw.pin.empty() && pinUsed(in.bw.pin, true))
      return jsonError(w, 400, "That key shop PIN can't be used - pick a different one.");
    if (in.bw.on && in.bw.pin.empty() && !(cur.bw && cur.bw->hasPin()))
      return jsonError(w, 400, "Type a key shop PIN (6 to 12 digits) for " + in.name + ".");
    if (in.bw.on) {
      for (const auto& o : f.users) {
        if (o.id != cur.id && o.bw && o.bw->on && operators::opSame(o.name, in.name))
          return jsonError(w, 400, "There's already a key shop person named " + o.name + ".");
      }
    }
    // This looks at the stored part, not the sent one. Switching the field program off and
    // changing the name in one request is therefore refused; it takes a first save that switches
    // it off and a second one with the new name.
    if (cur.rv && cur.rv->on && !operators::opSame(cur.name, in.name))
      return jsonError(w, 400,
                       cur.name +
                           " is a field technician - work orders are assigned by that name, so it can't be "
                           "changed here.");

    // Starting from a copy keeps what the request doesn't carry, such as the e-mail address and
    // the creation time.
    Operator op = cur;
    std::string now = operators::opNow();
    op.name = in.name;
    op.user = in.user;
    op.admin = in.admin;
    // Without a username the password goes too. If a username is given again later, the check
    // above asks for a new password instead of bringing the old one back to life.
    if (op.user.empty()) {
      op.pwSalt.clear();
      op.pwHash.clear();
      op.pwDefault = false;
    } else if (!in.pw.empty()) {
      op.pwSalt = operators::opRandHex(16);
      op.pwHash = operators::opHash(in.pw, op.pwSalt);
      op.pwSet = now;
      auto first = operators::firstStartPassword();
      // The mark is set anew whenever a password is sent, and is true only if it equals the
      // first-start password. A save without a password leaves the mark as it was.
      op.pwDefault = first && in.pw == *first;
    }
    operators::PermMap perm;
    // Works as in applyPart, except that a section without see is left out of the map altogether.
    for (const auto& s : operators::opSections()) {
      Perm sent;
      if (auto it = in.perm.find(s.key); it != in.perm.end()) sent = it->second;
      Perm got;
      got.edit = sent.edit && s.edit;
      got.del = sent.del && s.del;
      got.see = got.edit || got.del || sent.see;
      if (got.see) perm[std::string(s.key)] = got;
    }
    op.perm = std::move(perm);
    applyPart(op.rv, in.rv, operators::opRVFeatures(), f, false, now);
    applyPart(op.bw, in.bw, operators::opBWFeatures(), f, true, now);
    op.changed = now;
    op.by = me.name;

    // For an existing person cur refers to the very record that is overwritten here, so
    // comparisons with the old state have to come before this line.
    if (stored != nullptr) {
      *operators::findByID(f, op.id) = op;
    } else {
      f.users.push_back(op);
    }
    // A conflict is answered with 409 so that it can be told from other write errors, which give
    // 500. The session is retagged after the commit, so a save that failed leaves it alone.
    if (auto st = edit->commit(); !st)
      return jsonError(w, st.error().is(ErrConflict) ? 409 : 500, st.error().message());
    // A changed password ends the operator's other sessions; one's own session goes on.
    if (op.id == me.id)
      if (auto key = r.cookie("wd_session")) acc.sessions().retag(*key, pwTag(op));
    savedID = op.id;
    savedName = op.name;
    rvOn = op.rv && op.rv->on;
    written = f;
  }
  std::string techError;
  // The operator is already saved at this point, so a failure here can't turn the answer into an
  // error. It stays 200 with ok true, and the reason goes along as the error text, with a full
  // stop added if it lacks one.
  if (rvOn) {
    if (auto st = addTech(acc, savedName); !st) {
      std::string why = st.error().message();
      if (!why.ends_with('.')) why += '.';
      techError = savedName + " was saved, but couldn't be added to the technician list: " + why;
    }
  }
  answerOps(acc, w, written, &savedID, true, techError);
}

void handleOperatorsEmail(Access& acc, web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  const Operator* actor = actorOf(acc, r);
  if (actor == nullptr) return signInRefusal(w);
  const std::string by = actor->name;
  std::string id, email, bytes;
  if (!readBodyOrRefuse(w, r, 4096, bytes)) return;
  if (auto v = json::parse(bytes); v && v->isObject()) {
    if (auto s = json::optString(*v, "id"); s && *s) id = **s;
    if (auto s = json::optString(*v, "email"); s && *s) email = **s;
  }
  email = std::string(text::trimSpace(email));
  // An empty address is allowed and removes the stored one; opsOut then leaves the member out.
  if (!email.empty() && (email.size() > 120 || !emailOK(email)))
    return jsonError(w, 400, "That doesn't look like an email address.");
  OpFile written;
  {
    auto edit = operators::OpsEdit::begin(acc.dataDir());
    if (!edit) return jsonError(w, 503, edit.error().message());
    Operator* op = operators::findByID(edit->file(), id);
    if (op == nullptr) return jsonError(w, 404, "That operator isn't on the list any more.");
    op->email = email;
    op->changed = operators::opNow();
    op->by = by;
    if (auto st = edit->commit(); !st)
      return jsonError(w, st.error().is(ErrConflict) ? 409 : 500, st.error().message());
    // Copied inside the block because the edit and its list end with it, while answerOps still
    // needs them if the reload fails.
    written = edit->file();
  }
  answerOps(acc, w, written, nullptr, true);
}

void handleOperatorsDelete(Access& acc, web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  const Operator* actor = actorOf(acc, r);
  if (actor == nullptr) return signInRefusal(w);
  const Operator me = *actor;
  std::string id, bytes;
  if (!readBodyOrRefuse(w, r, 4096, bytes)) return;
  if (auto v = json::parse(bytes); v && v->isObject())
    if (auto s = json::optString(*v, "id"); s && *s) id = **s;
  auto edit = operators::OpsEdit::begin(acc.dataDir());
  if (!edit) return jsonError(w, 503, edit.error().message());
  OpFile& f = edit->file();
  auto it = std::find_if(f.users.begin(), f.users.end(), [&](const Operator& o) { return o.id == id; });
  if (it == f.users.end()) return jsonError(w, 404, "Already removed.");
  // These checks read the person through the iterator, which the erase below makes invalid, so
  // they and their messages have to come first.
  if (it->id == me.id) return jsonError(w, 400, "You can't remove yourself.");
  if (it->admin && !me.admin) return permRefusal(w, "Only an admin can remove an admin.");
  if (it->admin && !it->user.empty() && !otherAdminCanSignIn(f, it->id))
    return jsonError(w, 400, it->name + " is the only admin who can sign in.");
  f.users.erase(it);
  if (auto st = edit->commit(); !st)
    return jsonError(w, st.error().is(ErrConflict) ? 409 : 500, st.error().message());
  // Answers from the edited list without a reload, as the edit is still open here. The technician
  // list in the settings isn't touched, so a removed technician's name stays in it.
  answerOps(acc, w, f, nullptr, false);
}

}  // namespace tessary::zuriredu::access
