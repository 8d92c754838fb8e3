// Paid records on a data folder: the save's refusals in order, changes and repeats, the lock once
// the accounting exchange has the payment, taking a payment off, and the words that show a payment.

#include "shared/paid/paid.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "shared/core/base64.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/store/blobs.h"
#include "shared/store/coll.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/store/records.h"
#include "tests/support/tempdir.h"

namespace tessary::paid {
namespace {

namespace fs = std::filesystem;

// A JPEG as the phone sends it: a data URL of at least 100 bytes that begin FF D8.
std::string jpeg(size_t n = 200) {
  // After the two marker bytes the rest is filler, so these bytes pass as a picture by their start
  // and length alone: n = 99 is refused below, the default 200 is taken. n must be at least 2 for
  // the writes to b[0] and b[1].
  std::string b(n, 'x');
  b[0] = static_cast<char>(0xFF);
  b[1] = static_cast<char>(0xD8);
  return "data:image/jpeg;base64," + codec::base64Encode(b);
}

// Each test starts with a temporary folder of its own, one invoiced order W100, and a clock that
// stands at 18:00 UTC on March 5, 2026 until a test advances it.
class Paid : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.path().string();
    // The total is in cents with half a cent over. The save is expected to copy it unrounded into
    // "amount"; rounding happens only where the money is shown.
    order("W100", R"({"no":"1001","invoice":{"no":"INV-7","total":123456.5}})");
  }
  void order(const std::string& id, const std::string& json) {
    ASSERT_TRUE(store::Write(dir_, store::Orders, id, json));
  }
  // rel is a path below the exchange folder, such as "outbox/payment-W100.json"; the part before
  // the last slash is created first so the write finds its folder.
  void exchangeFile(const std::string& rel, const std::string& bytes) {
    std::string p = dir_ + "/zuriredu/quickbooks/" + rel;
    ASSERT_TRUE(store::MkdirAll(p.substr(0, p.rfind('/'))));
    ASSERT_TRUE(store::WriteFile(p, bytes));
  }
  // An empty id stands for W100, so a case names an id only when the id is what it tests. in is
  // taken by value, so filling it leaves the caller's case as it was. from is the program the
  // payment comes from, and the name is "Sam" throughout.
  Result<json::Value> save(std::string from, PaidIn in) {
    if (in.id.empty()) in.id = "W100";
    return savePaid(dir_, "Sam", from, in);
  }
  // A save that went through gives "<saved>", so an unexpected success fails as a plain text
  // difference instead of asking a good result for its error. The refusal must also be an
  // ErrConflict, the kind the routes answer with 409 and its own text.
  static std::string refusal(const Result<json::Value>& r) {
    if (r) return "<saved>";
    EXPECT_TRUE(r.error().is(ErrConflict)) << r.error().message();
    return r.error().message();
  }

  // fixed_ is built from clock_, so clock_ has to be declared first: members are constructed in
  // this order and destroyed in reverse.
  FakeClock clock_{timefmt::parseRfc3339("2026-03-05T18:00:00Z").value()};
  ScopedClock fixed_{clock_};
  tessary::testing::TempDir tmp_;
  std::string dir_;
};

TEST_F(Paid, RefusalsComeInOrder) {
  // W200's "void" is false and its case still expects the cancelled answer: the member being there
  // is what counts, not its value. W300 has no invoice at all.
  order("W200", R"({"no":"2","invoice":{"no":"9","void":false}})");
  order("W300", R"({"no":"3"})");
  ASSERT_TRUE(store::MkdirAll(dir_ + "/zuriredu/orders"));
  // Written as a plain file so that it can hold broken JSON. The save must tell an order it can't
  // read (W400) from one that isn't there (W999).
  ASSERT_TRUE(store::WriteFile(dir_ + "/zuriredu/orders/W400.json", "{broken"));
  // A case may break several rules at once, and then the answer shows which check runs first: the
  // check payment with a blank number also lacks its picture, and the number is asked for. Moving
  // a check in the save can therefore change the sentence a person gets. A number made of blanks
  // and tabs counts as none.
  struct Case {
    std::string from;
    PaidIn in;
    std::string want;
  } cases[] = {
      {"field", {.id = "W1", .method = "cash"}, "bad id"},
      {"field", {.method = "coins"}, "Pick how it was paid: check, credit card or cash."},
      {"field", {.method = "register"},
       "Register is for payments taken at the key shop's cash register - pick check, credit card or cash."},
      {"field", {.method = "check", .checkNo = "1", .photo = jpeg(99)},
       "The picture of the check couldn't be read - take it again."},
      {"field", {.method = "check", .checkNo = "1", .photo = "data:image/jpeg;base64," + codec::base64Encode("GIF89a" + std::string(200, 'x'))},
       "The picture of the check couldn't be read - take it again."},
      {"field", {.method = "check", .checkNo = "1", .photo = jpeg(kMaxCheckPhoto + 1)},
       "The picture of the check is too big."},
      {"field", {.id = "W999", .method = "cash"}, "This work order isn't in the office data folder."},
      {"field", {.id = "W400", .method = "cash"}, "This work order couldn't be read."},
      {"field", {.id = "W300", .method = "cash"}, "This work order has no invoice yet - complete it first."},
      {"field", {.id = "W200", .method = "cash"}, "This invoice was cancelled by the office."},
      {"field", {.method = "card"}, "Type the credit card confirmation #."},
      {"field", {.method = "check", .checkNo = " \t "}, "Type the check #."},
      {"field", {.method = "check", .checkNo = "1001"}, "Take a picture of the check."},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(save(c.from, c.in)), c.want) << c.want;
  // Most cases aim at W100 in the same folder, so a refused save that had still stored a record or
  // a picture would show here.
  EXPECT_FALSE(store::Has(dir_, store::Paid, "W100")) << "nothing was written";
  EXPECT_FALSE(store::HasBlob(dir_, store::CheckPhotos, "W100-check.jpg"));
}

// Follows one payment through marking, a repeated request, a locked change and an allowed change.
// The steps build on each other: the exchange file written midway has to be removed again before
// the last change can pass.
TEST_F(Paid, MarkChangeAndRepeat) {
  // The number is expected back as "1001 2002": the ends are trimmed and the tab inside becomes a
  // space.
  auto first = save("field", {.method = "check", .checkNo = " 1001\t2002 ", .photo = jpeg(), .rid = "r1"});
  ASSERT_TRUE(first) << first.error().message();
  // The whole stored text is compared, so a member added, renamed or formatted differently fails
  // here. Members stand in alphabetical order.
  EXPECT_EQ(store::Get(dir_, store::Paid, "W100").value(),
            "{\n  \"amount\": 123456.5,\n  \"at\": \"2026-03-05T18:00:00Z\",\n  \"by\": \"Sam\",\n"
            "  \"checkNo\": \"1001 2002\",\n  \"date\": \"2026-03-05\",\n  \"from\": \"field\",\n  \"history\": [\n"
            "    {\n      \"at\": \"2026-03-05T18:00:00Z\",\n      \"by\": \"Sam\",\n"
            "      \"note\": \"Marked paid: check #1001 2002\"\n    }\n  ],\n  \"id\": \"W100\",\n"
            "  \"invoiceNo\": \"INV-7\",\n  \"method\": \"check\",\n  \"orderNo\": \"1001\",\n"
            "  \"photo\": \"W100-check.jpg\",\n  \"rid\": \"r1\"\n}");
  // Taken before the repeat, to show afterwards that the stored record was not written again.
  std::string rev = store::RevOf(dir_, store::Paid, "W100");

  // The phone sends its queued request again, after the payment went to the accounting software:
  // the first answer, nothing written.
  exchangeFile("outbox/payment-W100.json", "{}");
  // 18:00 on March 5 plus 30 hours is midnight UTC on March 7, so a wrongly rewritten "at" or
  // "date" can't match the first answer by chance.
  clock_.advance(std::chrono::hours(30));
  // The repeat says cash where the first request said check, yet the first answer comes back: the
  // rid alone marks it as a repeat. That test has to come before the lock, since the exchange file
  // above would refuse any other change.
  auto again = save("field", {.method = "cash", .rid = "r1"});
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);
  EXPECT_EQ(store::RevOf(dir_, store::Paid, "W100"), rev);
  // Without the rid the same request counts as a new change and meets the lock.
  EXPECT_EQ(refusal(save("field", {.method = "cash"})),
            "Invoice INV-7 can't be changed: Its payment is being sent to your accounting software - change it in "
            "your accounting software once it's there.");
  // Lifts the lock; with the outbox file still there the change to cash would be refused.
  fs::remove(dir_ + "/zuriredu/quickbooks/outbox/payment-W100.json");

  // A change to cash keeps the first day, notes the first marking and drops the check's members.
  auto cash = save("field", {.method = "cash"});
  ASSERT_TRUE(cash);
  EXPECT_EQ((*cash)["date"].str(), "2026-03-05");
  EXPECT_EQ((*cash)["firstAt"].str(), "2026-03-05T18:00:00Z");
  EXPECT_EQ((*cash)["at"].str(), "2026-03-07T00:00:00Z");
  // find gives nullptr only if the member is gone; an empty "checkNo" left behind would fail.
  EXPECT_EQ(cash->find("checkNo"), nullptr);
  EXPECT_EQ(cash->find("photo"), nullptr);
  ASSERT_EQ((*cash)["history"].size(), 2u);
  EXPECT_EQ((*cash)["history"].at(1)["note"].str(), "Changed to: cash");
}

// Shows when a check may be saved without sending a picture: a phone needs one already stored, the
// office needs none.
TEST_F(Paid, CheckPictureKeptOrRequired) {
  ASSERT_TRUE(save("field", {.method = "check", .checkNo = "5", .photo = jpeg()}));
  auto kept = save("field", {.method = "check", .checkNo = "6", .keepPhoto = true});
  ASSERT_TRUE(kept);
  EXPECT_EQ((*kept)["photo"].str(), "W100-check.jpg");
  // The record still names W100-check.jpg, but the picture itself is gone. The phone's keepPhoto
  // is now refused, so the save must look for the stored picture and not trust the record's
  // "photo".
  ASSERT_TRUE(store::DeleteBlob(dir_, store::CheckPhotos, "W100-check.jpg"));
  EXPECT_EQ(refusal(save("field", {.method = "check", .checkNo = "6", .keepPhoto = true})),
            "Take a picture of the check.");
  auto office = save("zuriredu", {.method = "check", .checkNo = "6", .keepPhoto = true});
  ASSERT_TRUE(office) << "the office may record a check without its picture";
  EXPECT_EQ(office->find("photo"), nullptr);

  // A card payment sent with a picture keeps the picture, a text without a comma is decoded whole,
  // and the record names no picture.
  std::string bare = jpeg().substr(std::string("data:image/jpeg;base64,").size());
  // The picture was deleted above, so finding it after this save proves that the card payment
  // stored it. The record still has no "photo", because that member belongs to a check.
  auto card = save("bitwell", {.method = "card", .confirmNo = "A1", .photo = bare});
  ASSERT_TRUE(card);
  EXPECT_TRUE(store::HasBlob(dir_, store::CheckPhotos, "W100-check.jpg"));
  EXPECT_EQ(card->find("photo"), nullptr);
  EXPECT_EQ(paidText(*card), "credit card, confirmation # A1");
  // "register" is taken from this program, while the same method from "field" is refused in
  // RefusalsComeInOrder.
  auto reg = save("bitwell", {.method = "register"});
  ASSERT_TRUE(reg);
  EXPECT_EQ(paidText(*reg), "register");
  EXPECT_EQ(paidClip(std::string(100, 'b'), 80), std::string(80, 'b'));
}

TEST_F(Paid, AnUnreadableRecordIsNeverReplaced) {
  ASSERT_TRUE(store::MkdirAll(dir_ + "/zuriredu/paid"));
  // The record is cut off after its first key. Replacing it would destroy whatever can still be
  // recovered, so even the office's save has to stop.
  ASSERT_TRUE(store::WriteFile(dir_ + "/zuriredu/paid/W100.json", "{\"id\":"));
  EXPECT_EQ(refusal(save("zuriredu", {.method = "cash"})),
            "The payment stored for this invoice can't be read, so nothing was changed.");
  // Read as raw bytes, since the text can't be parsed; it must be exactly what was written.
  EXPECT_EQ(store::Read(dir_ + "/zuriredu/paid/W100.json").value(), "{\"id\":");
  // For readers the broken record counts as absent: readPaid gives nothing and allPaid leaves it
  // out.
  EXPECT_FALSE(readPaid(dir_, "W100"));
  EXPECT_EQ(allPaid(dir_).size(), 0u);
}

// paidInQB returns the reason a payment can't be changed, or "" when it can. The tests go through
// the exchange folder's outbox, then its results, in both namings.
TEST_F(Paid, LockTextsNameTheSoftware) {
  EXPECT_EQ(paidInQB(dir_, "W100", AcctNaming::Provider), "") << "no exchange files";
  // The status names a provider "odd", and the Provider naming below still says QuickBooks.
  exchangeFile("status.json", R"({"provider":"odd","lastCheckIn":"2026-03-05T10:00:00Z"})");
  // An invoice job locks the payment only if it carries one. The same file without "payment" is
  // tested next and locks nothing.
  exchangeFile("outbox/invoice-W100.json", R"({"id":"W100","payment":{"method":"cash"}})");
  EXPECT_EQ(paidInQB(dir_, "W100", AcctNaming::Provider),
            "It's being sent to QuickBooks as paid - change it in QuickBooks once it's there.");
  EXPECT_EQ(paidInQB(dir_, "W100", AcctNaming::Office),
            "It's being sent to your accounting software as paid - change it in your accounting software once "
            "it's there.");
  exchangeFile("outbox/invoice-W100.json", R"({"id":"W100"})");
  EXPECT_EQ(paidInQB(dir_, "W100", AcctNaming::Provider), "") << "an invoice job without its payment";

  // A result locks only when the payment itself was posted. A failed payment stays open to change,
  // a posted invoice says nothing of its payment, and the last row lacks its closing brace, so it
  // can't be parsed and locks nothing.
  struct Case {
    const char* file;
    const char* json;
    bool locked;
  } results[] = {
      {"results/payment-W100.json", R"({"status":"posted"})", true},
      {"results/payment-W100.json", R"({"status":"failed"})", false},
      {"results/invoice-W100.json", R"({"status":"posted"})", false},
      {"results/invoice-W100.json", R"({"status":"posted","payment":{"status":"posted"}})", true},
      {"results/invoice-W100.json", R"({"payment":{"status":"posted"})", false},
  };
  for (const Case& c : results) {
    // Clears the previous row's file, or a posted payment result would still lock the rows after
    // it. The outbox invoice left from above has no payment and doesn't disturb them.
    fs::remove_all(dir_ + "/zuriredu/quickbooks/results");
    exchangeFile(c.file, c.json);
    EXPECT_EQ(paidInQB(dir_, "W100", AcctNaming::Provider),
              c.locked ? "Its payment is already in QuickBooks - make changes in QuickBooks." : "")
        << c.file << " " << c.json;
  }
}

TEST_F(Paid, TakenOffIntoTheRemovedCopies) {
  EXPECT_EQ(undoPaid(dir_, "W100", "Ann", "wrong", AcctNaming::Office).error().message(),
            "This invoice isn't marked paid.");
  ASSERT_TRUE(save("zuriredu", {.method = "check", .checkNo = "7", .photo = jpeg()}));
  // The name and the reason come with stray white space; the removed copy is expected to hold
  // "Ann" and "bounced".
  ASSERT_TRUE(undoPaid(dir_, "W100", "Ann\n", "  bounced ", AcctNaming::Office));
  EXPECT_FALSE(store::Has(dir_, store::Paid, "W100"));
  // The copy's id carries the local time of the removal, so the time part is worked out in the
  // local zone. Where that is UTC the id is W100-20260305-180000.
  std::string stamp = "20260305-" + [] {
    auto t = timefmt::civil(tessary::now(), timefmt::Zone::local());
    char b[8];
    std::snprintf(b, sizeof b, "%02d%02d%02d", t.hour, t.minute, t.second);
    return std::string(b);
  }();
  auto removed = store::GetMap(dir_, store::PaidRemoved, "W100-" + stamp);
  ASSERT_TRUE(removed) << "W100-" << stamp;
  EXPECT_EQ((*removed)["removed"]["by"].str(), "Ann");
  EXPECT_EQ((*removed)["removed"]["reason"].str(), "bounced");
  // The picture goes with the record under the copy's id and leaves its old place, so a later
  // payment for W100 can't show the old check.
  EXPECT_TRUE(store::HasBlob(dir_, store::CheckRemoved, "W100-" + stamp + "-check.jpg"));
  EXPECT_FALSE(store::HasBlob(dir_, store::CheckPhotos, "W100-check.jpg"));
  auto fresh = save("zuriredu", {.method = "cash"});
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->find("firstAt"), nullptr) << "a later marking starts afresh";
  // The one entry is the new marking; the history of the payment taken off stays with its copy.
  EXPECT_EQ((*fresh)["history"].size(), 1u);
}

// The online card payment as the pay service writes it: a phone can't replace it, the office can,
// and the office can take it off.
TEST_F(Paid, ThePayServicesCardPaymentIsTheOfficesToChange) {
  const std::string card =
      R"({"id":"W100","method":"card","confirmNo":"Stripe rc_1","by":"Stripe","from":"Stripe online payment",)"
      R"("stripe":{"payment":"pi_1","receipt":"rc_1","amount":5000,"fee":175}})";
  // Puts the online payment back. A change that succeeds replaces it, so each attempt that needs
  // it has to start with this call.
  auto payService = [&] { ASSERT_TRUE(store::Write(dir_, store::Paid, "W100", card)); };
  payService();
  // Another card payment is refused just like cash: for a phone it is the stored payment that
  // decides, not the new method.
  for (PaidIn in : {PaidIn{.method = "cash"}, PaidIn{.method = "card", .confirmNo = "A1"}})
    EXPECT_EQ(refusal(save("field", in)), "This invoice was paid online by card - only the office can change that payment.");
  EXPECT_EQ(store::Get(dir_, store::Paid, "W100").value(), card);
  for (const char* office : {"zuriredu", "bitwell"}) {
    payService();
    auto changed = save(office, {.method = "cash"});
    ASSERT_TRUE(changed) << office << ": " << changed.error().message();
    EXPECT_EQ((*changed)["method"].str(), "cash");
  }
  payService();
  // This has to succeed before the phone's save that follows, which the online payment would
  // otherwise refuse.
  EXPECT_TRUE(undoPaid(dir_, "W100", "Ann", "refunded", AcctNaming::Office));
  // A phone's own card payment stays the phone's to correct.
  ASSERT_TRUE(save("field", {.method = "card", .confirmNo = "A1"}));
  EXPECT_TRUE(save("field", {.method = "card", .confirmNo = "A2"}));
}

// Within one second (the clock stands still): mark, take off, mark, take off keeps both payments,
// each in a copy of its own with its history, the pictures likewise.
TEST_F(Paid, TakeOffsWithinOneSecondKeepEveryCopy) {
  // With the clock still, all three removals fall on the same time stamp. A copy named by the
  // order and the time alone would overwrite the one before it.
  for (const char* no : {"11", "22", "33"}) {
    ASSERT_TRUE(save("zuriredu", {.method = "check", .checkNo = no, .photo = jpeg()}));
    ASSERT_TRUE(undoPaid(dir_, "W100", "Ann", std::string("take ") + no, AcctNaming::Office));
  }
  auto copies = store::List(dir_, store::PaidRemoved);
  ASSERT_TRUE(copies);
  // Three different numbers must be found; one overwritten copy would leave the set short.
  std::set<std::string> checks;
  for (const auto& r : *copies) {
    auto v = json::parse(r.Data).value();
    checks.insert(v["checkNo"].str());
    // The note is compared with the copy's own number, so a copy that mixed one payment's record
    // with another's history fails.
    EXPECT_EQ(v["history"].at(0).get("note").str(), "Marked paid: check #" + v["checkNo"].str()) << r.ID;
    EXPECT_TRUE(store::HasBlob(dir_, store::CheckRemoved, r.ID + "-check.jpg")) << r.ID;
  }
  EXPECT_EQ(checks, (std::set<std::string>{"11", "22", "33"}));
  EXPECT_EQ(undoPaid(dir_, "W100", "Ann", "again", AcctNaming::Office).error().message(),
            "This invoice isn't marked paid.");
}

TEST(PaidWords, TextDayAndNumbers) {
  auto rec = [](const char* json) { return json::parse(json).value(); };
  EXPECT_EQ(paidText(rec(R"({"method":"check","checkNo":""})")), "check");
  EXPECT_EQ(paidText(rec(R"({"method":"check","checkNo":"1001"})")), "check #1001");
  EXPECT_EQ(paidText(rec(R"({"method":"card"})")), "credit card");
  // A record without a method reads as cash.
  EXPECT_EQ(paidText(rec(R"({})")), "cash");
  EXPECT_EQ(paidDay(rec(R"({"date":"2026-03-05"})")), "March 5, 2026");
  // There is no month 13, so the text is returned as it stands. A date that isn't text gives "".
  EXPECT_EQ(paidDay(rec(R"({"date":"2026-13-05"})")), "2026-13-05");
  EXPECT_EQ(paidDay(rec(R"({"date":5})")), "");
  EXPECT_EQ(paidNum(rec(R"({"a":12.5,"b":"12","c":true})"), "a"), 12.5);
  // Only a JSON number counts: the text "12" gives 0, not 12, and so does true.
  EXPECT_EQ(paidNum(rec(R"({"a":12.5,"b":"12","c":true})"), "b"), 0);
  EXPECT_EQ(paidNum(rec(R"({"a":12.5,"b":"12","c":true})"), "c"), 0);
  // The leading tab and the end blanks are trimmed and \x01 becomes a space, leaving "né e"; three
  // characters of that are "né ". So é counts as one character though it is two bytes, and the cut
  // comes after the trimming, which is why the last space stays. The literal is split because
  // \x01e would be read as one escape.
  EXPECT_EQ(paidClip("\tné\x01" "e  ", 3), "né ");
  // A member of the wrong type spoils the whole request instead of being skipped, and so does a
  // body that isn't an object.
  EXPECT_FALSE(paidInFrom(rec(R"({"id":5})")));
  EXPECT_FALSE(paidInFrom(rec(R"({"keepPhoto":"yes"})")));
  EXPECT_FALSE(paidInFrom(rec(R"([1])")));
  // A null member counts as not given and an unknown one is ignored.
  auto in = paidInFrom(rec(R"({"id":"W1","method":"cash","keepPhoto":true,"note":null,"other":1})"));
  ASSERT_TRUE(in);
  EXPECT_EQ(in->id, "W1");
  EXPECT_TRUE(in->keepPhoto);
  EXPECT_TRUE(paidIDOK("a_b-9"));
  // Two characters are too few and 65 too many; a dot is refused at any length. The ids become
  // part of file names such as W100-check.jpg.
  EXPECT_FALSE(paidIDOK("ab"));
  EXPECT_FALSE(paidIDOK("a.b"));
  EXPECT_FALSE(paidIDOK(std::string(65, 'a')));
}

}  // namespace
}  // namespace tessary::paid

#include "shared/paid/stamp.h"
#include "shared/pdf/testsupport.h"

namespace tessary::paid {
namespace {

std::string stamped(const std::optional<json::Value>& rec, double total) {
  pdf::Document doc;
  doc.setCompression(false);
  doc.addPage();
  paidStampPDF(doc, {}, rec, total, 108, 80);
  return doc.output().value();
}

TEST(PaidStamp, ShowsDayAmountAndHowItWasPaid) {
  auto check = json::parse(R"({"method":"check","checkNo":"1001","date":"2026-03-05"})").value();
  // 123456.5 cents is 1234.565 dollars, shown below as $1,234.57: the half cent goes up.
  std::string pdf = stamped(check, 123456.5);
  // The lines are turned, so they are read in the order they were drawn.
  std::string text = pdf::testing::runOn(pdf, {"pdftotext", "-raw"}, {"-"}).out;
  EXPECT_NE(text.find("PAID"), std::string::npos) << text;
  EXPECT_NE(text.find("MARCH 5, 2026"), std::string::npos) << text;
  EXPECT_NE(text.find("$1,234.57 - Check #1001"), std::string::npos) << text;
  EXPECT_TRUE(pdf::testing::qpdfClean(pdf));

  // A long confirmation number shrinks the amount line to 6 points and no further.
  auto card = json::parse(R"({"method":"card","confirmNo":")" + std::string(60, '7') + R"(","date":"x"})").value();
  // The date "x" is no date and is printed as it stands; only the 60-digit number matters here.
  std::string small = stamped(card, 100);
  EXPECT_NE(small.find(" 6.00 Tf"), std::string::npos);
  EXPECT_EQ(small.find(" 5.50 Tf"), std::string::npos);
  // The totals differ, so equal output means the total was not drawn either.
  EXPECT_EQ(stamped(std::nullopt, 100), stamped(std::nullopt, 5)) << "no record, no stamp";
  EXPECT_EQ(pdf::testing::pdftotext(stamped(std::nullopt, 100)).find("PAID"), std::string::npos);
}

}  // namespace
}  // namespace tessary::paid
