// Linking quotes to work orders from a phone and from the key shop, and a survey's quotes, with
// the field and key shop programs as processes on one data folder (and, built with
// QUOTELINK_ON_PG, in the shop's database).

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "field/source/twoprograms.h"
#include "shared/json/json.h"
#include "shared/operators/operators.h"
#include "shared/store/records.h"
#include "shared/web/baseports.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "tests/support/eventually.h"
#include "tests/support/tempdir.h"
#ifdef QUOTELINK_ON_PG
#include "tests/support/db.h"
#endif

namespace tessary::field {
namespace {

namespace fs = std::filesystem;
using tessary::testing::Answer;
using tessary::testing::http;

// Text that doesn't parse gives a default Value, so a broken answer shows up as a failed
// comparison in the test rather than as an exception here.
json::Value parsed(const std::string& text) { return json::parse(text).value_or(json::Value()); }

// Writes the orders, quotes and survey first, then starts the field program on them. The tests
// send requests to the programs but check the result by reading the store directly, so a right
// answer with a wrong record still fails. The key shop is started only by the test that needs it.
class QuoteLinkProcess : public testing::TwoProgramsTest {
 protected:
  void SetUp() override {
    // Must come first: the steps below write under the folder that the base class provides.
    TwoProgramsTest::SetUp();
#ifdef QUOTELINK_ON_PG
    db_.emplace();
    // Done before any record is saved or program started, so that both sides work on the same
    // database from the start.
    testing::pointAtDatabase(root_, db_->dsn());
#endif
    // Ann is the only operator on file, and the phone's writes are expected to carry her name in
    // updatedBy.
    operators::Operator ann;
    ann.id = "ann";
    ann.name = "Ann Lee";
    ann.rv = testing::pinPart("246810");
    operators::OpFile f;
    f.users = {ann};
    save("zuriredu/operators.json", operators::encodeFile(f));
    save("systems/acme.json", R"({"id":"acme","customer":"Acme"})");
    save("systems/zeta.json", R"({"id":"zeta","customer":"Zeta"})");
    save("zuriredu/orders/o1001.json", R"({"id":"o1001","no":"1001","systemId":"acme","status":"new"})");
    // This order's number is a JSON number while the others are strings; the first test checks
    // that a linked quote takes over the type as well as the value.
    save("zuriredu/orders/o1002.json", R"({"id":"o1002","no":1002,"systemId":"acme","status":"new"})");
    save("zuriredu/orders/o2001.json", R"({"id":"o2001","no":"2001","systemId":"zeta","status":"new"})");
    save("zuriredu/orders/o3001.json",
         R"({"id":"o3001","no":"3001","systemId":"","cust":{"name":"ÉCOLE Café"},"status":"new"})");
    // Q-26-1 is the quote most cases move around: a draft for acme with no order yet, so it fits
    // o1001 and o1002 but not zeta's o2001.
    save("zuriredu/quotes/Q-26-1.json", R"({"id":"Q-26-1","no":"Q-26-1","status":"draft","systemId":"acme"})");
    // fromOrder marks a quote made from a work order, which makes linking it to another order a
    // refusal.
    save("zuriredu/quotes/Q-26-2.json", R"({"id":"Q-26-2","status":"sent","systemId":"acme","fromOrder":"o1001"})");
    // Has no systemId, so it can match o3001 only by customer name, and only if spaces at the ends
    // and upper or lower case, accented letters included, are ignored.
    save("zuriredu/quotes/Q-26-3.json", R"({"id":"Q-26-3","status":"draft","cust":{"name":"  école café "}})");
    // A name of spaces only has to count as no customer at all.
    save("zuriredu/quotes/Q-26-4.json", R"({"id":"Q-26-4","status":"draft","cust":{"name":"  "}})");
    std::string ten;
    // Makes eleven quotes but lists only the first ten, Q-26-11 to Q-26-20, in the survey. Q-26-21
    // stays on file as the one too many.
    for (int i = 11; i <= 21; ++i) {
      std::string id = "Q-26-" + std::to_string(i);
      save("zuriredu/quotes/" + id + ".json", R"({"id":")" + id + R"(","status":"draft","systemId":"acme"})");
      if (i <= 20) ten += std::string(ten.empty() ? "" : ",") + "\"" + id + "\"";
    }
    save("rovarin/surveys/svten001.json", R"({"id":"svten001","orderId":"o1001","quotes":[)" + ten + "]}");
    // The program starts last, when all records are in place. The macro stops SetUp if the start
    // fails, since a fatal failure in a called function doesn't end its caller.
    ASSERT_NO_FATAL_FAILURE(both_.startField(root_));
  }
  // Both programs are let go before the base class cleans up, so neither is still working on the
  // data folder at that point.
  void TearDown() override {
    shop_.reset();
    both_ = {};
    TwoProgramsTest::TearDown();
  }
  // Can be called again after shop_.reset(), which the sign-in part relies on to start the shop
  // with a new operators file.
  void startShop() {
    // The shop keeps its own settings but is pointed at the field program's data folder; without
    // this the two wouldn't see the same quotes.
    tessary::testing::writeFile(root_ / "appdata/TessaryBitwell/settings.json",
                                R"({"dataDir": ")" + (root_ / "data").string() + "\"}");
    int base = web::baseport::kKeyShop;
    // The program takes an offset from its base port, not a port. With a base of 9000 and 9203
    // free, 203 is passed. The search starts 200 above the base.
    shop_ = std::make_unique<tessary::testing::Program>(
        root_, tessary::testing::freePortAbove(base + 200) - base, std::vector<std::string>{}, KEYSHOP_PROGRAM, base);
    ASSERT_TRUE(shop_->waitReady());
  }
  Answer link(const std::string& body) const { return both_.phone("/api/quote/link", "POST", body); }
  // With an empty cookie no Cookie header is sent at all, which stands for a desk where nobody has
  // signed in.
  Answer shopLink(const std::string& body, const std::string& cookie = "") const {
    tessary::testing::Call c{.method = "POST", .target = "/api/quote/link", .headers = {{"X-WDL", "1"}}, .body = body};
    if (!cookie.empty()) c.headers["Cookie"] = cookie;
    return http(shop_->port(), c);
  }
  // The revision of one record. Comparing it before and after a request shows whether the quote
  // was written, even if the content came out the same.
  std::string rev(const std::string& id) const { return store::RevOf(dir(), store::Quotes, id); }
  json::Value quote(const std::string& id) const { return parsed(store::Get(dir(), store::Quotes, id).value_or("")); }
  // Empty both for a quote without history and for a last entry without a note.
  static std::string lastNote(const json::Value& q) {
    const json::Value& h = q["history"];
    return h.isArray() && h.size() > 0 ? h.at(h.size() - 1).memberText("note") : "";
  }

#ifdef QUOTELINK_ON_PG
  // Declared before the programs and so destroyed after them: members go in reverse order, and the
  // database has to outlast whatever is connected to it.
  std::optional<tessary::testing::TempDatabase> db_;
#endif
  testing::Office both_;
  std::unique_ptr<tessary::testing::Program> shop_;
};

// The cases run in order on the same records, and later ones build on the link left by earlier
// ones. The "was #1001" note needs the case before it, and the last case unlinks the #1002 set in
// the fourth.
TEST_F(QuoteLinkProcess, ThePhoneLinksQuotesToWorkOrders) {
  struct Case {
    std::string body;
    int status;
    std::string error, note;  // note: the quote's last history note after a write; "" = nothing written
  };
  // The padded bodies test the size limit from both sides. Without the padding they are 42 and 37
  // bytes long, so the totals are 4097, which is refused, and 4096, which still goes through.
  const Case cases[] = {
      {R"({"id":"Q-26-1","orderId":""})", 200, "", ""},  // unlinking an unlinked quote
      {R"({"id":"Q-26-1","orderId":" o1001 "})", 200, "", "Linked to work order #1001"},
      {R"({"id":"Q-26-1","orderId":"o1001"})", 200, "", ""},  // already linked
      {R"({"id":"Q-26-1","orderId":"o1002"})", 200, "", "Linked to work order #1002 (was #1001)"},
      {R"({"id":"Q-26-2","orderId":"o1002"})", 409, "This quote was made for a work order - it's already linked to it.", ""},
      {R"({"id":"Q-26-1","orderId":"o2001"})", 409, "That work order is for a different customer than the quote.", ""},
      {R"({"id":"Q-26-1","orderId":"o3001"})", 409, "That work order is for a different customer than the quote.", ""},
      {R"({"id":"Q-26-3","orderId":"o3001"})", 200, "", "Linked to work order #3001"},
      {R"({"id":"Q-26-4","orderId":"o3001"})", 409, "Pick the customer on the quote first.", ""},
      {R"({"id":"Q-26-1","orderId":"o9999"})", 409, "That work order isn't on file any more.", ""},
      {R"({"id":"Q9","orderId":"o1001"})", 409, "bad quote number", ""},
      {R"({"id":"Q-26-1"})", 400, "bad request", ""},
      {R"({"id":"Q-26-1","orderId":"o1001","pad":")" + std::string(4097 - 42, 'x') + R"("})", 400, "bad request", ""},
      {R"({"id":"Q-26-1","orderId":"","pad":")" + std::string(4096 - 37, 'x') + R"("})", 200, "",
       "Unlinked from work order #1002"},
  };
  for (const Case& c : cases) {
    // Cuts the quote's id out of the body text: the searched piece is 6 characters long, and the
    // id ends at the next quotation mark. Each body must therefore write "id":" without spaces.
    std::size_t at = c.body.find("\"id\":\"") + 6;
    std::string id = c.body.substr(at, c.body.find('"', at) - at);
    std::string before = rev(id);
    Answer a = link(c.body);
    std::string what = c.body.substr(0, 60) + " (" + std::to_string(c.body.size()) + " bytes)";
    ASSERT_EQ(a.status, c.status) << what << ": " << a.body;
    if (!c.error.empty()) {
      EXPECT_EQ(parsed(a.body).memberText("error"), c.error) << what;
    }
    // Covers refusals and also requests answered 200 that change nothing, such as linking to the
    // same order twice. Neither may touch the record.
    if (c.note.empty()) {
      EXPECT_EQ(rev(id), before) << what << ": nothing written";
      continue;
    }
    json::Value answer = parsed(a.body), stored = quote(id);
    EXPECT_EQ(lastNote(stored), c.note) << what;
    EXPECT_EQ(stored.memberText("updatedBy"), "Ann Lee") << what;
    EXPECT_EQ(json::encode(answer["quote"]), json::encode(stored)) << what;
    // The rev in the answer is the stamp of the whole quotes collection, not the revision of this
    // one quote that rev() reads.
    EXPECT_EQ(answer.memberText("rev"), store::Stamp(dir(), store::Quotes)) << what;
  }
  // The number keeps the work order's JSON type; unlinking removes both.
  EXPECT_TRUE(quote("Q-26-1").find("orderNo") == nullptr);
  // The last case left Q-26-1 unlinked, so it's linked again to o1002, the order with the numeric
  // number.
  ASSERT_EQ(link(R"({"id":"Q-26-1","orderId":"o1002"})").status, 200);
  EXPECT_TRUE(quote("Q-26-1")["orderNo"].isNumber());
  EXPECT_EQ(quote("Q-26-3")["orderNo"].str(), "3001");
  EXPECT_EQ(both_.phone("/api/quote/link").status, 405);
#ifdef QUOTELINK_ON_PG
  EXPECT_FALSE(fs::exists(root_ / "data" / "zuriredu" / "quotes")) << "the quotes live in the database";
#endif
}

// Each case changes the link (o1001, o1002, none, o1001), because a request that changes nothing
// writes nothing and would leave the previous name in updatedBy.
TEST_F(QuoteLinkProcess, TheKeyShopNamesWhoLinked) {
  ASSERT_NO_FATAL_FAILURE(startShop());
  std::string cut(130, 'x');
  // Replaces two bytes with one two-byte character: 130 bytes, but 129 characters. The expected
  // name is 120 characters, é and 119 x, which is 121 bytes; a cut by bytes would lose one x. The
  // "(key shop)" ending falls beyond the cut.
  cut.replace(0, 2, "é");  // a character of two bytes at the front: the cut counts characters
  struct Case {
    std::string order, by, who;
  };
  const Case cases[] = {
      {"o1001", "KEY SHOP", "Key shop"},
      {"o1002", "   ", "Key shop"},
      {"", "Sam", "Sam (key shop)"},
      {"o1001", cut, "é" + std::string(119, 'x')},
  };
  for (const Case& c : cases) {
    json::Value body = json::Value::newObject();
    body.set("id", "Q-26-1");
    body.set("orderId", c.order);
    body.set("by", c.by);
    Answer a = shopLink(json::encode(body));
    ASSERT_EQ(a.status, 200) << c.by << ": " << a.body;
    json::Value q = quote("Q-26-1");
    EXPECT_EQ(q.memberText("updatedBy"), c.who) << c.by;
    EXPECT_EQ(q["history"].at(q["history"].size() - 1).memberText("by"), c.who) << c.by;
  }
  Answer bad = shopLink(R"({"id":"Q-26-2","orderId":"o1002","by":"Sam"})");
  EXPECT_EQ(bad.status, 409);
  EXPECT_EQ(parsed(bad.body).memberText("error"), "This quote was made for a work order - it's already linked to it.");
  // The padding takes this body to 4113 bytes, over the same 4096 limit as on the phone.
  EXPECT_EQ(shopLink(R"({"id":"Q-26-1","orderId":"o1002","by":"Sam","pad":")" + std::string(4060, 'x') + "\"}").status,
            400);

  // Signed in at the desk, the desk's name stands, whatever the body says.
  operators::Operator ann, sam;
  ann.id = "ann", ann.name = "Ann Lee", ann.rv = testing::pinPart("246810");
  sam.id = "sam", sam.name = "Sam", sam.bw = testing::pinPart("1357");
  operators::OpFile f;
  f.users = {ann, sam};
  save("zuriredu/operators.json", operators::encodeFile(f));
  // The shop is started afresh, so it comes up with Sam already in the operators file.
  shop_.reset();
  ASSERT_NO_FATAL_FAILURE(startShop());
  Answer in = http(shop_->port(), {.method = "POST",
                                   .target = "/api/bw/login",
                                   .headers = {{"X-WDL", "1"}},
                                   .body = R"({"name":"Sam","pin":"1357"})"});
  ASSERT_EQ(in.status, 200) << in.body;
  // Keeps only the name=value part before the first semicolon; the attributes after it don't
  // belong in a Cookie header.
  std::string cookie = in.header("set-cookie").substr(0, in.header("set-cookie").find(';'));
  // The link is still at o1001 here, so moving it to o1002 causes a write and the name can be
  // checked.
  Answer a = shopLink(R"({"id":"Q-26-1","orderId":"o1002","by":"Mallory"})", cookie);
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(quote("Q-26-1").memberText("updatedBy"), "Sam (key shop)");
}

// The full survey has to be tried first: once a quote is removed there is room for another. The
// mixed spellings ID, Remove and aDD check that member names are matched whatever their case.
TEST_F(QuoteLinkProcess, ASurveysQuotes) {
  auto post = [&](const std::string& body) { return both_.phone("/api/survey/quotes", "POST", body); };
  auto stored = [&] { return parsed(store::Get(dir(), store::Surveys, "svten001").value_or("")); };
  std::string ten = json::encode(stored()["quotes"]);
  Answer a = post(R"({"id":"svten001","add":"Q-26-21"})");
  ASSERT_EQ(a.status, 200) << a.body;
  // A full survey isn't an error: the answer is 200 with the list unchanged.
  EXPECT_EQ(json::encode(parsed(a.body)["quotes"]), ten) << "a survey takes 10 quotes";
  a = post(R"({"ID":"svten001","Remove":"Q-26-11"})");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(parsed(a.body)["quotes"].size(), 9u);
  // A removed quote is remembered in quotesOff as well as dropped from the list.
  EXPECT_EQ(json::encode(stored()["quotesOff"]), R"(["Q-26-11"])");
  a = post(R"({"id":"svten001","aDD":"Q-26-11"})");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_TRUE(stored()["quotesOff"].isNull()) << "added by hand: out of quotesOff, removed when empty";
  struct Case {
    std::string body;
    int status;
    std::string error;
  };
  // The survey is full again here, yet Q-26-99 gets a 409 and not the quiet 200 from above, so a
  // quote that isn't on file is reported even when there would be no room for it.
  const Case cases[] = {
      {R"({"id":"svten001","add":"Q-26-99"})", 409, "Quote Q-26-99 isn't at the office yet - save it first."},
      {R"({"id":"nosuch01","add":"Q-26-21"})", 409, "This survey isn't in the data folder."},
      {R"({"id":"SV","add":"Q-26-21"})", 409, "bad survey"},
      {R"({"id":"svten001","remove":"X-1"})", 409, "bad quote number"},
      {R"([1])", 400, "bad request"},
  };
  for (const Case& c : cases) {
    Answer r = post(c.body);
    EXPECT_EQ(r.status, c.status) << c.body << ": " << r.body;
    EXPECT_EQ(parsed(r.body).memberText("error"), c.error) << c.body;
  }
  EXPECT_EQ(both_.phone("/api/survey/quotes").status, 400);
}

// Two field programs on one data folder, each with its quote loop: every accepted quote gets one
// work order, however the two passes meet.
TEST_F(QuoteLinkProcess, TwoLoopsMakeOneWorkOrderPerQuote) {
  constexpr int kQuotes = 10;
  // The start date lies far before the acceptance time written below, so all ten quotes count as
  // accepted since then.
  save("zuriredu/quoteauto.json", R"({"since":"2020-01-01T00:00:00.000Z"})");
  std::string at = timefmt::formatUtcMillis(tessary::now() - std::chrono::minutes(1));
  for (int i = 0; i < kQuotes; ++i) {
    std::string id = "Q-26-" + std::to_string(500 + i);
    save("zuriredu/quotes/" + id + ".json", R"({"id":")" + id + R"(","status":"accepted","title":"Rekey","history":[{"at":")" +
                                                at + R"(","status":"accepted"}]})");
  }
  tessary::testing::TempDir other;
  // The second program gets its own root and settings but the first one's data folder, so the two
  // share nothing but the records.
  tessary::testing::prepareRoot(other.path());
  fs::create_directories(other.path() / "appdata" / "TessaryRovarin");
  tessary::testing::writeFile(other.path() / "appdata/TessaryRovarin/field.json",
                              R"({"dataDir":")" + (root_ / "data").string() + R"("})");
  // Declared after the folder it runs in, so it's destroyed first. As in startShop, the port is
  // passed as an offset from the base.
  testing::FieldProgram second(FIELD_PROGRAM, other.path(),
                               tessary::testing::freePortAbove(testing::FieldProgram::kBasePort) - testing::FieldProgram::kBasePort,
                               {"--background"});
  ASSERT_TRUE(second.waitReady());
  // Counts the orders that name this quote. A list that can't be read counts as none, which then
  // fails the check for exactly one.
  auto made = [&](const std::string& qid) {
    int n = 0;
    for (const store::Rec& r : store::List(dir(), store::Orders).value_or(std::vector<store::Rec>{}))
      n += parsed(r.Data).memberText("quoteId") == qid;
    return n;
  };
  // An autoWO object on the quote is the sign that a loop has dealt with it. Orders are counted
  // only once all ten have it; an earlier count could find 0 for a quote still waiting.
  bool all = tessary::testing::eventually(
      [&] {
        for (int i = 0; i < kQuotes; ++i)
          if (!quote("Q-26-" + std::to_string(500 + i))["autoWO"].isObject()) return false;
        return true;
      },
      std::chrono::seconds(60));
  ASSERT_TRUE(all) << "the loops handled every quote";
  // 0 would mean a quote marked as handled without an order, 2 that both loops made one.
  for (int i = 0; i < kQuotes; ++i) EXPECT_EQ(made("Q-26-" + std::to_string(500 + i)), 1) << 500 + i;
}

}  // namespace
}  // namespace tessary::field
