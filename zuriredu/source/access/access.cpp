/*
 * Ties a request's session cookie to an operator and builds the pieces the program plugs into its
 * request chain. makeAccess creates the shared Access object, which the permission step, the
 * change-log step and the route handlers hold on to. dSessUser looks the session up and leaves the
 * result and the operator's name on the request, where signedInOperator finds it without reading
 * the operators file. The refusal helpers answer in JSON, with a flag that tells a missing sign-in
 * (401) from a missing right (403).
 */
#include "zuriredu/source/access/access.h"

#include <algorithm>
#include <cstdio>

#include "shared/operators/opstore.h"
#include "zuriredu/source/access/state.h"
#include "zuriredu/source/actor.h"

namespace tessary::zuriredu::access {

using operators::Operator;

Result<operators::OpFile> Access::dOps() const { return operators::opsLoadCached(dataDir(), cachePath()); }

std::shared_ptr<const SessionUser> Access::dSessUser(web::Request& r) {
  // The stored value may itself be a null pointer, meaning nobody was found earlier. That also
  // counts as known, so the lookup isn't repeated within one request.
  if (const auto* known = r.value<std::shared_ptr<const SessionUser>>(kSessionKey)) return *known;
  std::shared_ptr<const SessionUser> found;
  auto key = r.cookie("wd_session");
  if (key && !key->empty()) {
    // A file that can't be read ends nobody's session: the request is refused this time only.
    if (auto file = operators::opsLoadShared(dataDir(), cachePath())) {
      const operators::OpFile& ops = **file;
      // Takes the tag from the entry in the file loaded for this request, so it follows the
      // operator as saved now, not as they were at sign-in.
      auto tagNow = [&](const std::string& id) {
        const Operator* op = operators::findByID(ops, id);
        return op != nullptr ? pwTag(*op) : std::string();
      };
      if (auto id = sessions_.touch(*key, tagNow)) {
        if (const Operator* op = operators::findByID(ops, *id); op != nullptr && !op->user.empty()) {
          // One operator's requests come one after another: each thread keeps the session user it
          // made last for the decoded file it came from (held, so the file's address names only
          // that file), instead of copying the operator on every request.
          thread_local struct {
            std::shared_ptr<const operators::OpFile> file;
            const Operator* op = nullptr;
            std::shared_ptr<const SessionUser> user;
          } last;
          // A changed file is a new object, so its first request on this thread rebuilds the copy.
          // op is compared too because two operators can take turns on one thread.
          if (last.file != *file || last.op != op) {
            auto su = std::make_shared<SessionUser>();
            su->op = *op;
            last.user = std::move(su);
            last.file = *file;
            last.op = op;
          }
          found = last.user;
        }
      }
    }
  }
  // Stored even when null, so a later call on this request gets the same answer. The name is set
  // only for a found user.
  r.setValue(kSessionKey, found);
  if (found) r.setValue(kActorKey, found->op.name);
  return found;
}

std::shared_ptr<Access> makeAccess(Config cfg) {
  auto bio = std::make_shared<BioStore>(cfg.localDir + "/passkeys.json");
  if (auto st = bio->sealOldSecret(); !st)
    std::fprintf(stderr, "TessaryZuriredu: passkeys.json: %s\n", st.error().message().c_str());
  // The default counter shares ownership of the passkey store. It has to be put in before cfg is
  // moved into Access below, and a counter set by the caller is kept.
  if (!cfg.passkeyCount) cfg.passkeyCount = [bio](const Operator& op) { return bio->countOf(op); };
  return std::make_shared<Access>(std::move(cfg), std::move(bio));
}

std::function<bool(web::ResponseWriter&, web::Request&)> permissionStep(std::shared_ptr<Access> acc) {
  return [acc](web::ResponseWriter& w, web::Request& r) { return dPermCheck(*acc, w, r); };
}

std::function<void(const web::Handler&, web::ResponseWriter&, web::Request&)> changeLogStep(
    std::shared_ptr<Access> acc) {
  return [acc](const web::Handler& routes, web::ResponseWriter& w, web::Request& r) {
    auditServe(*acc, routes, w, r);
  };
}

void addAccessRoutes(web::Router& router, std::shared_ptr<Access> acc) {
  addBioRoutes(router, acc);
  using Fn = void (*)(Access&, web::ResponseWriter&, web::Request&);
  const std::pair<const char*, Fn> routes[] = {
      {"/api/login", handleLogin},
      {"/api/logout", handleLogout},
      {"/api/me", handleMe},
      {"/api/me/password", handleMePassword},
      {"/api/operators", handleOperators},
      {"/api/operators/save", handleOperatorsSave},
      {"/api/operators/email", handleOperatorsEmail},
      {"/api/operators/delete", handleOperatorsDelete},
      {"/api/changelog", handleChangeLog},
  };
  // The handler copies acc and fn, so it stays valid after the local array is gone and keeps
  // Access alive as long as the router holds it.
  for (const auto& [path, fn] : routes)
    router.handle(path, [acc, fn](web::ResponseWriter& w, web::Request& r) { fn(*acc, w, r); });
}

const Operator* signedInOperator(const web::Request& r) {
  const auto* su = r.value<std::shared_ptr<const SessionUser>>(kSessionKey);
  // su is null when no lookup has run on this request, and *su is null when one found nobody. The
  // returned pointer lies inside the stored session user, so it must not be kept past the request.
  return su != nullptr && *su ? &(*su)->op : nullptr;
}

// ---- answers ----

void signInRefusal(web::ResponseWriter& w) {
  json::Writer out;
  out.beginObject().member("error", "Sign in to Tessary Zuriredu.").member("signin", true).endObject();
  jsonOutText(w, 401, out.str());
}

void permRefusal(web::ResponseWriter& w, std::string_view text) {
  json::Writer out;
  out.beginObject().member("error", text).member("perm", true).endObject();
  jsonOutText(w, 403, out.str());
}

// Adds members to an object the caller has opened and must close. Under perm, see, edit and del
// are what this operator is granted; under sections, edit and del come from the section itself and
// are the same for everyone.
void writeMe(json::Writer& w, const Operator& op) {
  w.member("signedIn", true).member("id", op.id).member("name", op.name).member("user", op.user);
  w.member("email", op.email).member("admin", op.admin);
  w.key("perm").beginObject();
  for (const auto& s : operators::opSections()) {
    w.key(s.key).beginObject();
    w.member("see", operators::granted(op, operators::Action::See, s.key));
    w.member("edit", operators::granted(op, operators::Action::Edit, s.key));
    w.member("del", operators::granted(op, operators::Action::Del, s.key));
    w.endObject();
  }
  w.endObject();
  w.member("defaultPw", op.pwDefault);
  w.key("sections").beginArray();
  for (const auto& s : operators::opSections()) {
    w.beginObject().member("key", s.key).member("label", s.label).member("edit", s.edit).member("del", s.del);
    w.member("help", s.help).endObject();
  }
  w.endArray();
}

}  // namespace tessary::zuriredu::access
