/*
 * Checks, prices and saves quotes, and holds the rules for their numbers, dates, notes and
 * customer type that the save and other callers share. saveQuote takes quoteMu and runs attempts;
 * an attempt reads the stored record, checks the body against it, builds the new record and writes
 * it under the revision it read. A conflict at that write starts a fresh attempt, so nothing from
 * the stale record is reused. A quote that becomes accepted then cancels the open quotes of the
 * same work order, still under the lock. Bodies should pass validQuoteBody first, because the save
 * replaces members it can't read by defaults. Money is counted in whole cents.
 */
#include "shared/quotes/quote.h"

// Sections, in order: member and money readers of a body; the quote's small rules (ids, numbers,
// labels, moments, deposit note, the customer's system, type and tax); the list and cancelling the
// other open quotes of an order; the save (one attempt, then the retries around it).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>

#include "shared/core/base64.h"
#include "shared/core/clock.h"
#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/core/unicode.h"
#include "shared/core/utf8.h"
#include "shared/pdftext/pdftext.h"
#include "shared/quotes/qtypes.h"
#include "shared/records/recordfile.h"
#include "shared/store/records.h"

namespace tessary::quotes {
namespace {

using records::qNow;
using records::qPut;
using records::qPutIf;

// Compared with the rows as sent, before blank ones are dropped. The number is also written out in
// the refusal sentence.
constexpr std::size_t kMaxLines = 150;
// The oldest entries go first when a history grows past this.
constexpr std::size_t kHistoryKeep = 300;
// Measured on the whole data URL as text, prefix included, not on the decoded image.
constexpr std::size_t kSignatureMax = 600000;
constexpr int kSaveTries = 5;
// The customer members a save copies from the body; others in "cust" are left behind, so a new
// field must be added here to be kept.
constexpr const char* kCustFields[] = {"name",  "site",  "contact", "phone", "email",
                                       "addr1", "addr2", "city",    "state", "zip"};
constexpr const char* kCats[] = {"labor", "part", "key", "service"};

// Empty text is not digits, which is how quoteID turns down a bare "Q-" or "Q-25-".
bool digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool sysID(std::string_view id) { return id.size() >= 3 && id.size() <= 64 && quoteOrderID(id); }

std::string lowerText(std::string_view s) { return text::simpleLower(s); }

// A member looked up as request bodies bind them (ignoring letter case); null when absent.
const json::Value& member(const json::Value& obj, std::string_view name) {
  // Static, so the reference handed back stays valid after the call.
  static const json::Value none;
  const json::Value* v = json::findCI(obj, name);
  return v != nullptr ? *v : none;
}

// A body member that must be text when present: absent and null give "".
Result<std::string> bodyText(const json::Value& body, std::string_view name) {
  auto v = json::optString(body, name);
  if (!v) return fail(v.error());
  return v->value_or("");
}

std::string money(int64_t cents) { return pdftext::pMoney(static_cast<double>(cents)); }

// Today plus 60 days in the computer's zone.
std::string defaultValidUntil() {
  auto day = timefmt::parseDay(timefmt::formatDay(tessary::now(), timefmt::Zone::local()));
  if (!day) return "";
  using namespace std::chrono;
  // Added as calendar days, so month and year ends carry over and a clock change doesn't shift the
  // date: 2025-12-15 gives 2026-02-13.
  sys_days d = year_month_day{year{day->year}, month{static_cast<unsigned>(day->month)},
                              std::chrono::day{static_cast<unsigned>(day->day)}};
  year_month_day later{d + days{60}};
  return timefmt::formatDay(timefmt::Day{static_cast<int>(later.year()),
                                         static_cast<int>(unsigned(later.month())),
                                         static_cast<int>(unsigned(later.day()))});
}

// Three steps, cheapest first: the prefix and length of the text, then the decoding, then the
// letters PNG at bytes 1 to 3. The length test on the decoded data comes before substr, which
// would throw on empty data.
bool goodSignature(std::string_view image) {
  constexpr std::string_view kPrefix = "data:image/png;base64,";
  if (!image.starts_with(kPrefix) || image.size() > kSignatureMax) return false;
  auto data = codec::base64Decode(image.substr(kPrefix.size()), codec::Base64::Std);
  return data && data->size() >= 8 && data->substr(1, 3) == "PNG";
}

// Adds part after " - ", or alone when note is empty.
void addPart(std::string& note, std::string_view part) {
  if (part.empty()) return;
  if (!note.empty()) note += " - ";
  note += part;
}

// The amount in cents is kept beside the JSON so that the save can add up lines without reading it
// back.
struct Line {
  json::Value v;
  int64_t amount = 0;
};

// The lines of the body checked and priced (save step 8); the message of the first failure.
std::expected<std::vector<Line>, std::string> readLines(const json::Array& in) {
  std::vector<Line> out;
  int n = 0;
  for (const json::Value& l : in) {
    ++n;
    if (!l.isObject() && !l.isNull()) return std::unexpected("The quote didn't come through - try again.");
    std::string text = trimCut(l.memberText("text", json::Value::NameCase::Ignore), 200);
    const json::Value& price = member(l, "price");
    const json::Value& qty = member(l, "qty");
    if (text.empty()) {
      // A blank row without a price is dropped; a price needs a description.
      bool zero = price.isNull() || (price.isNumber() && price.asDouble().value_or(1) == 0);
      if (zero) continue;
      return std::unexpected("Line " + std::to_string(n) + " has a price but no description.");
    }
    std::string cat = l.memberText("cat", json::Value::NameCase::Ignore);
    // An unknown or missing category is not an error; the line becomes labor.
    if (std::find(std::begin(kCats), std::end(kCats), cat) == std::end(kCats)) cat = "labor";
    double q = qty.isNumber() ? qty.asDouble().value_or(0) : 0;
    // Written as !(q > 0) so that a NaN, which fails every comparison, is refused as well.
    if (!qty.isNumber() || !(q > 0) || q > 10000)
      return std::unexpected("Check the quantity on \"" + text + "\".");
    // An unreadable price turns into -1 and fails the range test below.
    double p = price.isNumber() ? price.asDouble().value_or(-1) : -1;
    if (!price.isNumber() || p < 0 || p > 100000000)
      return std::unexpected("Check the price on \"" + text + "\".");
    // Quantities count to the hundredth, so 1.5 becomes 150 and 0.333 becomes 33.
    int64_t q100 = static_cast<int64_t>(std::round(q * 100));
    auto cents = price.storedCents();
    if (!cents) return std::unexpected("Check the price on \"" + text + "\".");
    // Exact in whole numbers: the cents times the hundredths, to the nearest cent.
    int64_t amount = (*cents * q100 + 50) / 100;
    Line line;
    line.v = json::Value::newObject();
    line.v.set("cat", cat);
    line.v.set("text", text);
    if (std::string no = trimCut(l.memberText("no", json::Value::NameCase::Ignore), 60); !no.empty())
      line.v.set("no", no);
    // The rounded quantity is stored, the one the amount was worked out from, so the stored line
    // agrees with itself.
    line.v.set("qty", static_cast<double>(q100) / 100);
    line.v.set("price", *cents);
    line.v.set("amount", amount);
    line.amount = amount;
    out.push_back(std::move(line));
  }
  return out;
}

// The body checked for the member types of a quote body; false when it is not one.
bool quoteBody(const json::Value& body) {
  if (!body.isObject()) return false;
  for (const char* s : {"id", "base", "systemId", "name", "qtype", "title", "validUntil", "notes", "status",
                        "statusNote", "tech", "orderId", "fromOrder", "fromSurvey", "by"}) {
    if (!json::optString(body, s)) return false;
  }
  if (!json::optBool(body, "deposit") || !json::optBool(body, "tax")) return false;
  for (const char* o : {"cust", "signature"}) {
    const json::Value* v = json::findCI(body, o);
    if (v != nullptr && !v->isObject()) return false;
  }
  // The loop above has already made sure that a signature is an object.
  if (const json::Value* sig = json::findCI(body, "signature")) {
    if (!json::optString(*sig, "image") || !json::optString(*sig, "name")) return false;
  }
  for (const char* a : {"lines", "sales"}) {
    const json::Value* v = json::findCI(body, a);
    if (v != nullptr && !v->isArray()) return false;
  }
  // Comes after the array test, so array() is called on real arrays here and for the lines below.
  if (const json::Value* sales = json::findCI(body, "sales")) {
    for (const auto& s : sales->array())
      if (!s.isString() && !s.isNull()) return false;
  }
  if (const json::Value* lines = json::findCI(body, "lines")) {
    for (const auto& l : lines->array()) {
      if (l.isNull()) continue;
      if (!l.isObject()) return false;
      for (const char* s : {"cat", "text", "no"})
        if (!json::optString(l, s)) return false;
    }
  }
  return true;
}

// Done comes with the saved record, Retry with an empty value that the caller must not use.
enum class Step { Done, Retry };

}  // namespace

// Created on first use, which the language makes thread-safe. It is not recursive: saveQuote and
// setQuoteType hold it while they call helpers such as quoteCancelOthers, so a helper that locked
// it again would hang. Other programs are not held back by it; revisions take care of those.
std::mutex& quoteMu() {
  static std::mutex mu;
  return mu;
}

// Accepts "Q-1000" and "Q-25-1000". The two-digit year is cut off only when a dash follows it, and
// 1 to 7 digits must remain. The id becomes part of a file name, so the check has to come before
// the store is asked for it.
bool quoteID(std::string_view id) {
  if (!id.starts_with("Q-")) return false;
  std::string_view rest = id.substr(2);
  if (rest.size() >= 3 && rest[2] == '-' && digits(rest.substr(0, 2))) rest = rest.substr(3);
  return digits(rest) && rest.size() <= 7;
}

bool quoteKeyRe(std::string_view key) { return text::idOK(key, 32, 32); }

// A settled status is returned before the date is looked at, so an accepted quote doesn't expire.
// The last day counts in full: with validUntil 2025-03-10 the answer turns to "expired" at local
// midnight as the 11th begins. A missing or unreadable date gives "", meaning that the quote is
// still open.
std::string quoteAnswerState(const json::Value& quote) {
  std::string status = quote.memberText("status");
  if (status == "accepted" || status == "declined" || status == "cancel") return status;
  auto day = timefmt::parseDay(quote.memberText("validUntil"));
  if (!day) return "";
  auto start = timefmt::midnight(day->year, day->month, day->day, timefmt::Zone::local());
  if (!start) return "";
  // The next day's start, found from noon so that a 23- or 25-hour day lands on the right date.
  auto next = timefmt::civil(*start + std::chrono::hours(36), timefmt::Zone::local());
  auto end = timefmt::midnight(next.year, next.month, next.day, timefmt::Zone::local());
  if (end && tessary::now() >= *end) return "expired";
  return "";
}

bool quoteOrderID(std::string_view id) { return text::idOK(id, 1, 64); }

// A sort key that puts numbers with a year above plain ones. "Q-25-1000" gives (25 + 1) * 10000000
// + 1000 = 260001000, "Q-1000" gives 1000. The added 1 keeps year 00 above plain numbers of up to
// seven digits, and at most six digits after the dash keep one year from running into the next.
// Text that is no number gives 0.
int64_t quoteNo(std::string_view id) {
  if (id.starts_with("Q-")) id.remove_prefix(2);
  if (id.starts_with("WO-")) id.remove_prefix(3);
  if (id.starts_with("INV-")) id.remove_prefix(4);
  if (id.size() >= 7 && id.size() <= 9 && id[2] == '-' && digits(id.substr(0, 2)) && digits(id.substr(3))) {
    int64_t yy = (id[0] - '0') * 10 + (id[1] - '0');
    return (yy + 1) * 10000000 + text::parseInt64(id.substr(3)).value_or(0);
  }
  return text::parseInt64(id).value_or(0);
}

// The empty answer doubles as the test for an unknown status: the save turns such a status into a
// draft, so a new status has to be added here before it can be saved.
std::string_view quoteStatusLabel(std::string_view status) {
  if (status == "draft") return "Draft";
  if (status == "sent") return "Sent to customer";
  if (status == "accepted") return "Accepted";
  if (status == "declined") return "Declined";
  if (status == "cancel") return "Cancelled";
  return "";
}

// Trims before cutting, so that leading blanks don't use up the length.
std::string trimCut(std::string_view s, std::size_t max) {
  return std::string(text::cutRunes(text::trimSpace(s), max));
}

// A run of blanks is only noted, and written as one space when the next other character comes.
// Blanks at the start and at the end therefore vanish: "  safe   SALES " gives "safe SALES".
std::string squeezeSpace(std::string_view s) {
  std::string out;
  bool space = false;
  for (std::size_t i = 0; i < s.size();) {
    text::Rune r = text::decodeRune(s, i);
    // Bytes that don't decode are not taken for blanks and are copied as they are.
    if (r.ok && text::isSpace(r.cp)) {
      space = true;
    } else {
      if (space && !out.empty()) out.push_back(' ');
      space = false;
      out.append(s.substr(i, r.len));
    }
    i += r.len;
  }
  return out;
}

bool sameFold(std::string_view a, std::string_view b) { return text::equalFold(a, b); }

// Keeps "updated" moving forward, because the save tells by it whether a quote changed since it
// was opened. With ...00.005Z stored and ...00.003Z on the clock the result is ...00.006Z. Texts
// of the same length and form compare in time order; a stored value of another length, or one that
// can't be read, is passed over for the clock.
std::string nextMoment(std::string_view stored, std::string now) {
  if (stored.size() != now.size() || stored < now) return now;
  auto t = timefmt::parseRfc3339(stored);
  if (!t) return now;
  return timefmt::formatUtcMillis(*t + std::chrono::milliseconds(1));
}

// The claim is given a test that tells whether a quote already holds a number, and it returns the
// number without the "Q-". That test is only a first look; the write under an empty revision has
// the last word.
Result<std::string> newQuoteID(const std::string& dataDir, const ClaimNo& claim) {
  auto taken = [&](const std::string& no) {
    return !store::RevOf(dataDir, store::Quotes, "Q-" + no).empty();
  };
  auto no = claim(dataDir, taken);
  if (!no) return fail(no.error());
  return "Q-" + *no;
}

// Takes out each line that is the deposit line, ignoring case and blanks around it, then puts a
// single one on top if a deposit is wanted. Saving repeatedly therefore doesn't pile up copies,
// and switching the deposit off removes the line while the other notes stay in order.
std::string quoteDepositNote(std::string_view notes, bool deposit) {
  std::vector<std::string_view> kept;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = notes.find('\n', start);
    std::string_view line =
        notes.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!sameFold(text::trimSpace(line), kDepositLine)) kept.push_back(line);
    // The last line has no newline after it, so the loop ends here and not at its head. Empty
    // notes pass through once as one empty line.
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  std::string rest;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) rest += '\n';
    rest += kept[i];
  }
  rest = std::string(text::trimSpace(rest));
  if (!deposit) return rest;
  return rest.empty() ? std::string(kDepositLine) : std::string(kDepositLine) + "\n" + rest;
}

std::optional<json::Value> quoteSystem(const std::string& dataDir, std::string_view systemID) {
  if (!sysID(systemID)) return std::nullopt;
  auto rec = store::GetMap(dataDir, store::Systems, std::string(systemID));
  if (!rec) return std::nullopt;
  return std::move(*rec);
}

// The returned function holds its own copy of the folder, so it can outlive the argument. The pair
// is exempt, then found; anything but a true boolean counts as taxable.
TaxLookup quoteSysTaxExempt(const std::string& dataDir) {
  return [dataDir](const std::string& id) -> std::pair<bool, bool> {
    auto sys = quoteSystem(dataDir, id);
    if (!sys) return {false, false};
    const json::Value& ex = (*sys)["taxExempt"];
    return {ex.isBool() && ex.asBool(), true};
  };
}

// Asks the customer's system first, then the quote's own customer, then the orders it came from or
// belongs to. The first source with one of the three words decides, and the word comes back in its
// standard spelling: " residential " gives "Residential". Other text counts as no answer, and the
// next source is tried.
std::string quoteCustType(const std::string& dataDir, const json::Value& rec) {
  auto typeOf = [](const json::Value& v) -> std::string {
    const json::Value& t = v["custType"];
    if (!t.isString()) return "";
    std::string_view s = text::trimSpace(t.str());
    for (const char* word : {"Commercial", "Residential", "Government"})
      if (sameFold(s, word)) return word;
    return "";
  };
  if (const json::Value& id = rec["systemId"]; id.isString()) {
    if (auto sys = quoteSystem(dataDir, id.str()))
      if (auto t = typeOf(*sys); !t.empty()) return t;
  }
  if (const json::Value& cust = rec["cust"]; cust.isObject())
    if (auto t = typeOf(cust); !t.empty()) return t;
  for (const char* member : {"fromOrder", "orderId"}) {
    std::string id = rec.memberText(member);
    if (!quoteOrderID(id)) continue;
    if (auto order = store::GetMap(dataDir, store::Orders, id))
      if (auto t = typeOf(*order); !t.empty()) return t;
  }
  return "";
}

std::string quotePDFName(const json::Value& rec) {
  const json::Value& no = rec["no"];
  if (no.isString() && quoteID(no.str())) return no.str() + ".pdf";
  return "Quote.pdf";
}

// Gives the stored JSON text, highest number first, and an empty list when the store can't be
// read.
std::vector<std::string> listQuotes(const std::string& dataDir) {
  auto recs = store::List(dataDir, store::Quotes);
  std::vector<std::pair<int64_t, std::string>> keyed;
  if (recs) {
    for (auto& r : *recs)
      if (quoteID(r.ID) && r.Data.size() > 2) keyed.emplace_back(quoteNo(r.ID), std::move(r.Data));
  }
  // Stable, so records with equal keys stay in the order the store gave them.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::string> out;
  out.reserve(keyed.size());
  for (auto& [k, data] : keyed) out.push_back(std::move(data));
  return out;
}

// Looks for draft and sent quotes tied to the same work order by either member, so one quote's
// "orderId" can match another's "fromOrder". Returns how many were cancelled. A quote that can't
// be parsed or written is passed over and the rest go on.
int quoteCancelOthers(const std::string& dataDir, const json::Value& accepted, std::string_view by) {
  std::set<std::string> keys;
  for (const char* member : {"orderId", "fromOrder"}) {
    // Empty links are left out, otherwise quotes without any order would match one another.
    if (std::string k(text::trimSpace(accepted.memberText(member))); !k.empty()) keys.insert(k);
  }
  if (keys.empty()) return 0;
  std::string acceptedID = accepted.memberText("id");
  std::string acceptedNo = accepted.memberText("no");
  if (acceptedNo.empty()) acceptedNo = acceptedID;
  std::string name = by.empty() ? "Tessary" : std::string(by);
  auto recs = store::List(dataDir, store::Quotes);
  if (!recs) return 0;
  // The same tests on a record read again after another writer got in first.
  auto wanted = [&](const json::Value& rec) {
    std::string status = rec.memberText("status");
    if (status != "draft" && status != "sent") return false;
    return keys.contains(std::string(text::trimSpace(rec.memberText("orderId")))) ||
           keys.contains(std::string(text::trimSpace(rec.memberText("fromOrder"))));
  };
  int count = 0;
  for (const auto& r : *recs) {
    if (r.ID == acceptedID) continue;
    auto rec = json::parse(r.Data);
    // Must belong to the same copy as the parsed record; both are replaced together after a
    // conflict.
    std::string rev = r.Rev;
    for (int attempt = 0; attempt < kSaveTries; ++attempt) {
      if (!rec || !rec->isObject() || rec->memberText("id") == acceptedID || !wanted(*rec)) break;
      std::string now = nextMoment(rec->memberText("updated"), qNow());
      rec->set("status", "cancel");
      rec->set("updated", now);
      rec->set("updatedBy", name);
      rec->set("cancelledFor", acceptedID);
      json::Value entry = json::Value::newObject();
      entry.set("at", now);
      entry.set("by", name);
      entry.set("status", "cancel");
      entry.set("note", "Cancelled - quote " + acceptedNo + " for the same work order was accepted");
      json::Array history = (*rec)["history"].isArray() ? (*rec)["history"].array() : json::Array{};
      history.push_back(std::move(entry));
      // With 301 entries the first one is erased, so the new entry at the end is kept.
      if (history.size() > kHistoryKeep) history.erase(history.begin(), history.end() - kHistoryKeep);
      rec->set("history", std::move(history));
      auto w = qPutIf(dataDir, store::Quotes, r.ID, *rec, rev);
      if (w) {
        ++count;
        break;
      }
      if (!w.error().is(ErrConflict)) break;
      // Someone else wrote it meanwhile: decide again on the newer copy.
      auto again = store::GetRev(dataDir, store::Quotes, r.ID);
      if (!again) break;
      rec = json::parse(again->first);
      rev = again->second;
    }
  }
  return count;
}

namespace {

// A save the computer couldn't make: a busy store lock is 409 with its sentence, anything else 500.
SaveError failedSave(const Error& e) {
  if (e.is(ErrBusy)) return SaveError{.message = Error(ErrBusy).message(), .status = 409};
  return SaveError{.message = e.message(), .status = 500};
}

// One attempt of the save of an existing quote or of a new one. For an existing quote, a write
// that finds the record changed since it was read asks for another attempt.
struct Attempt {
  const std::string& dataDir;
  const json::Value& body;
  std::string by;
  std::string_view from;
  const TaxLookup& taxExempt;
  const ClaimNo& claim;
  // A copy for this attempt; run moves it past the stored "updated" when needed.
  std::string now;

  std::expected<std::pair<Step, json::Value>, SaveError> run() {
    std::string id(bodyText(body, "id").value_or(""));
    // The id alone decides between editing and creating; the rest of the method branches on it.
    bool existed = !id.empty();
    json::Value rec;
    std::string rev;
    if (existed) {
      if (!quoteID(id)) return std::unexpected(SaveError{"bad quote number"});
      auto stored = store::GetRev(dataDir, store::Quotes, id);
      // A read that failed for another reason is reported as the computer's failure, so that a
      // quote on file isn't called missing.
      if (!stored && !stored.error().is(ErrNotFound)) return std::unexpected(failedSave(stored.error()));
      std::optional<json::Value> parsed;
      if (stored) {
        if (auto p = json::parse(stored->first); p && p->isObject()) parsed = std::move(*p);
      }
      // Only a quote that isn't there is "not found"; one that can't be read is kept as it is.
      if (!parsed && quoteUnreadable(stored)) {
        return std::unexpected(SaveError{.message = unreadableQuote(id), .unreadable = true});
      }
      if (!parsed) return std::unexpected(SaveError{"Quote " + id + " was not found."});
      rev = stored->second;
      // "base" is the moment the sender saw when opening the quote. If the stored one differs,
      // someone saved in between, and the newest record goes back with the refusal so that it can
      // be shown. An attempt repeated after a conflict ends here too if the other write moved
      // "updated".
      if (parsed->memberText("updated") != bodyText(body, "base").value_or("")) {
        return std::unexpected(SaveError{
            "This quote was changed on another computer or phone while you had it open. The newest copy is "
            "shown - make your change again.",
            true, std::move(*parsed)});
      }
      rec = std::move(*parsed);
      now = nextMoment(rec.memberText("updated"), now);
    }

    std::string systemID(text::trimSpace(bodyText(body, "systemId").value_or("")));
    bool exempt = false;
    if (!systemID.empty()) {
      auto [ex, found] = taxExempt(systemID);
      // Refused instead of saved as taxable, because the exemption can't be known without the
      // customer's record.
      if (!found)
        return std::unexpected(SaveError{"That customer is no longer on file - pick the customer again."});
      exempt = ex;
    }

    json::Value cust = json::Value::newObject();
    if (const json::Value* in = json::findCI(body, "cust"); in != nullptr && in->isObject()) {
      for (const char* f : kCustFields) {
        const json::Value& v = (*in)[f];
        if (!v.isString()) continue;
        if (std::string t = trimCut(v.str(), 200); !t.empty()) cust.set(f, t);
      }
    }
    // The name may be missing when a customer on file is linked.
    if (systemID.empty() && cust.find("name") == nullptr)
      return std::unexpected(SaveError{"Enter the customer's name (or pick a customer on file)."});

    const json::Value* linesIn = json::findCI(body, "lines");
    json::Array noLines;
    const json::Array& bodyLines = linesIn != nullptr ? linesIn->array() : noLines;
    if (bodyLines.size() > kMaxLines) return std::unexpected(SaveError{"Too many lines (150 at most)."});
    auto lines = readLines(bodyLines);
    if (!lines) return std::unexpected(SaveError{lines.error()});
    int64_t subtotal = 0;
    json::Array lineValues;
    for (auto& l : *lines) {
      // Adds up the rounded line amounts, so the subtotal equals the sum of the lines as stored.
      subtotal += l.amount;
      lineValues.push_back(std::move(l.v));
    }

    // The first value_or covers a member of the wrong type, the second an absent one; both mean no
    // tax. An exempt customer outweighs the tax flag of the body.
    bool taxable = json::optBool(body, "tax").value_or(std::nullopt).value_or(false) && !exempt;
    // 8.25 percent in whole numbers, with 5000 added to round to the nearest cent: a subtotal of
    // 2999 gives 2474175 + 5000 = 2479175, so 247. The record stores kTaxRate separately, so a
    // change of rate touches both.
    int64_t tax = taxable ? (subtotal * 825 + 5000) / 10000 : 0;

    std::string status = bodyText(body, "status").value_or("");
    if (quoteStatusLabel(status).empty()) status = "draft";
    // Drafts and cancelled quotes may be empty; the statuses the customer gets to see or answer
    // need a line.
    if (status != "draft" && status != "cancel" && lineValues.empty())
      return std::unexpected(SaveError{"Add at least one line to the quote first."});

    std::string validUntil(text::trimSpace(bodyText(body, "validUntil").value_or("")));
    // An empty or unreadable date is replaced, not refused.
    if (!timefmt::parseDay(validUntil)) validUntil = defaultValidUntil();

    json::Value history;
    // The old status and total are taken before the record is overwritten, because the history
    // note compares against them.
    std::string oldStatus;
    std::optional<int64_t> oldTotal;
    if (existed) {
      if (rec["history"].isArray()) history = rec["history"];
      oldStatus = rec.memberText("status");
      if (auto t = rec["total"].storedCents()) oldTotal = *t;
      // A save from the field leaves the stored "tech" alone; from elsewhere an empty one takes it
      // off.
      if (from != "field") {
        if (std::string tech = trimCut(bodyText(body, "tech").value_or(""), 80); !tech.empty()) {
          rec.set("tech", tech);
        } else {
          rec.erase("tech");
        }
      }
    } else {
      // Placed after the checks of customer, lines and status, so a body refused by those claims
      // no number.
      auto newID = newQuoteID(dataDir, claim);
      if (!newID) return std::unexpected(failedSave(newID.error()));
      id = *newID;
      rev = "";  // written only while no file holds the number
      rec = json::Value::newObject();
      rec.set("id", id);
      rec.set("no", id);
      rec.set("created", now);
      rec.set("createdBy", by);
      rec.set("from", from);
      std::string tech = from == "field" ? by : trimCut(bodyText(body, "tech").value_or(""), 80);
      if (!tech.empty()) rec.set("tech", tech);
      std::string survey(text::trimSpace(bodyText(body, "fromSurvey").value_or("")));
      // A malformed survey id is ignored and doesn't stop the save.
      bool surveyOK = !survey.empty() && survey.size() <= 40 &&
                      std::all_of(survey.begin(), survey.end(),
                                  [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
      if (surveyOK) rec.set("fromSurvey", survey);
      std::string fromOrder(text::trimSpace(bodyText(body, "fromOrder").value_or("")));
      // An order named in the body goes before the one found through the survey. Both links are
      // set when the quote is made, and later saves don't touch them here.
      if (quoteOrderID(fromOrder)) {
        rec.set("fromOrder", fromOrder);
      } else if (surveyOK) {
        if (auto sv = store::GetMap(dataDir, store::Surveys, survey)) {
          const json::Value& o = (*sv)["orderId"];
          if (o.isString() && quoteOrderID(o.str())) rec.set("fromOrder", o.str());
        }
      }
    }
    rec.set("systemId", systemID);
    rec.set("cust", std::move(cust));

    std::string salesNote;
    // A body without "sales" leaves the stored names alone, while an empty array takes them off.
    if (const json::Value* sales = json::findCI(body, "sales"); sales != nullptr && sales->isArray()) {
      std::vector<std::string> names;
      for (const auto& s : sales->array()) {
        std::string n = trimCut(squeezeSpace(s.isString() ? s.str() : ""), 80);
        if (n.empty()) continue;
        // Repeats are found after blanks are closed up and ignoring case: "Ann", " ann " and "Bob"
        // give "Ann, Bob". Names past the tenth are dropped.
        if (std::any_of(names.begin(), names.end(), [&](const std::string& k) { return sameFold(k, n); }))
          continue;
        if (names.size() < 10) names.push_back(n);
      }
      auto join = [](const std::vector<std::string>& v) {
        std::string out;
        for (const auto& s : v) out += (out.empty() ? "" : ", ") + s;
        return out;
      };
      std::vector<std::string> before;
      for (const auto& s : rec["sales"].array()) before.push_back(s.isString() ? s.str() : json::encode(s));
      // Compared as joined text, so a new order of the same names counts as a change. The old
      // names have to be read before "sales" is set below.
      if (existed && join(before) != join(names))
        salesNote = names.empty() ? "Sales person taken off" : "Sales: " + join(names);
      if (names.empty()) {
        rec.erase("sales");
      } else {
        json::Array a(names.begin(), names.end());
        rec.set("sales", std::move(a));
      }
    }

    std::string typeNote;
    // As with the sales names, a body without this member keeps the stored type; an empty text
    // removes it.
    if (const json::Value* qt = json::findCI(body, "qtype"); qt != nullptr && qt->isString()) {
      std::string type = quoteTypeClean(dataDir, qt->str());
      if (existed && type != rec.memberText("qtype"))
        typeNote = type.empty() ? "Quote type taken off" : "Quote type: " + type;
      if (type.empty()) {
        rec.erase("qtype");
      } else {
        rec.set("qtype", type);
        quoteTypeRemember(dataDir, type);
      }
    }
    // The customer's own type outranks the one chosen. Needs "systemId" and "cust" already set on
    // the record, as it looks the type up through them. If "Vault doors" was sent for a commercial
    // customer, the record ends with "Commercial" and the note for the sent type is replaced.
    // Filling in a type where there was none leaves no note.
    if (std::string ct = quoteCustType(dataDir, rec); !ct.empty() && ct != rec.memberText("qtype")) {
      bool had = !rec.memberText("qtype").empty();
      rec.set("qtype", ct);
      if (existed && had) typeNote = "Quote type: " + ct + " (the customer's type)";
    }

    rec.set("name", trimCut(bodyText(body, "name").value_or(""), 120));
    rec.set("title", trimCut(bodyText(body, "title").value_or(""), 2000));
    rec.set("lines", std::move(lineValues));
    rec.set("taxable", taxable);
    rec.set("taxExempt", exempt);
    rec.set("taxRate", kTaxRate);
    rec.set("subtotal", subtotal);
    rec.set("tax", tax);
    int64_t total = subtotal + tax;
    rec.set("total", total);
    rec.set("validUntil", validUntil);

    std::string notes = trimCut(bodyText(body, "notes").value_or(""), 2000);
    // Three outcomes: true, false or not sent. When it wasn't sent, the notes decide, by whether
    // they contain the deposit line in any letter case; the call below then brings notes and flag
    // into step.
    auto depositIn = json::optBool(body, "deposit").value_or(std::nullopt);
    bool deposit =
        depositIn ? *depositIn : lowerText(notes).find(lowerText(kDepositLine)) != std::string::npos;
    rec.set("notes", quoteDepositNote(notes, deposit));
    rec.set("deposit", deposit);
    rec.erase("depositAuto");

    rec.set("status", status);
    rec.set("updated", now);
    rec.set("updatedBy", by);

    // Without a usable order id in the body the stored link stays as it is, and an order number
    // sent without one is ignored.
    if (std::string orderID(text::trimSpace(bodyText(body, "orderId").value_or(""))); quoteOrderID(orderID)) {
      rec.set("orderId", orderID);
      if (const json::Value* no = json::findCI(body, "orderNo"); no != nullptr && !no->isNull())
        rec.set("orderNo", *no);
    }

    std::string signer;
    bool signedNow = false;
    if (const json::Value* sig = json::findCI(body, "signature"); sig != nullptr && sig->isObject()) {
      std::string image = json::getString(*sig, "image").value_or("");
      // An empty image leaves an earlier signature in place; a new one replaces it, stamped with
      // the moment of this save.
      if (!image.empty()) {
        if (!goodSignature(image)) {
          return std::unexpected(
              SaveError{"The signature didn't come through - have the customer sign again."});
        }
        signer = trimCut(json::getString(*sig, "name").value_or(""), 80);
        json::Value s = json::Value::newObject();
        s.set("image", image);
        s.set("name", signer);
        s.set("at", now);
        rec.set("signature", std::move(s));
        signedNow = true;
      }
    }

    // The history note.
    std::string note;
    // A new quote always gets a note. An edit that keeps status and total leaves it empty here,
    // and if nothing is added further down, no history entry is made.
    if (!existed) {
      note = "Quote made - " + money(total);
      if (status != "draft") note += " - " + std::string(quoteStatusLabel(status));
    } else if (status == oldStatus) {
      if (oldTotal && *oldTotal != total) note = "Edited - " + money(*oldTotal) + " → " + money(total);
    } else {
      // Going back to draft counts as reopening only from a settled status; from "sent" the note
      // is just the label "Draft".
      bool reopened =
          status == "draft" && (oldStatus == "accepted" || oldStatus == "declined" || oldStatus == "cancel");
      note = reopened ? "Reopened" : std::string(quoteStatusLabel(status));
      if (oldTotal && *oldTotal != total) note += " - " + money(*oldTotal) + " → " + money(total);
    }
    if (std::string sn = trimCut(bodyText(body, "statusNote").value_or(""), 300); !sn.empty()) {
      if (note.empty()) {
        note = sn;
      } else {
        // A note starting with "by " reads on from the label, as in "Accepted by phone"; other
        // text is set off with a dash.
        note += (sn.starts_with("by ") ? " " : " - ") + sn;
      }
    }
    if (signedNow) addPart(note, "signed by " + (signer.empty() ? std::string("the customer") : signer));
    addPart(note, typeNote);
    addPart(note, salesNote);
    if (!note.empty()) {
      json::Value entry = json::Value::newObject();
      entry.set("at", now);
      entry.set("by", by);
      entry.set("status", status);
      entry.set("note", note);
      history.push(std::move(entry));
    }
    // The test for an array comes first because the history stays null when there was none and no
    // note was added.
    if (history.isArray() && history.size() > kHistoryKeep) {
      json::Array& h = history.array();
      h.erase(h.begin(), h.end() - kHistoryKeep);
    }
    rec.set("history", std::move(history));

    // The revision is empty for a new quote, so the write goes through only while no file has that
    // number.
    auto w = qPutIf(dataDir, store::Quotes, id, rec, rev);
    if (!w) {
      // An existing quote changed meanwhile, or a new quote's number is held by a file the number
      // series didn't know: another attempt (with a newly claimed number for a new quote).
      if (w.error().is(ErrConflict)) return std::pair{Step::Retry, json::Value()};
      return std::unexpected(failedSave(w.error()));
    }
    // Runs after the write, so others aren't cancelled for an acceptance that failed to save, and
    // just when the status changes to accepted, not each time an accepted quote is saved again.
    // The count it returns isn't used: the save stands either way.
    if (status == "accepted" && oldStatus != "accepted") quoteCancelOthers(dataDir, rec, by);
    return std::pair{Step::Done, std::move(rec)};
  }
};

}  // namespace

// Holds the lock over all attempts, so saves within this program run one after another. Refusals
// and failures return at once; a conflict alone leads to another attempt, and after five the
// answer is the busy sentence with status 409.
std::expected<json::Value, SaveError> saveQuote(const std::string& dataDir, const json::Value& body,
                                                std::string_view by, std::string_view from,
                                                const TaxLookup& taxExempt, const ClaimNo& claim) {
  std::lock_guard lock(quoteMu());
  std::string name = trimCut(by, 80);
  // Keeps "updatedBy" and the history from being nameless when the name is blank.
  if (name.empty()) name = std::string(from);
  std::string now = qNow();
  for (int i = 0; i < kSaveTries; ++i) {
    Attempt attempt{dataDir, body, name, from, taxExempt, claim, now};
    auto r = attempt.run();
    if (!r) return std::unexpected(std::move(r.error()));
    if (r->first == Step::Done) return std::move(r->second);
  }
  return std::unexpected(failedSave(Error(ErrBusy)));
}

// Tells a damaged record from a missing one. Not found and empty text are not damage; another read
// error or invalid JSON is. Valid JSON that isn't an object gives false as well, so callers treat
// it as not found.
bool quoteUnreadable(const Result<std::pair<std::string, std::string>>& stored) {
  if (!stored) return !stored.error().is(ErrNotFound);
  return !stored->first.empty() && !json::valid(stored->first);
}

// The second part of the pair is the revision the caller must pass to the write that follows.
// Damage is tested before the last line, so that a record which is there but can't be read isn't
// reported as missing.
Result<std::pair<json::Value, std::string>> quoteForChange(const std::string& dataDir, const std::string& id) {
  auto stored = store::GetRev(dataDir, store::Quotes, id);
  if (stored) {
    if (auto p = json::parse(stored->first); p && p->isObject()) return std::pair{std::move(*p), stored->second};
  }
  if (quoteUnreadable(stored)) return fail(ErrUnreadable, unreadableQuote(id));
  return fail(ErrRefused, "Quote " + id + " was not found.");
}

std::string unreadableQuote(std::string_view id) {
  // Names the record's file within the data folder, so that the reader of the message can find it.
  return store::UnreadableSentence("Quote " + std::string(id), "zuriredu/quotes/" + std::string(id) + ".json");
}

bool validQuoteBody(const json::Value& body) { return quoteBody(body); }

}  // namespace tessary::quotes
