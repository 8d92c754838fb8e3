// Reading a vendor invoice's words without a recognizer: synthetic word boxes rebuilt into rows,
// the value readers, the label search and the field extraction.

#include "shared/ap/fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "shared/ap/bill.h"
#include "tests/support/tempdir.h"

namespace tessary::ap {
namespace {

namespace fs = std::filesystem;

constexpr double kH = 20;    // word height
// Twice the word height, so level rows stay 20 px apart and only a tilt can make them overlap.
constexpr double kRow = 40;  // distance between rows

// One page of rows, each row a list of words laid out from x = 50, 10 px per character.
OcrPage page(const std::vector<std::vector<std::string>>& rows, double tilt = 0, double top = 50) {
  OcrPage p{2000, 2600, {}};
  for (std::size_t r = 0; r < rows.size(); ++r) {
    double x = 50;
    for (const auto& t : rows[r]) {
      double w = 10.0 * static_cast<double>(t.size());
      // The shift grows with the word's left edge: at a tilt of 0.05 a word at x = 130 sits 4 px
      // lower than one at x = 50 in the same row. A negative tilt raises the right side.
      p.words.push_back({t, x, top + kRow * static_cast<double>(r) + x * tilt, w, kH});
      x += w + 10;
    }
  }
  return p;
}

std::vector<std::string> texts(const std::vector<ScRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.text());
  return out;
}

bool has(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

TEST(ApValues, Money) {
  // Amounts are in cents and lose their sign. A whole number needs the dollar sign: "1,250" is
  // none, "$1,250" is 125000. A leading "S" passes for "$" only when cents follow, so "S12.50"
  // reads and "S1250" does not. Nine digits are taken, ten are refused, and "1.234,56" is read
  // with the comma as the decimal mark.
  struct Case {
    std::string in;
    std::optional<int64_t> want;
  } cases[] = {
      {"12.50", 1250},  {"1,250", std::nullopt}, {"$1,250", 125000},  {"(45.00) CR", 4500}, {"S12.50", 1250},
      {"S1250", std::nullopt}, {"$1234567890", std::nullopt}, {"$123456789", 12345678900}, {"Total:", std::nullopt},
      {"*$108.25:", 10825},  {"$ 1,234.56", 123456}, {"-$5", 500}, {"1.234,56", 123456}, {"$1,234.56 USD", 123456},
  };
  for (const auto& c : cases) EXPECT_EQ(scMoney(c.in), c.want) << c.in;
}

TEST(ApValues, Dates) {
  // Month first is tried before day first: "03/04/2025" is March 4, while "13/04/2025" can only be
  // April 13. "31/02/2025" is no day either way, and February 29 passes for 2024 but not for 2025.
  // Two-digit years land in this century, and 1999 is refused.
  struct Case {
    std::string in;
    std::optional<std::string> want;
  } cases[] = {
      {"03/04/2025", "2025-03-04"}, {"13/04/2025", "2025-04-13"}, {"2025-04-03", "2025-04-03"},
      {"03/04/205", std::nullopt},  {"31/02/2025", std::nullopt}, {"Mar 5, 2025", "2025-03-05"},
      {"March 5th 2025", "2025-03-05"}, {"5-Mar-25", "2025-03-05"}, {"5 Mar 6 2025", std::nullopt},
      {"(02/29/2024):", "2024-02-29"}, {"02/29/2025", std::nullopt}, {"01/02/1999", std::nullopt},
      {"Sept 30, 2025", "2025-09-30"},
  };
  for (const auto& c : cases) EXPECT_EQ(scDate(c.in), c.want) << c.in;
}

TEST(ApValues, Ids) {
  // A leading "No." or "#" and closing punctuation are dropped, so "#: 55781." gives "55781". Text
  // without a digit, phone numbers, dates and amounts with cents are refused, yet a plain "1250"
  // passes although it could be a price.
  struct Case {
    std::string in;
    std::optional<std::string> want;
  } cases[] = {
      {"No. 10442", "10442"}, {"# 10442", "10442"}, {"PO 10442", std::nullopt}, {"512-555-1234", std::nullopt},
      {"INV", std::nullopt},  {"A-1022", "A-1022"}, {"#: 55781.", "55781"},     {"03/04/2025", std::nullopt},
      {"12.50", std::nullopt}, {"1250", "1250"},
  };
  for (const auto& c : cases) EXPECT_EQ(scTakeID(c.in), c.want) << c.in;
}

TEST(ApRows, ColumnsMergeAndTiltedPhotosAreStraightened) {
  // Two columns at the same height are one row, read left to right.
  OcrPage two{100, 100, {{"right", 400, 50, 50, kH}, {"left", 50, 52, 40, kH}}};
  // The tops, 50 and 52, differ by far less than a word's height, so they share a row. The right
  // word is listed first, so the order has to come from x.
  EXPECT_EQ(texts(apRowsOf({two})), (std::vector<std::string>{"left right"}));

  // About 3 degrees (slope 0.05): twelve words drift 43 px over a row, more than the 40 px between
  // rows, so only straightening keeps the rows apart.
  std::vector<std::vector<std::string>> lines;
  std::vector<std::string> want;
  for (char r : {'a', 'b', 'c'}) {
    lines.emplace_back();
    for (int i = 10; i < 22; ++i) lines.back().push_back(std::string(1, r) + std::to_string(i) + "xx");
    // The expected text is joined from the same words laid out level. Each row has its own letter,
    // so a word that slips into a neighbour row shows up in the comparison.
    want.push_back(scJoin(page({lines.back()}).words, 0, 12));
  }
  EXPECT_EQ(texts(apRowsOf({page(lines, 0.05, 120)})), want);
}

// Slopes of 0.05 either way are corrected. 0.003 is too slight and 0.25 too steep, and both leave
// the words as they were.
TEST(ApRows, DeskewBounds) {
  struct Case {
    double slope;
    int rows;
    bool changed;
  } cases[] = {{0.05, 3, true}, {-0.05, 3, true}, {0.003, 3, false}, {0.25, 3, false}, {0.05, 0, false}};
  for (const auto& c : cases) {
    std::vector<std::vector<std::string>> lines;
    for (int i = 0; i < c.rows; ++i) lines.push_back({"aaa", "bbb", "ccc"});
    // Without three rows only two neighbour pairs are measured: too few.
    if (c.rows == 0) lines = {{"aaa", "bbb", "ccc"}, {"ddd", "eee"}};
    auto p = page(lines, c.slope, 200);
    auto out = scDeskew(p.words, kH);
    bool changed = false;
    // Compared exactly: "not changed" means the very same y values, not merely close ones. The
    // index pairing relies on scDeskew keeping the words in their order.
    for (std::size_t i = 0; i < out.size(); ++i) changed = changed || out[i].y != p.words[i].y;
    EXPECT_EQ(changed, c.changed) << c.slope << " " << c.rows;
    if (c.changed) {
      // Words 0 and 2 are the ends of the first row, at x = 50 and x = 130. Uncorrected they
      // differ by 80 * 0.05 = 4 px, well outside the 0.5 allowed.
      EXPECT_NEAR(out[2].y, out[0].y, 0.5);
    }
  }
}

TEST(ApSearch, ValuesBesideAndBelowALabel) {
  // The weight is the score of a value beside the label. Each row further down takes off 5: 50 for
  // the next row, 45 for the one after, and the third row down is no longer searched.
  auto labels = scL(55, {"total"});
  struct Case {
    std::vector<std::vector<std::string>> rows;
    std::optional<std::string> val;
    int score;
  } cases[] = {
      {{{"Total:", "USD", "$1,234.56"}}, "$1,234.56", 55},
      {{{"Total", "$", "1,234.56"}}, "$ 1,234.56", 55},
      {{{"Total"}, {"$10.00"}}, "$10.00", 50},
      {{{"Total"}, {"note"}, {"$10.00"}}, "$10.00", 45},
      {{{"Total"}, {"note"}, {"note"}, {"$10.00"}}, std::nullopt, 0},
      // Too far to the right of the label's column.
      {{{"Total"}, {"x", "x", "x", "x", "x", "x", "x", "x", "x", "x", "$10.00"}}, std::nullopt, 0},
      // A label inside a word is no label.
      {{{"Subtotals", "$5.00"}}, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    auto hits = scFind(apRowsOf({page(c.rows)}), labels, nullptr, scTakeMoney);
    ASSERT_EQ(hits.size(), c.val ? 1u : 0u) << c.rows[0][0] << " " << c.rows.size();
    if (c.val) {
      EXPECT_EQ(hits[0].val, *c.val);
      EXPECT_EQ(hits[0].score, c.score);
    }
  }
  // A label on a page's last row takes nothing from the next page.
  auto rows = apRowsOf({page({{"Total"}}), page({{"$10.00"}}, 0, 55)});
  // The tops are 50 and 55, so by position alone the amount would be right at the label. Only the
  // page keeps them apart.
  EXPECT_TRUE(scFind(rows, labels, nullptr, scTakeMoney).empty());
}

TEST(ApSearch, BestHit) {
  // The score decides first, so "c" with 40 loses in spite of its 5000. Between the two hits at
  // 55, true picks the larger amount and false the one that comes first.
  std::vector<ScHit> hits{{55, 0, "a", 100}, {55, 1, "b", 900}, {40, 2, "c", 5000}};
  EXPECT_EQ(scBest(hits, true)->val, "b");
  EXPECT_EQ(scBest(hits, false)->val, "a");
  EXPECT_FALSE(scBest({}, true));
}

TEST(ApParse, Fields) {
  // Fixed so that the limits can be worked out: 730 days on is 2027-03-10, which is still taken,
  // and 2027-03-11 is not.
  const std::string today = "2025-03-10";
  struct Case {
    std::string name;
    std::vector<std::vector<std::string>> rows;
    int64_t amount;
    std::string date, due, terms, termsTxt;
    // A due date worked out from the terms is listed here. Terms worked out from the two dates
    // (March 4 to April 3 is 30 days, "net30") are listed neither here nor in found, as termsFound
    // = false shows.
    std::vector<std::string> guessed;
    bool termsFound;
  } cases[] = {
      {"subtotal tax total", {{"Subtotal", "$100.00"}, {"Tax", "$8.25"}, {"Total", "$108.25"}}, 10825, "", "", "", "", {}, false},
      {"amount due wins", {{"Amount", "Due", "$108.25"}, {"Total", "$100.00"}}, 10825, "", "", "", "", {}, false},
      {"equal totals: larger", {{"Total", "$10.00"}, {"Total", "$20.00"}}, 2000, "", "", "", "", {}, false},
      {"previous balance only", {{"Previous", "Balance", "$50.00"}, {"Paid", "$5.00"}}, 5000, "", "", "", "", {"amount"}, false},
      {"dates give terms",
       {{"Invoice", "Date", "03/04/2025"}, {"Due", "Date", "04/03/2025"}}, 0, "2025-03-04", "2025-04-03", "net30", "", {}, false},
      {"net 30", {{"Invoice", "Date", "03/04/2025"}, {"Terms:", "Net", "30", "Days"}}, 0, "2025-03-04", "2025-04-03",
       "net30", "Net 30 Days", {"due"}, true},
      {"upon receipt", {{"Date", "03/04/2025"}, {"Terms:", "Due", "upon", "receipt"}}, 0, "2025-03-04", "2025-03-04",
       "due", "Due upon", {"due"}, true},
      {"net 60", {{"Invoice", "Date", "03/04/2025"}, {"Net", "60"}}, 0, "2025-03-04", "2025-05-03", "", "Net 60", {"due"}, true},
      {"net 200", {{"Invoice", "Date", "03/04/2025"}, {"Net", "200"}}, 0, "2025-03-04", "", "", "", {}, false},
      {"past the 730 days", {{"Invoice", "Date", "03/11/2027"}}, 0, "", "", "", "", {}, false},
      {"at the 730 days", {{"Invoice", "Date", "03/10/2027"}}, 0, "2027-03-10", "", "", "", {}, false},
      {"before 2000", {{"Invoice", "Date", "12/31/1999"}}, 0, "", "", "", "", {}, false},
      {"weak due equal to date", {{"Invoice", "Date", "03/04/2025"}, {"Due", "03/04/2025"}}, 0, "2025-03-04", "", "", "", {}, false},
      {"date fallback", {{"Shipped", "02/01/2025"}, {"Due", "Date", "03/01/2025"}}, 0, "2025-02-01", "2025-03-01", "", "", {"date"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = apParse({page(c.rows)}, {}, today);
    EXPECT_EQ(f.amount, c.amount);
    EXPECT_EQ(f.date, c.date);
    EXPECT_EQ(f.due, c.due);
    EXPECT_EQ(f.terms, c.terms);
    // Only the start is compared, and an empty expectation leaves the text unchecked. "Net 60" has
    // a text and moves the due date to May 3, but there is no key for 60 days, so terms stays
    // empty.
    if (!c.termsTxt.empty()) {
      EXPECT_EQ(f.termsTxt.substr(0, c.termsTxt.size()), c.termsTxt);
    }
    EXPECT_EQ(f.guessed, c.guessed);
    EXPECT_EQ(has(f.found, "terms"), c.termsFound);
    // A guessed amount counts as found too: the lone previous balance of 5000 is in both lists.
    EXPECT_EQ(has(f.found, "amount"), c.amount > 0);
  }
}

// A recognizer sometimes runs a whole stretch of a page into one word. No value or label is
// longer than 40 bytes, so such a word is never read as one or looked into for one: its labels
// take no value after them, it is no terms text, and the rest of the page reads as usual.
TEST(ApParse, RunOnWordsAreNeitherLabelsNorValues) {
  // Each label here carries a value that differs from the page's own, so reading any of them would
  // show: 999900 instead of 10825, April 30 instead of April 3, 90 days instead of 30.
  const std::string fill = "Due:04/30/2025;Total:$9,999.00;Terms:Net-90;";
  std::string runOn;
  while (runOn.size() < 100000) runOn += fill;
  auto f = apParse({page({{"Invoice", "Date:", "03/04/2025"},
                          {"Terms:", "Net-30;" + runOn},
                          {runOn, "04/30/2025"},
                          {"Total", "$108.25"}})},
                   {}, "2025-03-10");
  EXPECT_EQ(f.amount, 10825);
  EXPECT_EQ(f.date, "2025-03-04");
  // The page prints "Net-30;" at the head of a run-on word. The expected text has a space and no
  // semicolon, so it is not a copy of what was printed.
  EXPECT_EQ(f.termsTxt, "Net 30");
  EXPECT_EQ(f.due, "2025-04-03") << "from the terms, not from a label inside the run-on word";
  ASSERT_EQ(f.lines.size(), 4u);
  EXPECT_EQ(f.lines[2], runOn + " 04/30/2025") << "the lines keep the word whole";

  struct Case {
    const char* name;
    std::vector<std::string> words;
    // The run is n words starting at index from, joined by single spaces. It is all or nothing:
    // one word over 40 bytes, or from + n beyond the row (1 + 2 > 2), gives none.
    std::size_t from, n;
    std::optional<std::string> want;
  } cases[] = {
      {"three words", {"Net", "30", "Days"}, 0, 3, "Net 30 Days"},
      {"a word of 40 bytes", {std::string(40, '1')}, 0, 1, std::string(40, '1')},
      {"a word of 41 bytes", {"Net", std::string(41, '1')}, 0, 2, std::nullopt},
      {"past the row's end", {"Net", "30"}, 1, 2, std::nullopt},
  };
  for (const auto& c : cases) {
    std::vector<OcrWord> words;
    for (const auto& t : c.words) words.push_back({t});
    EXPECT_EQ(scRun(words, c.from, c.n), c.want) << c.name;
  }
}

TEST(ApParse, NumbersAndVendors) {
  auto f = apParse({page({{"Invoice", "#", "10442"}, {"P.O.", "#", "10442"}, {"Reference", "No.", "A-77"}})}, {}, "2025-03-10");
  EXPECT_EQ(f.billNo, "10442");
  // The PO label is there, but its value equals the invoice number, so it is dropped and not
  // listed as found. The weaker "Reference No." does not displace 10442.
  EXPECT_EQ(f.po, "");
  EXPECT_FALSE(has(f.found, "po"));

  std::vector<ApVend> vendors{{"v1", "ACME Supply Co."}, {"v2", "Ace"}, {"v3", "Northern Lock Wholesale"}};
  struct Case {
    std::vector<std::vector<std::string>> rows;
    std::string want;
  } cases[] = {
      {{{"ACME", "SUPPLY", "CO"}, {"Invoice"}, {"x"}, {"x"}, {"x"}, {"x"}, {"x"}, {"x"}, {"x"}}, "ACME Supply Co."},
      {{{"Ace"}, {"Ace", "Hardware", "Supply"}}, "Ace"},
      {{{"ACE"}, {"Invoice"}}, "Ace"},
      {{{"x"}, {"x"}, {"x"}, {"x"}, {"x"}, {"x"}, {"Northern"}, {"x"}, {"Lock"}, {"Wholesale"}}, ""},
  };
  for (const auto& c : cases) {
    auto got = scVendor(apRowsOf({page(c.rows)}), vendors);
    // An empty expectation stands for no vendor. In the last case all three words of "Northern
    // Lock Wholesale" are printed, but scattered over the lower rows, which does not score enough.
    EXPECT_EQ(got ? got->Name : "", c.want) << c.rows[0][0];
  }
  // Printed near the top counts 5: 'Bolt Depot' there (10 + 10 + 5) beats 'ACME Supply' at the
  // bottom (10 + 11).
  std::vector<std::vector<std::string>> tall{{"Bolt", "Depot"}};
  for (int i = 0; i < 8; ++i) tall.push_back({"x"});
  tall.push_back({"ACME", "Supply"});
  // ACME comes first in the vendor list, so the list's order cannot explain the result.
  EXPECT_EQ(scVendor(apRowsOf({page(tall)}), {{"v1", "ACME Supply"}, {"v4", "Bolt Depot"}})->Name, "Bolt Depot");
  // The vendor after ACME: the score of 'Ace' near the top is 10 + 3 + 5 - 3 = 15, above ACME scattered (L - 2).
  auto rows = apRowsOf({page({{"acme"}, {"Ace"}, {"supply"}})});
  EXPECT_EQ(scVendor(rows, vendors)->Name, "Ace");
}

void writeFile(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // the next call reads it.
  std::ofstream(p, std::ios::binary) << s;
}

TEST(ApParse, KnownVendorsAndCategoryGuess) {
  testing::TempDir dir;
  const std::string d = dir.path().string();
  writeFile(dir.path() / "zuriredu" / "vendors.json",
            R"({"vendors":[{"id":"v1","name":" ACME Supply Co. "},{"id":7,"name":"Odd id"},{"name":null}]})");
  writeFile(dir.path() / "zuriredu" / "ap" / "b1.json",
            R"({"id":"b250101000000aaaaaa","vendor":"acme supply co.","vendorId":"x","date":"2025-01-01","amount":1,"category":"Tools & equipment","paid":null})");
  writeFile(dir.path() / "zuriredu" / "ap" / "b2.json",
            R"({"id":"b250101000000bbbbbb","vendor":"ACME SUPPLY CO.","date":"2025-02-01","amount":1,"category":"Parts","paid":null})");
  writeFile(dir.path() / "zuriredu" / "ap" / "b3.json",
            R"({"id":"b250101000000cccccc","vendor":"Acme Supply Co.","date":"2025-03-01","amount":1,"category":"Food","void":true,"paid":null})");
  writeFile(dir.path() / "zuriredu" / "ap" / "b4.json",
            R"({"id":"b250101000000dddddd","vendor":"Gas Stop","date":"2025-03-01","amount":1,"paid":null})");
  auto known = apKnownVendors(d);
  // Two come from the vendors file and one from the bills. The entry with a null name is skipped,
  // the numeric id becomes an empty ID, and the three ACME spellings in the bills match the
  // trimmed name already there.
  ASSERT_EQ(known.size(), 3u);
  EXPECT_EQ(known[0].Name, "ACME Supply Co.");
  EXPECT_EQ(known[0].ID, "v1");
  EXPECT_EQ(known[1].Name, "Odd id");
  EXPECT_EQ(known[1].ID, "");
  EXPECT_EQ(known[2].Name, "Gas Stop");

  ApFields f;
  f.vendor = "ACME Supply Co.";
  f.lines = {"diesel diesel"};
  // The newest ACME bill, "Food" of March, is void and passed over, so February's "Parts" wins
  // over January's. The vendor's history also goes before the words: "diesel diesel" alone would
  // give "Fuel".
  EXPECT_EQ(apGuessCategory(d, f), "Parts");

  f.vendor = "";
  f.lines = {"Diesel 12 gallons", "diesel", "Parking"};
  EXPECT_EQ(apGuessCategory(d, f), "Fuel");
  f.lines = {"diesel", "parking"};
  EXPECT_EQ(apGuessCategory(d, f), "Fuel");  // ties go to the earlier row
  // Written after earlier guesses, so the list has to be read afresh at each call. "Fuel" is not
  // in it, so the two "diesel" no longer count. The category is matched without regard to case and
  // returned in the file's spelling.
  writeFile(dir.path() / "zuriredu" / "apcategories.json", R"({"categories":["travel EXPENSE","Other"]})");
  f.lines = {"Diesel diesel", "parking"};
  EXPECT_EQ(apGuessCategory(d, f), "travel EXPENSE");
  f.lines = {"nothing here"};
  // No word matched: the answer is empty, not the "Other" of the list.
  EXPECT_EQ(apGuessCategory(d, f), "");
}

TEST(ApParse, DayArithmetic) {
  EXPECT_EQ(scAddDays("2025-03-04", 30), "2025-04-03");
  EXPECT_EQ(scAddDays("2024-02-28", 1), "2024-02-29");
  EXPECT_EQ(scAddDays("nope", 3), "nope");
  EXPECT_EQ(scDaysBetween("2025-03-09", "2025-03-10"), 1);  // across the change to summer time
  EXPECT_EQ(scDaysBetween("2025-04-03", "2025-03-04"), -30);
  // There is no month 13. The -999 is a mark, not a distance, so callers have to test for it
  // before using the number as days.
  EXPECT_EQ(scDaysBetween("2025-13-01", "2025-03-04"), -999);
}

}  // namespace
}  // namespace tessary::ap
