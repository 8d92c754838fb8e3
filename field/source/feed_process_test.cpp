// The phones' feeds of the field program as a process, with the dispatch program on the same
// office data folder: on a shared folder, and (built with FEED_ON_PG) in the shop's database.

#include <array>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "field/source/testsupport.h"
#include "field/source/twoprograms.h"
#include "shared/json/json.h"
#include "shared/web/baseports.h"
#include "shared/store/blobs.h"
#include "shared/store/files.h"
#include "shared/store/records.h"
#include "shared/web/baseports.h"
#include "tests/support/child.h"
#include "tests/support/http.h"
#ifdef FEED_ON_PG
#include "shared/store/mount.h"
#include "tests/support/db.h"
#include "tests/support/outage.h"
#endif

namespace tessary::field {
namespace {

namespace fs = std::filesystem;
using tessary::testing::Answer;
using tessary::testing::Call;
using tessary::testing::http;

const std::string kPdf = "%PDF-1.4\n1 0 obj <<>> endobj\n";
const std::string kPng = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(40, '\1');

json::Value parsed(const std::string& text) { return json::parse(text).value_or(json::Value()); }

class FeedProcessTest : public testing::TwoProgramsTest {};

TEST_F(FeedProcessTest, PhonesGetTheirOrdersAndStampsBesideTheOffice) {
#ifdef FEED_ON_PG
  tessary::testing::TempDatabase tdb;
  testing::pointAtDatabase(root_, tdb.dsn());
#endif
  testing::Office both;
  ASSERT_NO_FATAL_FAILURE(both.startDispatch(root_));
  tessary::testing::Program& dispatch = *both.dispatch;

  struct Order {
    std::string id, text;
    bool ann;
  };
  const Order orders[] = {
      {"o26-1000", R"({ "id": "o26-1000", "no": 1000, "tech": " ann lee ", "status": "done", "p": 1.50 })",
       true},
      {"o26-1001", R"({"id":"o26-1001","no":"26-1001","tech":"Ann Lee","status":"dispatched"})", true},
      {"o26-1002", R"({"id":"o26-1002","tech":"","moreTechs":["Ann Lee"]})", false},
      {"o26-1003", R"({"id":"o26-1003","tech":"Bob","moreTechs":["ANN LEE"],"note":"caf\u00e9"})", true},
      {"o26-1004", R"({"id":"o26-1004","tech":"Bob","fromField":{"tech":"Ann Lee"}})", true},
      {"o26-1005", R"({"id":"o26-1005","tech":"Bob"})", false},
      {"o26-1006", R"({"id":"o26-1006","tech":"Ann Lee",)", false},
  };
  for (const auto& o : orders) save("zuriredu/orders/" + o.id + ".json", o.text);
  save("systems/sys1.json", R"({"id":"sys1","customer":"Deli","testKeys":{"has":true}})");
  save("systems/sys2.json", R"({"id":"sys2",)");
  save("specs.json", R"({"keyways":)");
  save("zuriredu/settings.json", R"({"techs":["Ann Lee"," Bob "],"sales":["Sue"]})");
  ASSERT_TRUE(store::PutBlob(dir(), store::SigImages, "abcdef-front.jpg", kPng));
  ASSERT_TRUE(store::PutBlob(dir(), store::SigImages, "abcdef-back.jpg", kPdf));
  ASSERT_TRUE(store::PutBlob(dir(), store::Documents, "abcdef-d1234.pdf", kPdf));

  ASSERT_NO_FATAL_FAILURE(both.startField(root_));
  // The phone names the shop's accounting software from the exchange folder's status file.
  EXPECT_EQ(json::parse(both.phone("/api/info").body).value()["acct"].str(), "");
  save("zuriredu/quickbooks/status.json", R"({"provider":"other","lastCheckIn":"2026-01-01T00:00:00Z"})");
  EXPECT_EQ(json::parse(both.phone("/api/info").body).value()["acct"].str(), "qbd");
  save("zuriredu/quickbooks/status.json", R"({"provider":"xero"})");
  EXPECT_EQ(json::parse(both.phone("/api/info").body).value()["acct"].str(), "xero");
  const int port = both.field->port();
  auto phone = [&](const std::string& target, const std::string& method = "GET", const std::string& body = "") {
    return both.phone(target, method, body);
  };

  // The snapshot: exactly her orders, by id, as stored; an invalid specs.json left out.
  Answer data = phone("/api/data");
  ASSERT_EQ(data.status, 200) << data.body;
  EXPECT_EQ(testing::topKeys(data.body),
            (std::vector<std::string>{"specsRev", "systems", "revs", "orders", "orderRevs", "surveysRev",
                                      "tech", "techs", "sales", "tasks", "tasksRev", "zurireduRoute",
                                      "routesRev", "unassigned", "offers", "tradeTo"}));
  json::Value doc = parsed(data.body);
  std::vector<std::string> ids, want;
  for (const auto& o : doc["orders"].array()) ids.push_back(o["id"].str());
  for (const auto& o : orders) {
    if (!o.ann) continue;
    want.push_back(o.id);
    EXPECT_NE(data.body.find(o.text), std::string::npos) << o.id << ": byte for byte";
  }
  EXPECT_EQ(ids, want);
  EXPECT_EQ(doc["tech"].str(), "Ann Lee");
  EXPECT_EQ(json::encode(doc["techs"]), R"(["Ann Lee","Bob"])");
  EXPECT_EQ(doc["systems"].size(), 1u);
  EXPECT_EQ(doc["specsRev"].str(), "");

  Answer revs = phone("/api/revs");
  ASSERT_EQ(revs.status, 200) << revs.body;
  EXPECT_EQ(testing::topKeys(revs.body).size(), 12u);
  json::Value stamps = parsed(revs.body);
  EXPECT_EQ(stamps["orderRevs"], doc["orderRevs"]);
  EXPECT_EQ(stamps["revs"].size(), 2u) << "the unreadable key system still has its revision";
  EXPECT_FALSE(stamps["specsRev"].str().empty());

  // An order saved at the office changes only its own entry; a key system changes revs.
  Answer put = dispatch.send(
      "PUT", "/api/order?id=o26-1001",
      R"({"rev":")" + stamps["orderRevs"]["o26-1001"].str() +
          R"(","data":{"id":"o26-1001","no":"26-1001","tech":"Ann Lee","status":"scheduled"}})");
  ASSERT_EQ(put.status, 200) << put.body;
  json::Value after = parsed(phone("/api/revs").body);
  for (const auto& [id, rev] : stamps["orderRevs"].object())
    EXPECT_EQ(after["orderRevs"][id] != rev, id == "o26-1001") << id;
  EXPECT_EQ(after["revs"], stamps["revs"]);
  Answer sys = dispatch.send("PUT", "/api/system?id=sys1",
                             R"({"rev":")" + stamps["revs"]["sys1"].str() + R"(","data":{"site":"Dock"}})");
  ASSERT_EQ(sys.status, 200) << sys.body;
  json::Value later = parsed(phone("/api/revs").body);
  EXPECT_NE(later["revs"]["sys1"], after["revs"]["sys1"]);
  EXPECT_EQ(later["revs"]["sys2"], after["revs"]["sys2"]);
  EXPECT_EQ(later["orderRevs"], after["orderRevs"]);

  // A document opens through its link without the cookie; pictures go by what they are.
  Answer link = phone("/api/link?kind=doc&id=abcdef-d1234&ext=PDF&name=Tax%20form.pdf");
  ASSERT_EQ(link.status, 200) << link.body;
  std::string url = parsed(link.body)["url"].str();
  Answer file = http(port, {.target = url});
  EXPECT_EQ(file.status, 200) << url;
  EXPECT_EQ(file.header("content-type"), "application/pdf");
  EXPECT_EQ(file.header("content-disposition"), "inline; filename=\"Tax form.pdf\"");
  EXPECT_EQ(file.body, kPdf);
  EXPECT_EQ(http(port, {.target = "/api/doc?id=abcdef-d1234&ext=pdf"}).status, 401);
  Answer png = phone("/api/image?id=abcdef-front");
  EXPECT_EQ(png.header("content-type"), "image/png");
  EXPECT_EQ(png.header("cache-control"), "private, max-age=300");
  EXPECT_EQ(phone("/api/image?id=abcdef-back").status, 415);

  // Test keys signed out on the phone are on the record the office reads.
  Answer keys = phone("/api/testkeys", "POST", R"({"id":"sys1","act":"out","order":"26-1001"})");
  ASSERT_EQ(keys.status, 200) << keys.body;
  EXPECT_EQ(parsed(keys.body)["note"].str(), "test keys signed out to Ann Lee");
  json::Value office = parsed(dispatch.get("/api/system?id=sys1").body);
  EXPECT_EQ(office["data"]["testKeys"]["out"]["by"].str(), "Ann Lee (phone)") << office.size();
  EXPECT_EQ(office["data"]["site"].str(), "Dock");

#ifdef FEED_ON_PG
  EXPECT_FALSE(fs::exists(root_ / "data" / "zuriredu" / "orders")) << "everything lives in the database";
  EXPECT_EQ(
      tessary::testing::query(tdb.dsn(), "SELECT count(*) FROM wdl_files WHERE path LIKE 'zuriredu/orders/%'")
          .at(0)
          .at(0),
      "7");
#else
  // The office folder unplugged: the two routes' own texts.
  fs::rename(root_ / "data", root_ / "away");
  Answer gone = phone("/api/data");
  EXPECT_EQ(gone.status, 503);
  EXPECT_EQ(
      parsed(gone.body)["error"].str(),
      "The office data folder can't be reached right now. Check that the office PC is on and can open the "
      "shared folder.");
  Answer goneRevs = phone("/api/revs");
  EXPECT_EQ(goneRevs.status, 503);
  EXPECT_EQ(parsed(goneRevs.body)["error"].str(), "data folder not reachable");
  fs::rename(root_ / "away", root_ / "data");
#endif

  // A locked phone opens a file only through a link it got before.
  ASSERT_EQ(phone("/api/lock", "POST", "{}").status, 200);
  Answer locked = phone("/api/doc?id=abcdef-d1234&ext=pdf");
  EXPECT_EQ(locked.status, 401);
  EXPECT_EQ(locked.body, "Sign in again in the app, then reopen this file.\n");
  EXPECT_EQ(phone(url).status, 200);
  EXPECT_EQ(phone("/api/revs").status, 401);
}

#ifdef FEED_ON_PG
// The shop database going away while a phone polls: its reads answer 503 with the database's
// sentence, never an empty list of orders, and give her orders again once it is back.
TEST_F(FeedProcessTest, DatabaseOutageIsAnsweredAsUnreachable) {
  tessary::testing::RelayedDatabase relay;
  relay.pointFolder(root_ / "data");
  testing::Office both;
  ASSERT_NO_FATAL_FAILURE(both.startDispatch(root_));
  ASSERT_EQ(both.dispatch
                ->send("PUT", "/api/order?id=o26-1", R"({"rev":"","data":{"id":"o26-1","tech":"Ann Lee"}})")
                .status,
            200);
  ASSERT_NO_FATAL_FAILURE(both.startField(root_));
  ASSERT_EQ(parsed(both.phone("/api/data").body)["orders"].size(), 1u);

  relay.cut();
  for (const std::string target : {"/api/data", "/api/revs"}) {
    Answer a = both.phone(target);
    EXPECT_EQ(a.status, 503) << target << ": " << a.body;
    EXPECT_EQ(parsed(a.body)["error"].str(), store::kDatabaseUnreachable) << target;
  }

  relay.restore();
  Answer data = both.phone("/api/data");
  ASSERT_EQ(data.status, 200) << data.body;
  EXPECT_EQ(parsed(data.body)["orders"].size(), 1u);
  Answer revs = both.phone("/api/revs");
  ASSERT_EQ(revs.status, 200) << revs.body;
  EXPECT_EQ(parsed(revs.body)["orderRevs"].size(), 1u) << revs.body;
}
#endif

#ifndef FEED_ON_PG
// Purchase orders from a phone: made in the field under the technician signed in, refused a
// reopening of one the office cancelled, and printed.
TEST_F(FeedProcessTest, PurchaseOrdersFromThePhone) {
  testing::Office office;
  ASSERT_NO_FATAL_FAILURE(office.startDispatch(root_));
  ASSERT_NO_FATAL_FAILURE(office.startField(root_));
  Answer made = office.phone("/api/po", "POST", R"({"by":"Mallory","lines":[{"text":"Strike","qty":1}]})");
  ASSERT_EQ(made.status, 200) << made.body;
  json::Value po = parsed(made.body)["pos"].at(0);
  EXPECT_EQ(po.memberText("from"), "field");
  EXPECT_EQ(po.memberText("tech"), "Ann Lee");
  EXPECT_TRUE(po.memberText("createdBy").starts_with("Ann Lee")) << po.memberText("createdBy");
  EXPECT_EQ(po["history"].at(0).memberText("note"), "Purchase order made in the field");
  const std::string id = po.memberText("id");

  Answer cancel = office.dispatch->send("POST", "/api/po", R"({"id":")" + id + R"(","base":")" +
                                                               po.memberText("updated") +
                                                               R"(","status":"cancel","lines":[{"text":"Strike","qty":1}]})");
  ASSERT_EQ(cancel.status, 200) << cancel.body;
  std::string base = parsed(cancel.body)["pos"].at(0).memberText("updated");
  Answer reopen = office.phone("/api/po", "POST", R"({"id":")" + id + R"(","base":")" + base +
                                                     R"(","status":"draft","lines":[{"text":"Strike","qty":1}]})");
  EXPECT_EQ(reopen.status, 400);
  EXPECT_EQ(parsed(reopen.body)["error"].str(), "This purchase order is cancelled - only the office can reopen it.");

  // Shown to the phone as stored; one whose file is torn is refused as such, never as missing.
  EXPECT_EQ(parsed(office.phone("/api/po?id=" + id).body)["pos"].at(0).memberText("id"), id);
  const fs::path tornFile = root_ / "data/zuriredu/pos/PO-25-1040.json";
  const std::string torn = R"({"id":"PO-25-1040","no":"25-1040","status":"ordered","lines":[{"te)";
  tessary::testing::writeFile(tornFile, torn);
  Answer shown = office.phone("/api/po?id=PO-25-1040");
  EXPECT_EQ(shown.status, 409) << shown.body;
  EXPECT_EQ(parsed(shown.body)["error"].str(), "Purchase order PO-25-1040 can't be read, so nothing was changed.");
  Answer saved = office.phone("/api/po", "POST", R"({"id":"PO-25-1040","base":"","lines":[{"text":"Strike","qty":1}]})");
  EXPECT_EQ(saved.status, 409) << saved.body;
  EXPECT_EQ(tessary::testing::readFile(tornFile), torn);
  EXPECT_EQ(office.phone("/api/po?id=PO-25-1041").status, 404);

  Answer pdf = office.phone("/api/po.pdf?id=" + id);
  EXPECT_EQ(pdf.status, 200);
  EXPECT_EQ(pdf.header("content-type"), "application/pdf");
  EXPECT_EQ(http(office.field->port(), {.target = "/api/po.pdf?id=" + id}).status, 401) << "signed in only";
}

// Both programs keep their feeds' answers while nothing they show changed. Another process
// writing into the folders behind their backs (a file written in place, one renamed in, one
// removed, one in a folder made for it) is in the very next poll of every feed that shows it.
TEST_F(FeedProcessTest, EveryPollShowsWhatAnotherProcessChanged) {
  testing::Office office;
  ASSERT_NO_FATAL_FAILURE(office.startDispatch(root_));
  ASSERT_NO_FATAL_FAILURE(office.startField(root_));
  int n = 0;  // each text longer than the one before, so that its revision moves on
  auto text = [&](const std::string& id) {
    return R"({"id":")" + id + R"(","tech":"Ann Lee","n":")" + std::string(static_cast<size_t>(++n), 'x') + "\"}";
  };
  auto put = [&](const std::string& rel, bool renamedIn) {
    fs::path path = rel.starts_with("elsewhere") ? root_ / rel : root_ / "data" / rel;
    fs::create_directories(path.parent_path());
    fs::path to = renamedIn ? fs::path(path.string() + ".part") : path;
    std::ofstream(to, std::ios::binary) << text(path.stem().string());
    if (renamedIn) fs::rename(to, path);
  };
  for (const char* id : {"o26-1000", "o26-1001"}) put("zuriredu/orders/" + std::string(id) + ".json", false);
  put("systems/sys1.json", false);

  enum : int { kRevs = 1, kData = 2, kPhoneRevs = 4, kPhoneData = 8, kAll = 15 };
  auto answers = [&] {
    return std::array<Answer, 4>{office.dispatch->get("/api/revs"), office.dispatch->get("/api/data"),
                                 office.phone("/api/revs"), office.phone("/api/data")};
  };
  struct Change {
    std::string rel;
    int feeds;
    enum { kInPlace, kRenamedIn, kRemoved } how = kInPlace;
  };
  const Change changes[] = {
      {"zuriredu/orders/o26-1001.json", kAll},
      {"zuriredu/orders/o26-1001.json", kAll, Change::kRenamedIn},
      {"zuriredu/orders/o26-1009.json", kAll, Change::kRenamedIn},
      {"zuriredu/orders/o26-1000.json", kAll, Change::kRemoved},
      {"systems/sys1.json", kAll},
      {"systems/sys2.json", kAll, Change::kRenamedIn},
      {"specs.json", kAll},
      {"zuriredu/settings.json", kRevs | kData | kPhoneData},
      {"zuriredu/routes.json", kAll},
      {"rovarin/routes/r1.json", kRevs | kData},
      {"zuriredu/quotes/q1.json", kRevs | kPhoneRevs},
      {"zuriredu/paid/p1.json", kRevs | kPhoneRevs},
      {"zuriredu/timeclock/t1.json", kRevs},
      // Now in folders that are there: their own changes.
      {"zuriredu/quotes/q1.json", kRevs | kPhoneRevs},
      {"zuriredu/paid/p1.json", kRevs | kPhoneRevs},
      {"zuriredu/timeclock/t1.json", kRevs},
      {"rovarin/routes/r1.json", kRevs | kData},
      {"zuriredu/employees.json", kRevs | kPhoneRevs},
      {"rovarin/surveys/s1.json", kPhoneRevs | kPhoneData},
      {"rovarin/surveys/s1.json", kPhoneRevs | kPhoneData},
      {"rovarin/tasks.json", kPhoneRevs | kPhoneData},
      {"zuriredu/parts.json", kPhoneRevs | kPhoneData},
      {"zuriredu/pos/PO-25-1040.json", kRevs | kPhoneRevs},
      {"zuriredu/pos/PO-25-1040.json", kRevs | kPhoneRevs},
      {"zuriredu/vendors.json", kRevs | kPhoneRevs},
  };
  const char* feedNames[] = {"office /api/revs", "office /api/data", "phone /api/revs", "phone /api/data"};
  for (const auto& c : changes) {
    (void)answers();  // asked twice: the second answer is the kept one
    auto before = answers();
    if (c.how == Change::kRemoved) {
      fs::remove(root_ / "data" / c.rel);
    } else {
      put(c.rel, c.how == Change::kRenamedIn);
    }
    auto after = answers();
    for (int i = 0; i < 4; ++i) {
      ASSERT_EQ(after[i].status, 200) << feedNames[i] << ": " << after[i].body;
      if (c.feeds & (1 << i)) {
        EXPECT_NE(after[i].body, before[i].body) << feedNames[i] << " after " << c.rel;
      }
    }
    // The records themselves, byte for byte.
    if (c.how != Change::kRemoved && c.feeds == kAll && !c.rel.starts_with("zuriredu/routes")) {
      std::string bytes = tessary::testing::readFile(root_ / "data" / c.rel);
      for (int i : {1, 3}) {
        EXPECT_NE(after[i].body.find(bytes), std::string::npos) << feedNames[i] << ": " << c.rel;
      }
    }
  }

  // The purchase orders' revision is one text in both programs.
  auto posRev = [](const Answer& a) { return json::parse(a.body).value_or(json::Value())["posRev"].str(); };
  std::string officePos = posRev(office.dispatch->get("/api/revs"));
  EXPECT_TRUE(officePos.starts_with("1-")) << officePos;
  EXPECT_EQ(posRev(office.phone("/api/revs")), officePos);

  // A key system linked from elsewhere changes with no event in its folder: that folder is looked
  // at afresh every time.
  put("elsewhere/sys3.json", false);
  fs::create_symlink(root_ / "elsewhere/sys3.json", root_ / "data/systems/sys3.json");
  (void)answers();
  auto before = answers();
  put("elsewhere/sys3.json", false);
  auto after = answers();
  for (int i = 0; i < 4; ++i) EXPECT_NE(after[i].body, before[i].body) << feedNames[i] << " after a linked file changed";
}
#endif

}  // namespace
}  // namespace tessary::field
