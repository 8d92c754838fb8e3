/*
 * Answers the customer's quote link, from the address to the stored decision. handleQuotePublic
 * tests the switch, the client's count of bad tries and the link's key, in that order, and then
 * sends the PDF, shows the page or takes a posted form. A posted answer goes through
 * quoteRecordAnswer, which repeats decideOnce while other writers get in between, and then
 * redirects; a new answer also starts the office mail on its own thread. The bad-try table and the
 * drawn PDFs are kept in memory, each under its own mutex, and are gone when the process ends.
 */
#include "field/source/quoteresp.h"

#include <re2/re2.h>

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "field/source/config.h"
#include "field/source/datadir.h"
#include "field/source/quotelinks.h"
#include "field/source/quotepage.h"
#include "shared/company/company.h"
#include "shared/core/clock.h"
#include "shared/core/text.h"
#include "shared/core/utf8.h"
#include "shared/core/timefmt.h"
#include "shared/mail/address.h"
#include "shared/mail/send.h"
#include "shared/mailtext/senders.h"
#include "shared/pdftext/pdftext.h"
#include "shared/quotedoc/pdf.h"
#include "shared/quotes/quote.h"
#include "shared/records/recordfile.h"
#include "shared/store/records.h"
#include "shared/web/static.h"

namespace tessary::field {
namespace {

using namespace std::chrono_literals;

// In bytes of the encoded form. A longer body makes the read fail, and the customer gets status
// 400 before any field is looked at.
constexpr std::size_t kFormMax = 16384;
constexpr std::size_t kHistoryKeep = 300;
constexpr std::size_t kBadClientsMax = 50000;
// The test is "more than", so 30 bad tries are let through and the 31st puts the client over.
constexpr int kTooMany = 30;
constexpr int kAnswerTries = 4;
constexpr auto kWindow = 15min;
// Stored in the quote as updatedBy and as the history entry's author, and also given to the quotes
// cancelled along with an accepted one.
constexpr const char* kBy = "Customer (online)";
constexpr const char* kNotFound = "This quote couldn't be found. Please call us.";

// The whole path: quote id, answer key, optionally "/pdf".
const RE2& qpPathRe() {
  // The two-digit part is optional together with its dash, so both Q-26-1042 and Q-1042 fit. The
  // key must have exactly 32 characters, and anything after it other than "/pdf" fails the whole
  // match.
  static const RE2 re("^/q/(Q-(?:[0-9]{2}-)?[0-9]{1,7})/([A-Za-z0-9_-]{32})(/pdf)?$");
  return re;
}

// mu guards both the counts and the start of the window. start begins at the clock's zero point,
// so the first call finds the window long over and opens a new one.
struct BadTries {
  std::mutex mu;
  std::map<std::string, int, std::less<>> count;
  TimePoint start{};
};
BadTries& bad() {
  static BadTries b;
  return b;
}

// Equal length, then every byte pair looked at, so the time says nothing about where they differ.
bool sameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Equal bytes give 0 and the OR keeps every bit that ever differed, so diff ends at 0 only when
  // all pairs match. Leaving the loop early would bring back the difference in time.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// The stored key is of the key form and equals the link's.
bool keyMatches(const json::Value& quote, std::string_view key) {
  const json::Value& stored = quote["respondKey"];
  // A quote without a stored key fails at the first test, so no link opens it.
  return stored.isString() && quotes::quoteKeyRe(stored.str()) && sameKey(stored.str(), key);
}

// "Mar 5 2:07 PM" on this computer's clock.
std::string lastTime() {
  static constexpr std::array<const char*, 12> kMon = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  auto t = timefmt::civil(tessary::now(), timefmt::Zone::local());
  // Hours 0 and 12 both show as 12, and 13 shows as 1; AM or PM is taken from the 24-hour value
  // below.
  int h = t.hour % 12 == 0 ? 12 : t.hour % 12;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s %d %d:%02d %s", kMon[t.month - 1], t.day, h, t.minute, t.hour < 12 ? "AM" : "PM");
  return buf;
}

void shortPage(web::ResponseWriter& w, int status, std::string_view title, std::string_view para) {
  // qpPage puts its body in unescaped, so the plain text has to be escaped here.
  qpPage(w, status, title, "<p>" + text::escapeHtml(para) + "</p>");
}

// The PDFs of the quotes asked for through their links, each kept with everything it was drawn
// from (the quote as drawn, the customer on file, the company profile and the print logo): a PDF
// asked for again is sent as drawn while all of that is the same, and drawn again once any of it
// differs, so it is never older than its quote.
struct DrawnPDF {
  // hasSystem tells "no customer on file" from an empty record, since a missing one is kept as an
  // empty value. The bytes are shared, so a response still sending them isn't disturbed when the
  // entry is replaced or dropped.
  json::Value doc, system, profile;
  bool hasSystem = false;
  std::shared_ptr<const std::string> logo;  // one copy for all the PDFs that show the same
  std::shared_ptr<const std::string> bytes;
};
constexpr std::size_t kDrawnKept = 64;

// Looks under the lock, draws without it and stores under it again, so a slow drawing doesn't hold
// up other quotes. Two requests for the same changed quote may both draw; each sends its own
// result and the later one stays. A failed drawing is returned and not kept.
Result<std::shared_ptr<const std::string>> quotePDF(const std::string& dir, const std::string& id,
                                                    const json::Value& doc, const std::optional<json::Value>& system) {
  static std::mutex mu;
  static auto* drawn = new std::map<std::string, DrawnPDF>;  // used until the process ends
  static std::shared_ptr<const std::string> lastLogo;
  json::Value profile = company::companyInfo(dir);
  std::string logo = company::companyPrintLogo(dir);
  // The zero byte keeps folder and id apart; without it "ab" with "c" and "a" with "bc" would give
  // the same key.
  const std::string key = dir + '\0' + id;
  {
    std::lock_guard held(mu);
    auto it = drawn->find(key);
    // Compares the contents themselves rather than file times, so a change made by any program or
    // by hand is noticed. The customer is compared only when there is one.
    if (it != drawn->end() && it->second.doc == doc && it->second.hasSystem == system.has_value() &&
        (!system || it->second.system == *system) && it->second.profile == profile && *it->second.logo == logo)
      return it->second.bytes;
  }
  auto bytes = quotedoc::buildQuotePDF(profile, doc, system ? &*system : nullptr, logo);
  if (!bytes) return std::unexpected(bytes.error());
  auto made = std::make_shared<const std::string>(std::move(*bytes));
  std::lock_guard held(mu);
  // The quotes asked for lately alone.
  if (drawn->size() >= kDrawnKept && !drawn->contains(key)) drawn->clear();
  // While the logo is unchanged, new entries point to the one copy. After a change, older entries
  // keep the old logo alive until they are replaced or cleared. logo is moved from here and must
  // not be used below.
  if (!lastLogo || *lastLogo != logo) lastLogo = std::make_shared<const std::string>(std::move(logo));
  (*drawn)[key] = DrawnPDF{.doc = doc,
                           .system = system.value_or(json::Value()),
                           .profile = std::move(profile),
                           .hasSystem = system.has_value(),
                           .logo = lastLogo,
                           .bytes = made};
  return made;
}

// Adds the e-mail address of the operator who made the quote. The result is for drawing; the
// answer is written from the stored record, so the added member doesn't get into the file.
json::Value docOf(const std::string& dir, const json::Value& quote) {
  return mailtext::docFrom(quote, mailtext::opEmailByName(dir, quote.memberText("createdBy")));
}

// One answer written on the copy read at rev; ErrConflict when another writer got in first.
struct Decided {
  QuoteAnswer out;
  // When set, nothing was written and out has no meaning; the caller reads the quote again.
  bool retry = false;
};
// Expects the caller to hold the quotes lock, and name and comment to be trimmed and cut already.
Decided decideOnce(const std::string& dir, const std::string& id, const std::string& key, bool accept,
                   const std::string& name, const std::string& comment, const std::string& client) {
  // Gives the text together with its revision. The revision goes back into qPutIf, which is how a
  // change made since this read is noticed.
  auto stored = store::GetRev(dir, store::Quotes, id);
  auto rec = stored ? json::parse(stored->first) : Result<json::Value>(failMsg("unread"));
  // The key is tested again because the quote may have changed since the page was opened. An
  // unreadable record, broken JSON and a wrong key give the same message.
  if (!rec || !rec->isObject() || !keyMatches(*rec, key)) return {.out = {.message = kNotFound}};
  std::string state = quotes::quoteAnswerState(*rec);
  // The first answer stands, even when this one says the opposite. With no message and notify
  // unset, the customer is shown the stored outcome and the office gets no second mail.
  if (state == "accepted" || state == "declined") return {.out = {.quote = *rec}};
  if (!state.empty()) return {.out = {.quote = *rec, .message = "This quote can't be answered online any more - please call us."}};
  json::Value q = *rec;
  // Taken once, so updated, the online answer and the history entry carry the same time.
  std::string now = records::qNow();
  std::string status = accept ? "accepted" : "declined";
  std::string note = accept ? "Accepted online" : "Declined online";
  if (!name.empty()) note += " by " + name;
  // The history note gets at most 250 of the comment; the online member below keeps all that was
  // passed in.
  if (!comment.empty()) note += " - \"" + quotes::trimCut(comment, 250) + "\"";
  q.set("status", status);
  q.set("updated", now);
  q.set("updatedBy", kBy);
  json::Value online = json::Value::newObject();
  online.set("decision", status);
  online.set("name", name);
  online.set("comment", comment);
  online.set("at", now);
  online.set("ip", client);
  q.set("online", std::move(online));
  json::Value entry = json::Value::newObject();
  entry.set("at", now);
  entry.set("by", kBy);
  entry.set("status", status);
  entry.set("note", note);
  json::Array history = q["history"].isArray() ? q["history"].array() : json::Array{};
  history.push_back(std::move(entry));
  // Keeps the newest entries: with 300 on file and one added there are 301, and the first is
  // erased.
  if (history.size() > kHistoryKeep) history.erase(history.begin(), history.end() - kHistoryKeep);
  q.set("history", std::move(history));
  auto w = records::qPutIf(dir, store::Quotes, id, q, stored->second);
  if (!w) {
    // Only a conflict is worth another read. Any other failure goes to the customer as a message.
    if (w.error().is(ErrConflict)) return {.retry = true};
    return {.out = {.message = "Your answer couldn't be saved just now. Please try again, or call us."}};
  }
  // Comes after the write has succeeded; cancelling first could leave the order without any open
  // quote if the write then failed.
  if (accept) quotes::quoteCancelOthers(dir, q, kBy);
  quoteLinkSetLast(q.memberText("no") + " " + status + " " + lastTime());
  return {.out = {.quote = std::move(q), .notify = true}};
}

}  // namespace

// Joins all the header's lines in order and walks from the right past empty entries: "a, b, ,"
// gives "b". The views point into all, so the result is copied out at the end.
std::string qpIP(const web::Request& r) {
  std::string all;
  for (const auto& v : r.headers.values("X-Forwarded-For")) all += (all.empty() ? "" : ",") + v;
  std::string_view rest = all;
  std::string_view last;
  while (true) {
    auto comma = rest.rfind(',');
    std::string_view part = text::trimSpace(comma == std::string_view::npos ? rest : rest.substr(comma + 1));
    if (!part.empty()) {
      last = part;
      break;
    }
    if (comma == std::string_view::npos) break;
    rest = rest.substr(0, comma);
  }
  // Besides missing entries, those of 60 bytes or more end up here, which keeps the table's keys
  // short. Such clients share one count.
  if (last.empty() || last.size() >= 60) return "unknown";
  return std::string(last);
}

// With add the count goes up before it is compared. Without it the table is only looked at and no
// entry is made for a new client, so ordinary visits don't fill it.
bool qpTooMany(const std::string& client, bool add) {
  BadTries& b = bad();
  std::lock_guard held(b.mu);
  TimePoint now = tessary::now();
  // The window doesn't slide: the first call more than 15 minutes after its start clears every
  // client's count and starts the next one.
  if (now - b.start > kWindow) {
    b.count.clear();
    b.start = now;
  }
  // A full table counts every newcomer together, so filling it can't be used to dodge the limit.
  std::string id = client;
  // Clients already in the table keep their own count, and the shared entry is the only one that
  // can still be added.
  if (!b.count.contains(id) && b.count.size() >= kBadClientsMax) id = "\x01overflow";
  if (add) return ++b.count[id] > kTooMany;
  auto it = b.count.find(id);
  return it != b.count.end() && it->second > kTooMany;
}

void qpResetForTest() {
  BadTries& b = bad();
  std::lock_guard held(b.mu);
  b.count.clear();
  b.start = TimePoint{};
}

QuoteAnswer quoteRecordAnswer(const std::string& dir, const std::string& id, const std::string& key, bool accept,
                              const std::string& name, const std::string& comment, const std::string& client) {
  // Held over all the tries, so answers within this process go one after another. Other programs
  // on the same folder don't share this lock; for them there are the revision test and the
  // repeats.
  std::lock_guard held(quotes::quoteMu());
  for (int i = 0; i < kAnswerTries; ++i) {
    Decided d = decideOnce(dir, id, key, accept, name, comment, client);
    // A member of a local isn't moved by a plain return, so without std::move the whole quote
    // would be copied.
    if (!d.retry) return std::move(d.out);
  }
  return {.message = "Your answer couldn't be saved just now. Please try again, or call us."};
}

// Reads the settings and the customer again at the time of sending. It runs on a thread of its own
// after the answer is saved, so trouble here can't undo the answer.
void quoteAnswerNotify(const std::optional<json::Value>& quote) {
  if (!quote || quoteLinkConf().noNotify) return;
  mail::Settings ms = mailCfg();
  std::string from = ms.fromAddr();
  if (!ms.ready() || !mail::validEmail(from)) return;
  const json::Value& q = *quote;
  std::string customer;
  // The customer on file comes first; the name typed into the quote is used only when that one is
  // missing or blank.
  if (auto sys = quotes::quoteSystem(dataDir(), q.memberText("systemId"))) customer = sys->memberText("customer");
  if (text::trimSpace(customer).empty()) customer = q["cust"].memberText("name");
  // A name is one line in a subject: runs of white space (line breaks too) become one blank.
  customer = quotes::squeezeSpace(customer);
  // Only the two answers lead here, so whatever isn't accepted is worded as declined.
  bool accepted = q.memberText("status") == "accepted";
  std::string no = q.memberText("no");
  std::string subject = "Quote " + no + " " + (accepted ? "ACCEPTED" : "DECLINED") + " by the customer";
  if (!customer.empty()) subject += " - " + customer;
  const json::Value& online = q["online"];
  std::string body = "Quote " + no + " for " + pdftext::pMoney(pdftext::pNum(&q, "total"));
  if (!customer.empty()) body += " - " + customer;
  body += std::string(" was ") + (accepted ? "accepted" : "declined") + " online";
  if (std::string by = online.memberText("name"); !by.empty()) body += " by " + by;
  body += ".\n";
  if (std::string c = online.memberText("comment"); !c.empty()) body += "\nTheir comment:\n" + c + "\n";
  if (accepted) body += "\nSchedule the work in Tessary Zuriredu > Quotes > " + no + " > Make a call from this quote.\n";
  body += "\n- Tessary Rovarin on the office PC\n";
  (void)mail::sendMail(ms, {from}, subject, body, "", "");
}

void handleQuotePublic(web::ResponseWriter& w, web::Request& r) {
  if (!quoteLinkConf().on)
    return shortPage(w, 410, "Please call us",
                     "Quotes can't be answered online right now. Please reply to the email or call us.");
  std::string client = qpIP(r);
  // Only looks. The client is tested before the link, so one over the limit gets 429 even with a
  // good link.
  if (qpTooMany(client, false))
    return shortPage(w, 429, "Please try again later", "Too many tries. Please wait a few minutes, or call us.");
  std::string id, key, pdf;
  bool matched = RE2::FullMatch(r.path, qpPathRe(), &id, &key, &pdf);
  std::string dir = dataDir();
  std::optional<json::Value> quote;
  if (matched && reachable(dir)) {
    if (auto got = store::GetMap(dir, store::Quotes, id)) quote = std::move(*got);
  }
  if (!quote || !keyMatches(*quote, key)) {
    // A well-formed link while the data folder is away isn't the customer's mistake: it gets 503
    // and isn't counted. The folder is asked about again here because it may have gone between the
    // first test and the read.
    if (matched && !quote && !reachable(dir))
      return shortPage(w, 503, "Please try again shortly",
                       "We can't open this quote right now. Please try again in a few minutes, or call us.");
    (void)qpTooMany(client, true);
    return shortPage(w, 404, "Quote not found",
                     "This link isn't valid. Please use the link in the email you received, or call us.");
  }
  auto system = quotes::quoteSystem(dir, quote->memberText("systemId"));
  json::Value doc = docOf(dir, *quote);
  if (!pdf.empty()) {
    // Holds a share of the PDF until serveContent is done, even if another request clears the kept
    // ones meanwhile.
    auto bytes = quotePDF(dir, id, doc, system);
    if (!bytes) return shortPage(w, 500, "Sorry", "The PDF couldn't be made. Please call us.");
    w.header().set("Content-Type", "application/pdf");
    w.header().set("Content-Disposition", "inline; filename=\"" + quotes::quotePDFName(doc) + "\"");
    return web::serveContent(w, r, **bytes);
  }
  // Built from the matched parts, so "/pdf" and the query are gone. The forms post to this path
  // and the redirect returns to it.
  QuotePageIn in{.doc = &doc, .system = system ? &*system : nullptr, .path = "/q/" + id + "/" + key};
  if (r.method == "POST") {
    // Has to come before readAll, or the whole body would be read first.
    r.limitBody(kFormMax);
    auto body = r.readAll();
    auto form = body ? web::parseForm(*body, true) : std::nullopt;
    if (!form) return shortPage(w, 400, "Sorry", "That didn't come through. Please go back and try again.");
    // A field that wasn't sent reads as "", the same as one left empty.
    auto field = [&](const char* k) {
      auto it = form->find(k);
      return it == form->end() ? std::string() : it->second;
    };
    in.want = field("decision");
    // White space is squeezed before the cut, so runs of blanks don't use up the 80. The comment
    // is only trimmed and cut, which keeps its line breaks.
    in.name = quotes::trimCut(quotes::squeezeSpace(field("name")), 80);
    in.comment = quotes::trimCut(field("comment"), 1000);
    // The first rule that fails gives the message. Declining has to pass only this one: it needs
    // neither a name nor the tick.
    if (in.want != "accept" && in.want != "decline") in.error = "Click Accept quote or Decline quote.";
    else if (in.want == "accept" && in.name.empty()) in.error = "Type your name to accept the quote.";
    else if (in.want == "accept" && field("agree").empty()) in.error = "Tick the box to accept the quote.";
    if (in.error.empty()) {
      QuoteAnswer a = quoteRecordAnswer(dir, id, key, in.want == "accept", in.name, in.comment, client);
      // An empty message covers both a new answer and one already on file. Status 303 makes the
      // browser fetch the page with GET, so reloading it doesn't post the form again.
      if (a.message.empty()) {
        // The thread gets its own copy of the quote, as this function returns without waiting for
        // the mail.
        if (a.notify) std::thread([q = a.quote] { quoteAnswerNotify(q); }).detach();
        return web::redirect(w, r, in.path + "?done=1", 303);
      }
      in.error = a.message;
      // in.doc points at doc, so this assignment is enough to show the quote as it was just read,
      // with the state that refused the answer.
      if (a.quote) doc = docOf(dir, *a.quote);
    }
    return qpQuotePage(w, in);
  }
  // From the link this only highlights a form. Opening "?a=accept" writes nothing; the customer
  // still has to send the form.
  in.want = r.query("a");
  in.done = r.query("done") == "1";
  qpQuotePage(w, in);
}

}  // namespace tessary::field
