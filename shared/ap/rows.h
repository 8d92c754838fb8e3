#pragma once
// The words of a read invoice rebuilt into text rows (a slightly tilted photo straightened first),
// and the one search the field extraction needs: weighted labels, with the value beside or below
// each, read by a value reader for money, a date or an id.

#include <re2/re2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::ap {

// One recognised word, in pixels of the page picture that was read.
struct OcrWord {
  std::string t;
  double x = 0, y = 0, w = 0, h = 0;
};

struct OcrPage {
  double w = 0, h = 0;
  std::vector<OcrWord> words;  // in reading order
};

struct ScRow {
  std::vector<OcrWord> words;  // left to right
  double y = 0;                // mean vertical centre of its words
  double h = 0;                // the page's median word height
  int page = 0;
  std::string text() const;
};

struct ScLabel {
  std::shared_ptr<const RE2> re;
  int score = 0;
};

struct ScHit {
  int score = 0;
  int row = 0;
  std::string val;
  int64_t cents = 0;
};

// A value reader: the value it takes from a candidate text, or none.
using ScTake = std::function<std::optional<std::string>(std::string_view)>;

// The rows of all pages, by page and then from the top.
std::vector<ScRow> apRowsOf(const std::vector<OcrPage>& pages);
// The page's words with y corrected by the median slope between right-hand neighbours.
std::vector<OcrWord> scDeskew(std::vector<OcrWord> words, double med);
// Words joined by one blank.
std::string scJoin(const std::vector<OcrWord>& words, std::size_t from, std::size_t to);
// No date, amount, number or label word is longer than this many bytes; a longer word (a
// recognizer's run-on) is never looked into for one, which keeps each look short.
inline constexpr std::size_t kMaxValueWord = 40;
// The n words from `from` joined by one blank: a value candidate. None past the row's end or
// when one of them is longer than kMaxValueWord.
std::optional<std::string> scRun(const std::vector<OcrWord>& words, std::size_t from, std::size_t n);

// One label per pattern, each standing between non-letters, case ignored; group 1 is the label.
std::vector<ScLabel> scL(int score, const std::vector<std::string>& patterns);
// Every label hit with its value to the right (up to 6 words on) or in the next two rows below.
std::vector<ScHit> scFind(const std::vector<ScRow>& rows, const std::vector<ScLabel>& labels, const RE2* notRe,
                          const ScTake& take);
// True when an exclusion match in ctx overlaps the label text (or the label isn't in ctx).
bool scTouch(const RE2& notRe, std::string_view ctx, std::string_view label);
// The best hit: higher score, then (bigger) more cents, then the earlier row.
std::optional<ScHit> scBest(std::vector<ScHit> hits, bool bigger);

std::optional<int64_t> scMoney(std::string_view s);
std::optional<std::string> scDate(std::string_view s);
std::optional<std::string> scValidDate(int y, int mo, int d);
std::optional<std::string> scTakeMoney(std::string_view s);
std::optional<std::string> scTakeDate(std::string_view s);
std::optional<std::string> scTakeID(std::string_view s);
// Month words (jan .. dec, and sept) to month numbers.
const std::map<std::string, int, std::less<>>& scMonths();

// A text as RE2 takes it.
inline re2::StringPiece sp(std::string_view s) { return {s.data(), s.size()}; }
// Partial match of re anywhere in s.
bool reFind(const RE2& re, std::string_view s);
// s without the given characters at both ends, then without blanks.
std::string_view trimChars(std::string_view s, std::string_view chars);

}  // namespace tessary::ap
