/*
 * Draws a survey's report as a PDF, drafts the mail that goes with it and sends both to the
 * customer. The three handlers load the survey through svLoad and share report() and svMailText(),
 * so the PDF shown and the draft offered are made the same way as those sent. Sending checks the
 * recipients and mail settings before the costly drawing, then fills the attachment room in order:
 * report, floor plans, product files. Once the mail has gone out, the sending is noted on a
 * freshly read copy of the survey.
 */
#include "field/source/surveymail.h"

#include <cstdint>
#include <vector>

#include "field/source/config.h"
#include "field/source/datadir.h"
#include "field/source/feed.h"
#include "field/source/mailcfg.h"
#include "field/source/requestguard.h"
#include "field/source/signin.h"
#include "field/source/surveys.h"
#include "shared/company/company.h"
#include "shared/core/clock.h"
#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/core/unicode.h"
#include "shared/core/utf8.h"
#include "shared/mail/address.h"
#include "shared/mail/send.h"
#include "shared/mailtext/mailtext.h"
#include "shared/mailtext/senders.h"
#include "shared/pdftext/pdftext.h"
#include "shared/proddocs/mailfiles.h"
#include "shared/quotedoc/route.h"
#include "shared/store/blobs.h"
#include "shared/store/coll.h"
#include "shared/store/records.h"
#include "shared/survey/record.h"
#include "shared/surveyreport/merge.h"
#include "shared/surveyreport/report.h"
#include "shared/surveyreport/rows.h"
#include "shared/web/jsonio.h"

namespace tessary::field {
namespace {

namespace sr = surveyreport;

constexpr std::size_t kSendMax = 65536;
constexpr std::size_t kMessageMax = 20000;
// 20 MiB for all attachments together, counted before they are encoded for the mail.
constexpr int64_t kMailRoom = 20971520;

void fail(web::ResponseWriter& w, int status, std::string_view text) { web::jsonError(w, status, text, kJsonForm); }

std::string firstWord(std::string_view s) {
  s = text::trimSpace(s);
  // Text without a blank comes back whole, since find_first_of then gives npos; empty text stays
  // empty.
  return std::string(s.substr(0, s.find_first_of(" \t\r\n")));
}

// The survey report with its quotes, as the office draws it for this request's sender.
Result<std::string> report(const std::string& dir, const json::Value& survey, const std::string& from) {
  // The quotes are added to the finished report, so a failed drawing returns before they are
  // tried.
  auto pdf = sr::buildSurveyPDF(dir, survey, from, company::companyPrintLogo(dir));
  if (!pdf) return pdf;
  return sr::svWithQuotes(dir, survey, std::move(*pdf), from, sr::quoteDrawer(quotedoc::QuoteLayout::Office));
}

std::string joined(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += (out.empty() ? "" : ", ") + s;
  return out;
}

// The floor plans that are PDFs, in list order, as long as each fits in the room left.
void addPlans(const std::string& dir, const json::Value& survey, std::vector<mail::File>& files, int64_t& total) {
  const json::Value& plans = survey.get("plans");
  if (!plans.isArray()) return;
  std::string sid = survey.memberText("id");
  // The id names the photo folder to read from, so it has to pass the id check first.
  if (!sr::svFieldID(sid)) return;
  store::Coll folder = store::SurveyPhotos.Sub(sid);
  int n = 0;
  for (const json::Value& plan : plans.array()) {
    if (!plan.isObject()) continue;
    // Counted before the plan can be skipped, so the number is its place in the list: if the
    // second plan has no PDF, an unnamed third is still "Floor plan 3".
    ++n;
    std::string pid = plan.memberText("id");
    if (!sr::svFieldID(pid)) continue;
    auto blob = store::GetBlob(dir, folder, pid + ".pdf");
    // A plan that is too big is passed over, not the end of the loop. With 15 MiB used, a plan of
    // 6 MiB is left out and a following one of 4 MiB still goes in.
    if (!blob || blob->empty() || total + static_cast<int64_t>(blob->size()) > kMailRoom) continue;
    std::string name(text::trimSpace(plan.memberText("name")));
    if (name.empty()) name = "Floor plan " + std::to_string(n);
    // Compared in lower case, so "Ground.PDF" doesn't become "Ground.PDF.pdf".
    if (!text::simpleLower(name).ends_with(".pdf")) name += ".pdf";
    // Has to come before the move below, which takes the data out of blob.
    total += static_cast<int64_t>(blob->size());
    files.push_back({.name = std::move(name), .type = "application/pdf", .data = std::move(*blob)});
  }
}

// The sending on the survey, read again under writeMu and its lock so that a save made while the
// mail was on its way stays. A failure leaves the survey as it was and says nothing.
void noteSent(const std::string& dir, const json::Value& survey, const std::vector<std::string>& to,
              const web::Request& r) {
  std::string id = survey.memberText("id");
  auto held = lockSurvey(dir, id);
  if (!held) return;
  // Reads the record anew under the lock; writing back the survey passed in would undo changes
  // saved since it was loaded.
  auto rec = store::GetMapExact(dir, store::Surveys, id);
  if (!rec || !rec->isObject()) return;
  json::Value entry = json::Value::newObject();
  entry.set("to", joined(to));
  entry.set("at", timefmt::formatRfc3339(tessary::now(), timefmt::Zone::local()));
  entry.set("by", sessionTech(r));
  // Anything other than a list under "emailed" is replaced by a new list; otherwise the entry
  // joins the earlier ones.
  json::Value list = rec->get("emailed").isArray() ? rec->get("emailed") : json::Value::newArray();
  list.push(std::move(entry));
  rec->set("emailed", std::move(list));
  (void)store::Put(dir, store::Surveys, id, json::encode(*rec, {.indent = 2}), store::AnyRev, "field");
}

}  // namespace

Result<json::Value> svLoad(const std::string& dataDir, const std::string& id) {
  // Refuses a malformed id before it reaches the store.
  if (!sr::svFieldID(id)) return failMsg("bad id");
  return store::GetMapExact(dataDir, store::Surveys, id);
}

std::pair<std::string, std::string> svMailText(const std::string& dataDir, const json::Value& survey,
                                               const web::Request& r) {
  sr::SvCustomer c = sr::svCustomer(dataDir, survey);
  std::string customer = c.name;
  if (!c.site.empty()) customer += " - " + c.site;
  std::size_t doors = 0;
  // Only entries that are objects count as doors, so stray values in the list don't raise the
  // number.
  if (const json::Value& openings = survey.get("openings"); openings.isArray())
    for (const json::Value& o : openings.array()) doors += o.isObject() ? 1 : 0;
  std::string title = survey.memberText("title");
  // The words a mail template can use. "survey name note" brings its own dash and quotes, or is
  // empty without a title, so a template never ends in a lone dash. The signature follows the
  // sender of this request.
  mailtext::Values values{
      {"first name", firstWord(c.contact)},
      {"customer", customer},
      {"survey name", title},
      {"survey name note", title.empty() ? "" : " - \"" + title + "\""},
      {"date", pdftext::pDate(survey.memberText("created"), false)},
      {"technician", survey.memberText("createdBy")},
      {"doors", doors == 1 ? "1 door" : std::to_string(doors) + " doors"},
      {"company", company::companyName(company::companyInfo(dataDir))},
      {"signature", mailtext::mailSignatureAs(dataDir, reqFromEmail(r))},
  };
  mailtext::Text t = mailtext::mailText(dataDir, "survey", values);
  return {t.subject, t.body};
}

bool svMailReady() { return mailCfg().ready(); }

void handleSurveyPDF(web::ResponseWriter& w, web::Request& r) {
  std::string dir = dataDir();
  if (!reachable(dir)) return fail(w, 503, kOfficeUnreachable);
  auto survey = svLoad(dir, r.query("s"));
  if (!survey) return web::error(w, "404 page not found", 404);
  auto pdf = report(dir, *survey, reqFromEmail(r));
  // The report is drawn in full before any header is set, so a failure can still be answered with
  // a 500.
  if (!pdf) return web::error(w, pdf.error().message(), 500);
  w.header().set("Content-Type", "application/pdf");
  w.header().set("Content-Disposition",
                 "inline; filename=\"" + sr::svPDFName(sr::svCustomer(dir, *survey)) + "\"");
  w.header().set("Cache-Control", "no-store");
  w.writeHeader(200);
  (void)w.write(*pdf);
}

void handleSurveyMail(web::ResponseWriter& w, web::Request& r) {
  std::string dir = dataDir();
  if (!reachable(dir)) return fail(w, 503, kOfficeUnreachable);
  auto survey = svLoad(dir, r.query("s"));
  if (!survey) return fail(w, 404, "This survey isn't at the office yet.");
  auto [subject, body] = svMailText(dir, *survey, r);
  std::vector<mailtext::MailChoice> choices;
  // The choices need a survey that names a valid system which also loads. If any of that fails the
  // member is left out, and the rest of the draft is answered as usual.
  if (std::string sys = survey->memberText("systemId"); survey::fsvSysID(sys))
    if (auto system = store::GetMap(dir, store::Systems, sys)) choices = mailtext::mailChoicesFor(*system);
  json::Value out = json::Value::newObject();
  out.set("subject", subject);
  out.set("body", body);
  out.set("to", sr::svCustomer(dir, *survey).email);
  out.set("emailed", survey->get("emailed").isNull() ? json::Value() : survey->get("emailed"));
  out.set("ready", svMailReady());
  if (!choices.empty()) {
    out.set("choices", mailtext::mailChoicesJSON(choices));
  }
  jsonOut(w, 200, out);
}

void handleSurveyEmail(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  json::Value in;
  // A body that can't be read or isn't an object leaves in empty, and the request then goes
  // through the same checks with blank fields.
  if (auto raw = web::readUpTo(r, kSendMax))
    if (auto v = json::parse(*raw); v && v->isObject()) in = std::move(*v);
  std::string dir = dataDir();
  if (!reachable(dir)) return fail(w, 503, kOfficeUnreachable);
  auto survey = svLoad(dir, in.memberText("id"));
  if (!survey) return fail(w, 404, "This survey isn't at the office yet - try again in a moment.");
  auto to = splitTo(in.memberText("to"));
  if (!to) return fail(w, 400, to.error().message());
  mail::Settings ms = mailCfg();
  if (!ms.ready()) return fail(w, 409, kPhoneNoMail);
  std::string from = reqFromEmail(r);
  auto pdf = report(dir, *survey, from);
  if (!pdf) return fail(w, 500, pdf.error().message());

  auto [draftSubject, draftBody] = svMailText(dir, *survey, r);
  std::string subject = in.memberText("subject");
  // A mail subject is a single header line, so line breaks typed into it become blanks.
  for (char& c : subject)
    if (c == '\r' || c == '\n') c = ' ';
  subject = std::string(text::trimSpace(subject));
  // Blank text counts as not given, so the office's draft stands in for the subject here and for
  // the message below.
  if (subject.empty()) subject = std::string(text::trimSpace(draftSubject));
  std::string body = in.memberText("body");
  if (text::trimSpace(body).empty()) body = draftBody;
  // The limit is in bytes and applies to the draft as well as to typed text.
  body = std::string(text::cutBytes(body, kMessageMax));

  // The size is taken here because the next statement moves the PDF into the attachment list.
  int64_t total = static_cast<int64_t>(pdf->size());
  std::vector<mail::File> files{{.name = sr::svPDFName(sr::svCustomer(dir, *survey)),
                                 .type = "application/pdf",
                                 .data = std::move(*pdf)}};
  addPlans(dir, *survey, files, total);
  // The product files get only the room that the report and the plans have left.
  for (auto& f : proddocs::prodMailFiles(dir, *survey, kMailRoom - total).files) files.push_back(std::move(f));

  if (auto sent = mail::sendMailAlt(ms, *to, subject, body, "", files); !sent)
    return fail(w, 502, sent.error().message());
  // Reached only after a successful send. Whether the note could be saved doesn't change the
  // answer: the mail is already out, and an error would invite sending it twice.
  noteSent(dir, *survey, *to, r);
  jsonOut(w, 200, mailSentAnswer(*to));
}

}  // namespace tessary::field
