/*
 * Pins the words a purchase order e-mail is built from: the short parts list, the needed-by day,
 * the values for the mail text and the one-line subject. Small JSON orders go in and exact strings
 * are compared. The day test changes the process's TZ variable, so it puts the old setting back
 * before it ends.
 */
#include "shared/mailqueue/pomail.h"

#include <stdlib.h>
#include <time.h>

#include <gtest/gtest.h>

namespace tessary::mailqueue {
namespace {

json::Value parsed(std::string_view s) { return json::parse(s).value(); }

// A blank text drops its line, and a quantity of 0 or the string "3" leaves the bare name. Five
// lines print three names and count the other two.
TEST(POMail, PartsListCountsTheLinesPastThree) {
  struct Case {
    const char* lines;
    const char* want;
  } cases[] = {
      {R"([])", ""},
      {R"([{"text":"Strike","qty":2},{"text":"  "},{"text":"Cylinder","qty":0}])", "2 × Strike, Cylinder"},
      {R"([{"text":"A","qty":1.5},{"text":"B"},{"text":"C","qty":"3"},{"text":"D"},{"text":"E","qty":-1}])",
       "1.5 × A, B, C and 2 more"},
  };
  for (const auto& c : cases) {
    json::Value po = json::Value::newObject();
    po.set("lines", parsed(c.lines));
    EXPECT_EQ(poPartsText(po), c.want) << c.lines;
  }
}

// The day is written from the calendar date itself: read as UTC midnight it would be the day
// before in Chicago.
TEST(POMail, NeededByIsTheCalendarDayInEveryZone) {
  // The text is copied because setenv may overwrite what getenv points at; after that the pointer
  // only tells whether TZ was set at all.
  const char* old = getenv("TZ");
  std::string saved = old ? old : "";
  for (const char* tz : {"America/Chicago", "Pacific/Auckland"}) {
    setenv("TZ", tz, 1);
    tzset();
    EXPECT_EQ(poNeededByText("2026-03-06"), "Fri, Mar 6") << tz;
    EXPECT_EQ(poNeededByText("2024-02-29"), "Thu, Feb 29") << tz;
    EXPECT_EQ(poNeededByText("2026-11-01"), "Sun, Nov 1") << tz;
    // February 30 doesn't exist, and the next case lacks its leading zeros: both give empty text.
    EXPECT_EQ(poNeededByText("2026-02-30"), "") << tz;
    EXPECT_EQ(poNeededByText("2026-3-6"), "") << tz;
    json::Value po = parsed(R"({"id":"PO-26-7","neededBy":"2026-03-06","notes":"Rush"})");
    purchasing::Vendor v{.name = "Acme", .contact = "  Bo Smith", .account = "A-9"};
    mailtext::Values got = poMailValues(po, &v, "Shop", "sig");
    EXPECT_EQ(got["needed by note"], "We need them by Fri, Mar 6.") << tz;
    EXPECT_EQ(got["first name"], "Bo");
    EXPECT_EQ(poMailValues(po, nullptr, "Shop", "sig")["vendor"], "");
  }
  if (old) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
  EXPECT_EQ(poMailValues(parsed(R"({"neededBy":"soon"})"), nullptr, "", "")["needed by note"], "");
}

TEST(POMail, SubjectIsOneLineOf250Characters) {
  EXPECT_EQ(oneLineSubject(" PO\r\nfor you \n"), "PO  for you");
  std::string longOne;
  // That is 600 bytes in UTF-8, so the cut has to count characters, not bytes.
  for (int i = 0; i < 300; ++i) longOne += "é";
  EXPECT_EQ(oneLineSubject(longOne).size(), 500u) << "250 two-byte characters";
}

}  // namespace
}  // namespace tessary::mailqueue
