// The phones' accounting routes on the running field program over a fixture data folder: the
// accounting switch in front of every route, who a POST is stamped by, the vendors, bills saved
// and listed from the field, and their jobs in the accounting exchange folder.

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <date/date.h>
#include <gtest/gtest.h>

#include "field/source/testsupport.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/json/json.h"
#include "shared/operators/operators.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "tests/support/program.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#ifdef ACCT_ON_PG
#include "field/source/twoprograms.h"
#include "tests/support/db.h"
#endif

namespace tessary::field {
namespace {

namespace fs = std::filesystem;
using tessary::testing::Answer;

// The exact words the 403 answers must carry, compared in full by the tests below, so a change of
// wording in the program has to be made here too.
constexpr const char* kOff = "Accounting is turned off for you on the office PC.";

// Both technicians get "ar" switched on and differ in "accounting", so a refusal for Bob can't be
// put down to a missing receivables switch.
operators::Operator tech(const std::string& id, const std::string& name, const std::string& pin, bool accounting) {
  return testing::phoneTech(id, name, pin, {{"accounting", accounting}, {"ar", true}});
}

// Text that doesn't parse gives a default value instead of stopping the test. Since a missing file
// also reads as "", a test that needs a real document checks isObject or a size before it relies
// on the members.
json::Value parsed(const std::string& text) { return json::parse(text).value_or(json::Value()); }

// The year before this one, for bill series that have all come due.
int lastYear() {
  // The year comes from the clock's UTC day: on a day in 2026 this returns 2025, so the monthly
  // dates built from it from January to June are past whenever the test runs.
  auto today = date::year_month_day(std::chrono::floor<date::days>(std::chrono::system_clock::now()));
  return static_cast<int>(today.year()) - 1;
}

// googletest builds a new fixture for each test, so each one has its own folder, its own running
// field program and two fresh sign-ins. What one test writes can't reach another.
class FieldAcct : public ::testing::Test {
 protected:
  // The order matters. The store must know where it writes before the first fixture is put, the
  // fixtures and field.json come before the program starts, and the sign-ins wait until it
  // answers. A failed ASSERT here ends SetUp, and googletest then skips the test body.
  void SetUp() override {
    root_ = tmp_.path();
    ASSERT_FALSE(root_.empty());
    tessary::testing::prepareRoot(root_);
    data_ = root_ / "data";
    fs::create_directories(data_);
#ifdef ACCT_ON_PG
    // Comes before the first put, because puts go through the store: fixtures saved earlier would
    // land in the folder while the program reads the database.
    tdb_ = std::make_unique<tessary::testing::TempDatabase>();
    testing::pointAtDatabase(root_, tdb_->dsn());
#endif
    operators::OpFile ops;
    // Ann is the technician who is let in and Bob the one who is refused. The PINs are the ones
    // typed at the sign-ins further down, so the two places change together.
    ops.users.push_back(tech("ann", "Ann Lee", "246810", true));
    ops.users.push_back(tech("bob", "Bob Roe", "135790", false));
    put("zuriredu/operators.json", operators::encodeFile(ops));
    // Three vendors for three outcomes in the phone's list: a full one, one whose blank name keeps
    // it out, and one whose payUrl is a number and is listed as "". The "part" map is there to
    // show that adding a vendor keeps the rest of the file.
    put("zuriredu/vendors.json", R"({"vendors":[
      {"id":"v1","name":"Acme Hardware","payUrl":"https://acme.example/pay","phone":"555-0100"},
      {"id":"v2","name":"  ","payUrl":"https://blank.example"},
      {"id":"v3","name":"Lock Depot","payUrl":7}],"part":{"p1":"v1"}})");
    // The provider named here is why the tests expect "Xero" in the messages, although the folder
    // and the payment mark say QuickBooks.
    put("zuriredu/quickbooks/status.json", R"({"provider":"xero","lastCheckIn":"2026-01-01T00:00:00Z"})");
    // The account key is lower case while the bills say "Supplies", so the lookup has to ignore
    // case. There is a pay-from account for "check" but none for "card", which PostingJobs needs
    // for its card payment that isn't sent. autoPost makes a newly saved bill write its job at
    // once.
    put("zuriredu/quickbooks/billsettings.json",
        R"({"accounts":{"supplies":{"listID":"80-1","fullName":"Supplies"}},"payFrom":{"check":{"fullName":"Checking"}},)"
        R"("payAccounts":["Office Visa"],"autoPost":true})");
    // Kept by the office: its pay-from account and work-order link.
    bill("bofficelinks1", R"("vendor":"Acme Hardware","date":"2026-03-01","amount":5000,"category":"Supplies",)"
                          R"("payFrom":{"listID":"20-1","fullName":"Office Visa","type":"CreditCard"},)"
                          R"("orderId":"o26-1001","orderNo":"26-1001","job":"Deli rekey","paid":null)");
    // A series starting on January 31 of last year has its copies for February to June due by now,
    // whatever today is.
    const std::string y = std::to_string(lastYear());
    bill("bmonthly31", R"("vendor":"Rent Co","date":")" + y + R"(-01-31","amount":90000,"repeat":"monthly",)"
                       R"("payFrom":{"fullName":"Office Visa","type":"CreditCard"},"paid":null)");
    // The due date is the bill date plus the terms: 2020-01-01 with net10 gives 2020-01-11, long
    // past. The next bill differs in being dated 2099, so it can't have come due.
    bill("bdraftdue", R"("vendor":"Phone Co","date":"2020-01-01","terms":"net10","amount":1200,"autoDraft":true,"paid":null)");
    bill("bdraftlater", R"("vendor":"Phone Co","date":"2099-01-01","amount":1200,"autoDraft":true,"paid":null)");
    bill("bpaidinqb", R"("vendor":"Acme Hardware","date":"2026-02-01","amount":700,)"
                      R"("paid":{"date":"2026-02-03","method":"check","ref":"1001","by":"QuickBooks"})");
    // Tells the program where the data folder is, so it must be on disk before the program is
    // started just below.
    tessary::testing::writeFile(root_ / "appdata/TessaryRovarin/field.json", R"({"dataDir": ")" + data_.string() + "\"}");
    field_ = std::make_unique<testing::FieldProgram>(
        FIELD_PROGRAM, root_,
        tessary::testing::freePortAbove(testing::FieldProgram::kBasePort) - testing::FieldProgram::kBasePort,
        std::vector<std::string>{"--background"});
    ASSERT_TRUE(field_->waitReady());
    // The names are typed in lower case although the operators file has "Ann Lee" and "Bob Roe",
    // so sign-in has to match them without regard to case.
    ann_ = testing::phoneSignIn(field_->port(), "ann lee", "246810");
    bob_ = testing::phoneSignIn(field_->port(), "bob roe", "135790");
    // An empty cookie is also how the tests send a request without a session, so a failed sign-in
    // left unnoticed would show up later as puzzling 401 answers.
    ASSERT_FALSE(ann_.empty());
    ASSERT_FALSE(bob_.empty());
#ifdef ACCT_ON_PG
    // The check is on the disk itself, not through the store, which would find the vendors in
    // either place.
    ASSERT_FALSE(fs::exists(data_ / "zuriredu/vendors.json")) << "the fixture is in the database";
#endif
  }

  // Fixture and result files go through the store, so they are in the database when the data
  // folder points at one.
  void put(const std::string& rel, const std::string& text) const {
    // A fatal assertion returns from this function alone, so the calling test carries on after a
    // failed save, though it is marked as failed. It also requires the function to return void.
    ASSERT_TRUE(store::Save((data_ / rel).string(), text, "test")) << rel;
  }
  // A missing file and an empty one both read as "", so comparing with "" serves as the check that
  // a job file isn't there. Use has() where the two must be told apart.
  static std::string read(const fs::path& p) { return store::Read(p.string()).value_or(""); }
  static bool has(const fs::path& p) { return static_cast<bool>(store::Read(p.string())); }
  // The members are raw JSON that follows the id, without a leading comma or closing brace. The id
  // goes into both the file name and the record, so the two can't disagree.
  void bill(const std::string& id, const std::string& members) const {
    put("zuriredu/ap/" + id + ".json", R"({"id":")" + id + R"(",)" + members + "}");
  }
  json::Value billRec(const std::string& id) const {
    return parsed(read(data_ / "zuriredu/ap" / (id + ".json")));
  }
  std::string qbFile(const std::string& rel) const {
    return read(data_ / "zuriredu/quickbooks" / rel);
  }

  // Pass "" as the cookie for a request without a session. The headers a phone sends are added by
  // the helper, so a test that must leave one out calls the plain http function instead.
  Answer send(const std::string& cookie, const std::string& method, const std::string& target,
              const std::string& body = "") const {
    return testing::phoneSend(field_->port(), cookie, method, target, body);
  }
  static std::string error(const Answer& a) { return parsed(a.body).memberText("error"); }

  // Members are destroyed in reverse order, so field_ goes before the database and the temporary
  // folder it uses. Keep tmp_ first and field_ after tdb_.
  tessary::testing::TempDir tmp_;
  fs::path root_, data_;
#ifdef ACCT_ON_PG
  std::unique_ptr<tessary::testing::TempDatabase> tdb_;
#endif
  std::unique_ptr<testing::FieldProgram> field_;
  std::string ann_, bob_;
};

// Every route of the table: 403 before any work for a technician without the switch (the
// receivables switch doesn't admit), 401 without a session.
TEST_F(FieldAcct, TheSwitchComesFirstOnEveryRoute) {
  // Each path is tried with both GET and POST, even where it takes one of them. GET on
  // /api/acct/vendor is a 405 for Ann in VendorsAreFoundOrAdded but must be a 403 for Bob here, so
  // the switch is checked before the method.
  for (const char* path :
       {"/api/ap", "/api/ap/bill", "/api/ap/pay", "/api/ap/unpay", "/api/ap/void", "/api/ap/category", "/api/ap/qb",
        "/api/ap/qb/post", "/api/ap/qb/unqueue", "/api/ap/qb/postpay", "/api/ap/qb/sync", "/api/ap/qb/settings",
        "/api/payroll", "/api/ap/scan", "/api/ap/file", "/api/ap/scanfile", "/api/acct/vendors", "/api/acct/vendor",
        "/api/ar/statement.pdf", "/api/ar/statement/email", "/api/acct/icdata", "/api/acct/ocdata", "/api/opcost"}) {
    for (const char* method : {"GET", "POST"}) {
      // The body names a new vendor and an existing unpaid bill, so a route that acted before
      // checking the switch would leave a trace: a fourth vendor, a paid bill or a sync request.
      // The checks after the loop look for those three.
      Answer off = send(bob_, method, path, R"({"name":"New Vendor","id":"bdraftdue"})");
      EXPECT_EQ(off.status, 403) << method << " " << path << " " << off.body;
      EXPECT_EQ(error(off), kOff) << path;
      Answer none = send("", method, path, "{}");
      EXPECT_EQ(none.status, 401) << method << " " << path;
      EXPECT_EQ(error(none), "signin") << path;
    }
  }
  // Nothing was done for the refused requests.
  EXPECT_EQ(parsed(read(data_ / "zuriredu/vendors.json"))["vendors"].size(), 3u);
  // Has to come before Ann's list request below: once a permitted list has run, this overdue
  // automatic draft is paid, as BillsFromTheField shows. Still unpaid here means Bob's refused
  // list requests didn't set that off.
  EXPECT_TRUE(billRec("bdraftdue")["paid"].isNull());
  EXPECT_FALSE(has(data_ / "zuriredu/quickbooks/requests/sync-now"));
  // With the switch on, the inner table answers each path.
  EXPECT_EQ(send(ann_, "GET", "/api/ap").status, 200);
  Answer payroll = send(ann_, "GET", "/api/payroll?from=2026-01-01&to=2026-01-31");
  EXPECT_EQ(payroll.status, 200) << payroll.body;
  EXPECT_EQ(send(ann_, "GET", "/api/ap/qb").status, 200);
  // Spaces at the ends are dropped and inner runs become one, so "  Truck   fuel " must come back
  // among the categories as "Truck fuel".
  Answer cat = send(ann_, "POST", "/api/ap/category", R"({"name":"  Truck   fuel "})");
  ASSERT_EQ(cat.status, 200) << cat.body;
  EXPECT_NE(json::encode(parsed(cat.body)["categories"]).find("\"Truck fuel\""), std::string::npos) << cat.body;
}

// The name stored with a change comes from the session, not from the body. Both writes here send
// "by":"x" and must be stored as "Ann Lee (field)".
TEST_F(FieldAcct, PostsAreStampedWithTheTechnician) {
  // A body that isn't an object, or one byte over 1 MiB, never reaches the bill code.
  auto padded = [](std::size_t size) {
    // Builds a valid body of exactly the asked size: the head, then filler, then the two closing
    // characters taken off the filler's length. The size must be at least the head plus 2, or the
    // unsigned subtraction wraps round to a huge number.
    std::string head = R"({"id":"bnosuchbill","note":")";
    return head + std::string(size - head.size() - 2, 'x') + "\"}";
  };
  struct Case {
    std::string body;
    int status;
    std::string error;
  };
  // The last two bodies differ in length alone: 1,048,577 bytes is refused as a bad request, while
  // 1,048,512 gets through to the bill code, which answers 404 for the unknown id. Without that
  // second one the 400 might be blamed on the filler.
  for (const Case& c : std::vector<Case>{{"[]", 400, "bad request"},
                                         {"null", 400, "bad request"},
                                         {"{\"id\":", 400, "bad request"},
                                         {padded((1 << 20) + 1), 400, "bad request"},
                                         {padded((1 << 20) - 64), 404, "That bill isn't on file anymore."}}) {
    Answer a = send(ann_, "POST", "/api/ap/pay", c.body);
    EXPECT_EQ(a.status, c.status) << c.body.substr(0, 40);
    EXPECT_EQ(error(a), c.error) << c.body.substr(0, 40);
  }
  // The phone's own `by` is replaced.
  Answer made = send(ann_, "POST", "/api/ap/bill",
                     R"({"vendor":"Acme Hardware","date":"2026-04-02","amount":4200,"category":"Tools","by":"x"})");
  ASSERT_EQ(made.status, 200) << made.body;
  const std::string id = parsed(made.body)["bill"].memberText("id");
  // Read from the stored file, not from the answer, so the stamp is checked where it is kept.
  json::Value rec = billRec(id);
  EXPECT_EQ(rec.memberText("by"), "Ann Lee (field)");
  EXPECT_EQ(rec["history"].at(0).memberText("by"), "Ann Lee (field)");
  Answer paid = send(ann_, "POST", "/api/ap/pay", R"({"id":")" + id + R"(","date":"2026-04-03","method":"cash","by":"x"})");
  ASSERT_EQ(paid.status, 200) << paid.body;
  EXPECT_EQ(billRec(id)["paid"].memberText("by"), "Ann Lee (field)");
  // A GET goes through as it came (the list needs its X-WDL header, as in the office).
  Answer list = send(ann_, "GET", "/api/ap");
  ASSERT_EQ(list.status, 200) << list.body;
  EXPECT_EQ(list.header("cache-control"), "no-store");
  // Sent without the phone helper to leave out the X-WDL header while keeping a valid session. The
  // answer is therefore a plain 400 and not a sign-in error.
  Answer bare = tessary::testing::http(field_->port(), {.method = "GET", .target = "/api/ap", .headers = {{"Cookie", ann_}}});
  EXPECT_EQ(bare.status, 400);
  EXPECT_EQ(bare.body, "bad request\n");
}

TEST_F(FieldAcct, VendorsAreFoundOrAdded) {
  Answer list = send(ann_, "GET", "/api/acct/vendors");
  ASSERT_EQ(list.status, 200) << list.body;
  EXPECT_EQ(list.header("cache-control"), "no-store");
  // The answer is parsed and encoded again, so its spacing doesn't count. The blank-named v2 is
  // gone, the phone number isn't given, and v3's numeric payUrl has become "". Expected texts
  // compared this way list their members alphabetically.
  EXPECT_EQ(json::encode(parsed(list.body)),
            R"({"vendors":[{"id":"v1","name":"Acme Hardware","payUrl":"https://acme.example/pay"},)"
            R"({"id":"v3","name":"Lock Depot","payUrl":""}]})");

  const fs::path file = data_ / "zuriredu/vendors.json";
  const std::string before = read(file);
  // The name matches Acme Hardware after trimming and without regard to case, so the stored vendor
  // is returned and the file must stay the same byte for byte.
  Answer found = send(ann_, "POST", "/api/acct/vendor", R"({"name":" acme HARDWARE "})");
  ASSERT_EQ(found.status, 200) << found.body;
  EXPECT_EQ(parsed(found.body)["vendor"].memberText("phone"), "555-0100");  // the stored vendor, whole
  EXPECT_EQ(read(file), before);

  struct Case {
    std::string name;
    int status;
  };
  // 120 characters is the longest name taken and 121 is refused. Blank and empty names get the
  // same message. Just the last case adds a vendor, which is why the file must hold 3 + 1 = 4
  // afterwards, the blank v2 included.
  for (const Case& c : std::vector<Case>{{std::string(121, 'n'), 400}, {"   ", 400}, {"", 400}, {std::string(120, 'n'), 200}}) {
    Answer a = send(ann_, "POST", "/api/acct/vendor", R"({"name":")" + c.name + "\"}");
    EXPECT_EQ(a.status, c.status) << c.name.size();
    if (c.status == 400) {
      EXPECT_EQ(error(a), "Type the vendor's name.");
    }
  }
  EXPECT_EQ(send(ann_, "GET", "/api/acct/vendor").status, 405);
  json::Value doc = parsed(read(file));
  ASSERT_EQ(doc["vendors"].size(), 4u);
  const std::string newID = doc["vendors"].at(3).memberText("id");
  // Millisecond times take eleven hex digits from 2004 until the 2500s, so the length is fixed at
  // 16 for any date this test will run on.
  EXPECT_EQ(newID.size(), 1 + 11 + 4) << newID;  // "v", the milliseconds in hex, four hex digits
  EXPECT_EQ(newID[0], 'v');
  EXPECT_EQ(doc["part"].memberText("p1"), "v1");  // the rest of the file stays

  // A missing file is made with the one vendor.
  ASSERT_TRUE(store::Remove(file.string()));
  Answer first = send(ann_, "POST", "/api/acct/vendor", R"({"name":" Key Supply "})");
  ASSERT_EQ(first.status, 200) << first.body;
  doc = parsed(read(file));
  ASSERT_EQ(doc["vendors"].size(), 1u);
  EXPECT_EQ(doc["vendors"].at(0).memberText("name"), "Key Supply");

  // A file that doesn't decode is never written over.
  put("zuriredu/vendors.json", R"({"vendors":[{"id":"v1","name":"Acme")");
  Answer broken = send(ann_, "POST", "/api/acct/vendor", R"({"name":"Other"})");
  EXPECT_EQ(broken.status, 500);
  EXPECT_EQ(error(broken), "The vendors file couldn't be read - nothing was changed.");
  EXPECT_EQ(read(file), R"({"vendors":[{"id":"v1","name":"Acme")");
  EXPECT_EQ(parsed(send(ann_, "GET", "/api/acct/vendors").body)["vendors"].size(), 0u);
}

// Two phones adding the same new name at once make one vendor.
TEST_F(FieldAcct, OneVendorPerNameAcrossPhones) {
  // A race may not show on one try, so it is run 25 times. Each round has a name of its own,
  // because a name already on file would be found and not added.
  for (int round = 0; round < 25; ++round) {
    const std::string name = "Racing Supply " + std::to_string(round);
    std::vector<std::thread> phones;
    // The latch holds each thread until all eight have arrived, so the requests go out as close
    // together as possible instead of in the order the threads were started.
    std::latch go(8);
    for (int i = 0; i < 8; ++i) {
      // i is captured by value because the loop changes it while the threads run. The rest can be
      // captured by reference, since the threads are joined before the round ends.
      phones.emplace_back([&, i] {
        go.arrive_and_wait();
        // Odd threads send the plain name and even ones put a space on each side, so the search
        // for an existing vendor must use the trimmed name even when the requests overlap.
        Answer a = send(ann_, "POST", "/api/acct/vendor", R"({"name":")" + (i % 2 ? name : " " + name + " ") + "\"}");
        EXPECT_EQ(a.status, 200) << a.body;
      });
    }
    for (auto& t : phones) t.join();
    int same = 0;
    const json::Value doc = parsed(read(data_ / "zuriredu/vendors.json"));
    // Names are compared exactly, so a copy stored with its spaces wouldn't be counted. The result
    // must be 1, which rules out both a second vendor and an untrimmed one.
    for (const auto& v : doc["vendors"].array()) {
      same += v.memberText("name") == name;
    }
    EXPECT_EQ(same, 1) << name;
  }
}

TEST_F(FieldAcct, BillsFromTheField) {
  // This request comes before the checks on the bill files: the repeats and the paid draft they
  // look for are not in the fixtures, and the program must have written them by now.
  Answer list = send(ann_, "GET", "/api/ap");
  ASSERT_EQ(list.status, 200) << list.body;
  EXPECT_TRUE(parsed(list.body).memberBool("qbOn"));
  // The monthly series anchored on the 31st: the last day of shorter months, the 31st again after.
  const int y = lastYear();
  // The Gregorian rule: 2024 is a leap year, 1900 is not, 2000 is. It decides whether the February
  // copy is expected on the 29th or the 28th.
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  const std::string ys = std::to_string(y);
  // A copy's id is the series id, a dash and its date, such as bmonthly31-2025-02-28. May 31 after
  // April 30 shows that dates are worked out from the first bill: counting on from the copy before
  // would stay at the shorter day for good.
  for (const std::string& day : std::vector<std::string>{ys + (leap ? "-02-29" : "-02-28"), ys + "-04-30", ys + "-05-31", ys + "-06-30"}) {
    json::Value rep = billRec("bmonthly31-" + day);
    ASSERT_TRUE(rep.isObject()) << day;
    EXPECT_EQ(rep.memberText("series"), "bmonthly31");
    // Made here: no pay-from account copied.
    EXPECT_EQ(rep.find("payFrom"), nullptr) << day;
  }
  // The automatic draft due on 2020-01-11 is paid that day; the later one waits.
  json::Value draft = billRec("bdraftdue");
  EXPECT_EQ(draft["paid"].memberText("date"), "2020-01-11");
  EXPECT_EQ(draft["paid"].memberText("method"), "auto");
  EXPECT_TRUE(billRec("bdraftlater")["paid"].isNull());

  // A save from the field keeps the office's pay-from account and work-order link, whatever it sends.
  Answer saved = send(ann_, "POST", "/api/ap/bill",
                      R"({"id":"bofficelinks1","vendor":"Acme Hardware","date":"2026-03-01","amount":5500,)"
                      R"("category":"Supplies","payFrom":{"fullName":"Phone Pick"},"orderId":"o-other","receipt":"r9"})");
  ASSERT_EQ(saved.status, 200) << saved.body;
  json::Value kept = billRec("bofficelinks1");
  EXPECT_EQ(json::encode(kept["amount"]), "5500");
  EXPECT_EQ(kept["payFrom"].memberText("fullName"), "Office Visa");
  EXPECT_EQ(kept["payFrom"].memberText("type"), "CreditCard");
  EXPECT_EQ(kept.memberText("orderId"), "o26-1001");
  EXPECT_EQ(kept.memberText("job"), "Deli rekey");
  EXPECT_EQ(kept.find("receipt"), nullptr);
  EXPECT_EQ(kept["history"].at(0).memberText("note"), "Changed: amount $50.00 → $55.00");

  // A payment the accounting software reported is taken off there, named by its provider.
  Answer unpay = send(ann_, "POST", "/api/ap/unpay", R"({"id":"bpaidinqb"})");
  EXPECT_EQ(unpay.status, 400);
  EXPECT_EQ(error(unpay), "It was paid in Xero - take the payment off in Xero; it shows here as not paid within 15 minutes.");
}

// A phone's bill body has no pay-from, work-order or receipt members: whatever is sent there is
// not read, and the office's stored pay-from value is written back exactly as it was.
TEST_F(FieldAcct, TheOfficesMembersAreNeitherReadNorRewritten) {
  // kept is matched against the raw text of the file, indentation included, because parsing would
  // hide a change in layout or member order. The values cover an object without the usual members,
  // a bare string, and a number stored as 1.50 that is written as 1.5.
  struct Case {
    std::string id, stored, kept;  // the payFrom member as the office stored it and as the file keeps it
  } cases[] = {
      {"b260105093000k3v9qa", R"({"name":"Shop checking","account":"1234"})",
       "\"payFrom\": {\n    \"name\": \"Shop checking\",\n    \"account\": \"1234\"\n  },"},
      {"b260105093000x7m2pd", R"("Petty cash")", "\"payFrom\": \"Petty cash\","},
      {"b260105093000m4t8rw", R"({"listID":"20-1","fullName":"Office Visa","type":"CreditCard","limit":1.50})",
       "\"payFrom\": {\n    \"listID\": \"20-1\",\n    \"fullName\": \"Office Visa\",\n    \"type\": \"CreditCard\",\n"
       "    \"limit\": 1.5\n  },"},
  };
  // These are values of an unexpected type, such as a number for orderId or a list for receipt. A
  // 200 for each shows that the member is passed over, not checked and turned down.
  const char* sent[] = {R"("payFrom":"Petty cash")", R"("orderId":5)", R"("orderNo":26)", R"("job":{"name":"Deli"})",
                        R"("receipt":["r1"])"};
  for (const auto& c : cases) {
    bill(c.id, R"("vendor":"City Power","date":"2026-01-05","amount":8410,"payFrom":)" + c.stored + R"(,"paid":null)");
    for (std::size_t i = 0; i < std::size(sent); ++i) {
      // The amount goes up by one cent with each save, 8500 to 8504, so each save is a real
      // change. Finding that amount in the file proves the save was written, so the kept payFrom
      // isn't just the untouched fixture.
      Answer a = send(ann_, "POST", "/api/ap/bill",
                      R"({"id":")" + c.id + R"(","vendor":"City Power","date":"2026-01-05","amount":)" +
                          std::to_string(8500 + i) + "," + sent[i] + "}");
      ASSERT_EQ(a.status, 200) << sent[i] << ": " << a.body;
      const std::string file = read(data_ / "zuriredu/ap" / (c.id + ".json"));
      EXPECT_NE(file.find(c.kept), std::string::npos) << sent[i] << "\n" << file;
      EXPECT_EQ(json::encode(billRec(c.id)["amount"]), std::to_string(8500 + i));
      EXPECT_EQ(billRec(c.id).find("orderId"), nullptr) << sent[i];
    }
  }
  // A new bill from a phone takes none of them either.
  Answer made = send(ann_, "POST", "/api/ap/bill",
                     R"({"vendor":"City Power","date":"2026-01-05","amount":700,"payFrom":"Petty cash","orderId":5})");
  ASSERT_EQ(made.status, 200) << made.body;
  json::Value rec = billRec(parsed(made.body)["bill"].memberText("id"));
  EXPECT_EQ(rec.find("payFrom"), nullptr);
  EXPECT_EQ(rec.find("orderId"), nullptr);
}

// One long run in which later steps rest on earlier ones: the new bill's job is checked, paid,
// then taken away, and the office's bill is posted before it is paid and taken back. Moving a step
// changes what the following ones find.
TEST_F(FieldAcct, PostingJobs) {
  // A new bill with automatic posting on: its job, as the office writes it.
  Answer made = send(ann_, "POST", "/api/ap/bill",
                     R"({"vendor":"Acme Hardware","vendorId":"v1","billNo":"A-77","date":"2026-04-02","terms":"net10",)"
                     R"("amount":12345,"category":"Supplies","po":"PO-26-1001","memo":"hinges"})");
  ASSERT_EQ(made.status, 200) << made.body;
  const std::string id = parsed(made.body)["bill"].memberText("id");
  json::Value job = parsed(qbFile("outbox/bill-" + id + ".json"));
  ASSERT_TRUE(job.isObject());
  EXPECT_FALSE(job.memberText("queuedAt").empty());
  // The queue time differs on each run, so it is checked for being there and then taken out, which
  // lets the rest of the job be compared whole.
  job.erase("queuedAt");
  // Worked from the saved bill: 12345 cents becomes 123.45, April 2 plus ten days gives the due
  // date April 12, and "Supplies" picks list id 80-1 from the settings. The phone number comes
  // from vendor v1, and the contact and email it lacks are sent empty.
  EXPECT_EQ(json::encode(job),
            R"J({"account":{"fullName":"Supplies","listID":"80-1"},"amount":123.45,"dueDate":"2026-04-12","id":")J" + id +
                R"J(","lineMemo":"Supplies - Acme Hardware A-77","memo":"PO PO-26-1001 hinges",)J"
                R"J("queuedBy":"Ann Lee (field) (posted automatically)","refNumber":"A-77","tag":"[WD )J" + id +
                R"J(]","txnDate":"2026-04-02","vendor":{"contact":"","email":"","name":"Acme Hardware","phone":"555-0100"}})J");
  // Cash without a reference goes as "CASH", from the settings' check account.
  Answer cash = send(ann_, "POST", "/api/ap/pay", R"({"id":")" + id + R"(","date":"2026-04-05","method":"cash"})");
  ASSERT_EQ(cash.status, 200) << cash.body;
  json::Value pay = parsed(qbFile("outbox/billpay-" + id + ".json"));
  EXPECT_EQ(pay.memberText("refNumber"), "CASH");
  EXPECT_EQ(pay["account"].memberText("fullName"), "Checking");
  // The office's bill pays from its own card account there; from a phone only the settings count.
  ASSERT_EQ(send(ann_, "POST", "/api/ap/qb/post", R"({"id":"bofficelinks1"})").status, 200);
  Answer card = send(ann_, "POST", "/api/ap/pay", R"({"id":"bofficelinks1","date":"2026-04-05","method":"card"})");
  ASSERT_EQ(card.status, 200) << card.body;
  // The payment itself is accepted, but no job is written: the settings have no account for
  // "card", and the bill's own Office Visa isn't used from a phone. The reason is added as the
  // newest history entry, which is the last one.
  EXPECT_EQ(qbFile("outbox/billpay-bofficelinks1.json"), "");
  const std::string note = parsed(card.body)["bill"]["history"].array().back().memberText("note");
  EXPECT_NE(note.find("The payment wasn't sent to Xero: pick a credit card account for \"Credit card\" in Zuriredu > "
                      "Settings > Accounting > Bills"),
            std::string::npos)
      << note;

  // Taking a job back once the sync program took it.
  ASSERT_TRUE(store::Remove((data_ / "zuriredu/quickbooks/outbox" / ("bill-" + id + ".json")).string()));
  Answer late = send(ann_, "POST", "/api/ap/qb/unqueue", R"({"id":")" + id + "\"}");
  EXPECT_EQ(late.status, 409);
  EXPECT_EQ(error(late), "It's no longer waiting - Xero may already have it.");
  ASSERT_EQ(send(ann_, "POST", "/api/ap/qb/unqueue", R"({"id":"bofficelinks1"})").status, 200);
  EXPECT_EQ(qbFile("outbox/bill-bofficelinks1.json"), "");

  // A sync asked for now: owner-only.
  ASSERT_EQ(send(ann_, "POST", "/api/ap/qb/sync", "{}").status, 200);
  ASSERT_TRUE(has(data_ / "zuriredu/quickbooks/requests/sync-now"));
#ifndef ACCT_ON_PG
  // The job and the sync request must be readable and writable by their owner alone. The mask
  // drops the file type bits and leaves the permissions. The database build has no such files to
  // look at, so it skips this.
  for (const std::string& rel : std::vector<std::string>{"requests/sync-now", "outbox/billpay-" + id + ".json"}) {
    struct stat st {};
    ASSERT_EQ(::stat((data_ / "zuriredu/quickbooks" / rel).c_str(), &st), 0) << rel;
    EXPECT_EQ(st.st_mode & 0777, 0600) << rel;
  }
#endif

  // A settings save from a phone leaves the office's pay-from list alone.
  json::Value got = parsed(send(ann_, "GET", "/api/ap/qb").body);
  // The revision just read must be sent back with the save. The key " Tools " is stored as
  // "tools", the unknown method "wire" is dropped, and the empty payAccounts list doesn't clear
  // the office's.
  Answer set = send(ann_, "POST", "/api/ap/qb/settings",
                    R"({"rev":")" + got.memberText("rev") +
                        R"(","data":{"accounts":{" Tools ":{"fullName":"Tools"}},"payFrom":{"card":{"fullName":"Visa"},"wire":{"fullName":"W"}},"payAccounts":[]}})");
  ASSERT_EQ(set.status, 200) << set.body;
  json::Value saved = parsed(qbFile("billsettings.json"));
  EXPECT_EQ(json::encode(saved["payAccounts"]), R"(["Office Visa"])");
  EXPECT_EQ(saved["accounts"]["tools"].memberText("fullName"), "Tools");
  EXPECT_EQ(saved["payFrom"].find("wire"), nullptr);
  EXPECT_EQ(saved.memberText("by"), "Ann Lee (field)");
  // Uses the same revision a second time. The save above has moved the settings on, so this must
  // be a 409 instead of overwriting them with an empty document.
  Answer stale = send(ann_, "POST", "/api/ap/qb/settings", R"({"rev":")" + got.memberText("rev") + R"(","data":{}})");
  EXPECT_EQ(stale.status, 409);

  // Payments made in the accounting software, by their type and reference.
  struct Case {
    std::string id, entry, method;
  };
  // A reference of digits is taken as a check number, and letters or no reference as a bank
  // transfer. The last case has a reference of digits too, but its type CreditCard goes first and
  // makes it "card".
  const std::vector<Case> cases{{"bqbdigits", R"({"status":"paid","paidDate":"2026-05-01","ref":"1042"})", "check"},
                                {"bqbletters", R"({"status":"paid","paidDate":"2026-05-01","ref":"EFT9"})", "ach"},
                                {"bqbnoref", R"({"status":"paid","paidDate":"2026-05-01"})", "ach"},
                                {"bqbcard", R"({"status":"paid","paidDate":"2026-05-01","type":"CreditCard","ref":"77"})", "card"}};
  // Joins the cases into one object keyed by bill id. A length above 1 means an entry already
  // follows the opening brace, so a comma is needed.
  std::string pays = "{";
  for (const Case& c : cases) {
    bill(c.id, R"("vendor":"Acme Hardware","date":"2026-04-20","amount":100,"paid":null)");
    pays += (pays.size() > 1 ? "," : "") + ("\"" + c.id + "\":" + c.entry);
  }
  put("zuriredu/quickbooks/billpays.json", pays + "}");
  // The payments file alone changes no bill. This list request has to come between writing it and
  // the checks, because it gives the program its occasion to mark the bills paid.
  ASSERT_EQ(send(ann_, "GET", "/api/ap").status, 200);
  for (const Case& c : cases) {
    json::Value p = billRec(c.id)["paid"];
    EXPECT_EQ(p.memberText("method"), c.method) << c.id;
    EXPECT_EQ(p.memberText("note"), "Paid in Xero") << c.id;
    EXPECT_EQ(p.memberText("by"), "QuickBooks") << c.id;
  }
}

// Damaged and odd records are mixed in with good ones, to show that each is left out, filled in or
// reported by itself and doesn't spoil the whole bundle.
TEST_F(FieldAcct, InvoiceCostBundle) {
  // One system has an empty site and the other has one. An order without a customer name of its
  // own takes it from here: "Deli Corp" for the first, "Mall - East wing" for the second.
  put("systems/sys1.json", R"({"id":"sys1","customer":"Deli Corp","site":""})");
  put("systems/sys2.json", R"({"id":"sys2","customer":"Mall","site":"East wing"})");
  put("zuriredu/orders/o1.json", R"({"id":"o1","no":"26-1","tech":"Ann Lee","systemId":"sys1","cust":{"name":""},)"
                                 R"("trips":[{"arrived":"2026-03-01T10:00:00Z","miles":12.50}],)"
                                 R"("history":[{"at":"a1","status":"done","note":"n","by":"b","x":1},"junk"],)"
                                 R"("invoice":{"no":"I-1","date":"2026-03-02","subtotal":10000,"lines":[{"price":1.10}],"total":10825}})");
  // "void":false counts as not voided, so this order stays in. The two after it are voided, once
  // as an object and once as plain true, and both stay out. The history is a string here and must
  // come out as an empty list.
  put("zuriredu/orders/o2.json", R"({"id":"o2","no":"26-2","systemId":"sys2","history":"none",)"
                                 R"("invoice":{"no":"I-2","void":false}})");
  put("zuriredu/orders/o3.json", R"({"id":"o3","no":"26-3","invoice":{"no":"I-3","void":{"at":"x","by":"Office","reason":"dup"}}})");
  put("zuriredu/orders/o4.json", R"({"id":"o4","no":"26-4","invoice":{"no":"I-4","void":true}})");
  put("zuriredu/orders/o5.json", R"({"id":"o5","no":"26-5","trips":[{"arrived":"2026-03-01"}]})");
  put("zuriredu/orders/o6.json", R"({"id":"o6","no":"26-6","systemId":"sys1","invoice":{"no":"I-6"}})");
  put("zuriredu/orders/o7.json", "{not json");
  bill("bvoided", R"("vendor":"Acme Hardware","date":"2026-02-01","amount":700,"void":true,"paid":null)");
  // Two ways a bill fails: this text breaks off in the middle of the amount, and the next is valid
  // JSON with its amount as a string. Both must be reported in the same way.
  const std::string torn = R"({"id":"b260105093000k3v9qa","vendor":"Acme Hardware","po":"PO-26-1001","amount":84)";
  put("zuriredu/ap/b260105093000k3v9qa.json", torn);
  put("zuriredu/ap/b260105093000x7m2pd.json", R"({"id":"b260105093000x7m2pd","vendor":"Acme Hardware","amount":"84.10"})");
  put("zuriredu/pos/PO-26-1001.json", R"({"id":"PO-26-1001","vendorName":"Acme Hardware","status":"ordered"})");
  put("zuriredu/receipts/R2026030110000a0b0c.json",
      R"({"id":"R2026030110000a0b0c","tech":"Ann Lee","date":"2026-03-01","amount":1999,"vendor":"Fuel Stop",)"
      R"("category":"Fuel","status":"returned"})");

  Answer off = send(bob_, "GET", "/api/acct/icdata");
  EXPECT_EQ(off.status, 403);
  EXPECT_EQ(error(off), kOff);
  Answer a = send(ann_, "GET", "/api/acct/icdata");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.header("cache-control"), "no-store");
  json::Value doc = parsed(a.body);
  std::vector<std::string> ids;
  for (const auto& o : doc["orders"].array()) ids.push_back(o.memberText("id"));
  EXPECT_EQ(ids, (std::vector<std::string>{"o1", "o2", "o6"}));  // voided, un-invoiced and unreadable ones left out
  // An order is cut down to what costing needs: the unknown history member, the entry that isn't
  // an object and the invoice total are gone. 12.50 and 1.10 keep their last zero, so the numbers
  // are passed on as written and not recalculated.
  EXPECT_EQ(json::encode(doc["orders"].at(0)),
            R"J({"custName":"Deli Corp","history":[{"at":"a1","by":"b","note":"n","status":"done"}],"id":"o1",)J"
            R"J("invoice":{"date":"2026-03-02","lines":[{"price":1.10}],"no":"I-1","subtotal":10000},"no":"26-1",)J"
            R"J("tech":"Ann Lee","trips":[{"arrived":"2026-03-01T10:00:00Z","miles":12.50}]})J");
  // Members the order doesn't have are sent as null and not left out, while missing trips and
  // unusable history become empty lists.
  EXPECT_EQ(json::encode(doc["orders"].at(1)),
            R"J({"custName":"Mall - East wing","history":[],"id":"o2","invoice":{"date":null,"lines":null,"no":"I-2",)J"
            R"J("subtotal":null},"no":"26-2","tech":null,"trips":[]})J");
  EXPECT_EQ(doc["orders"].at(2).memberText("custName"), "Deli Corp");
  std::vector<std::string> billIDs;
  for (const auto& b : doc["bills"].array()) billIDs.push_back(b.memberText("id"));
  EXPECT_EQ(std::count(billIDs.begin(), billIDs.end(), "bvoided"), 0);
  EXPECT_EQ(std::count(billIDs.begin(), billIDs.end(), "bofficelinks1"), 1);
  // Bills that don't decode are named beside the list, never costed and never written over.
  EXPECT_EQ(std::count(billIDs.begin(), billIDs.end(), "b260105093000k3v9qa"), 0);
  ASSERT_EQ(doc["unreadable"].size(), 2u) << a.body;
  EXPECT_EQ(doc["unreadable"].at(0).memberText("id"), "b260105093000k3v9qa");
  EXPECT_EQ(doc["unreadable"].at(1).memberText("id"), "b260105093000x7m2pd");
  EXPECT_EQ(doc["unreadable"].at(0).memberText("error"),
            "Bill b260105093000k3v9qa can't be read (zuriredu/ap/b260105093000k3v9qa.json in the data folder). Its file "
            "is kept as it is and nothing is saved over it.");
  EXPECT_EQ(read(data_ / "zuriredu/ap/b260105093000k3v9qa.json"), torn);
  ASSERT_EQ(doc["pos"].size(), 1u);
  EXPECT_EQ(doc["pos"].at(0).memberText("vendorName"), "Acme Hardware");
  ASSERT_EQ(doc["receipts"].size(), 1u);  // whatever its status
  EXPECT_EQ(doc["receipts"].at(0).memberText("status"), "returned");

#ifndef ACCT_ON_PG
  // A bills folder that can't be listed is an outage, never a shop whose jobs had no bills.
  fs::remove_all(data_ / "zuriredu/ap");
  // The link's relative target is its own name, so following it runs in circles and fails even for
  // root, which removing permissions wouldn't ensure. It comes last because the bills are gone
  // after it.
  fs::create_directory_symlink("ap", data_ / "zuriredu/ap");  // a loop: listing it fails
  Answer failed = send(ann_, "GET", "/api/acct/icdata");
  EXPECT_EQ(failed.status, 503) << failed.body;
  EXPECT_EQ(error(failed), "The bills can't be read right now - try again in a moment.");
#endif
}

// A day back from the computer's local day, as the program takes its cut-offs.
std::string daysBack(int n) {
  // Takes the local day and not the UTC one, since near midnight they differ and a record right on
  // the cut-off would fall on the wrong side. Counting in days handles month ends: ten days before
  // 2026-03-05 is 2026-02-23.
  const timefmt::CivilTime t = timefmt::civil(now(), timefmt::Zone::local());
  return date::format("%F", date::sys_days(date::year(t.year) / t.month / t.day) - date::days(n));
}

TEST_F(FieldAcct, OperatingCostBundle) {
  // The window is 400 days and includes its last day: d400 is the oldest date that counts and d401
  // the first that doesn't. d500 is well outside and d10 well inside.
  const std::string d400 = daysBack(400), d401 = daysBack(401), d10 = daysBack(10), d500 = daysBack(500);
  // The blank name is left out. A missing salary and a rate that isn't a number both come back as
  // 0, so one bad entry doesn't lose the employee.
  put("zuriredu/employees.json", R"({"employees":[{"name":"Ann Lee","pay":"hourly","rate":31.25},{"name":" "},)"
                                 R"({"name":"Cy","pay":"salary","salary":52000,"rate":"x"}]})");
  auto receipt = [&](const std::string& id, const std::string& date, int cents, const std::string& cat,
                     const std::string& status) {
    put("zuriredu/receipts/" + id + ".json", R"({"id":")" + id + R"(","tech":"Ann Lee","by":"Ann Lee","date":")" + date +
                                                 R"(","amount":)" + std::to_string(cents) + R"(,"vendor":"Fuel Stop",)"
                                                 R"("category":")" + cat + R"(","status":")" + status + "\"}");
  };
  // One of these five gets through. The others each fail for a single reason: a day too old,
  // returned, a zero amount, a blank category.
  receipt("R2026030110000a0b01", d400, 1999, "Fuel", "new");
  receipt("R2026030110000a0b02", d401, 1999, "Fuel", "new");
  receipt("R2026030110000a0b03", d10, 1999, "Fuel", "returned");
  receipt("R2026030110000a0b04", d10, 0, "Fuel", "new");
  receipt("R2026030110000a0b05", d10, 500, " ", "new");
  // An old invoice with a recent payment counts; an old one without doesn't; a voided one never.
  put("zuriredu/orders/oold.json", R"({"id":"oold","no":"1","invoice":{"date":")" + d500 + R"(","subtotal":100,"total":108}})");
  put("zuriredu/paid/oold.json", R"({"date":")" + d10 + R"(","method":"check","amount":108})");
  put("zuriredu/orders/ostale.json", R"({"id":"ostale","no":"2","invoice":{"date":")" + d500 + R"(","total":50}})");
  put("zuriredu/orders/ovoid.json", R"({"id":"ovoid","no":"3","invoice":{"date":")" + d10 + R"(","void":{"at":"x"}}})");
  // No invoice at all: the trip from 400 days back is enough to bring this order in. Its other
  // trip is a day too old and the third isn't an object, so one trip is left in the answer.
  put("zuriredu/orders/otrip.json", R"({"id":"otrip","no":"4","updated":"u",)"
                                    R"("trips":[{"arrived":")" + d400 + R"(T23:59:00Z"},{"arrived":")" + d401 + R"(T23:00:00Z"},"x"]})");
  put("zuriredu/parts.json", R"({"parts":[{"id":"p1","price":1.50}]})");
  put("zuriredu/costs.json", "{broken");

  EXPECT_EQ(send(bob_, "GET", "/api/acct/ocdata").status, 403);
  Answer a = send(ann_, "GET", "/api/acct/ocdata");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.header("cache-control"), "no-store");
  json::Value doc = parsed(a.body);
  EXPECT_EQ(json::encode(doc["employees"]),
            R"([{"name":"Ann Lee","pay":"hourly","rate":31.25,"salary":0},{"name":"Cy","pay":"salary","rate":0,"salary":52000}])");
  ASSERT_EQ(doc["receipts"].size(), 1u);
  EXPECT_EQ(doc["receipts"].at(0).memberText("date"), d400);
  std::vector<std::string> ids;
  for (const auto& o : doc["orders"].array()) ids.push_back(o.memberText("id"));
  EXPECT_EQ(ids, (std::vector<std::string>{"oold", "otrip"}));
  EXPECT_EQ(json::encode(doc["orders"].at(0)["invoice"]), R"({"date":")" + d500 + R"(","lines":null,"subtotal":100,"total":108})");
  EXPECT_EQ(doc["orders"].at(1).find("invoice"), nullptr);
  ASSERT_EQ(doc["orders"].at(1)["trips"].size(), 1u);
  // The payment is listed with its order's id, which is the name of the paid file, and its date is
  // given as "paid".
  EXPECT_EQ(json::encode(doc["received"]), R"([{"amount":108,"id":"oold","paid":")" + d10 + R"("}])");
  EXPECT_EQ(json::encode(doc["parts"]), R"({"parts":[{"id":"p1","price":1.50}]})");
  // The costs file doesn't parse and is sent as an empty object, so the rest of the bundle is
  // still delivered.
  EXPECT_EQ(json::encode(doc["costs"]), "{}");
}

TEST_F(FieldAcct, OperatingCostWorksheet) {
  EXPECT_EQ(send(bob_, "GET", "/api/opcost").status, 403);
  Answer none = send(ann_, "GET", "/api/opcost");
  ASSERT_EQ(none.status, 200) << none.body;
  EXPECT_EQ(none.header("cache-control"), "no-store");
  // An empty revision means no worksheet has been saved yet, and the first save must send it back
  // as "".
  EXPECT_EQ(json::encode(parsed(none.body)), R"({"data":{},"rev":""})");
  // The data must be an object: a list, null and a missing member are all refused, as is a body
  // that isn't an object. None of them may create the file, or the first real save below, still
  // with revision "", would be stale.
  for (const char* body : {R"({"rev":"","data":[]})", R"({"rev":"","data":null})", R"({"rev":""})", "[]"}) {
    Answer bad = send(ann_, "PUT", "/api/opcost", body);
    EXPECT_EQ(bad.status, 400) << body;
    EXPECT_EQ(bad.body, "invalid data\n") << body;
  }
  // The worksheet's own "by" is sent as "x" and must be replaced by the signed-in name, while the
  // trucks are stored as sent.
  Answer saved = send(ann_, "PUT", "/api/opcost", R"({"rev":"","data":{"trucks":[{"name":"T1"}],"by":"x"}})");
  ASSERT_EQ(saved.status, 200) << saved.body;
  const std::string rev = parsed(saved.body).memberText("rev");
  const fs::path file = data_ / "zuriredu/opcost.json";
  json::Value stored = parsed(read(file));
  EXPECT_TRUE(stored.memberText("by").starts_with("Ann Lee (")) << stored.memberText("by");
  EXPECT_EQ(stored["trucks"].at(0).memberText("name"), "T1");
  // A save over an older revision changes nothing and gives the worksheet as it now is.
  const std::string before = read(file);
  // The revision "" was right for the first save and is out of date after it. The 409 carries the
  // current revision and the single stored truck, and the empty list sent here must not reach the
  // file.
  Answer stale = send(ann_, "PUT", "/api/opcost", R"({"rev":"","data":{"trucks":[]}})");
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(parsed(stale.body).memberText("rev"), rev);
  EXPECT_EQ(parsed(stale.body)["data"]["trucks"].size(), 1u);
  EXPECT_EQ(read(file), before);
}

#ifndef ACCT_ON_PG
// (The shop's database stays reachable when the folder goes: that variant has no such outage.)
TEST_F(FieldAcct, AFolderOutOfReach) {
  // The folder is renamed after both sign-ins, under the running program. The sessions must
  // outlive it: Ann gets a 503 and Bob a 403, where a lost session would give 401.
  fs::rename(data_, root_ / "data-away");
  const std::string office =
      "The office data folder can't be reached right now. Check that the office PC is on and can open the shared folder.";
  struct Case {
    std::string method, target, body, error;
  };
  // Two wordings are expected: the /api/ap routes give the short one, while the vendor, bundle and
  // worksheet routes give the longer one about the office PC.
  for (const Case& c : std::vector<Case>{{"GET", "/api/ap", "", "The data folder can't be reached right now."},
                                         {"POST", "/api/ap/bill", R"({"vendor":"V","date":"2026-01-01","amount":5})",
                                          "The data folder can't be reached right now."},
                                         {"POST", "/api/ap/qb/sync", "{}", "The data folder can't be reached right now."},
                                         {"POST", "/api/acct/vendor", R"({"name":"V"})", office},
                                         {"GET", "/api/acct/icdata", "", office},
                                         {"GET", "/api/acct/ocdata", "", office},
                                         {"GET", "/api/opcost", "", office}}) {
    Answer a = send(ann_, c.method, c.target, c.body);
    EXPECT_EQ(a.status, 503) << c.target << " " << a.body;
    EXPECT_EQ(error(a), c.error) << c.target;
    EXPECT_EQ(send(bob_, c.method, c.target, c.body).status, 403) << "the switch comes first: " << c.target;
  }
  // The vendor list has no folder check: no vendors.
  Answer list = send(ann_, "GET", "/api/acct/vendors");
  EXPECT_EQ(list.status, 200);
  // The raw body is compared with its closing newlines cut off, so it must hold an empty list and
  // not null or a missing member. If nothing but newlines came, npos plus 1 wraps to 0 and the
  // comparison is with an empty text.
  EXPECT_EQ(list.body.substr(0, list.body.find_last_not_of('\n') + 1), R"({"vendors":[]})");
}
#endif

// The office's bill, posted from a phone: the same job files as the office's bill posting writes.
TEST_F(FieldAcct, PostingFromAPhoneWritesTheOfficesJobs) {
  // Replaces the vendors and settings from SetUp while the program is running, so it has to read
  // them afresh for the request. The stored name " acme supply " must match the bill's "ACME
  // Supply" in spite of spaces and case.
  put("zuriredu/vendors.json",
      R"({"vendors":[{"id":"v1","name":" acme supply ","contact":"Bo","phone":"555","email":"a@x.us","account":" 77 "}]})");
  put("zuriredu/quickbooks/billsettings.json",
      R"({"accounts":{"parts":{"listID":"80-1","fullName":"Job Materials"}},)"
      R"("payFrom":{"check":{"listID":"10-1","fullName":"Checking"},"card":{"listID":"20-1","fullName":"Visa"}}})");
  // The bill is already paid by check when it is posted, so the one request below must leave two
  // jobs, the bill and its payment. Its category "Parts " has to find the settings key "parts".
  bill("b250304101112aaaaaa", R"("vendor":"ACME Supply","billNo":"10442","date":"2025-03-04","terms":"net30",)"
                              R"("amount":10825,"po":"PO-12","category":"Parts ","memo":"keys",)"
                              R"("paid":{"date":"2025-03-10","method":"check","ref":"1042","note":"thanks","by":"Office"})");
  // Here the route is given a list of ids, where PostingJobs sends a single id. The answer has one
  // result for each bill, in "results".
  Answer posted = send(ann_, "POST", "/api/ap/qb/post", R"({"ids":["b250304101112aaaaaa"]})");
  ASSERT_EQ(posted.status, 200) << posted.body;
  EXPECT_EQ(json::encode(parsed(posted.body)), R"({"results":[{"id":"b250304101112aaaaaa","ok":true}]})");
  const std::string jobText = qbFile("outbox/bill-b250304101112aaaaaa.json");
  const fs::path fixtures(TESSARY_FIXTURES);
  // The queue time is taken from the job itself, so it matches whatever it is, and everything else
  // must equal the stored sample exactly. The payment job has no such places to fill and is
  // compared straight with its sample.
  EXPECT_EQ(jobText, tessary::testing::filledIn(fixtures / "billjob.golden.json",
                                                {{"<by>", "Ann Lee (field)"}, {"<at>", parsed(jobText).memberText("queuedAt")}}));
  EXPECT_EQ(qbFile("outbox/billpay-b250304101112aaaaaa.json"), tessary::testing::readFile(fixtures / "billpayjob.golden.json"));
  // Besides the jobs, a posting is recorded under the bill's id in billposts.json, with the
  // technician's name.
  EXPECT_EQ(parsed(qbFile("billposts.json"))["b250304101112aaaaaa"].memberText("by"), "Ann Lee (field)");
}

}  // namespace
}  // namespace tessary::field
