/*
 * Turns the text rows of a bill's pages into its fields, then guesses a category for it. For most
 * fields apParse gives scFind a label table and a value reader and lets scBest choose among the
 * hits; the amount, the date and the terms fall back on text without a label. Its order counts:
 * the date search looks at the due date, the terms at both dates, the order number at the bill
 * number. Days are YYYY-MM-DD strings compared as text, and an empty string or a zero amount means
 * not found.
 */
#include "shared/ap/fields.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "shared/ap/bill.h"
#include "shared/core/timefmt.h"
#include "shared/core/utf8.h"
#include "shared/store/path.h"
#include "shared/store/records.h"

namespace tessary::ap {
namespace {

// One field's labels with their scores, and the pattern given to scFind beside them, null where a
// field has none. An RE2 can't be copied or moved, so it is held by pointer; that lets table()
// return the whole by value.
struct Table {
  std::vector<ScLabel> labels;
  std::unique_ptr<RE2> notRe;
};

Table table(std::vector<std::pair<int, std::vector<std::string>>> weights, const char* notPattern) {
  Table t;
  for (auto& [score, patterns] : weights) {
    auto l = scL(score, patterns);
    t.labels.insert(t.labels.end(), l.begin(), l.end());
  }
  if (notPattern != nullptr) t.notRe = std::make_unique<RE2>(notPattern);
  return t;
}

// The scores are tied to apParse, which marks an amount scored under 55 as guessed: a bare "total"
// sits just at that limit, a bare "amount" below it. Change them together.
const Table& amountLabels() {
  static const Table t = table(
      {{100,
        {R"(amount\s+due)", R"(balance\s+due)", R"(total\s+due)", R"(total\s+amount\s+due)", R"(amount\s+payable)",
         R"(please\s+pay(?:\s+this\s+amount)?)", R"(pay\s+this\s+amount)", R"(amount\s+now\s+due)", R"(now\s+due)",
         R"(invoice\s+balance)", R"(balance\s+owing)", R"(amount\s+owing)", R"(total\s+payable)"}},
       {85,
        {R"(invoice\s+total)", R"(grand\s+total)", R"(total\s+invoice)", R"(invoice\s+amount)", R"(total\s+amount)",
         R"(amount\s+of\s+invoice)", R"(total\s+charges)", R"(total\s+usd)"}},
       {65, {R"(new\s+balance)", R"(current\s+charges)", "balance"}},
       {55, {"total"}},
       {40, {"amount"}}},
      R"((?i)sub\s*-?\s*total|subtotal|tax|freight|shipping|total\s+(paid|qty|quantity|items|units|weight|pieces|credits?|discount)|payments?|credits?\b|previous\s+balance|balance\s+forward|past\s+due|amount\s+paid|paid\s+amount|deposit|discount|savings|minimum|unit\s+price|amount\s+enclosed|ext\.?\s*amount|line\s+amount)");
  return t;
}

// The 100 matters in apParse: a due date equal to the bill's date is kept only from a label of
// that score, not from a bare "due" or "by".
const Table& dueLabels() {
  static const Table t = table({{100,
                                 {R"(due\s+date)", R"(payment\s+due(?:\s+date)?)", R"(date\s+due)", R"(pay\s+by)",
                                  R"(please\s+pay\s+by)", R"(due\s+by)", R"(due\s+on)", R"(payment\s+date)",
                                  R"(pay\s+before)"}},
                                {60, {"due"}},
                                {30, {"by"}}},
                               R"((?i)past\s+due|amount\s+due|balance\s+due|total\s+due)");
  return t;
}

// A bare "date" scores 50, the lowest that apParse doesn't mark as guessed.
const Table& dateLabels() {
  static const Table t = table(
      {{100,
        {R"(invoice\s+date)", R"(inv\.?\s*date)", R"(date\s+of\s+invoice)", R"(bill(?:ing)?\s+date)",
         R"(statement\s+date)", R"(date\s+issued)", R"(issue\s+date)", R"(invoice\s+dt)", R"(document\s+date)"}},
       {50, {"date"}}},
      R"((?i)due\s+date|date\s+due|ship(?:ped)?\s+date|ship\s+dt|delivery\s+date|order\s+date|payment\s+date|service\s+date|period|from|through|thru|printed)");
  return t;
}

const Table& noLabels() {
  static const Table t = table(
      {{100,
        {R"(invoice\s*(?:number|num|no\.?|#))", R"(inv\.?\s*(?:number|no\.?|#))", R"(invoice\s*id)",
         R"(bill\s*(?:number|no\.?|#))", R"(document\s*(?:number|no\.?|#))", R"(statement\s*(?:number|no\.?|#))"}},
       {70, {"invoice"}},
       {40, {"inv", R"(ref(?:erence)?\s*(?:number|no\.?|#)?)"}}},
      R"((?i)invoice\s+(date|total|amount|balance|due)|customer|account|acct|order|p\.?\s*o\.?\b|purchase|phone|fax|tax)");
  return t;
}

const Table& poLabels() {
  static const Table t = table({{100,
                                 {R"(p\.?\s*o\.?\s*(?:number|num|no\.?|#))", R"(p\.?\s*o\.?)",
                                  R"(purchase\s+order(?:\s*(?:number|no\.?|#))?)", R"(customer\s+p\.?\s*o\.?(?:\s*#)?)",
                                  R"(your\s+(?:p\.?\s*o\.?|order)(?:\s*#)?)", R"(cust(?:omer)?\.?\s+order(?:\s*#)?)"}}},
                               R"((?i)p\.?\s*o\.?\s+box)");
  return t;
}

const Table& termsLabels() {
  static const Table t = table({{100, {"terms", R"(payment\s+terms)"}}}, nullptr);
  return t;
}

// Has two groups, of which one is filled: "net 30" fills the first, "n/30" the second. A reader
// has to look at both. Neither takes more than three digits.
const RE2& netRe() {
  static const RE2 re(R"((?i)\bnet\s*-?\s*(\d{1,3})\b|\bn\s*/?\s*(\d{2})\b)");
  return re;
}

const RE2& rcptRe() {
  static const RE2 re(R"((?i)(due\s+(up)?on\s+receipt|upon\s+receipt|on\s+receipt|due\s+immediately|payable\s+on\s+receipt|c\.?o\.?d\.?\b))");
  return re;
}

// Both ends are allowed. Comparing as text is right only because year, month and day stand in that
// order at fixed widths.
std::vector<ScHit> inRange(std::vector<ScHit> hits, const std::string& lastDay) {
  std::erase_if(hits, [&](const ScHit& h) { return h.val < "2000-01-01" || h.val > lastDay; });
  return hits;
}

std::optional<std::chrono::sys_days> dayOf(const std::string& s) {
  auto d = timefmt::parseDay(s);
  if (!d) return std::nullopt;
  return std::chrono::sys_days(std::chrono::year(d->year) / d->month / d->day);
}

// True for an empty word list, so scVendor passes over names without words before it asks.
bool holdsAll(const std::set<std::string>& set, const std::vector<std::string>& w) {
  return std::all_of(w.begin(), w.end(), [&](const std::string& x) { return set.contains(x); });
}

}  // namespace

// Empty fields and a zero amount are left out rather than written blank. The lines, found and
// guessed don't go into the JSON.
json::Value ApFields::toJson() const {
  json::Value v = json::Value::newObject();
  for (auto [k, s] : {std::pair{"vendor", &vendor}, {"vendorId", &vendorId}, {"billNo", &billNo}, {"date", &date},
                      {"due", &due}, {"terms", &terms}, {"termsTxt", &termsTxt}}) {
    if (!s->empty()) v.set(k, *s);
  }
  if (amount != 0) v.set("amount", amount);
  if (!po.empty()) v.set("po", po);
  if (!category.empty()) v.set("category", category);
  return v;
}

// Only these exact day counts have a key: 30 gives "net30", while 20, 60 or a negative count gives
// none and the bill's terms stay empty.
std::optional<std::string> scTermsKeys(int days) {
  switch (days) {
    case 0: return "due";
    case 10: return "net10";
    case 15: return "net15";
    case 30: return "net30";
    case 45: return "net45";
    default: return std::nullopt;
  }
}

// Gives back the whole text, not just the part that matched: apParse shows it as the terms and
// searches it again for the number of days.
std::optional<std::string> scTakeTerms(std::string_view s) {
  if (reFind(netRe(), s) || reFind(rcptRe(), s)) return std::string(s);
  return std::nullopt;
}

std::string apTodayStr() { return timefmt::chicagoToday(); }

// A day that can't be parsed comes back unchanged. The sum is a midnight in UTC, so it must be
// formatted in UTC too; a zone to the west would show the day before. 2024-01-31 plus 30 gives
// 2024-03-01.
std::string scAddDays(const std::string& day, int n) {
  auto d = dayOf(day);
  if (!d) return day;
  return timefmt::formatDay(std::chrono::system_clock::time_point(*d + std::chrono::days(n)), timefmt::Zone::utc());
}

// Negative when b is before a. The -999 for a day that can't be parsed matches no case of
// scTermsKeys, so it yields no terms.
int scDaysBetween(const std::string& a, const std::string& b) {
  auto da = dayOf(a), db = dayOf(b);
  if (!da || !db) return -999;
  return static_cast<int>((*db - *da).count());
}

// Bill rows and vendor names both go through here, so that they compare alike: "The Smith & Sons
// Co." and "SMITH AND SONS" both give smith, sons. Any character but an ASCII letter or digit ends
// a word. A name made of stop words alone gives an empty list.
std::vector<std::string> scWordsOf(std::string_view s) {
  static const std::set<std::string, std::less<>> stop{"inc", "llc", "co", "corp", "corporation", "company", "the",
                                                       "ltd", "and", "of",  "lp",  "llp",  "pc"};
  std::string t;
  for (char c : s) {
    if (c == '&') {
      t += " and ";
    } else {
      t += c;
    }
  }
  t = lowerASCII(t);
  std::vector<std::string> out;
  std::string cur;
  auto flush = [&] {
    if (!cur.empty() && !stop.contains(cur)) out.push_back(cur);
    cur.clear();
  };
  for (char c : t) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      cur += c;
    } else {
      flush();
    }
  }
  // The last word has no separator after it to flush it.
  flush();
  return out;
}

// Scores each known name against the rows; the best one needs more than 6. With L the length of
// the name's joined words, the words in sequence give 10 + L, all in one row in another order L,
// and spread over the top rows L - 2. "Ace" in the first row gets 13, plus 5 for being near the
// top, minus 3 for being short: 15. On equal scores the earlier vendor stays.
std::optional<ApVend> scVendor(const std::vector<ScRow>& rows, const std::vector<ApVend>& vendors) {
  std::vector<std::set<std::string>> sets;
  std::string text;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto w = scWordsOf(rows[i].text());
    sets.emplace_back(w.begin(), w.end());
    // The line break keeps a name from matching across two rows, as no joined name contains one.
    if (i > 0) text += " \n ";
    for (std::size_t j = 0; j < w.size(); ++j) text += (j > 0 ? " " : "") + w[j];
  }
  const std::size_t n = rows.size();
  // For 30 rows this is the first 13; a short page is taken whole.
  const std::size_t top = std::min(n, n / 3 + 3);
  std::optional<ApVend> best;
  int bestScore = 0;
  for (const auto& v : vendors) {
    auto w = scWordsOf(v.Name);
    if (w.empty()) continue;
    std::string p;
    for (std::size_t j = 0; j < w.size(); ++j) p += (j > 0 ? " " : "") + w[j];
    const int L = static_cast<int>(p.size());
    bool whole = false;
    // A find inside a longer word doesn't count ("ace" in "palace"), so the search goes on one
    // character further until a match has a space or the text's end on both sides.
    for (auto at = text.find(p); at != std::string::npos && !whole; at = text.find(p, at + 1)) {
      bool before = at == 0 || text[at - 1] == ' ';
      bool after = at + p.size() == text.size() || text[at + p.size()] == ' ';
      whole = before && after;
    }
    int score = 0;
    if (whole) {
      score = 10 + L;
    } else if (w.size() == 1) {
      score = 0;
    } else if (std::any_of(sets.begin(), sets.end(), [&](const auto& s) { return holdsAll(s, w); })) {
      score = L;
    } else {
      std::set<std::string> u;
      for (std::size_t i = 0; i < top; ++i) u.insert(sets[i].begin(), sets[i].end());
      score = holdsAll(u, w) ? L - 2 : 0;
    }
    if (score == 0) continue;
    // The first row with all the words decides the bonus, in 30 rows one of the first 12. A name
    // found only across several rows gets none.
    for (std::size_t i = 0; i < n; ++i) {
      if (holdsAll(sets[i], w)) {
        if (i < n / 3 + 2) score += 5;
        break;
      }
    }
    if (w.size() == 1 && w[0].size() < 4) score -= 3;
    if (score > bestScore) {
      bestScore = score;
      best = v;
    }
  }
  if (bestScore <= 6) return std::nullopt;
  return best;
}

ApFields apParse(const std::vector<OcrPage>& pages, const std::vector<ApVend>& vendors, const std::string& today) {
  ApFields f;
  const auto rows = apRowsOf(pages);
  for (const auto& r : rows) f.lines.push_back(r.text());
  const std::string lastDay = scAddDays(today, 730);

  // Amount.
  auto amountHits = scFind(rows, amountLabels().labels, amountLabels().notRe.get(), scTakeMoney);
  // Zero and negative amounts go before the choice, so that a "balance due 0.00" can't win over a
  // real total.
  std::erase_if(amountHits, [](const ScHit& h) { return h.cents <= 0; });
  if (auto best = scBest(amountHits, true)) {
    f.amount = best->cents;
    f.found.push_back("amount");
    if (best->score < 55) f.guessed.push_back("amount");
  } else {
    // Without a labelled amount the largest one written with a $ in the same word is taken, and
    // marked as guessed.
    int64_t most = 0;
    for (const auto& r : rows) {
      for (const auto& w : r.words) {
        if (w.t.find('$') == std::string::npos) continue;
        most = std::max(most, scMoney(w.t).value_or(0));
      }
    }
    if (most > 0) {
      f.amount = most;
      f.found.push_back("amount");
      f.guessed.push_back("amount");
    }
  }

  // Dates.
  auto dueHits = inRange(scFind(rows, dueLabels().labels, dueLabels().notRe.get(), scTakeDate), lastDay);
  auto dateHits = inRange(scFind(rows, dateLabels().labels, dateLabels().notRe.get(), scTakeDate), lastDay);
  if (auto best = scBest(dateHits, false)) {
    f.date = best->val;
    f.found.push_back("date");
    if (best->score < 50) f.guessed.push_back("date");
  }
  // A weak label giving the bill's own date is taken to have picked up that date again, so it is
  // dropped.
  if (auto best = scBest(dueHits, false); best && !(best->val == f.date && best->score < 100)) {
    f.due = best->val;
    f.found.push_back("due");
  }
  // No labelled date: the first plausible one in reading order is taken as a guess. The due date,
  // and any day after it, is passed over, which is why due is settled first.
  for (std::size_t r = 0; r < rows.size() && f.date.empty(); ++r) {
    const auto& words = rows[r].words;
    for (std::size_t i = 0; i < words.size() && f.date.empty(); ++i) {
      // Longest run first, so a date split over three words is tried whole before its parts.
      for (std::size_t n = 3; n >= 1 && f.date.empty(); --n) {
        auto run = scRun(words, i, n);
        if (!run) continue;
        auto d = scDate(*run);
        if (!d || *d < "2000-01-01" || *d > lastDay || *d == f.due || (!f.due.empty() && *d > f.due)) continue;
        f.date = *d;
        f.found.push_back("date");
        f.guessed.push_back("date");
      }
    }
  }

  // Terms.
  auto termsHits = scFind(rows, termsLabels().labels, nullptr, scTakeTerms);
  if (!termsHits.empty()) f.termsTxt = std::string(text::trimSpace(termsHits.front().val));
  std::string source = f.termsTxt;
  // Without labelled terms the whole text is searched, which is why the lines are cut to 400 only
  // at the end.
  if (source.empty()) {
    for (std::size_t i = 0; i < f.lines.size(); ++i) source += (i > 0 ? "\n" : "") + f.lines[i];
  }
  std::optional<int> days;
  std::string g1, g2;
  if (RE2::PartialMatch(sp(source), netRe(), &g1, &g2)) {
    std::string digits = g1.empty() ? g2 : g1;
    // Can't overflow, as netRe allows three digits at most. A number over 180 sets no days, and
    // the receipt wording isn't tried then either.
    int n = std::stoi(digits);
    if (n <= 180) {
      days = n;
      if (f.termsTxt.empty()) f.termsTxt = "Net " + digits;
    }
  } else if (reFind(rcptRe(), source)) {
    days = 0;
    if (f.termsTxt.empty()) f.termsTxt = "Due on receipt";
  }
  if (days) f.found.push_back("terms");
  // Two known dates outrank the written terms: from 2024-03-01 to 2024-03-31 is net30 even where
  // the text says net 45. With one missing, the written days give the key and, from the bill's
  // date, a guessed due date.
  if (!f.date.empty() && !f.due.empty()) {
    if (auto key = scTermsKeys(scDaysBetween(f.date, f.due))) f.terms = *key;
  } else if (days) {
    if (auto key = scTermsKeys(*days)) f.terms = *key;
    if (!f.date.empty() && f.due.empty()) {
      f.due = scAddDays(f.date, *days);
      f.found.push_back("due");
      f.guessed.push_back("due");
    }
  }

  // Invoice and purchase order numbers.
  if (auto best = scBest(scFind(rows, noLabels().labels, noLabels().notRe.get(), scTakeID), false)) {
    f.billNo = cutChars(text::trimSpace(best->val), 40);
    f.found.push_back("billNo");
  }
  // A number already taken as the bill's isn't given as the order's too.
  if (auto best = scBest(scFind(rows, poLabels().labels, poLabels().notRe.get(), scTakeID), false);
      best && best->val != f.billNo) {
    f.po = cutChars(text::trimSpace(best->val), 40);
    f.found.push_back("po");
  }

  if (auto v = scVendor(rows, vendors)) {
    f.vendor = v->Name;
    f.vendorId = v->ID;
    f.found.push_back("vendor");
  }
  if (f.lines.size() > 400) f.lines.resize(400);
  return f;
}

// Names are compared trimmed and in lower case, and the first of each stays. The vendor file is
// read before the bills, so its id and spelling win over a bill's. A file that is missing or can't
// be parsed leaves the names from the bills.
std::vector<ApVend> apKnownVendors(const std::string& dataDir) {
  std::vector<ApVend> out;
  std::set<std::string> seen;
  auto add = [&](std::string id, std::string_view name) {
    std::string n(text::trimSpace(name));
    if (n.empty() || !seen.insert(lowerASCII(n)).second) return;
    out.push_back({std::move(id), n});
  };
  auto found = store::FindFile(store::joinPath(dataDir, "zuriredu", "vendors.json"));
  if (found.state == store::Found::Readable) {
    if (auto doc = json::parse(found.bytes); doc && (*doc)["vendors"].isArray()) {
      for (const auto& e : (*doc)["vendors"].array()) add(e.memberText("id"), e.memberText("name"));
    }
  }
  for (const auto& b : apLoadAll(dataDir)) add(b.vendorId, b.vendor);
  return out;
}

// The order breaks ties in apGuessCategory, where the earlier entry wins. An entry is used only
// when the data folder's own category list has its name, whatever the case.
const std::vector<CatWords>& apCatWords() {
  static const std::vector<CatWords> t{
      {"Utilities", R"(\b(electric|energy|power|natural gas|gas service|water|sewer|trash|waste|utilit(y|ies)|kwh|therms?)\b)"},
      {"Phone & internet",
       R"(\b(wireless|cellular|mobile|internet|broadband|verizon|at&t|t-mobile|comcast|xfinity|spectrum|telephone)\b)"},
      {"Fuel", R"(\b(fuel|gasoline|unleaded|diesel|gallons?|pump \d|shell|exxon|chevron|casey'?s|quiktrip|marathon|bp)\b)"},
      {"Food",
       R"(\b(restaurant|grill|cafe|caf\x{e9}|pizza|burger|diner|tip|gratuity|server|table \d|dine in|take ?out|meal)\b)"},
      {"Travel expense",
       R"(\b(hotel|inn|motel|lodging|suites|airline|flight|boarding|parking|toll|rental car|room rate|check[- ]?in)\b)"},
      {"Keys & key blanks", R"(\b(key ?blanks?|keyblanks?|kwikset kw1|schlage sc1)\b)"},
      {"Parts", R"(\b(cylinders?|cores?|deadbolts?|lever|mortise|hardware|lock(set)?s?|pins?|door closers?|exit device)\b)"},
      {"Insurance", R"(\b(insurance|premium|policy (no|number|#))\b)"},
      {"Rent", R"(\b(rent|lease|landlord)\b)"},
  };
  return t;
}

// The vendor's latest bill decides first, leaving out voided ones and those without a category; on
// the same date the later in the list wins. Otherwise the category whose words occur most often in
// the lines is taken, or "" when none occur.
std::string apGuessCategory(const std::string& dataDir, const ApFields& f) {
  auto bills = apLoadAll(dataDir);
  if (!f.vendor.empty()) {
    const ApBill* last = nullptr;
    for (const auto& b : bills) {
      if (b.void_ || b.category.empty() || !eqFold(b.vendor, f.vendor)) continue;
      if (last == nullptr || b.date >= last->date) last = &b;
    }
    if (last != nullptr) return last->category;
  }
  // Compiled once, in the order of apCatWords, because res[i] is used with entry i below.
  static const std::vector<std::unique_ptr<RE2>> res = [] {
    std::vector<std::unique_ptr<RE2>> v;
    for (const auto& c : apCatWords()) v.push_back(std::make_unique<RE2>("(?i)" + c.pattern));
    return v;
  }();
  std::string text;
  for (std::size_t i = 0; i < f.lines.size(); ++i) text += (i > 0 ? "\n" : "") + f.lines[i];
  text = lowerASCII(text);
  const auto list = apCatList(dataDir);
  std::string best;
  int bestCount = 0;
  for (std::size_t i = 0; i < apCatWords().size(); ++i) {
    auto named = std::find_if(list.begin(), list.end(), [&](const std::string& s) { return eqFold(s, apCatWords()[i].category); });
    if (named == list.end()) continue;
    int count = 0;
    // Only a view that moves past each match, so text must stay unchanged while counting. "gallons
    // pump 4 unleaded" counts 3 for Fuel.
    re2::StringPiece in = sp(text);
    while (RE2::FindAndConsume(&in, *res[i])) {
      ++count;
      if (in.empty()) break;
    }
    if (count > bestCount) {
      bestCount = count;
      best = *named;
    }
  }
  return best;
}

}  // namespace tessary::ap
