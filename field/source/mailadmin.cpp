/*
 * Answers the stored mail settings to a GET or HEAD, and on a POST replaces or clears them, then
 * sends a test mail if asked. The merge, the save and the copy for sending happen under one hold
 * of cfgMu; the sending itself runs after its release. Refusals past the save begin with "Saved",
 * because the new settings stay even when the test fails.
 */
#include "field/source/mailadmin.h"

#include <mutex>

#include "field/source/config.h"
#include "field/source/mailcfg.h"
#include "field/source/requestguard.h"
#include "shared/core/text.h"
#include "shared/core/utf8.h"
#include "shared/mail/address.h"
#include "shared/mail/send.h"
#include "shared/web/jsonio.h"

namespace tessary::field {

json::Value mailStatus() {
  const mail::Settings s = mailCfg();
  json::Value out = json::Value::newObject();
  out.set("host", s.host);
  out.set("port", s.port);
  out.set("user", s.user);
  // The password is answered only as set or not set, and msRefresh likewise below.
  out.set("passSet", !s.pass.empty());
  out.set("from", s.from);
  out.set("fromName", s.fromName);
  out.set("bcc", s.bcc);
  out.set("ready", s.ready());
  out.set("auth", s.auth);
  out.set("msClient", s.msClient);
  out.set("msTenant", s.msTenant);
  out.set("msAccount", s.msAccount);
  out.set("msSignedIn", !s.msRefresh.empty());
  out.set("msErr", s.msErr);
  out.set("fromAddr", s.fromAddr());
  return out;
}

bool mailReadyForPhones() { return mailCfg().ready(); }

namespace {

constexpr std::size_t kBodyMax = 8192;

void refuse(web::ResponseWriter& w, int status, const std::string& text) { web::jsonError(w, status, text, kJsonForm); }

// The new record from the request over the stored one (the caller holds cfgMu).
mail::Settings fromRequest(const json::Value& v, const std::optional<mail::Settings>& old) {
  // Apart from pass, msClient and the four fields copied from old, everything comes from the
  // request: a host or port left out is not carried over.
  mail::Settings n;
  n.host = v.memberTrimmed("host");
  if (const json::Value* p = v.find("port"); p && p->isNumber())
    if (auto x = p->asInt()) n.port = *x;
  n.user = v.memberTrimmed("user");
  n.from = v.memberTrimmed("from");
  n.fromName = v.memberTrimmed("fromName");
  n.bcc = v.memberTrimmed("bcc");
  // Drops spaces and tabs inside the password too, so "abcd efgh" is stored as "abcdefgh".
  for (char c : v.memberText("pass"))
    if (c != ' ' && c != '\t') n.pass += c;
  // An empty password means keep the stored one, since the form never gets it back to send again.
  if (n.pass.empty() && old) n.pass = old->pass;
  if (old) {
    n.msRefresh = old->msRefresh;
    n.msAccount = old->msAccount;
    n.msRenewed = old->msRenewed;
    n.msErr = old->msErr;
  }
  n.msClient = v.memberText("msClient");
  // Tested before trimming: an empty msClient keeps the old value, while one of spaces passes this
  // test and is then trimmed to nothing, which blanks it.
  if (n.msClient.empty() && old) n.msClient = old->msClient;
  n.msClient = std::string(text::trimSpace(n.msClient));
  n.msTenant = v.memberTrimmed("msTenant");
  n.auth = v.memberText("auth") == "ms" ? "ms" : "";
  return n;
}

}  // namespace

void handleAdminMail(web::ResponseWriter& w, web::Request& r) {
  if (r.method == "GET" || r.method == "HEAD") return jsonOut(w, 200, mailStatus());
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  auto b = web::readUpTo(r, kBodyMax);
  auto v = b ? json::parse(*b) : Result<json::Value>(failMsg("unread"));
  if (!v || !v->isObject()) return refuse(w, 400, "That didn't come through - try again.");
  // A line break in a header field would let the saved settings add headers to every mail.
  for (const char* key : {"host", "user", "from", "fromName", "bcc"}) {
    // Looks at the untrimmed text, so a line break at the very end is refused as well.
    if (v->memberText(key).find_first_of("\r\n") != std::string::npos)
      return refuse(w, 400, "The mail settings can't hold a line break. Nothing was saved.");
  }
  // With clear set, the other settings in the request are ignored.
  const bool clear = v->memberBool("clear");
  const std::string test(text::trimSpace(v->memberText("test")));
  mail::Settings now;
  {
    std::lock_guard held(cfgMu());
    if (clear) {
      cfg().mail.reset();
    } else {
      cfg().mail = fromRequest(*v, cfg().mail);
    }
    if (auto st = saveConfigLocked(); !st) return refuse(w, 500, st.error().message());
    // After a clear, now keeps its defaults; the test below then answers kNotSetUp without
    // sending.
    if (cfg().mail) now = *cfg().mail;
  }
  json::Value out = json::Value::newObject();
  out.set("ok", true);
  if (test.empty()) return jsonOut(w, 200, out);
  // Checked only after the save, so a mistyped test address doesn't lose the settings.
  if (!mail::validEmail(test)) return refuse(w, 400, "Saved. The test address isn't an email address.");
  Status sent = clear ? Status(failMsg(std::string(mail::kNotSetUp)))
                      : mail::sendMail(now, {test}, "Test email from Tessary Rovarin",
                                       "This is a test. Invoices emailed from technicians' phones will come from "
                                       "this account.\n\n" +
                                           shopName() + "\n",
                                       "", "");
  if (!sent) return refuse(w, 502, "Saved, but the test email didn't send. " + sent.error().message());
  out.set("tested", test);
  jsonOut(w, 200, out);
}

}  // namespace tessary::field
