// The emergency service authorization routes in process on a data folder: the signatures a save
// keeps, the date and the clipped texts, the program's own check of the order, forms that can't be
// read, and the PDF blank and filled.

#include "shared/jobforms/emauth.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shared/core/base64.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/core/utf8.h"
#include "shared/pdf/testsupport.h"
#include "shared/store/coll.h"
#include "shared/store/files.h"
#include "shared/store/records.h"
#include "tests/support/inprocess.h"
#include "tests/support/tempdir.h"

namespace tessary::jobforms {
namespace {

namespace pt = pdf::testing;

// A file that can't be opened reads as "", so comparisons of before and after mean something only
// once the file exists.
std::string fileOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A PNG data URL of exactly n characters (a real picture, padded with bytes after it, base64
// without its padding).
std::string pngURL(std::size_t n) {
  const std::string prefix = "data:image/png;base64,";
  std::string bytes = pt::makePng(40, 20, true);
  std::size_t chars = n - prefix.size();
  // Four base64 characters carry three bytes, and a remainder of 2 or 3 carries one or two more.
  // For n = 700000 the 22-character prefix leaves 699978, which is 174994 groups and 2 over, so
  // 524983 bytes. A remainder of 1 can't occur in unpadded base64, and the length check below
  // would report it.
  std::size_t want = chars / 4 * 3 + (chars % 4 ? chars % 4 - 1 : 0);
  // The zeros land behind the picture's own data; an n too small for the picture would cut it
  // instead.
  bytes.resize(want, '\0');
  std::string url = prefix + codec::base64Encode(bytes, codec::Base64::RawStd);
  EXPECT_EQ(url.size(), n);
  return url;
}

json::Value sig(std::string image) {
  json::Value s = json::Value::newObject();
  s.set("image", std::move(image));
  return s;
}

// Asks pdfinfo for the count; -1 means its output had no "Pages:" line, which fails any comparison
// with a real count.
int pages(const std::string& pdf) {
  auto run = pt::runOn(pdf, {"pdfinfo"});
  auto at = run.out.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(run.out.substr(at + 6));
}

// Runs the real routes against a fresh data folder for each test, filled with three orders and one
// key system. Requests share nothing but that folder, because each one mounts its own router.
class EmAuthRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.path().string();
    // A lockout on a key system whose signature card has the address; safe work without one.
    put(store::Orders, "oLock1",
        R"({"id":"oLock1","no":"25/1000","type":"Lockout","systemId":"SYS1","tech":"Ann Lee","notes":"Locked out of suite 4",)"
        R"("caller":{"name":"Kim Cole","phone":"555-0101"},"cust":{"addr1":"Not this one"}})");
    // The blank addr2 has to vanish from the joined address, and the order's own addr1 must lose
    // to this card.
    put(store::Systems, "SYS1",
        R"({"customer":"Fort Pine","sigCard":{"contact":{"name":"Cy Dunn","email":"cy@fort.test","addr1":"1 Gate Rd",)"
        R"("addr2":" ","city":"Pine","state":"TX","zip":"75001"}}})");
    // Has neither system nor caller, so address, phone and contact have to come from the order's
    // customer; its number is a JSON number rather than text.
    put(store::Orders, "oSafe1",
        R"({"id":"oSafe1","no":1302,"type":"Safe work","tech":"Bo Ray","cust":{"name":"Elm Co","addr1":"5 Elm St","city":"Waco",)"
        R"("phone":"555-0199","contact":"Di Fox"}})");
    // A complete order in the store, so a refusal for it comes from the program's check and not
    // from a failed lookup.
    put(store::Orders, "oOther", R"({"id":"oOther","no":"77","type":"Lockout","tech":"Zed"})");
  }
  void put(const store::Coll& c, const std::string& id, const std::string& json) {
    ASSERT_TRUE(store::Put(dir_, c, id, json, store::AnyRev)) << id;
  }

  web::Handler mount() {
    // The returned handler shares ownership of the router, which would otherwise be gone before
    // the request is served.
    auto router = std::make_shared<web::Router>();
    // The person and actor callbacks answer differently on purpose, so a test can tell which of
    // the two ends up in the record.
    emAuthRoutes(*router,
                 {.dataDir = [this](const web::Request&) { return dir_; },
                  .unreachable = [](const std::string&) { return std::string(); },
                  .person = [](const web::Request&) { return std::string("Pat"); },
                  .actor = [](const web::Request&) { return std::string("Pat (dispatch)"); }},
                 [](const web::Request&, const std::string&, const std::string& id) {
                   // Only oOther is refused; the empty text lets each other order go on.
                   return std::string(id == "oOther" ? "This work order is no longer assigned to you." : "");
                 });
    return [router](web::ResponseWriter& w, web::Request& r) { router->serve(w, r); };
  }
  web::Recorder post(const json::Value& body) { return testing::callInProcess(mount(), "POST", "/api/emauth", json::encode(body)); }
  json::Value form(std::string id = "oLock1") {
    json::Value b = json::Value::newObject();
    b.set("id", std::move(id));
    b.set("custName", "Kim Cole");
    // A name the client has no say in: the saved record must carry the server's person instead.
    b.set("by", "Mallory");
    b.set("date", "2026-03-05");
    return b;
  }
  // Posts and gives back the "auth" part of the reply. A wrong status is reported but doesn't stop
  // the test, and a reply that doesn't parse gives null.
  json::Value saved(const json::Value& body) {
    auto rec = post(body);
    EXPECT_EQ(rec.status(), 200) << rec.body();
    auto v = json::parse(rec.body());
    return v ? v->get("auth") : json::Value();
  }
  std::string path(const std::string& id = "oLock1") { return store::recPath(dir_, store::EmAuths, id); }

  tessary::testing::TempDir tmp_;
  std::string dir_;
};

TEST_F(EmAuthRoutes, SignaturesAreTakenOnlyAsPNGsWithinTheSize) {
  FakeClock clock(std::chrono::system_clock::from_time_t(1772722800));
  ScopedClock scoped(clock);
  const std::string bad = "The signature didn't come through - sign again.";
  // Has the right prefix and valid base64, so only the look at the decoded bytes can turn it down.
  const std::string notPng = "data:image/png;base64," + codec::base64Encode("GIF89a then some more bytes");
  const std::string jpeg = "data:image/jpeg;base64," + codec::base64Encode(pt::makeJpeg(8, 8));
  // The first two cases hold the same real picture one character apart around kSigMax, so size
  // alone decides between them. The others fail in turn on the prefix, on the decoded bytes and on
  // the base64 itself.
  struct Case {
    std::string what, image;
    bool kept;
  } cases[] = {
      {"700,000 characters", pngURL(700000), true},
      {"700,001 characters", pngURL(700001), false},
      {"a JPEG data URL", jpeg, false},
      {"bytes that aren't a PNG", notPng, false},
      {"not base64", "data:image/png;base64,iVBOR*w0KGgo=", false},
  };
  json::Value first = form();
  // Differs from the "Kim Cole" of the later posts, so a save that went through shows in the
  // stored name.
  first.set("custName", "First");
  saved(first);
  for (const Case& c : cases) {
    // Each picture is tried in both places, since the error sentence names whose signature failed.
    for (std::string who : {"techSig", "custSig"}) {
      json::Value b = form();
      b.set(who, sig(c.image));
      // Taken right before the post, so a refused one can be shown to leave the file the same byte
      // for byte.
      const std::string was = fileOf(path());
      auto rec = post(b);
      if (c.kept) {
        ASSERT_EQ(rec.status(), 200) << c.what << " " << rec.body().substr(0, 200);
        EXPECT_EQ(emAuthLoad(dir_, "oLock1")->custName, "Kim Cole");
        EXPECT_EQ((who == "techSig" ? emAuthLoad(dir_, "oLock1")->techSig : emAuthLoad(dir_, "oLock1")->custSig)->image, c.image);
        // Puts the form back to "First" without signatures, so the customer's round can't pass on
        // what the technician's round stored.
        saved(first);
        continue;
      }
      EXPECT_EQ(rec.status(), 400) << c.what;
      std::string want = (who == "techSig" ? "Technician: " : "Customer: ") + bad;
      EXPECT_NE(rec.body().find(want), std::string::npos) << c.what << " " << rec.body();
      EXPECT_EQ(fileOf(path()), was) << c.what << ": nothing saved";
    }
  }
}

TEST_F(EmAuthRoutes, ASignatureSentBackKeepsItsFirstTimeAndOneLeftOutGoes) {
  FakeClock clock(std::chrono::system_clock::from_time_t(1772722800));
  ScopedClock scoped(clock);
  std::string tech = pngURL(400), cust = pngURL(500);
  json::Value b = form();
  b.set("techSig", sig(tech));
  b.set("custSig", sig(cust));
  json::Value first = saved(b);
  std::string at = first.get("techSig").memberText("at");
  ASSERT_FALSE(at.empty());
  // Without the jump a newly stamped time would equal the first one, and the test couldn't tell
  // kept from stamped.
  clock.advance(std::chrono::hours(3));
  json::Value again = form();
  // The same picture goes back without its `at`, and the customer's signature is left out
  // altogether.
  again.set("techSig", sig(tech));
  json::Value second = saved(again);
  EXPECT_EQ(second.get("techSig").memberText("at"), at);
  // Shows that the second save did write, so the unchanged signature time isn't just the old
  // record.
  EXPECT_NE(second.memberText("updated"), first.memberText("updated"));
  EXPECT_FALSE(second.find("custSig")) << "a save without it removes the customer's signature";
  EXPECT_FALSE(emAuthLoad(dir_, "oLock1")->custSig);
  // A new picture is stamped anew.
  json::Value other = form();
  // 404 characters against the stored 400 make it a different picture, so the match with the
  // stored one fails.
  other.set("techSig", sig(pngURL(404)));
  EXPECT_NE(saved(other).get("techSig").memberText("at"), at);
}

TEST_F(EmAuthRoutes, SaveTakesTheDayTheTextsAndThePersonAsTheServerSeesThem) {
  FakeClock clock(std::chrono::system_clock::from_time_t(1772722800));  // 2026-03-05 in the shop's zone
  ScopedClock scoped(clock);
  // Formatted from the fixed clock in the local zone, to match the day the server falls back to.
  std::string today = timefmt::formatDay(now(), timefmt::Zone::local());
  struct Case {
    std::string sent, stored;
  } days[] = {{"2026-02-30", today}, {"", today}, {"tomorrow", today}, {" 2026-02-28 ", "2026-02-28"}};
  for (const Case& c : days) {
    json::Value b = form();
    b.set("date", c.sent);
    EXPECT_EQ(saved(b).memberText("date"), c.stored) << c.sent;
  }
  std::string work;
  for (int i = 0; i < 1000; ++i) work += "ab\r\ncd";  // 5,000 code points with the CRs
  json::Value b = form();
  // Each of the 1,000 rounds keeps five code points once its carriage return is gone, so the text
  // stays over the limit. The leading letter takes two bytes but counts as one code point: a cut
  // at 4,000 bytes would leave 3,999 code points and fail the count below.
  b.set("work", "\u00e9" + work);
  b.set("dlState", std::string(40, 'T'));
  json::Value a = saved(b);
  std::string kept = a.memberText("work");
  EXPECT_EQ(kept.find('\r'), std::string::npos);
  EXPECT_EQ(text::runeCount(kept), 4000u);
  EXPECT_EQ(a.memberText("dlState").size(), 30u);
  // "Pat" is the person callback's answer; neither the actor's "Pat (dispatch)" nor the "Mallory"
  // in the body may show up.
  EXPECT_EQ(a.memberText("createdBy"), "Pat");
  EXPECT_EQ(a.memberText("by"), "Pat");
  // Number and customer weren't sent; the server fills them from the order's facts.
  EXPECT_EQ(a.memberText("orderNo"), "25/1000");
  EXPECT_EQ(a.memberText("customer"), "Fort Pine");
  // Unlike those two, the address isn't filled in from the facts, so a customer or technician can
  // clear it.
  EXPECT_EQ(a.memberText("address"), "") << "a field left out becomes empty";
}

TEST_F(EmAuthRoutes, GetGivesTheFactsTheDeclarationAndTheMail) {
  auto rec = testing::callInProcess(mount(), "GET", "/api/emauth?id=oLock1");
  ASSERT_EQ(rec.status(), 200) << rec.body();
  EXPECT_EQ(rec.headers().get("Cache-Control"), "no-store");
  auto v = json::parse(rec.body());
  ASSERT_TRUE(v);
  // Before the first save there is no form, yet the facts to fill one in are already given.
  EXPECT_TRUE(v->get("auth").isNull());
  const json::Value& info = v->get("info");
  EXPECT_EQ(info.memberText("address"), "1 Gate Rd, Pine, TX 75001") << "the signature card's, not the order's";
  EXPECT_EQ(info.memberText("work"), "Locked out of suite 4");
  EXPECT_EQ(info.memberText("phone"), "555-0101");
  // The caller's name wins over the card's contact, while the e-mail address still comes from the
  // card.
  EXPECT_EQ(info.memberText("contact"), "Kim Cole");
  EXPECT_EQ(info.memberText("email"), "cy@fort.test");
  EXPECT_TRUE(info.get("emailChoices").isNull());
  EXPECT_EQ(v->get("mail").memberText("subject"), "Authorization for Emergency Locksmith Service - Fort Pine (work order #25/1000)");
  // rfind from position 0 can match only at the start, so this tests the opening words without the
  // shop's name.
  EXPECT_EQ(v->memberText("declaration").rfind("I hereby certify that, I have full authority", 0), 0u);

  auto safe = json::parse(testing::callInProcess(mount(), "GET", "/api/emauth?id=oSafe1").body());
  ASSERT_TRUE(safe);
  // With no state or zip the town stands alone, without a trailing comma or blank.
  EXPECT_EQ(safe->get("info").memberText("address"), "5 Elm St, Waco");
  EXPECT_EQ(safe->get("info").memberText("phone"), "555-0199");
  EXPECT_EQ(safe->get("info").memberText("contact"), "Di Fox");

  EXPECT_EQ(testing::callInProcess(mount(), "GET", "/api/emauth?id=x").status(), 400);
  // No such order was put in the store, which is told apart from the id refused with 400 above.
  EXPECT_EQ(testing::callInProcess(mount(), "GET", "/api/emauth?id=oGone").status(), 404);
  EXPECT_EQ(testing::callInProcess(mount(), "DELETE", "/api/emauth?id=oLock1").status(), 405);
  EXPECT_EQ(post(json::Value::newObject()).status(), 400);
}

TEST_F(EmAuthRoutes, TheProgramsOwnCheckGuardsEveryRoute) {
  const std::string no = "This work order is no longer assigned to you.";
  // Both reading routes must ask the check themselves; the post is tried separately below.
  for (auto [method, target] : {std::pair{"GET", "/api/emauth?id=oOther"}, {"GET", "/api/emauth.pdf?id=oOther"}}) {
    auto rec = testing::callInProcess(mount(), method, target);
    EXPECT_EQ(rec.status(), 403) << target;
    EXPECT_NE(rec.body().find(no), std::string::npos) << target;
  }
  auto rec = post(form("oOther"));
  EXPECT_EQ(rec.status(), 403);
  EXPECT_NE(rec.body().find(no), std::string::npos);
  // The refusal has to come before anything is written.
  EXPECT_FALSE(std::filesystem::exists(path("oOther")));
}

TEST_F(EmAuthRoutes, AFormThatCantBeReadIsNeverReplaced) {
  // The broken file is written around the store, and no save has made the folder yet.
  std::filesystem::create_directories(std::filesystem::path(path()).parent_path());
  { std::ofstream(path(), std::ios::binary) << "{\"id\":\"oLock1\", broken"; }
  const std::string before = fileOf(path());
  const std::string said = "The authorization form couldn't be read - nothing was changed.";
  auto rec = post(form());
  EXPECT_EQ(rec.status(), 500);
  EXPECT_NE(rec.body().find(said), std::string::npos) << rec.body();
  for (const char* target : {"/api/emauth?id=oLock1", "/api/emauth.pdf?id=oLock1"}) {
    rec = testing::callInProcess(mount(), "GET", target);
    EXPECT_EQ(rec.status(), 500) << target;
    EXPECT_NE(rec.body().find(said), std::string::npos) << target;
  }
  // Called directly, as no route here reaches it; it must fail rather than start a new form
  // holding just the e-mail entry.
  EXPECT_FALSE(emAuthEmailed(dir_, "oLock1", {"a@x.test"}, "Ann"));
  // Compared once after all the attempts, so none of them may have touched the file.
  EXPECT_EQ(fileOf(path()), before);
}

TEST_F(EmAuthRoutes, PdfIsABlankFormUntilSavedAndMovesTheCustomersSignatureWhenFull) {
  auto blank = testing::callInProcess(mount(), "GET", "/api/emauth.pdf?id=oLock1");
  ASSERT_EQ(blank.status(), 200) << blank.body();
  // The slash of the order number can't stand in a file name and becomes "_".
  EXPECT_EQ(blank.headers().get("Content-Disposition"), "inline; filename=\"Emergency Service Authorization 25_1000.pdf\"");
  EXPECT_EQ(pages(blank.body()), 1);
  std::string text = pt::pdfWords(blank.body());
  for (const char* want : {"AUTHORIZATION FOR EMERGENCY LOCKSMITH SERVICE", "Work order # 25/1000", "Call type Lockout",
                           "1 Gate Rd, Pine, TX 75001", "WORK TO BE PERFORMED", "Technician's signature - Ann Lee",
                           "Customer's signature"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  // The form carries no page numbers, neither here nor once it runs to two pages.
  EXPECT_EQ(text.find("page"), std::string::npos) << text;

  // The shortest work text that takes the customer rows past 240: the signature block and its
  // date would still start on the first page, and must go whole to the second.
  web::Recorder full;
  // Adds one line of work at a time and stops at the first text that needs a second page, so the
  // test doesn't depend on exact row heights. The bound only ends the search should the form never
  // overflow.
  for (int lines = 1; lines < 40; ++lines) {
    json::Value b = form();
    std::string work;
    for (int i = 0; i < lines; ++i) work += "Opened the front door and the inner office door.\n";
    b.set("work", work);
    b.set("techSig", sig(pngURL(600)));
    // Both signatures are filled in, so the block that moves holds a real picture and a date.
    b.set("custSig", sig(pngURL(700)));
    saved(b);
    full = testing::callInProcess(mount(), "GET", "/api/emauth.pdf?id=oLock1&download=1");
    ASSERT_EQ(full.status(), 200);
    if (pages(full.body()) > 1) break;
  }
  EXPECT_EQ(full.headers().get("Content-Disposition").substr(0, 11), "attachment;");
  EXPECT_EQ(pages(full.body()), 2);
  std::string second = pt::pdfWords(full.body(), 2);
  EXPECT_NE(second.find("Customer's signature - Kim Cole"), std::string::npos) << second;
  EXPECT_NE(second.find("Mar 5, 2026"), std::string::npos) << second;
  // "STATE" is the label of the last customer row, printed in capitals, so its absence shows that
  // only the signature block moved.
  EXPECT_EQ(second.find("STATE"), std::string::npos) << "the customer rows stay on the first page: " << second;
  EXPECT_NE(second.find("Date"), std::string::npos) << second;
  // Together with the match on the second page, this rules out a block split or drawn twice.
  EXPECT_EQ(pt::pdfWords(full.body(), 1).find("Customer's signature"), std::string::npos);
  EXPECT_EQ(pt::pdfWords(full.body()).find("page"), std::string::npos);
}

TEST_F(EmAuthRoutes, APictureWithAPNGHeadThatDoesntDecodeIsLeftOutOfThePdf) {
  // The eight-byte PNG head is enough for emAuthSigIn, but the 64 bytes after it are no picture,
  // so the failure shows up only when the PDF is drawn.
  std::string broken = "data:image/png;base64," + codec::base64Encode(std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, 'x'));
  json::Value b = form();
  b.set("techSig", sig(broken));
  ASSERT_EQ(saved(b).get("techSig").memberText("image"), broken) << "taken on its header and size";
  auto rec = testing::callInProcess(mount(), "GET", "/api/emauth.pdf?id=oLock1");
  ASSERT_EQ(rec.status(), 200) << rec.body();
  // The line's caption still prints. Its name comes from the order, since the form has none, and
  // its date from the form.
  EXPECT_NE(pt::pdfWords(rec.body()).find("Technician's signature - Ann Lee - Mar 5, 2026"), std::string::npos);
}

TEST(EmAuthPDFName, NoForbiddenCharacters) {
  EXPECT_EQ(emAuthPDFName("25-1000"), "Emergency Service Authorization 25-1000.pdf");
  EXPECT_EQ(emAuthPDFName("25/1000"), "Emergency Service Authorization 25_1000.pdf");
  // The tab stands for the control characters below 32; each forbidden character becomes its own
  // "_".
  EXPECT_EQ(emAuthPDFName("a\\b:c*d?e\"f<g>h|i\tj"), "Emergency Service Authorization a_b_c_d_e_f_g_h_i_j.pdf");
  // Without a number the blank before it is trimmed away, so none is left before ".pdf".
  EXPECT_EQ(emAuthPDFName(""), "Emergency Service Authorization.pdf");
}

}  // namespace
}  // namespace tessary::jobforms
