#include "field/source/opsync.h"

#include <map>
#include <mutex>
#include <thread>

#include "field/source/appstate.h"
#include "field/source/config.h"
#include "field/source/datadir.h"
#include "field/source/features.h"
#include "field/source/requestguard.h"
#include "field/source/signin.h"
#include "shared/core/timefmt.h"
#include "shared/operators/opstore.h"
#include "shared/webguard/webguard.h"

namespace tessary::field {
namespace {

namespace ops = operators;

std::mutex& errMu() {
  static std::mutex mu;
  return mu;
}
std::string& errText() {
  static std::string s;
  return s;
}
void setErr(std::string text) {
  std::lock_guard held(errMu());
  errText() = std::move(text);
}

bool samePerm(const std::optional<std::map<std::string, BwRight>>& oa,
              const std::optional<std::map<std::string, BwRight>>& ob) {
  if (!oa || !ob) return !oa && !ob;
  const auto &a = *oa, &b = *ob;
  if (a.size() != b.size()) return false;
  for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
    if (ia->first != ib->first || ia->second.see != ib->second.see || ia->second.edit != ib->second.edit ||
        ia->second.del != ib->second.del)
      return false;
  }
  return true;
}

// Compared as values: the file holds the hashes sealed, and a new seal differs every time.
bool sameTech(const TechAuth& a, const TechAuth& b) {
  return a.salt == b.salt && a.hash == b.hash && a.off == b.off && a.set == b.set && a.feat == b.feat &&
         a.bitwell == b.bitwell && a.opId == b.opId && a.bwHash == b.bwHash && samePerm(a.bwPerm, b.bwPerm) &&
         a.bwAdmin == b.bwAdmin;
}

bool sameTable(const std::map<std::string, TechAuth>& a, const std::map<std::string, TechAuth>& b) {
  if (a.size() != b.size()) return false;
  for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
    if (ia->first != ib->first || !sameTech(ia->second, ib->second)) return false;
  }
  return true;
}

// Copies this program's own technicians and switch defaults into the file; the caller holds the
// edit (and so the operators lock).
void importInto(ops::OpFile& f) {
  std::lock_guard held(cfgMu());
  for (const auto& feat : ops::opRVFeatures())
    f.rvDefaults[std::string(feat.key)] = featDefaultLocked(cfg(), feat.key);
  for (const auto& [name, t] : cfg().techs) {
    if (t.hash.empty()) continue;
    ops::Operator* op = nullptr;
    for (auto& u : f.users) {
      if (ops::opSame(u.name, name)) {
        op = &u;
        break;
      }
    }
    if (op == nullptr) {
      ops::Operator fresh;
      fresh.id = "u" + ops::opRandHex(6);
      fresh.name = name;
      fresh.created = ops::opNow();
      fresh.by = std::string("Rovarin ") + kVersion + " (copied from its setup page)";
      f.users.push_back(std::move(fresh));
      op = &f.users.back();
    }
    if (op->rv && op->rv->hasPin()) continue;  // a PIN set at the office stays
    ops::Part rv;
    rv.on = true;
    rv.salt = t.salt;
    rv.hash = t.hash;
    rv.set = t.set;
    rv.off = t.off;
    for (const auto& feat : ops::opRVFeatures())
      rv.feat[std::string(feat.key)] = featForLocked(name, feat.key);
    op->rv = std::move(rv);
  }
  f.rvImported = ops::opNow();
}

struct Built {
  std::map<std::string, TechAuth> techs;
  std::map<std::string, TimePoint> signOut;
};

Built rebuild(const ops::OpFile& f) {
  Built b;
  auto noteSignOut = [&](const std::string& name, const std::string& text) {
    if (auto t = timefmt::parseRfc3339(text)) b.signOut[name] = *t;
  };
  for (const auto& op : f.users) {
    if (!op.rv || !op.rv->on || !op.rv->hasPin()) continue;
    TechAuth t;
    t.salt = op.rv->salt;
    t.hash = op.rv->hash;
    t.off = op.rv->off;
    t.set = op.rv->set;
    for (const auto& feat : ops::opRVFeatures()) t.feat[std::string(feat.key)] = ops::rvFeature(f, op, feat);
    b.techs[op.name] = std::move(t);
    noteSignOut(op.name, op.rv->signOut);
  }
  for (const auto& op : f.users) {
    if (!op.bw || !op.bw->on || !op.bw->hasPin()) continue;
    if (auto it = b.techs.find(op.name); it != b.techs.end()) {
      // A field technician who also works the key shop signs in with the field PIN.
      if (!op.bw->off) {
        it->second.opId = op.id;
        it->second.bwHash = op.bw->hash;
      }
      continue;
    }
    TechAuth t;
    for (const auto& feat : featList()) t.feat[std::string(feat.key)] = false;
    for (const auto& feat : ops::opBWFeatures()) t.feat[std::string(feat.key)] = ops::bwFeature(op, feat);
    if (op.bw->perm) {
      t.bwPerm.emplace();
      for (const auto& [section, p] : *op.bw->perm) (*t.bwPerm)[section] = BwRight{p.see, p.edit, p.del};
    }
    t.bwAdmin = op.bw->admin || op.admin;
    t.salt = op.bw->salt;
    t.hash = op.bw->hash;
    t.off = op.bw->off;
    t.set = op.bw->set;
    t.bitwell = true;
    t.opId = op.id;
    t.bwHash = op.bw->hash;
    b.techs[op.name] = std::move(t);
    noteSignOut(op.name, op.bw->signOut);
  }
  return b;
}

}  // namespace

std::string opsSyncError() {
  std::lock_guard held(errMu());
  return errText();
}

void rvOpsSync() {
  std::string dir = dataDir();
  if (!reachable(dir)) return;
  auto loaded = ops::opsLoad(dir);
  if (!loaded) return setErr(loaded.error().message());
  setErr("");
  ops::OpFile file = std::move(*loaded);
  if (file.rvImported.empty()) {
    // The one write this program makes to the file: locked, revision checked at the write.
    auto edit = ops::OpsEdit::begin(dir);
    if (!edit) return setErr(edit.error().message());
    if (edit->file().rvImported.empty()) {
      importInto(edit->file());
      if (auto st = edit->commit(); !st) return setErr(st.error().message());
    }
    file = edit->file();
  }

  Built b = rebuild(file);
  std::lock_guard held(cfgMu());
  bool changed = false;
  if (!sameTable(b.techs, cfg().techs)) {
    cfg().techs = std::move(b.techs);
    changed = true;
  }
  for (auto it = cfg().sessions.begin(); it != cfg().sessions.end();) {
    const std::string* name = findTechLocked(cfg(), it->second.tech);
    bool drop = name == nullptr || cfg().techs.at(*name).off;
    if (!drop) {
      if (auto so = b.signOut.find(*name); so != b.signOut.end()) {
        // Both times are kept to the second: a session of the sign-out's own second began at or
        // before it as far as anyone can tell, so it ends too (the phone signs in again).
        auto created = timefmt::parseRfc3339(it->second.created);
        drop = created && *created <= so->second;
      }
    }
    if (drop) {
      it = cfg().sessions.erase(it);
      changed = true;
    } else {
      ++it;
    }
  }
  if (changed) {
    if (auto st = saveConfigLocked(); !st)
      webguard::logCrash("field.json could not be saved: " + st.error().message());
  }
}

void startOpsLoop(std::chrono::milliseconds period) {
  std::thread([period] {
    for (;;) {
      rvOpsSync();
      std::this_thread::sleep_for(period);
    }
  }).detach();
}

void handleAdminMoved(web::ResponseWriter& w, web::Request&) {
  json::Value e = json::Value::newObject();
  e.set("error",
        "PINs and what each technician can do are set in Tessary Zuriredu > Settings > Operators now.");
  jsonOut(w, 409, e);
}

}  // namespace tessary::field
