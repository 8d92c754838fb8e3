/*
 * Shows a signed-in account its quotes and takes the customer's acceptance. The list comes from
 * rows kept between requests and narrowed to the account's key systems; the PDF and the acceptance
 * read the one stored quote through accountQuote. quoteState works out from the status and the
 * clock whether a quote is still open, and the views and the acceptance both go by it. An
 * acceptance changes the record under a lock, writes it against the revision it read, and tells
 * the office after that.
 */
#include "portal/source/quotes.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <utility>

#include "portal/source/appstate.h"
#include "portal/source/docs.h"
#include "portal/source/messages.h"
#include "portal/source/sites.h"
#include "portal/source/sysrows.h"
#include "shared/core/random.h"
#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/keptrows/keptrows.h"
#include "shared/pdftext/pdftext.h"
#include "shared/quotedoc/route.h"
#include "shared/quotes/quote.h"
#include "shared/records/recordfile.h"
#include "shared/store/records.h"
#include "shared/web/jsonio.h"

namespace tessary::portal {
namespace {

constexpr const char* kNotFound = "That quote wasn't found.";
constexpr std::size_t kAcceptBody = 16384;
constexpr std::size_t kHistoryKept = 300;
void (*beforeAcceptWrite)() = nullptr;

std::string firstLine(std::string s) {
  if (auto nl = s.find('\n'); nl != std::string::npos) s.erase(nl);
  return s;
}

// The number shown: the first of no and id that isn't blank.
std::string quoteNumber(const json::Value& q) {
  // A number made only of blanks is passed over: with no as "  " and id as "Q7" the result is
  // "Q7". A value that is used comes back untrimmed.
  for (const char* m : {"no", "id"}) {
    std::string v = q.memberTextOrWhole(m);
    if (!text::trimAscii(v).empty()) return v;
  }
  return "";
}

// The id is checked before it is used to read a record. A quote of another system, a cancelled one
// and one without lines give nullopt just like a missing one, so the callers answer "not found"
// alike and don't reveal that someone else's quote exists.
std::optional<SeenQuote> visible(const std::string& dir, const std::set<std::string>& systems, const std::string& id) {
  if (!quotes::quoteID(id)) return std::nullopt;
  auto stored = store::GetRev(dir, store::Quotes, id);
  if (!stored) return std::nullopt;
  auto rec = json::parse(stored->first);
  if (!rec || !rec->isObject()) return std::nullopt;
  const json::Value& q = *rec;
  if (!systems.contains(q.memberText("systemId")) || q.memberText("status") == "cancel") return std::nullopt;
  if (!q["lines"].isArray() || q["lines"].size() == 0) return std::nullopt;
  // The revision travels with the record so that a later write can be tied to this read. q refers
  // into rec and must not be used after the move.
  return SeenQuote{std::move(*rec), std::move(stored->second)};
}

// The blank-separated words joined by single blanks.
std::string squeeze(std::string_view s) {
  std::string out, word;
  // The blank added at the end closes the last word, so no step is needed after the loop: "  Ann
  // Lee" gives "Ann Lee", and blanks alone give an empty string.
  for (char c : std::string(s) + " ") {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      if (!word.empty()) out += (out.empty() ? "" : " ") + word;
      word.clear();
    } else {
      word += c;
    }
  }
  return out;
}

}  // namespace

void setBeforeAcceptWrite(void (*hook)()) { beforeAcceptWrite = hook; }

std::optional<SeenQuote> accountQuote(const std::string& dir, const portalfolder::Account& a, const std::string& id) {
  return visible(dir, accountSysSet(dir, a), id);
}

// An empty result means the quote can still be accepted. A final status is returned before the
// date is looked at, so an accepted quote doesn't turn into an expired one.
std::string quoteState(const json::Value& quote, TimePoint at) {
  std::string status = quote.memberText("status");
  if (status == "accepted" || status == "declined" || status == "cancel") return status;
  auto day = timefmt::parseDay(quote.memberText("validUntil"));
  // A quote without a readable date has no end and stays open.
  if (!day) return "";
  using namespace std::chrono;
  // The last day counts in full: valid until 2024-02-29 gives 2024-03-01, and the quote expires at
  // that midnight in Chicago. The calendar types carry over month and year ends, and asking for
  // the next midnight avoids adding 24 hours on a day the clocks change.
  year_month_day next{sys_days(year{day->year} / month{static_cast<unsigned>(day->month)} /
                               static_cast<unsigned>(day->day)) + days{1}};
  auto end = timefmt::midnight(static_cast<int>(next.year()), static_cast<int>(static_cast<unsigned>(next.month())),
                               static_cast<int>(static_cast<unsigned>(next.day())), timefmt::Zone::chicago());
  if (!end) return "";
  return at >= *end ? "expired" : "";
}

json::Value quoteOut(const std::string& dir, const json::Value& q, const std::string& site) {
  std::string state = quoteState(q, now());
  auto out = json::Value::newObject();
  out.set("id", q.memberTextOrWhole("id"));
  out.set("no", quoteNumber(q));
  out.set("name", q.memberTextOrWhole("name"));
  out.set("title", firstLine(q.memberTextOrWhole("title")));
  out.set("date", q.memberTextOrWhole("created"));
  out.set("validUntil", q.memberTextOrWhole("validUntil"));
  for (const char* m : {"total", "subtotal", "tax"}) out.set(m, q[m]);
  out.set("state", state);
  out.set("stateText", state == "accepted"   ? "Accepted"
                       : state == "declined" ? "Declined"
                       : state == "expired"  ? "Expired"
                                             : "Waiting for your OK");
  out.set("site", site);
  // Taken from the same state as the text above, so the button and the wording can't disagree even
  // if the quote expires during the call.
  out.set("canAccept", state.empty());
  auto lines = json::Value::newArray();
  if (q["lines"].isArray())
    for (const auto& l : q["lines"].array()) {
      if (!l.isObject()) continue;
      auto o = json::Value::newObject();
      o.set("text", l.memberTextOrWhole("text"));
      o.set("no", l.memberTextOrWhole("no"));
      o.set("qty", l["qty"]);
      o.set("price", l["price"]);
      lines.push(std::move(o));
    }
  // When no line is an object, the member gets an empty Value and not an empty array.
  out.set("lines", lines.size() ? std::move(lines) : json::Value());
  out.set("notes", q.memberTextOrWhole("notes"));
  if (q["taxExempt"].asBool()) out.set("taxExempt", true);
  if (q["deposit"].asBool()) out.set("deposit", true);
  out.set("prodDocs", prodBrief(dir, q));
  // A quote accepted without an online answer on record has neither of these members.
  if (state == "accepted" && q["online"].isObject()) {
    out.set("acceptedBy", q["online"].memberTextOrWhole("name"));
    out.set("acceptedAt", q["online"].memberTextOrWhole("at"));
  }
  return out;
}

namespace {

// A quote a customer may see (lines, not cancelled), noted by its key system, in the order of the
// file names (the order List gives).
std::optional<keptrows::Row> quoteRow(const store::Rec& rec) {
  // Applies the rules of visible except the one on the key system, which goes into the row for
  // systemsRows to choose by. The two have to change together, or the list would offer quotes that
  // the PDF and the acceptance refuse.
  if (!quotes::quoteID(rec.ID)) return std::nullopt;
  auto q = json::parse(rec.Data);
  if (!q || !q->isObject() || q->memberText("status") == "cancel") return std::nullopt;
  if (!(*q)["lines"].isArray() || (*q)["lines"].size() == 0) return std::nullopt;
  // The suffix matters for the order: "-" sorts before ".", so A-2.json comes before A.json
  // although A comes before A-2.
  return keptrows::Row{rec.ID + ".json", json::encode(*q), q->memberText("systemId")};
}

// The quotes of every customer, kept from one request to the next by each quote's revision: a
// request reads only the quotes changed since the one before, not every quote of the shop.
keptrows::Rows& quoteRows() {
  static auto* rows = new keptrows::Rows;  // used until the process ends
  return *rows;
}

}  // namespace

void handleQuotes(web::ResponseWriter& w, web::Request&, const std::string& dir, const Session& s) {
  auto systems = accountSysSet(dir, s.account);
  auto labels = siteLabels(dir, s.account);
  std::vector<json::Value> views;
  for (const auto& q : systemsRows(quoteRows(), dir, store::Quotes, quoteRow, systems)) {
    std::string sys = q.memberText("systemId");
    // Looking first keeps the [] operator from adding an entry for a system that has no label.
    views.push_back(quoteOut(dir, q, labels.contains(sys) ? labels[sys] : ""));
  }
  listOut(w, "quotes", std::move(views), acctEmail(dir, s.account));
}

void handleQuotePDF(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s) {
  auto q = accountQuote(dir, s.account, r.query("id"));
  if (!q) return web::error(w, kNotFound, 404);
  auto pdf = quotedoc::drawStoredQuote(dir, q->rec, "", quotedoc::QuoteLayout::Office);
  if (!pdf) return web::error(w, pdf.error().message(), 500);
  pdfOut(w, r, *pdf, quotes::quotePDFName(q->rec));
}

void handleQuoteAccept(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s) {
  auto in = bodyObject(web::readUpTo(r, kAcceptBody));
  std::string id, name, comment;
  if (!in || !readTexts(*in, {{"id", &id}, {"name", &name}, {"comment", &comment}}))
    return jsonError(w, 400, "bad request");
  const json::Value* agree = json::findCI(*in, "agree");
  // Squeezed before it is clipped, so extra blanks don't use up the 80, and a name of blanks alone
  // ends up empty and is refused below.
  name = clip(squeeze(name), 80);
  comment = clip(comment, 1000);
  if (name.empty()) return jsonError(w, 400, "Type your name.");
  if (agree == nullptr || !agree->asBool()) return jsonError(w, 400, "Tick the box to accept the quote.");

  // Held from the read to the write and the note to the office, so two taps handled by this
  // process go one after the other and the second sees the first one's result.
  std::lock_guard lock(writeMu());
  auto q = accountQuote(dir, s.account, id);
  if (!q) return jsonError(w, 404, kNotFound);
  std::string state = quoteState(q->rec, now());
  if (state == "expired")
    return jsonError(w, 409, "This quote has expired. Call us or send a message and we'll update it for you.");
  if (state == "declined")
    return jsonError(w, 409, "This quote was declined. Call us or send a message and we'll make you a new one.");
  json::Value& rec = q->rec;
  // A second tap, or a retry after a lost reply, lands here: it gets the same kind of answer, with
  // nothing written and no second message to the office.
  if (state == "accepted") {
    auto answer = json::Value::newObject();
    answer.set("ok", true);
    answer.set("quote", quoteOut(dir, rec, ""));
    return jsonOut(w, 200, answer);
  }

  // One moment serves the record, the online answer and the history entry, so the three carry the
  // same time.
  TimePoint at = now();
  std::string moment = portalfolder::stamp(at);
  std::string by = name + " (customer app)";
  std::string note = "Accepted in the customer app by " + name;
  if (!comment.empty()) note += " - \"" + clip(comment, 250) + "\"";
  rec.set("status", "accepted");
  rec.set("updated", moment);
  rec.set("updatedBy", by);
  auto online = json::Value::newObject();
  online.set("decision", "accepted");
  online.set("name", name);
  online.set("comment", comment);
  online.set("at", moment);
  online.set("ip", clientIP(r));
  online.set("via", "app");
  online.set("device", s.device.name);
  rec.set("online", std::move(online));
  // A history that is missing or isn't an array starts again as an empty one.
  auto history = json::Value::newArray();
  if (rec["history"].isArray()) history = rec["history"];
  auto entry = json::Value::newObject();
  entry.set("at", moment);
  entry.set("by", by);
  entry.set("status", "accepted");
  entry.set("note", note);
  history.push(std::move(entry));
  // Checked after the new entry is in, so that entry is always kept: with 301 entries i starts at
  // 1 and the oldest one drops out.
  if (history.size() > kHistoryKept) {
    auto kept = json::Value::newArray();
    const auto& all = history.array();
    for (std::size_t i = all.size() - kHistoryKept; i < all.size(); ++i) kept.push(all[i]);
    history = std::move(kept);
  }
  rec.set("history", std::move(history));
  // The exchange clears the hook before it is called, so it runs for one acceptance only. It runs
  // between the read and the write, the gap in which another program could change the quote.
  if (auto hook = std::exchange(beforeAcceptWrite, nullptr)) hook();
  // The office and field programs change quotes without this process's lock: the write holds only
  // while the record is still the one read.
  if (!records::qPutIf(dir, store::Quotes, id, rec, q->rev))
    return jsonError(w, 503, "Your answer couldn't be saved just now. Try again, or call us.");

  // Reached only once the write has succeeded, so the office isn't told of an acceptance that
  // wasn't stored.
  std::string title = firstLine(rec.memberTextOrWhole("title"));
  std::string text = "✅ QUOTE ACCEPTED: Quote " + quoteNumber(rec);
  if (!title.empty()) text += " (" + title + ")";
  // A total that isn't a number, or that gives no cents, is shown as zero and doesn't stop the
  // message.
  text += " for " + pdftext::pMoney(static_cast<double>(rec["total"].isNumber() ? rec["total"].storedCents().value_or(0) : 0)) +
          " was accepted by " + name + " in the app.";
  if (!comment.empty()) text += "\nComment: " + comment;
  text += "\nPlease contact us to schedule the work.";
  noteFromPhone(dir, s, "qa", text);
  (void)portalJob(dir, "quoteAnswer", id, "", s.device.name);

  auto answer = json::Value::newObject();
  answer.set("ok", true);
  // rec already has the new status, so the phone gets the quote back with canAccept false and the
  // name and time of the acceptance, without asking again.
  answer.set("quote", quoteOut(dir, rec, ""));
  jsonOut(w, 200, answer);
}

}  // namespace tessary::portal
