#include "field/source/emauthmail.h"

#include <cstdio>

#include "field/source/datadir.h"
#include "field/source/feed.h"
#include "field/source/jobphotos.h"
#include "field/source/mailcfg.h"
#include "field/source/requestguard.h"
#include "field/source/signin.h"
#include "shared/company/company.h"
#include "shared/core/utf8.h"
#include "shared/jobforms/emauth.h"
#include "shared/jobforms/maint.h"
#include "shared/mail/send.h"
#include "shared/mailtext/mailtext.h"
#include "shared/mailtext/senders.h"
#include "shared/web/jsonio.h"

namespace tessary::field {
namespace {

constexpr std::size_t kSendMax = 65536;
constexpr std::size_t kMessageMax = 20000;

void fail(web::ResponseWriter& w, int status, std::string_view text) { web::jsonError(w, status, text, kJsonForm); }

}  // namespace

// The form holds the customer's driver's license: a phone sees only its technician's orders.
std::string emAuthForTech(const web::Request& r, const std::string& dir, const std::string& id) {
  auto order = jobOrderForTech(dir, id, sessionTech(r));
  return order ? "" : order.error().message();
}

void handleEmAuthEmail(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  json::Value in;
  if (auto raw = web::readUpTo(r, kSendMax))
    if (auto v = json::parse(*raw); v && v->isObject()) in = std::move(*v);
  std::string dir = dataDir();
  if (!reachable(dir)) return fail(w, 503, kOfficeUnreachable);
  std::string id = in.memberText("id");
  if (!jobforms::maintID(id)) return fail(w, 400, "bad id");
  if (std::string no = emAuthForTech(r, dir, id); !no.empty()) return fail(w, 403, no);
  auto to = splitTo(in.memberText("to"));
  if (!to) return fail(w, 400, to.error().message());
  mail::Settings ms = mailCfg();
  if (!ms.ready()) return fail(w, 409, kPhoneNoMail);
  auto found = jobforms::emAuthFind(dir, id);
  if (!found) return fail(w, 500, found.error().message());
  if (!*found) return fail(w, 404, "Save the form first.");
  const jobforms::EmAuth& a = **found;
  auto info = jobforms::emAuthInfo(dir, id);
  if (!info) return fail(w, 404, info.error().message());
  std::string from = reqFromEmail(r);
  json::Value facts = mailtext::docFrom(*info, jobforms::emAuthFrom(dir, a, *info, from));
  auto pdf = jobforms::buildEmAuthPDF(dir, a, facts, company::companyPrintLogo(dir));
  if (!pdf) return fail(w, 500, pdf.error().message());

  std::string no = info->memberText("orderNo");
  std::string subject = in.memberText("subject");
  for (char& c : subject)
    if (c == '\r' || c == '\n') c = ' ';
  subject = std::string(text::trimSpace(subject));
  if (subject.empty()) subject = "Authorization for Emergency Locksmith Service - work order #" + no;
  std::string body = in.memberText("body");
  if (text::trimSpace(body).empty()) {
    body = "Hello,\n\nAttached is the signed Authorization for Emergency Locksmith Service for work order #" + no + ".\n\n";
    std::string note(text::trimSpace(in.memberText("note")));
    if (!note.empty()) body += note + "\n\n";
    body += "Thank you,\n" + mailtext::mailSignatureAs(dir, from);
  }
  body = std::string(text::cutBytes(body, kMessageMax));
  if (auto sent = mail::sendMail(ms, *to, subject, body, jobforms::emAuthPDFName(no), *pdf); !sent)
    return fail(w, 502, sent.error().message());
  // The mail went: a note that can't be written doesn't change the answer.
  if (auto noted = jobforms::emAuthEmailed(dir, id, *to, sessionTech(r)); !noted)
    std::fprintf(stderr, "authorization form %s: e-mailed but not noted: %s\n", id.c_str(), noted.error().message().c_str());
  jsonOut(w, 200, mailSentAnswer(*to));
}

}  // namespace tessary::field
