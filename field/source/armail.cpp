/*
 * Mails a customer's open invoices as one PDF while the phone waits. The request passes a row of
 * checks, and the first that fails answers and ends it: data folder, customer, addresses, mail
 * settings, the statement itself and its size. A failed send is answered as 502, so ok means that
 * the mail call succeeded.
 */
#include "field/source/armail.h"

#include "field/source/config.h"
#include "field/source/datadir.h"
#include "field/source/feed.h"
#include "field/source/mailcfg.h"
#include "field/source/requestguard.h"
#include "field/source/signin.h"
#include "shared/company/company.h"
#include "shared/core/utf8.h"
#include "shared/mail/send.h"
#include "shared/receivables/statement.h"
#include "shared/receivables/statementmail.h"

namespace tessary::field {
namespace {

constexpr std::size_t kMailBodyCap = 16384;
constexpr std::size_t kKeyMax = 200;

std::string unreachable(const std::string& dir) { return reachable(dir) ? "" : kOfficeUnreachable; }

void fail(web::ResponseWriter& w, int status, std::string_view text) { web::jsonError(w, status, text, kJsonForm); }

}  // namespace

void handleARStatementEmail(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  json::Value body;
  // A body that can't be read, isn't JSON or isn't an object leaves body without members, which
  // ends below in "bad customer" when the data folder can be reached.
  if (auto raw = web::readUpTo(r, kMailBodyCap))
    if (auto v = json::parse(*raw); v && v->isObject()) body = std::move(*v);
  std::string key = body.memberText("key");
  // id stands in when key is empty; if both are given, key wins.
  if (key.empty()) key = body.memberText("id");
  key = std::string(text::trimSpace(key));
  std::string dir = dataDir();
  if (std::string why = unreachable(dir); !why.empty()) return fail(w, 503, why);
  if (key.empty() || key.size() > kKeyMax) return fail(w, 400, "bad customer");
  auto to = receivables::arStatementTo(body.memberText("to"));
  if (!to) return fail(w, 400, to.error().message());
  mail::Settings ms = mailCfg();
  if (!ms.ready()) return answerNoMail(w);
  receivables::Statement s = receivables::arStatementBuild(dir, key, reqFromEmail(r));
  if (s.status != 200) return fail(w, s.status, s.error);
  // Tested before the PDF is moved into files, after which s.pdf no longer holds it.
  if (s.pdf.size() > receivables::kMaxStatementMail)
    return fail(w, 413, "All the invoices together are too big to email (over 20 MB).");
  std::string shop = company::companyName(company::companyInfo(dir));
  std::vector<mail::File> files{
      {.name = receivables::arStatementFileName(s.rows, s.asOf), .type = "application/pdf", .data = std::move(s.pdf)}};
  if (auto sent = mail::sendMailAlt(ms, *to, receivables::arStatementSubject(s.rows, shop),
                                    receivables::arStatementBody(s.rows, body.memberText("note"), shop), "", files);
      !sent) {
    return fail(w, 502, sent.error().message());
  }
  jsonOut(w, 200, mailSentAnswer(*to));
}

}  // namespace tessary::field
