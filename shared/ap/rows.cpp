/*
 * Turns recognised words into text rows and reads labelled values out of them. apRowsOf drops
 * blank words, levels a page with scDeskew, groups its words by vertical centre and sorts them
 * left to right. scFind walks those rows with the labels from scL and hands runs of nearby words
 * to a reader such as scTakeMoney, scTakeDate or scTakeID. A value that a reader accepts becomes a
 * scored hit, and scBest picks one of the hits. The rows must stay in page and top-down order,
 * because scFind looks for values in the rows that follow a label.
 */
#include "shared/ap/rows.h"

#include <algorithm>
#include <cmath>

#include "shared/ap/bill.h"
#include "shared/core/utf8.h"

namespace tessary::ap {
namespace {

double centre(const OcrWord& w) { return w.y + w.h / 2; }

// Group 1 is the whole part with its separators, group 2 the decimal mark, group 3 the cents. S
// and § are accepted in the dollar sign's place. Signs and brackets are matched but not captured,
// so (12.50) and 12.50 read as the same amount.
const RE2& moneyRe() {
  static const RE2 re(R"(^\(?-?\s*[$S§]?\s*-?\s*(\d{1,3}(?:[,. ]\d{3})+|\d+)(?:([.,])(\d{2}))?\)?(?:\s*(?:USD|CR))?$)");
  return re;
}

// Takes digits only and has no overflow check; the patterns in this file hand it four digits at
// most. An empty text gives 0.
int toInt(std::string_view s) {
  int n = 0;
  for (char c : s) n = n * 10 + (c - '0');
  return n;
}

bool tooLong(const OcrWord& w) { return w.t.size() > kMaxValueWord; }

// Tries the runs of 3, 2 and 1 words from start i.
std::optional<std::string> takeRun(const std::vector<OcrWord>& words, std::size_t i, const ScTake& take) {
  // Longest run first, so a value split over words is taken whole: "Mar 3 2024" is tried before
  // "Mar" alone. Near the row's end the longer runs come back empty and the shorter ones still get
  // their turn.
  for (std::size_t n = 3; n >= 1; --n) {
    auto run = scRun(words, i, n);
    if (!run) continue;
    if (auto v = take(*run)) return v;
  }
  return std::nullopt;
}

// A date or an id leaves cents at 0, so scBest's bigger rule can't separate such hits and falls
// through to the row.
ScHit hitOf(int score, int row, std::string val) {
  auto cents = scMoney(val);
  return {score, row, val, cents.value_or(0)};
}

}  // namespace

bool reFind(const RE2& re, std::string_view s) { return RE2::PartialMatch(sp(s), re); }

// The characters go first and the blanks after them, so "*: 12" with ":*" gives "12". A text made
// up only of those characters gives an empty view. The result points into s and must not outlive
// it.
std::string_view trimChars(std::string_view s, std::string_view chars) {
  auto a = s.find_first_not_of(chars);
  if (a == std::string_view::npos) return {};
  s = s.substr(a, s.find_last_not_of(chars) - a + 1);
  return text::trimSpace(s);
}

std::string ScRow::text() const { return scJoin(words, 0, words.size()); }

std::string scJoin(const std::vector<OcrWord>& words, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to && i < words.size(); ++i) {
    if (i > from) out += ' ';
    out += words[i].t;
  }
  return out;
}

std::optional<std::string> scRun(const std::vector<OcrWord>& words, std::size_t from, std::size_t n) {
  if (from + n > words.size()) return std::nullopt;
  for (std::size_t i = from; i < from + n; ++i)
    if (tooLong(words[i])) return std::nullopt;
  return scJoin(words, from, from + n);
}

// Pairs a word with its nearest right-hand neighbour of similar height and level, and takes the
// slope between the two centres. The median of those slopes is the page's tilt, so a few wrong
// pairs don't move it. The search compares all word pairs, so its cost grows with the square of
// the word count.
std::vector<OcrWord> scDeskew(std::vector<OcrWord> words, double med) {
  std::vector<double> slopes;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const OcrWord& a = words[i];
    // Also the widest gap allowed: with a median height of 20, a neighbour must start less than 80
    // pixels after the word ends. It may overlap the word by just under 4 pixels.
    double bestGap = 4 * med;
    const OcrWord* best = nullptr;
    for (std::size_t j = 0; j < words.size(); ++j) {
      if (j == i) continue;
      const OcrWord& b = words[j];
      double gap = b.x - (a.x + a.w);
      if (std::abs(b.h - a.h) <= 0.6 * med && gap > -0.2 * med && gap < bestGap &&
          std::abs(centre(b) - centre(a)) < 0.8 * med) {
        bestGap = gap;
        best = &b;
      }
    }
    if (best == nullptr) continue;
    double dx = (best->x + best->w / 2) - (a.x + a.w / 2);
    // Centres closer than one median height are left out, because a pixel of vertical noise over a
    // short distance makes a steep false slope.
    if (std::abs(dx) > med) slopes.push_back((centre(*best) - centre(a)) / dx);
  }
  if (slopes.size() < 5) return words;
  std::sort(slopes.begin(), slopes.end());
  double k = slopes[slopes.size() / 2];
  // Below 0.004 the tilt is too small to matter (4 pixels over 1000), and above 0.2 it is taken as
  // a wrong estimate; both leave the words alone.
  if (std::abs(k) < 0.004 || std::abs(k) > 0.2) return words;
  // The shift grows with x: at a slope of 0.02, a word centred at x = 1000 moves up 20 pixels and
  // one at x = 100 moves 2.
  for (auto& w : words) w.y -= (w.x + w.w / 2) * k;
  return words;
}

std::vector<ScRow> apRowsOf(const std::vector<OcrPage>& pages) {
  std::vector<ScRow> all;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    std::vector<OcrWord> words;
    for (const auto& w : pages[p].words) {
      if (!text::trimSpace(w.t).empty()) words.push_back(w);
    }
    if (words.empty()) continue;
    std::vector<double> hs;
    for (const auto& w : words) hs.push_back(w.h);
    std::sort(hs.begin(), hs.end());
    // Row distances below are multiples of this height, so the grouping works at any picture
    // resolution. The median keeps a large heading from stretching them.
    double med = hs[hs.size() / 2];
    // Boxes without height would make the distances zero, and then not even words at the same
    // level would share a row.
    if (med <= 0) med = 10;
    words = scDeskew(std::move(words), med);
    std::stable_sort(words.begin(), words.end(),
                     [](const OcrWord& a, const OcrWord& b) { return centre(a) < centre(b); });
    std::vector<ScRow> open;
    for (const auto& w : words) {
      double c = centre(w);
      // With a median height of 20, a word joins the first open row whose mean centre is less than
      // 11 pixels away.
      auto row = std::find_if(open.begin(), open.end(), [&](const ScRow& r) { return std::abs(r.y - c) < 0.55 * med; });
      if (row != open.end()) {
        row->words.push_back(w);
        // Running mean over the words so far, the new one included: a row at 100 with one word
        // that gains a word at 104 moves to 102.
        row->y += (c - row->y) / static_cast<double>(row->words.size());
        continue;
      }
      std::vector<ScRow> still;
      for (auto& r : open) {
        // Words arrive by rising centre, so a row this far above the current word can't gain
        // another one. Closing it keeps the open list short.
        if (c - r.y > 2 * med) {
          all.push_back(std::move(r));
        } else {
          still.push_back(std::move(r));
        }
      }
      open = std::move(still);
      open.push_back(ScRow{{w}, c, med, static_cast<int>(p)});
    }
    for (auto& r : open) all.push_back(std::move(r));
  }
  // Rows are closed in the order they fall behind, not strictly from the top, so the order is
  // restored here.
  std::stable_sort(all.begin(), all.end(), [](const ScRow& a, const ScRow& b) {
    return a.page != b.page ? a.page < b.page : a.y < b.y;
  });
  // Grouping went by height, so the words of a row are still out of reading order until this sort.
  for (auto& r : all) {
    std::stable_sort(r.words.begin(), r.words.end(), [](const OcrWord& a, const OcrWord& b) { return a.x < b.x; });
  }
  return all;
}

std::vector<ScLabel> scL(int score, const std::vector<std::string>& patterns) {
  std::vector<ScLabel> out;
  for (const auto& p : patterns) {
    out.push_back({std::make_shared<const RE2>("(?i)(?:^|[^a-z])(" + p + ")(?:[^a-z]|$)"), score});
  }
  return out;
}

bool scTouch(const RE2& notRe, std::string_view ctx, std::string_view label) {
  auto li = ctx.find(label);
  // A label that isn't in the context can't be cleared of the exclusion, so it counts as touched
  // and scFind drops the match.
  if (li == std::string_view::npos) return true;
  re2::StringPiece whole = sp(ctx);
  re2::StringPiece m;
  std::size_t pos = 0;
  while (pos <= ctx.size() && notRe.Match(whole, pos, ctx.size(), RE2::UNANCHORED, &m, 1)) {
    auto s = static_cast<std::size_t>(m.data() - ctx.data());
    auto e = s + m.size();
    // Half-open ranges overlap. In "sub total $5" the exclusion "sub total" covers 0 to 9 and the
    // label "total" 4 to 9, so they touch; an exclusion that only stands beside the label doesn't.
    if (s < li + label.size() && li < e) return true;
    // An empty match moves on by one byte, otherwise the loop would never end.
    pos = e > s ? e : e + 1;
  }
  return false;
}

std::vector<ScHit> scFind(const std::vector<ScRow>& rows, const std::vector<ScLabel>& labels, const RE2* notRe,
                          const ScTake& take) {
  std::vector<ScHit> hits;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const ScRow& row = rows[r];
    const auto& words = row.words;
    const std::string text = row.text();
    const std::string lower = lowerASCII(text);
    // Byte offset of each word in the joined row: "Total", "Due", "$5.00" start at 0, 6 and 10.
    // The offsets are used on the lower-cased text, so lower-casing must keep the length of the
    // text.
    std::vector<std::size_t> offs;
    for (std::size_t i = 0, off = 0; i < words.size(); ++i) {
      offs.push_back(off);
      off += words[i].t.size() + 1;
    }
    for (const auto& label : labels) {
      re2::StringPiece whole = sp(lower);
      re2::StringPiece m[2];
      std::size_t pos = 0;
      while (pos <= lower.size() && label.re->Match(whole, pos, lower.size(), RE2::UNANCHORED, m, 2)) {
        auto ms = static_cast<std::size_t>(m[0].data() - lower.data());
        auto me = ms + m[0].size();
        pos = me > ms ? me : me + 1;
        // Group 1 is the label without the boundary characters that the whole match may include,
        // so those can't pull a neighbouring word into the label's range.
        auto ls = static_cast<std::size_t>(m[1].data() - lower.data());
        auto le = ls + m[1].size();
        std::optional<std::size_t> first, last;
        for (std::size_t i = 0; i < words.size(); ++i) {
          if (offs[i] < le && ls < offs[i] + words[i].t.size()) {
            if (!first) first = i;
            last = i;
          }
        }
        if (!first) continue;
        // A label inside a word too long for any value is passed over: each of its many
        // matches would otherwise look at the whole word again.
        if (std::any_of(words.begin() + static_cast<std::ptrdiff_t>(*first),
                        words.begin() + static_cast<std::ptrdiff_t>(*last) + 1, tooLong))
          continue;
        if (notRe != nullptr) {
          // The context is up to two words before the label and one after it, since `to` is
          // exclusive.
          std::size_t from = *first >= 2 ? *first - 2 : 0;
          std::size_t to = std::min(*last + 2, words.size());
          std::string ctx = lowerASCII(scJoin(words, from, to));
          // The first test is a cheap filter. An exclusion found in the context counts only if it
          // matches the label text itself or overlaps it there.
          if (reFind(*notRe, ctx)) {
            std::string lt = lower.substr(ls, le - ls);
            if (reFind(*notRe, lt) || scTouch(*notRe, ctx, lt)) continue;
          }
        }
        bool got = false;
        // Six start positions after the label, nearest first; the first accepted run ends the
        // search for this label match.
        for (std::size_t i = *last + 1; i <= *last + 6 && i < words.size() && !got; ++i) {
          if (auto v = takeRun(words, i, take)) {
            hits.push_back(hitOf(label.score, static_cast<int>(r), *v));
            got = true;
          }
        }
        if (got) continue;
        double x0 = words[*first].x, x1 = words[*last].x + words[*last].w, h = row.h;
        // Reached only when nothing to the right was accepted. A label scored 100 yields 95 from
        // the next row and 90 from the one after, so a value beside a label of equal score wins.
        for (std::size_t d = 1; d <= 2 && !got; ++d) {
          if (r + d >= rows.size()) break;
          const ScRow& below = rows[r + d];
          // Rows are sorted, so once one is on another page or more than six heights down, the
          // next can't qualify either.
          if (below.page != row.page || below.y - row.y > 6 * h) break;
          for (std::size_t j = 0; j < below.words.size() && !got; ++j) {
            const OcrWord& w = below.words[j];
            // Skips words that lie more than three heights outside the label's left or right edge,
            // so a value from a distant column isn't taken.
            if (w.x + w.w < x0 - 3 * h || w.x > x1 + 3 * h) continue;
            if (auto v = takeRun(below.words, j, take)) {
              hits.push_back(hitOf(label.score - 5 * static_cast<int>(d), static_cast<int>(r + d), *v));
              got = true;
            }
          }
        }
      }
    }
  }
  return hits;
}

std::optional<ScHit> scBest(std::vector<ScHit> hits, bool bigger) {
  if (hits.empty()) return std::nullopt;
  // Hits equal in all three keep the order scFind added them in, so the result is repeatable.
  std::stable_sort(hits.begin(), hits.end(), [bigger](const ScHit& a, const ScHit& b) {
    if (a.score != b.score) return a.score > b.score;
    if (bigger && a.cents != b.cents) return a.cents > b.cents;
    return a.row < b.row;
  });
  return hits.front();
}

std::optional<int64_t> scMoney(std::string_view s) {
  s = trimChars(s, ":*");
  if (s.empty() || s.size() > 20) return std::nullopt;
  std::string whole, sep, cents;
  if (!RE2::FullMatch(sp(s), moneyRe(), &whole, &sep, &cents)) return std::nullopt;
  // A bare whole number is more likely a quantity or an id, so without cents a real $ is required:
  // "$50" gives 5000, while "50" and "S50" give none.
  if (cents.empty() && s.find('$') == std::string_view::npos) return std::nullopt;
  std::string digits;
  for (char c : whole) {
    if (c >= '0' && c <= '9') digits += c;
  }
  // At most nine digits, so the largest result is 99,999,999,999 cents, which needs the 64-bit
  // type.
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  return static_cast<int64_t>(std::stoll(digits)) * 100 + (cents.empty() ? 0 : toInt(cents));
}

const std::map<std::string, int, std::less<>>& scMonths() {
  static const std::map<std::string, int, std::less<>> m{{"jan", 1}, {"feb", 2},  {"mar", 3},  {"apr", 4}, {"may", 5},
                                                         {"jun", 6}, {"jul", 7},  {"aug", 8},  {"sep", 9}, {"sept", 9},
                                                         {"oct", 10}, {"nov", 11}, {"dec", 12}};
  return m;
}

// Two-digit years land in 2000 to 2099: 24, 2, 29 gives "2024-02-29", while 23, 2, 29 gives none.
// The fixed-width form sorts as text in date order.
std::optional<std::string> scValidDate(int y, int mo, int d) {
  if (y < 100) y += 2000;
  if (y < 2000 || y > 2099 || mo < 1 || mo > 12 || d < 1 || d > 31) return std::nullopt;
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (d > days[mo - 1] + (mo == 2 && leap ? 1 : 0)) return std::nullopt;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, mo, d);
  return std::string(buf);
}

std::optional<std::string> scDate(std::string_view s) {
  static const RE2 num(R"(^(\d{1,4})[/\-.](\d{1,2})[/\-.](\d{2,4})$)");
  static const RE2 txt(
      R"((?i)^(\d{1,2})?[\s\-]*(jan|feb|mar|apr|may|jun|jul|aug|sep|sept|oct|nov|dec)[a-z]*\.?[\s\-]*(\d{1,2})?(?:st|nd|rd|th)?,?[\s\-]*(\d{2,4})$)");
  s = trimChars(s, ":,;*()");
  std::string a, b, c, d;
  if (RE2::FullMatch(sp(s), num, &a, &b, &c)) {
    // Four leading digits mean year first. Otherwise the first number is the month if it can be
    // one: "3/4/24" gives 2024-03-04, and "25/12/2024" falls through to day first and gives
    // 2024-12-25.
    if (a.size() == 4) return scValidDate(toInt(a), toInt(b), toInt(c));
    if (c.size() == 3) return std::nullopt;
    if (toInt(a) < 13) return scValidDate(toInt(c), toInt(a), toInt(b));
    return scValidDate(toInt(c), toInt(b), toInt(a));
  }
  if (RE2::FullMatch(sp(s), txt, &a, &b, &c, &d)) {
    if (!a.empty() && !c.empty()) return std::nullopt;
    auto mo = scMonths().find(lowerASCII(b));
    if (mo == scMonths().end()) return std::nullopt;
    std::string day = c.empty() ? a : c;
    return scValidDate(toInt(d), mo->second, day.empty() ? 0 : toInt(day));
  }
  return std::nullopt;
}

// Returns the text as it stood, not the amount; hitOf parses it again for the cents.
std::optional<std::string> scTakeMoney(std::string_view s) {
  if (scMoney(s)) return std::string(s);
  return std::nullopt;
}

std::optional<std::string> scTakeDate(std::string_view s) { return scDate(s); }

// Strips lead-ins and closing punctuation, then refuses what another reader would claim: "No.
// 4417" gives "4417" and "# INV-204." gives "INV-204".
std::optional<std::string> scTakeID(std::string_view s) {
  static const RE2 lead(R"((?i)^(no\.?|number|num)\s*[:#]?\s*)");
  static const RE2 idRe(R"(^[A-Za-z0-9][A-Za-z0-9\-/_.]{1,24}$)");
  static const RE2 phone(R"(^\d{3}-\d{3}-\d{4}$)");
  s = text::trimSpace(s);
  auto a = s.find_first_not_of("#:.- ");
  std::string v(a == std::string_view::npos ? std::string_view() : s.substr(a));
  RE2::Replace(&v, lead, "");
  auto e = v.find_last_not_of(".,;:");
  v = e == std::string::npos ? std::string() : v.substr(0, e + 1);
  // Refusing blanks makes takeRun fall back to shorter runs, so words that follow the id don't
  // become part of it.
  if (v.find_first_of(" \t") != std::string::npos || !RE2::FullMatch(v, idRe)) return std::nullopt;
  if (v.find_first_of("0123456789") == std::string::npos || scDate(v)) return std::nullopt;
  // Only amounts with a separator are refused, as in "1234.56"; a plain "12345" stays a possible
  // id.
  if (scMoney(v) && v.find_first_of(".,") != std::string::npos) return std::nullopt;
  if (RE2::FullMatch(v, phone)) return std::nullopt;
  return v;
}

}  // namespace tessary::ap
