#include "field/source/maintmail.h"

#include <cstdio>

#include "field/source/config.h"
#include "field/source/datadir.h"
#include "field/source/feed.h"
#include "field/source/mailcfg.h"
#include "field/source/requestguard.h"
#include "field/source/signin.h"
#include "shared/company/company.h"
#include "shared/core/utf8.h"
#include "shared/jobforms/maint.h"
#include "shared/jobforms/pdf.h"
#include "shared/mail/send.h"
#include "shared/mailtext/senders.h"
#include "shared/web/jsonio.h"

namespace tessary::field {
namespace {

constexpr std::size_t kSendMax = 65536;
constexpr std::size_t kMessageMax = 20000;

void fail(web::ResponseWriter& w, int status, std::string_view text) { web::jsonError(w, status, text, kJsonForm); }

}  // namespace

void handleMaintEmail(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  json::Value in;
  if (auto raw = web::readUpTo(r, kSendMax))
    if (auto v = json::parse(*raw); v && v->isObject()) in = std::move(*v);
  std::string dir = dataDir();
  if (!reachable(dir)) return fail(w, 503, kOfficeUnreachable);
  std::string id = in.memberText("id");
  if (!jobforms::maintID(id)) return fail(w, 400, "bad id");
  auto to = splitTo(in.memberText("to"));
  if (!to) return fail(w, 400, to.error().message());
  mail::Settings ms = mailCfg();
  if (!ms.ready()) return fail(w, 409, kPhoneNoMail);
  auto found = jobforms::maintFind(dir, id);
  if (!found) return fail(w, 500, found.error().message());
  if (!*found) return fail(w, 404, "Save the report first.");
  const jobforms::MaintReport& rep = **found;
  auto mo = jobforms::maintOrder(dir, id);
  if (!mo) return fail(w, 404, mo.error().message());
  json::Value info = mailtext::docFrom(mo->info, reqFromEmail(r));
  auto pdf = jobforms::buildMaintPDF(dir, rep, mo->order, mo->system, info, company::companyPrintLogo(dir));
  if (!pdf) return fail(w, 500, pdf.error().message());

  std::string shop = company::companyName(company::companyInfo(dir));
  std::string subject = in.memberText("subject");
  for (char& c : subject)
    if (c == '\r' || c == '\n') c = ' ';
  subject = std::string(text::trimSpace(subject));
  if (subject.empty()) subject = "Maintenance report - " + shop;
  std::string body = in.memberText("body");
  if (text::trimSpace(body).empty()) {
    body = "Hello,\n\nAttached is the maintenance report for the work we did";
    if (!rep.invoiceNo.empty()) body += " (invoice " + rep.invoiceNo + ")";
    body += ".\n\n";
    std::string note(text::trimSpace(in.memberText("note")));
    if (!note.empty()) body += note + "\n\n";
    body += "Thank you,\n" + shop;
  }
  body = std::string(text::cutBytes(body, kMessageMax));
  if (auto sent = mail::sendMail(ms, *to, subject, body, jobforms::maintPDFName(rep), *pdf); !sent)
    return fail(w, 502, sent.error().message());
  // The mail went: a note that can't be written doesn't change the answer.
  if (auto noted = jobforms::maintEmailed(dir, id, *to, sessionTech(r)); !noted)
    std::fprintf(stderr, "maintenance report %s: e-mailed but not noted: %s\n", id.c_str(),
                 noted.error().message().c_str());
  jsonOut(w, 200, mailSentAnswer(*to));
}

}  // namespace tessary::field
