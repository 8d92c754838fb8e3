/*
 * Answers one e-mail request by checking it, building the message from the stored quote, sending
 * it and then updating the quote. The refusals come first, so a bad request ends before an answer
 * key is made or mail is sent. The answer link is worked out once and then shapes the PDF, the
 * wording, both bodies and the status note. The quote read at the start is also the base of the
 * later save, which is how a change made during the send is noticed.
 */
#include "field/source/quotemail.h"

#include <utility>

#include "field/source/config.h"
#include "field/source/datadir.h"
#include "field/source/feed.h"
#include "field/source/mailcfg.h"
#include "field/source/quotelinks.h"
#include "field/source/requestguard.h"
#include "field/source/signin.h"
#include "shared/company/company.h"
#include "shared/core/text.h"
#include "shared/core/unicode.h"
#include "shared/core/utf8.h"
#include "shared/mail/send.h"
#include "shared/mailtext/mailtext.h"
#include "shared/mailtext/senders.h"
#include "shared/pdftext/pdftext.h"
#include "shared/proddocs/mailfiles.h"
#include "shared/quotedoc/html.h"
#include "shared/quotedoc/pdf.h"
#include "shared/quotes/quote.h"
#include "shared/quotes/quotemail.h"
#include "shared/quotes/respond.h"
#include "shared/receivables/statementmail.h"
#include "shared/store/records.h"
#include "shared/webguard/webguard.h"

namespace tessary::field {
namespace {

constexpr std::size_t kBodyMax = 16384;
constexpr std::size_t kNoteMax = 2000;
// 20 MiB, shared by the quote's PDF and the product documents: the PDF takes its part first and
// the documents get what is left.
constexpr int64_t kMailRoom = 20971520;

void fail(web::ResponseWriter& w, int status, std::string_view text) { web::jsonError(w, status, text, kJsonForm); }

std::string trimmed(std::string_view s) { return std::string(text::trimSpace(s)); }

// The person the e-mail greets: the key system's contact, the bill-to's attn for a third party
// that is billed, else the contact typed on the quote.
std::string contactName(const json::Value& quote, const json::Value* sys) {
  std::string name;
  if (sys != nullptr) {
    name = (*sys)["sigCard"]["contact"].memberText("name");
    const json::Value& bill = (*sys)["billTo"];
    const json::Value& third = (*sys)["thirdParty"];
    // From here a billed third party's attn replaces the system's contact even when it is blank. A
    // blank one then falls to the contact on the quote, not back to the system's.
    if (bill.isObject() && third.isBool() && third.asBool() && !trimmed(bill.memberText("name")).empty())
      name = bill.memberText("attn");
  }
  if (trimmed(name).empty()) name = quote["cust"].memberText("contact");
  return trimmed(name);
}

std::string firstWord(std::string_view s) {
  // Trimming first matters, since a leading blank would otherwise give an empty word. Text without
  // a blank comes back whole, because find_first_of then returns npos.
  s = text::trimSpace(s);
  return std::string(s.substr(0, s.find_first_of(" \t\r\n")));
}

mailtext::Values quoteValues(const std::string& dir, const json::Value& quote, const json::Value* sys,
                             bool link, const std::string& note, const std::string& techEmail) {
  std::string customer = sys != nullptr ? sys->memberText("customer") : "";
  if (trimmed(customer).empty()) customer = quote["cust"].memberText("name");
  // The site is added only when both parts have text, so a missing customer or site never leaves a
  // stray " - ".
  if (std::string site = sys != nullptr ? sys->memberText("site") : ""; !trimmed(customer).empty() && !trimmed(site).empty())
    customer += " - " + site;
  std::string no = quote.memberText("no");
  if (no.empty()) no = quote.memberText("id");
  // Only the title's first line is used below; a title without a line break is taken whole.
  std::string title = quote.memberText("title");
  return {
      {"first name", firstWord(contactName(quote, sys))},
      {"customer", customer},
      {"quote #", no},
      {"quote name", quote.memberText("name")},
      {"title", trimmed(std::string_view(title).substr(0, title.find('\n')))},
      {"total", pdftext::pMoney(pdftext::pNum(&quote, "total"))},
      {"valid until", pdftext::qDay(quote.memberText("validUntil"))},
      {"how to accept", link ? "To go ahead, click Accept quote below, reply to this email, or give us a call."
                             : "To go ahead, reply to this email or give us a call."},
      {"note", note},
      {"company", company::companyName(company::companyInfo(dir))},
      {"signature", mailtext::mailSignatureAs(dir, techEmail)},
  };
}

std::string joined(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += (out.empty() ? "" : ", ") + s;
  return out;
}

// The draft marked sent; "" when saved, else the reason.
std::string markSent(const std::string& dir, const json::Value& quote, const std::vector<std::string>& to, bool link,
                     const web::Request& r) {
  // The body carries the `updated` value read before the mail went out as its base. If someone
  // saved the quote meanwhile, saveQuote refuses this save and their change stays.
  json::Value body = quoteInFrom(quote);
  body.set("status", "sent");
  body.set("statusNote", "Emailed to " + joined(to) + (link ? " - with Accept / Decline buttons" : ""));
  // The quote exists, so no number is ever claimed.
  quotes::ClaimNo noClaim = [](const std::string&, const std::function<bool(const std::string&)>&) -> Result<std::string> {
    return fail(ErrRefused, "no new quote here");
  };
  auto saved = quotes::saveQuote(dir, body, sessionTech(r), "field", quotes::quoteSysTaxExempt(dir), noClaim);
  return saved ? "" : saved.error().message;
}

}  // namespace

json::Value quoteInFrom(const json::Value& stored) {
  json::Value body = stored.isObject() ? stored : json::Value::newObject();
  body.set("id", stored.memberText("id"));
  body.set("base", stored.memberText("updated"));
  const json::Value& taxable = stored["taxable"];
  // The stored quote keeps an amount under tax, while a save body expects a yes or no there, so
  // the copied amount must be overwritten. A missing or non-boolean taxable counts as no.
  body.set("tax", taxable.isBool() && taxable.asBool());
  body.erase("signature");
  return body;
}

void handleQuoteEmail(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  json::Value in;
  // A body that is too long, isn't JSON or isn't an object leaves `in` empty. The id is then "",
  // and the request ends below as a bad quote number.
  if (auto raw = web::readUpTo(r, kBodyMax))
    if (auto v = json::parse(*raw); v && v->isObject()) in = std::move(*v);
  std::string id = in.memberText("id");
  std::string dir = dataDir();
  if (!reachable(dir)) return fail(w, 503, kOfficeUnreachable);
  if (!quotes::quoteID(id)) return fail(w, 400, "bad quote number");
  auto to = receivables::arStatementTo(in.memberText("to"));
  if (!to) return fail(w, 400, to.error().message());
  mail::Settings ms = mailCfg();
  if (!ms.ready()) return answerNoMail(w);
  auto stored = store::GetMap(dir, store::Quotes, id);
  if (!stored || !stored->isObject()) return fail(w, 404, "Quote not found.");
  const json::Value& quote = *stored;
  std::string status = quote.memberText("status");
  if (status == "cancel" || status == "declined")
    return fail(w, 409, "Quote " + id + " is " + text::simpleLower(quotes::quoteStatusLabel(status)) +
                            " - it can't be emailed.");
  auto sys = quotes::quoteSystem(dir, quote.memberText("systemId"));
  const json::Value* system = sys ? &*sys : nullptr;

  std::string link;
  // The key is made only when links have a base and the quote can still be answered. It is stored
  // before the send, so a failed send leaves it on the quote and a later try uses the same link.
  // Without a key the mail still goes, just without links.
  if (std::string base = quoteLinkBase(); !base.empty() && quotes::quoteAnswerState(quote).empty())
    if (auto key = quotes::quoteRespondKey(dir, id)) link = quotes::quoteRespondURL(base, id, *key);

  std::string techEmail = reqFromEmail(r);
  json::Value doc = mailtext::docFrom(quote, techEmail);
  // The link goes only into the PDF's copy of the document; the HTML body below takes it as an
  // argument of its own.
  json::Value pdfDoc = doc;
  if (!link.empty()) pdfDoc.set("_respondLink", link);
  json::Value profile = company::companyInfo(dir);
  std::string logo = company::companyPrintLogo(dir);
  auto pdf = quotedoc::buildQuotePDF(profile, pdfDoc, system, logo);
  if (!pdf) return fail(w, 500, pdf.error().message());

  // The limit counts bytes, not characters, and a character that would cross it is dropped whole.
  std::string note(text::cutBytes(text::trimSpace(in.memberText("note")), kNoteMax));
  mailtext::Text words = mailtext::mailText(dir, "quote", quoteValues(dir, quote, system, !link.empty(), note, techEmail));
  auto [logoW, logoH] = logo.empty() ? std::pair{0, 0} : quotedoc::quoteMailLogoPx(logo);
  std::string html = quotes::quoteMailHTML(words.body, doc, link,
                                           {.name = company::companyName(profile), .logoW = logoW, .logoH = logoH});
  std::string plain = quotes::quoteMailText(words.body, link);

  // Must be worked out before the PDF is moved into the file list, as its size is lost after that.
  // A PDF of 971,520 bytes leaves 20,000,000 for the documents.
  int64_t room = kMailRoom - static_cast<int64_t>(pdf->size());
  std::vector<mail::File> files{{.name = quotes::quotePDFName(quote), .type = "application/pdf", .data = std::move(*pdf)}};
  // The cid must match the one the HTML's picture refers to, or the logo won't show in its place.
  if (!logo.empty()) files.push_back({.name = "logo.jpg", .type = "image/jpeg", .data = logo, .cid = "quotelogo"});
  for (auto& f : proddocs::prodMailFiles(dir, quote, room).files) files.push_back(std::move(f));

  if (auto sent = mail::sendMailAlt(ms, *to, words.subject, plain, html, files); !sent)
    return fail(w, 502, sent.error().message());

  json::Value out = mailSentAnswer(*to);
  // This is the status from before the send. A quote already sent or accepted is mailed again
  // without a new save or history entry.
  if (status == "draft") {
    // The mail has gone: a failed mark is told, never answered by sending again.
    if (std::string why = markSent(dir, quote, *to, !link.empty(), r); !why.empty()) {
      webguard::logCrash("quote " + id + " was emailed but not marked sent: " + why);
      out.set("warn", "Sent, but the quote couldn't be marked as sent: " + why);
    }
  }
  jsonOut(w, 200, out);
}

}  // namespace tessary::field
