// Answer keys and links of quotes, and the e-mail bodies made around them: the key kept on the
// record (made once, never replaced, written only over the revision read), the address, the
// reasons for no buttons, the sign-off split and the HTML body against golden files.

#include "shared/quotes/respond.h"

#include <fstream>
#include <sstream>
#include <thread>

#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/quotes/quotemail.h"
#include "shared/quotes/testsupport.h"
#include "shared/records/recordfile.h"
#include "shared/store/records.h"
#include "tests/support/forked.h"

namespace tessary::quotes {
namespace {

// The fixture writes quotes straight into the store, so each test decides exactly which members a
// record starts with.
class QuoteKey : public testing::DataDirTest {
 protected:
  // `more` is pasted in raw before the closing brace, so it must begin with a comma and hold whole
  // JSON members, such as `,"n":0`. Calling this again for the same id puts the plain record back,
  // without any key it had gained.
  void putQuote(const std::string& id, const std::string& more = "") {
    std::string text = R"({"id":")" + id + R"(","no":")" + id + R"(","status":"sent","updated":"2026-01-02T03:04:05.000Z")";
    ASSERT_TRUE(store::Write(dir_, store::Quotes, id, text + more + "}"));
  }
  // A record that is missing or doesn't parse comes back as a default Value, so a test fails on
  // its comparison and not on an empty optional.
  json::Value stored(const std::string& id) const {
    return json::parse(store::Get(dir_, store::Quotes, id).value_or("")).value_or(json::Value());
  }
};

TEST_F(QuoteKey, MadeOnceAndKeptWhileValid) {
  // The clock is held still so that respondMade can be compared to the millisecond.
  FakeClock clock(timefmt::parseRfc3339("2026-03-01T14:05:09.123Z").value());
  ScopedClock held(clock);
  // Two different refusals: "Q-x" fails on its form, while "Q-26-7" is well formed but was not
  // stored.
  EXPECT_EQ(quoteRespondKey(dir_, "Q-x").error().message(), "bad quote number");
  EXPECT_EQ(quoteRespondKey(dir_, "Q-26-7").error().message(), "Quote Q-26-7 was not found.");

  putQuote("Q-26-1");
  auto made = quoteRespondKey(dir_, "Q-26-1");
  ASSERT_TRUE(made) << made.error().message();
  EXPECT_TRUE(quoteKeyRe(*made));
  json::Value q = stored("Q-26-1");
  EXPECT_EQ(q["respondKey"].str(), *made);
  EXPECT_EQ(q["respondMade"].str(), "2026-03-01T14:05:09.123Z");
  EXPECT_EQ(q["updated"].str(), "2026-01-02T03:04:05.000Z") << "a key is no change of the quote";

  // The revision is taken before the second call, and the hour's advance would give a rewritten
  // key a different moment. The same key and the same revision together show that nothing was
  // written.
  auto rev = store::GetRev(dir_, store::Quotes, "Q-26-1")->second;
  clock.advance(std::chrono::hours(1));
  EXPECT_EQ(quoteRespondKey(dir_, "Q-26-1").value(), *made);
  EXPECT_EQ(store::GetRev(dir_, store::Quotes, "Q-26-1")->second, rev) << "a valid key is returned without a write";

  // A key of the wrong form is replaced, with a new moment.
  for (std::string bad : {std::string(31, 'a'), std::string(31, 'a') + "+"}) {
    // The first bad key is one character short; the second has the right 32 but ends in a
    // character that isn't allowed. Storing the quote anew gives the second pass a bad key again
    // instead of the good one just made.
    putQuote("Q-26-2", R"(,"respondKey":")" + bad + R"(","respondMade":"old")");
    auto fresh = quoteRespondKey(dir_, "Q-26-2");
    ASSERT_TRUE(fresh);
    EXPECT_NE(*fresh, bad);
    EXPECT_TRUE(quoteKeyRe(*fresh));
    // 14:05 plus the hour advanced above is 15:05, so the stored "old" was replaced along with the
    // key.
    EXPECT_EQ(stored("Q-26-2")["respondMade"].str(), "2026-03-01T15:05:09.123Z") << bad;
  }
}

// Another program changes the quotes while this one gives them keys: its writes (made over the
// revision it read) all stay, and every quote ends with one valid key. Rounds of a few quotes each,
// so that the other program comes back to each quote often while its key is being made.
TEST_F(QuoteKey, AWriterInBetweenKeepsItsChange) {
  // Each quote gets 30 increments from the other program. Ids are round * 100 + i, so round 0 uses
  // Q-1 to Q-8 and round 5 uses Q-501 to Q-508; with at most 8 quotes a round they don't overlap.
  constexpr int kRounds = 6, kQuotes = 8, kPasses = 30;
  for (int round = 0; round < kRounds; ++round) {
    auto idOf = [&](int i) { return "Q-" + std::to_string(round * 100 + i); };
    for (int i = 1; i <= kQuotes; ++i) putQuote(idOf(i), R"(,"n":0)");
    tessary::testing::Forked other([&] {
      for (int pass = 1; pass <= kPasses; ++pass) {
        for (int i = 1; i <= kQuotes; ++i) {
          // On a conflict the quote is read again and the increment made on the fresh record,
          // which by then may hold the key. A pass therefore counts exactly once per quote, and
          // the key isn't overwritten by an older copy.
          for (;;) {
            auto got = store::GetRev(dir_, store::Quotes, idOf(i));
            // The return values tell the failures apart at wait(): 2 for a failed read, 3 for a
            // write that failed for something other than a conflict.
            if (!got) return 2;
            json::Value q = json::parse(got->first).value();
            q.set("n", q["n"].asInt().value_or(0) + 1);
            auto w = records::qPutIf(dir_, store::Quotes, idOf(i), q, got->second);
            if (w) break;
            if (!w.error().is(ErrConflict)) return 3;
          }
        }
      }
      return 0;
    });
    // Keys only once the other program is at work.
    while (stored(idOf(kQuotes))["n"].asInt().value_or(0) < 1) std::this_thread::yield();
    // One slot more than there are quotes, because the ids count from 1 and slot 0 stays unused.
    std::vector<std::string> keys(kQuotes + 1);
    // The first run notes the keys, the second asks for them again and must get the same ones,
    // whatever the other program wrote in the meantime.
    for (int again = 0; again < 2; ++again)
      for (int i = 1; i <= kQuotes; ++i) {
        auto k = quoteRespondKey(dir_, idOf(i));
        ASSERT_TRUE(k) << k.error().message();
        if (again == 0) keys[i] = *k;
        EXPECT_EQ(*k, keys[i]) << "a stored key is never replaced";
      }
    // The other program must have ended before the counts are read, or n could still be short of
    // 30.
    ASSERT_EQ(other.wait(), 0);
    for (int i = 1; i <= kQuotes; ++i) {
      json::Value q = stored(idOf(i));
      // The fallback of -1 makes a lost "n" fail as well, since it can't equal the number of
      // passes.
      ASSERT_EQ(q["n"].asInt().value_or(-1), kPasses) << idOf(i) << ": the other program's change was lost";
      EXPECT_EQ(q["respondKey"].str(), keys[i]);
    }
  }
}

TEST(QuoteLink, AddressOnlyFromAnHttpsBase) {
  std::string key(32, 'k');
  std::string want = "https://x/q/Q-26-1042/" + key;
  // A trailing slash on the base and blanks around it make no difference: both forms give one
  // slash before "q".
  EXPECT_EQ(quoteRespondURL("https://x/", "Q-26-1042", key), want);
  EXPECT_EQ(quoteRespondURL("  https://x ", "Q-26-1042", key), want);
  // Each row spoils one thing only: a blank base, http, a base without a host, a quote number with
  // too many digits, a key of 31 characters, and a key of 32 with a plus sign. Each must give an
  // empty address.
  for (auto [base, id, k] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"   ", "Q-26-1042", key},
           {"http://x/", "Q-26-1042", key},
           {"https://", "Q-26-1042", key},
           {"https://x/", "Q-26-10420000", key},
           {"https://x/", "Q-26-1042", key.substr(1)},
           {"https://x/", "Q-26-1042", key.substr(1) + "+"}})
    EXPECT_EQ(quoteRespondURL(base, id, k), "") << base << " " << id << " " << k;
}

TEST(QuoteLink, ReasonsForNoButtonsInOrder) {
  // The clock starts at 23:59:59 local time on March 1, the last second of the Valid until day.
  // Moving it one second on to midnight makes the quote past its date.
  auto march2 = timefmt::midnight(2026, 3, 2, timefmt::Zone::local()).value();
  FakeClock clock(march2 - std::chrono::seconds(1));
  ScopedClock held(clock);
  auto q = [](std::string status, std::string until = "2026-03-01") {
    return json::parse(R"({"status":")" + status + R"(","validUntil":")" + until + "\"}").value();
  };
  const std::string on = "https://x/";
  const std::string setup =
      "No Accept / Decline buttons: turn on Customer quote links on the Tessary Rovarin Setup page (version 1.96 or "
      "later) on the office PC.";
  EXPECT_EQ(quoteButtonsWhy(q("sent"), on), "") << "open all day on March 1";
  EXPECT_EQ(quoteButtonsWhy(q("sent"), " "), setup);
  EXPECT_EQ(quoteButtonsWhy(q("sent"), "http://x/"), setup);
  // The base is empty here too, yet the answer is about the status: an accepted quote is reported
  // before a missing link setup.
  EXPECT_EQ(quoteButtonsWhy(q("accepted"), ""), "This quote is already accepted - it goes without Accept / Decline buttons.");
  EXPECT_EQ(quoteButtonsWhy(q("declined"), on), "This quote was declined - it goes without Accept / Decline buttons.");
  EXPECT_EQ(quoteButtonsWhy(q("cancel"), on), "This quote is cancelled.");
  clock.set(march2);
  // Being past the date also comes before the missing setup, as the base is empty in this call.
  EXPECT_EQ(quoteButtonsWhy(q("draft"), ""),
            "This quote is past its Valid until date - change Valid until to send it with Accept / Decline buttons.");
}

TEST(QuoteMail, SignOffSplit) {
  // Where the split falls: in the first row at "Thanks a lot", with the later "Regards," staying
  // inside the sign-off; in the third nowhere, as its thanks opens the message; in the fourth at
  // the second of two thank-you lines. The second row shows that case doesn't matter, that CRLF
  // becomes LF and that blanks are cut at the end of the body but not inside it.
  struct Case {
    std::string message, body, sign;
  } cases[] = {
      {"Hi,\n\nSee it.\nThanks a lot\nBob\n\nRegards,\nAnn", "Hi,\n\nSee it.", "Thanks a lot\nBob\n\nRegards,\nAnn"},
      {"Hi \r\n\r\nSee it.  \r\n\r\nTHANK YOU,\r\nAnn", "Hi \n\nSee it.", "THANK YOU,\nAnn"},
      {"Thanks for asking.\nHere it is.\n", "Thanks for asking.\nHere it is.", ""},
      {"Hi\n\nthank you\nthank you again\n", "Hi\n\nthank you", "thank you again\n"},
      {"Hi\n\nSincerely,\nAnn", "Hi", "Sincerely,\nAnn"},
  };
  for (const auto& c : cases) {
    auto [body, sign] = quoteSignOff(c.message);
    EXPECT_EQ(body, c.body) << c.message;
    EXPECT_EQ(sign, c.sign) << c.message;
  }
}

TEST(QuoteMail, TextLinesBeforeTheSignOff) {
  const std::string a = "https://x/q/Q-1/" + std::string(32, 'k');
  const std::string lines = "\n\nAccept or decline this quote online:\n  Accept:  " + a + "?a=accept\n  Decline: " + a +
                            "?a=decline\n";
  // Without an address the message comes back untouched, CRLF included.
  EXPECT_EQ(quoteMailText("Hello,\r\n\r\nAttached.\r\nThank you,\r\nAnn", ""), "Hello,\r\n\r\nAttached.\r\nThank you,\r\nAnn");
  // With an address the lines go between the body and the sign-off; in the next check, which has
  // no sign-off, they end the text and the message's own trailing newlines are dropped.
  EXPECT_EQ(quoteMailText("Hello,\n\nAttached.\n\nThank you,\nAnn\n", a), "Hello,\n\nAttached." + lines + "\nThank you,\nAnn\n");
  EXPECT_EQ(quoteMailText("Hello,\n\nAttached.\n\n", a), "Hello,\n\nAttached." + lines);
}

// With QUOTES_WRITE_GOLDEN set, the file is first overwritten with the given HTML, so the
// comparison then matches what was just written; check the changed files by eye. A missing file
// reads as empty text and fails the comparison. Binary mode keeps the line ends exact.
std::string golden(const std::string& name, const std::string& html) {
  std::string path = std::string(QUOTES_TESTDATA) + "/" + name;
  // The temporary stream closes at the end of this statement, so the new content is on file before
  // it is read below.
  if (getenv("QUOTES_WRITE_GOLDEN") != nullptr) std::ofstream(path, std::ios::binary) << html;
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(QuoteMail, HTMLBodies) {
  const std::string message =
      "Hello Dr.,\n\nAttached is quote Q-26-1042 for $337.35 - <Rekey> & \"more\".\nIt's good until May 4.\n\n\n"
      "Thank you,\nAnn Lee\nAcme Lock & Key";
  json::Value q = json::parse(
      R"({"no":"Q-26-1042","name":"  Rekey the clinic ","title":"x","total":33735,"validUntil":"2026-05-04"})").value();
  // The address ends in an apostrophe so that the golden file also covers how such a character is
  // written into the HTML.
  const std::string link = "https://quotes.shop.test/q/Q-26-1042/" + std::string(31, 'k') + "'";
  QuoteMailShop shop{.name = "Acme <Lock> & Key", .logoW = 249, .logoH = 83};
  std::string with = quoteMailHTML(message, q, link, shop);
  EXPECT_EQ(with, golden("mail-link-logo.html", with));
  // For this logo, 249 * 60 / 83 is exactly 180, so rounding plays no part.
  EXPECT_NE(with.find("width=\"180\" height=\"60\""), std::string::npos) << "83 px high shown 60 high, width * 60 / 83";

  json::Value noName = json::parse(R"({"no":"Q-7","title":"  First line  \nsecond","total":5})").value();
  std::string without = quoteMailHTML("Just the quote.", noName, "", QuoteMailShop{.name = "Acme"});
  EXPECT_EQ(without, golden("mail-nolink.html", without));
  // Without an address neither the button links nor the sentence explaining them may appear.
  EXPECT_EQ(without.find("?a="), std::string::npos);
  EXPECT_EQ(without.find("Each button"), std::string::npos);

  std::string broken = quoteMailHTML("Hi", q, "", QuoteMailShop{.name = "Acme", .logoW = 0, .logoH = 83});
  EXPECT_EQ(broken, golden("mail-badlogo.html", broken));

  json::Value longName = q;
  // The name has 130 characters, and 100 + 17 + 3 dots makes 120 in the result. The change from n
  // to m lets the check see exactly where the cut falls.
  longName.set("name", std::string(100, 'n') + std::string(30, 'm'));
  std::string cut = quoteMailHTML("Hi", longName, "", QuoteMailShop{.name = "Acme"});
  EXPECT_EQ(cut, golden("mail-longname.html", cut));
  EXPECT_NE(cut.find(std::string(100, 'n') + std::string(17, 'm') + "...</td>"), std::string::npos);
}

}  // namespace
}  // namespace tessary::quotes
