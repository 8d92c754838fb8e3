/*
 * Builds whole HTML pages as strings and hands each to writePage in one go. Short pages go through
 * qpPage, which puts the company block above the caller's HTML. The quote page is put together by
 * qpQuotePage: state box, error box, the drawn document with its PDF link, then the forms. The
 * state from quoteAnswerState steers both ends: stateBox turns it into a message, and the forms
 * appear only while it is empty. Profile and logo are read again from the data folder for each
 * page, so nothing is kept between requests.
 */
#include "field/source/quotepage.h"

#include "field/source/datadir.h"
#include "shared/company/company.h"
#include "shared/core/base64.h"
#include "shared/core/text.h"
#include "shared/pdftext/pdftext.h"
#include "shared/quotedoc/html.h"
#include "shared/quotes/quote.h"

namespace tessary::field {
namespace {

// Counts the raw JPEG bytes, before base64 makes four characters of every three bytes. The largest
// logo let through, 3145727 bytes, therefore adds 4194304 characters to the page.
constexpr std::size_t kLogoMax = 3 * 1024 * 1024;

std::string esc(std::string_view s) { return text::escapeHtml(s); }

// The class names are tied to strings elsewhere: ok, info and bad are the kinds given to box, hl
// marks the form the customer was sent to, and vh hides a heading from view while screen readers
// still find it. Renaming one here without its user loses the look and raises no error.
constexpr std::string_view kStyle = R"(
body{margin:0;background:#f1f3f5;font:16px/1.45 -apple-system,"Segoe UI",Roboto,Arial,sans-serif;color:#1d2329}
.wrap{max-width:760px;margin:0 auto;padding:16px}
.card{background:#fff;border-radius:12px;box-shadow:0 1px 4px rgba(0,0,0,.12);padding:18px;margin:0 0 16px;overflow-wrap:anywhere}
.vh{position:absolute;width:1px;height:1px;overflow:hidden;clip:rect(0 0 0 0);white-space:nowrap}
.box{border-radius:10px;padding:12px 14px;margin:0 0 16px}
.ok{background:#e3f6e8;color:#14532d}.info{background:#e3eefc;color:#1e3a6b}.bad{background:#fde7e7;color:#7f1d1d}
.co img{max-height:60px;display:block;margin:0 0 6px}
.forms{display:flex;gap:16px}.forms form{flex:1;background:#fff;border-radius:12px;box-shadow:0 1px 4px rgba(0,0,0,.12);padding:16px}
.forms form.hl{outline:3px solid #8cc2ff}
.muted{color:#5f6b76}
label{display:block;margin:10px 0 4px}
input[type=text],textarea{width:100%;box-sizing:border-box;padding:8px;font:inherit;border:1px solid #858f99;border-radius:6px}
.agree{display:flex;gap:8px;align-items:flex-start}
button{width:100%;margin-top:12px;padding:12px;font:inherit;font-weight:600;border-radius:8px;cursor:pointer}
.yes{background:#1a7f37;color:#fff;border:0}.no{background:#fff;color:#b42318;border:2px solid #b42318}
@media (max-width:620px){.forms{flex-direction:column}}
)";

// Leaves body and main open, so whoever calls it has to end the page with the closing main, body
// and html tags.
std::string head(std::string_view title) {
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<meta name=\"robots\" content=\"noindex,nofollow\"><title>" +
         esc(title) + "</title><style>" + std::string(kStyle) + "</style></head><body><main class=\"wrap\">";
}

void writePage(web::ResponseWriter& w, int status, const std::string& html) {
  w.header().set("Content-Type", "text/html; charset=utf-8");
  // The content type has to be set before this call, since headers go out ahead of the body. A
  // failed write is dropped: the status is already decided by then.
  w.writeHeader(status);
  (void)w.write(html);
}

// first and rest are plain text and escaped here, so callers must not escape them as well. kind
// goes into the class attribute as it stands and has to be one of the fixed style names. An empty
// rest also leaves out the line break.
std::string box(std::string_view kind, std::string_view first, std::string_view rest) {
  std::string s = "<div class=\"box " + std::string(kind) + "\"><b>" + esc(first) + "</b>";
  if (!rest.empty()) s += "<br>" + esc(rest);
  return s + "</div>";
}

// The order of the tests matters: the two thank-you texts need done and come first, so the later
// accepted and declined lines serve a customer who opens the link again. done alone shows nothing;
// on an open quote the state is empty and the result is "".
std::string stateBox(const json::Value& doc, bool done) {
  std::string state = quotes::quoteAnswerState(doc);
  std::string no = doc.memberText("no");
  if (state == "accepted" && done)
    return box("ok", "Thank you! Quote " + no + " is accepted.",
               "We've been notified and will be in touch to schedule the work.");
  if (state == "declined" && done)
    return box("info", "Thank you for letting us know.",
               "Quote " + no + " is marked declined. If anything changes, just call us.");
  if (state == "accepted") {
    const json::Value& online = doc["online"];
    std::string first = "This quote has been accepted";
    // An accepted quote without an online name has neither name nor day to show and reads just
    // "This quote has been accepted."
    if (std::string name = online.memberText("name"); !name.empty())
      first += " by " + name + " on " + pdftext::pDate(online.memberText("at"), true);
    return box("ok", first + ".", "Thank you!");
  }
  if (state == "declined")
    return box("info", "This quote was declined.", "If you'd like to go ahead after all, please call us.");
  if (state == "cancel") return box("bad", "This quote is no longer available.", "Please call us for an updated quote.");
  if (state == "expired")
    return box("bad", "This quote expired on " + pdftext::qDay(doc.memberText("validUntil")) + ".",
               "Please call us for an updated quote.");
  return "";
}

// Two separate forms post to the same path and differ in the hidden decision field. in.want picks
// the highlighted form, and also the one that gets the typed text back after an error, so a name
// typed for declining doesn't turn up under Accept.
std::string forms(const json::Value& doc, const QuotePageIn& in) {
  std::string no = doc.memberText("no");
  std::string action = esc(in.path);
  bool declining = in.want == "decline";
  // Only "decline" empties this. After a post with an unknown decision the typed name comes back
  // in the accept form.
  std::string acceptName = declining ? "" : in.name;
  std::string s = "<div class=\"forms\">";
  // required and maxlength work in the browser alone. The code that takes the post has to check
  // the name and the tick and cut the lengths itself.
  s += "<form method=\"post\" action=\"" + action + "\" id=\"accept\"" + (in.want == "accept" ? " class=\"hl\"" : "") +
       "><h2>✅ Accept this quote</h2><p class=\"muted\">For " + esc(pdftext::pMoney(pdftext::pNum(&doc, "total"))) +
       ". We'll contact you to schedule the work.</p><input type=\"hidden\" name=\"decision\" value=\"accept\">"
       "<label for=\"an\">Your name</label><input type=\"text\" id=\"an\" name=\"name\" maxlength=\"80\" "
       "autocomplete=\"name\" required value=\"" +
       esc(acceptName) +
       "\"><div class=\"agree\"><input type=\"checkbox\" id=\"ag\" name=\"agree\" value=\"1\" required>"
       "<label for=\"ag\">I accept quote " +
       esc(no) +
       " and authorize the work described above.</label></div><button type=\"submit\" class=\"yes\">Accept "
       "quote</button></form>";
  // The name has no required mark here: declining works without a name or a reason.
  s += "<form method=\"post\" action=\"" + action + "\" id=\"decline\"" + (declining ? " class=\"hl\"" : "") +
       "><h2>Decline this quote</h2><p class=\"muted\">No problem - a short note on why helps us.</p>"
       "<input type=\"hidden\" name=\"decision\" value=\"decline\"><label for=\"dn\">Your name</label>"
       "<input type=\"text\" id=\"dn\" name=\"name\" maxlength=\"80\" value=\"" +
       esc(declining ? in.name : "") +
       "\"><label for=\"dc\">Reason (optional)</label><textarea id=\"dc\" name=\"comment\" maxlength=\"1000\" "
       "rows=\"3\">" +
       esc(declining ? in.comment : "") +
       "</textarea><button type=\"submit\" class=\"no\">Decline quote</button></form></div>";
  return s;
}

}  // namespace

std::string qpLogoData(const std::string& logo) {
  // A logo of exactly kLogoMax bytes is left out too. The bytes are not looked at, so the caller
  // has to pass a JPEG.
  if (logo.empty() || logo.size() >= kLogoMax) return "";
  return "data:image/jpeg;base64," + codec::base64Encode(logo);
}

std::string qpCompanyHTML() {
  std::string dir = dataDir();
  json::Value profile = company::companyInfo(dir);
  std::string s = "<div class=\"co\">";
  // The data address goes in unescaped: the base64 alphabet has no character that could end the
  // attribute.
  if (std::string logo = qpLogoData(company::companyPrintLogo(dir)); !logo.empty())
    s += "<img src=\"" + logo + "\" alt=\"\">";
  s += "<b>" + esc(company::companyName(profile)) + "</b>";
  for (const auto& line : company::companyLinesAs(profile, "")) s += "<br>" + esc(line);
  return s + "</div>";
}

// title is plain text and is escaped for both places it appears in. bodyHTML goes in as it stands,
// so the caller must have escaped the values inside it.
void qpPage(web::ResponseWriter& w, int status, std::string_view title, std::string_view bodyHTML) {
  writePage(w, status,
            head(title) + "<div class=\"card\">" + qpCompanyHTML() + "<h1>" + esc(title) + "</h1>" +
                std::string(bodyHTML) + "</div></main></body></html>");
}

void qpQuotePage(web::ResponseWriter& w, const QuotePageIn& in) {
  // doc must be set, as it is dereferenced without a test; system may be null and is passed on as
  // it is.
  const json::Value& doc = *in.doc;
  std::string dir = dataDir();
  std::string title = "Quote " + doc.memberText("no");
  // The document's own "QUOTE" is drawn as the page's look wants; the page's heading is for
  // screen readers and the outline.
  std::string html = head(title) + "<h1 class=\"vh\">" + esc(title) + "</h1>";
  html += stateBox(doc, in.done);
  if (!in.error.empty()) html += box("bad", in.error, "");
  std::string logo = company::companyPrintLogo(dir);
  std::string src = qpLogoData(logo);
  // The logo is measured only when it will be shown. A missing or too large one gives an empty src
  // and the size 0 by 0.
  auto [lw, lh] = src.empty() ? std::pair{0, 0} : quotedoc::quoteDocLogoPx(logo);
  html += "<div class=\"card\">" +
          quotedoc::quoteDocHTML(company::companyInfo(dir), doc, in.system, src, lw, lh) +
          "<p><a href=\"" + esc(in.path + "/pdf") +
          "\" target=\"_blank\" rel=\"noopener noreferrer\">📄 Open the quote as a PDF</a></p></div>";
  // Asks for the same state as stateBox, so an answered, cancelled or expired quote shows its
  // message without forms.
  if (quotes::quoteAnswerState(doc).empty()) html += forms(doc, in);
  html += "<p class=\"muted\">Questions? Reply to the email or call us.</p></main></body></html>";
  writePage(w, 200, html);
}

}  // namespace tessary::field
