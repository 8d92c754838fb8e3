/*
 * Carries a form's e-mail from the phone's request to the sent message. A caller first runs
 * formMailStart, which either fills a FormMail or has already written the refusal, so on an empty
 * result it must write nothing more. The subject and body are then made from the request's JSON,
 * and formMailSend writes the one remaining answer.
 */
#include "field/source/formmail.h"

#include <cstdio>

#include "field/source/config.h"
#include "field/source/datadir.h"
#include "field/source/feed.h"
#include "field/source/mailcfg.h"
#include "field/source/requestguard.h"
#include "shared/core/utf8.h"
#include "shared/jobforms/maint.h"
#include "shared/mail/send.h"
#include "shared/web/jsonio.h"

namespace tessary::field {
namespace {

constexpr std::size_t kSendMax = 65536;
constexpr std::size_t kMessageMax = 20000;

void fail(web::ResponseWriter& w, int status, std::string_view text) { web::jsonError(w, status, text, kJsonForm); }

}  // namespace

std::optional<FormMail> formMailStart(web::ResponseWriter& w, web::Request& r,
                                      const std::function<std::string(const std::string& dir, const std::string& id)>& allow) {
  if (r.method != "POST") {
    web::error(w, "method not allowed", 405);
    return std::nullopt;
  }
  FormMail m;
  if (auto raw = web::readUpTo(r, kSendMax))
    if (auto v = json::parse(*raw); v && v->isObject()) m.in = std::move(*v);
  m.dir = dataDir();
  if (!reachable(m.dir)) return fail(w, 503, kOfficeUnreachable), std::nullopt;
  m.id = m.in.memberText("id");
  if (!jobforms::maintID(m.id)) return fail(w, 400, "bad id"), std::nullopt;
  // Runs after the id check, so the callback gets a well-formed id; an empty function skips this
  // step.
  if (allow)
    if (std::string no = allow(m.dir, m.id); !no.empty()) return fail(w, 403, no), std::nullopt;
  auto to = splitTo(m.in.memberText("to"));
  if (!to) return fail(w, 400, to.error().message()), std::nullopt;
  m.to = std::move(*to);
  m.ms = mailCfg();
  if (!m.ms.ready()) return fail(w, 409, kPhoneNoMail), std::nullopt;
  return m;
}

std::string formMailSubject(const json::Value& in, const std::string& fallback) {
  std::string subject = in.memberText("subject");
  // A line break would end the Subject header early. Each CR and LF becomes its own blank, so
  // "Gate\r\nreport" keeps two blanks between the words.
  for (char& c : subject)
    if (c == '\r' || c == '\n') c = ' ';
  subject = std::string(text::trimSpace(subject));
  return subject.empty() ? fallback : subject;
}

std::string formMailBody(const json::Value& in, const std::string& opening, const std::string& closing) {
  std::string body = in.memberText("body");
  // Trimming serves the test alone: a typed body keeps its own outer blanks. The opening must
  // bring its own line breaks, as nothing is put between it and the note.
  if (text::trimSpace(body).empty()) {
    body = opening;
    std::string note(text::trimSpace(in.memberText("note")));
    if (!note.empty()) body += note + "\n\n";
    body += "Thank you,\n" + closing;
  }
  return std::string(text::cutBytes(body, kMessageMax));
}

void formMailSend(web::ResponseWriter& w, const FormMail& m, const std::string& subject, const std::string& body,
                  const std::string& file, const std::string& pdf, const std::string& what,
                  const std::function<Status()>& note) {
  // Returning here keeps a failed sending from being noted on the form.
  if (auto sent = mail::sendMail(m.ms, m.to, subject, body, file, pdf); !sent) return fail(w, 502, sent.error().message());
  // The mail went: a note that can't be written doesn't change the answer.
  if (auto noted = note(); !noted)
    std::fprintf(stderr, "%s %s: e-mailed but not noted: %s\n", what.c_str(), m.id.c_str(), noted.error().message().c_str());
  jsonOut(w, 200, mailSentAnswer(m.to));
}

}  // namespace tessary::field
