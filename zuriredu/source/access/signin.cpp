// Sign-in, sign-out, the "me" description and the change of one's own password.

#include <algorithm>
#include <thread>

#include "shared/core/unicode.h"
#include "shared/core/utf8.h"
#include "shared/operators/opstore.h"
#include "zuriredu/source/access/state.h"

namespace tessary::zuriredu::access {
namespace {

using operators::Operator;

constexpr std::size_t kSmallBody = 4096;
constexpr std::string_view kNoUserSalt = "0123456789abcdef0123456789abcdef";

// The address key of the per-address limit; the office PC itself has none (everyone there shares
// the loopback address).
std::string addressKey(const web::Request& r) {
  if (!r.peer || r.peer->loopback()) return "";
  return "addr:" + r.peer->str();
}

}  // namespace

// An expiring cookie must carry the same name and path as the one it replaces, or the browser
// keeps the old one. Secure follows the request: browsers refuse or hold back such cookies on
// plain HTTP, which the office PC may use.
void setSessionCookie(web::ResponseWriter& w, const web::Request& r, const std::string& value, bool expire) {
  web::Cookie c;
  c.name = "wd_session";
  c.value = value;
  c.path = "/";
  c.httpOnly = true;
  c.sameSite = "Strict";
  c.secure = r.tls;
  if (expire) {
    c.expiresUnix = 0;
    c.maxAge = 0;
  }
  web::setCookie(w, c);
}

void answerMe(web::ResponseWriter& w, const Operator& op, std::optional<bool> remote) {
  json::Writer out;
  out.beginObject();
  // writeMe adds its members to the object opened here, so remote can follow in the same object.
  // Without a value for remote the member is left out, not written as false.
  writeMe(out, op);
  if (remote) out.member("remote", *remote);
  out.endObject();
  jsonOutText(w, 200, out.str());
}

// begin counts the attempt as a failure in advance, so every return after it has to call finish
// with the outcome. A body that isn't a JSON object leaves both strings empty and goes on as an
// ordinary wrong sign-in, which counts too.
void handleLogin(Access& acc, web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  std::string user, pw, bytes;
  if (!readBodyOrRefuse(w, r, kSmallBody, bytes)) return;
  if (auto body = json::parse(bytes); body && body->isObject()) {
    if (auto u = json::optString(*body, "user"); u && *u) user = **u;
    if (auto p = json::optString(*body, "pw"); p && *p) pw = **p;
  }
  // Trimming and lowering make " Bob " and "bob" share the key "user:bob", so changing the
  // spelling wins no extra tries. The prefixes keep names and addresses apart in the one table.
  auto begun = acc.sessions().begin("user:" + text::simpleLower(text::trimSpace(user)), addressKey(r));
  if (!begun) return jsonError(w, 429, "Too many wrong passwords. Wait 5 minutes and try again.");
  const Sessions::Attempt& attempt = *begun;

  auto file = acc.dOps();
  if (!file) {
    acc.sessions().finish(attempt, Sessions::Outcome::Neither);
    return jsonError(w, 503, file.error().message());
  }
  // op points into file->users, so file has to stay alive until the answer is written. Operators
  // with an empty user name are skipped and can't be signed in to here.
  const Operator* op = nullptr;
  for (const auto& o : file->users) {
    if (!o.user.empty() && operators::opSame(o.user, user)) {
      op = &o;
      break;
    }
  }
  bool right = false;
  if (op != nullptr && !op->pwSalt.empty() && !op->pwHash.empty()) {
    right = operators::opCheck(pw, op->pwSalt, op->pwHash);
  } else {
    // The same work as a real check, so the time of the answer doesn't tell which names exist.
    (void)operators::opHash(pw, kNoUserSalt);
  }
  if (!right) {
    acc.sessions().finish(attempt, Sessions::Outcome::Wrong);
    // The failure is recorded before the wait, so other requests for the same name see it at once.
    // The sleep holds up this request's thread.
    std::this_thread::sleep_for(acc.cfg().wrongPasswordDelay);
    return jsonError(w, 401, "Wrong username or password.");
  }
  // right is true only when an operator was found, so op isn't null from here on. This refusal
  // comes after the password check, so only someone who knows the password sees it, and no session
  // is started.
  if (r.tls && op->pwDefault) {
    acc.sessions().finish(attempt, Sessions::Outcome::Neither);
    return jsonError(
        w, 403,
        "This sign-in still has the first-time password. Sign in on the office PC and change it first "
        "(\xF0\x9F\x91\xA4 your name > Change your password).");
  }
  acc.sessions().finish(attempt, Sessions::Outcome::Right);
  setSessionCookie(w, r, acc.sessions().start(op->id, r.tls, pwTag(*op)), false);
  answerMe(w, *op, r.tls);
}

// Signing out works without a session too: the cookie is cleared and the answer is 200 either way.
void handleLogout(Access& acc, web::ResponseWriter& w, web::Request& r) {
  if (auto key = r.cookie("wd_session")) acc.sessions().end(*key);
  setSessionCookie(w, r, "", true);
  jsonOutText(w, 200, R"({"ok":true})");
}

void handleMe(Access& acc, web::ResponseWriter& w, web::Request& r) {
  if (auto su = acc.dSessUser(r)) return answerMe(w, su->op, r.tls);
  json::Writer out;
  out.beginObject().member("signedIn", false).member("remote", r.tls);
  auto file = acc.dOps();
  if (!file) {
    out.member("error", file.error().message());
  } else if (!r.tls) {
    // Only the office PC gets the list to pick from; other devices type their user name.
    std::vector<const Operator*> list;
    for (const auto& op : file->users)
      if (!op.user.empty()) list.push_back(&op);
    // Name and user name are joined before lowering, so "Bob" with user "bob2" sorts as "bobbob2".
    // Equal keys keep the order of the file.
    auto sortKey = [](const Operator* op) { return text::simpleLower(op->name + op->user); };
    std::stable_sort(list.begin(), list.end(),
                     [&](const Operator* a, const Operator* b) { return sortKey(a) < sortKey(b); });
    out.key("users").beginArray();
    for (const Operator* op : list)
      out.beginObject().member("user", op->user).member("name", op->name).endObject();
    out.endArray();
  }
  out.endObject();
  jsonOutText(w, 200, out.str());
}

void handleMePassword(Access& acc, web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  auto su = acc.dSessUser(r);
  if (!su) return signInRefusal(w);
  std::string old, pw, bytes;
  if (!readBodyOrRefuse(w, r, kSmallBody, bytes)) return;
  if (auto body = json::parse(bytes); body && body->isObject()) {
    if (auto v = json::optString(*body, "old"); v && *v) old = **v;
    if (auto v = json::optString(*body, "pw"); v && *v) pw = **v;
  }
  // The length is counted in bytes: 6 and 100 pass, 5 and 101 are refused with the same text.
  if (pw.size() < 6 || pw.size() > 100) return jsonError(w, 400, "Use at least 6 characters.");
  auto edit = operators::OpsEdit::begin(acc.dataDir());
  if (!edit) return jsonError(w, 503, edit.error().message());
  // The operator is looked up again inside the edit because su->op is only a copy. The old
  // password is checked against the entry about to be changed, and an operator no longer in the
  // file is refused.
  Operator* op = operators::findByID(edit->file(), su->op.id);
  if (op == nullptr || !operators::opCheck(old, op->pwSalt, op->pwHash))
    return jsonError(w, 400, "Your current password isn't right.");
  if (auto first = operators::firstStartPassword(); first && pw == *first)
    return jsonError(w, 400, "Pick a password other than the default.");
  op->pwSalt = operators::opRandHex(16);
  op->pwHash = operators::opHash(pw, op->pwSalt);
  op->pwSet = operators::opNow();
  op->changed = op->pwSet;
  op->pwDefault = false;
  // Copied before the commit because op points into the edit's file. The answer and the new tag
  // then come from the values that were saved.
  Operator saved = *op;
  // A failed commit returns before retag, so the session keeps the tag of the old password.
  if (auto st = edit->commit(); !st)
    return jsonError(w, st.error().is(ErrConflict) ? 409 : 500, st.error().message());
  // Every other session of this operator ends; this one goes on.
  if (auto key = r.cookie("wd_session")) acc.sessions().retag(*key, pwTag(saved));
  answerMe(w, saved, std::nullopt);
}

}  // namespace tessary::zuriredu::access
