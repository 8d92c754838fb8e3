/*
 * Runs the storage handlers in-process and checks both the answer and the files left on disk. The
 * steps of a test are chained by revisions: an earlier answer, or a look at the stored file, gives
 * the revision the next change has to name, so reordering calls turns expected saves into 409
 * clashes. The data folder is a program-wide setting that TempFolders points at a fresh folder,
 * which is why it comes first in each test, ahead of any request or direct write.
 */
#include "masterkey/source/storage.h"

#include <gtest/gtest.h>

#include <regex>

#include "masterkey/source/testsupport.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/store/files.h"
#include "shared/store/records.h"

namespace tessary::masterkey {
namespace {

namespace fs = std::filesystem;
using testing::call;
using testing::readFile;
using testing::TempFolders;
using testing::writeFile;

// Pastes data in unquoted and unchecked, so a test controls the exact bytes that should reach the
// disk. An empty rev says the record must not exist yet.
std::string change(const std::string& rev, const std::string& data) {
  return R"({"rev":")" + rev + R"(","data":)" + data + "}";
}

// The id goes into the query as it stands, so callers write percent codes themselves. A DELETE
// names its revision here, while a PUT carries it in the body; an empty rev leaves the parameter
// out.
std::string sysTarget(const std::string& id, const std::string& rev = "") {
  return "/api/system?id=" + id + (rev.empty() ? "" : "&rev=" + rev);
}

// Follows one record through create, two changes on the same day and one on the next, with a clash
// after the create and another after the first change.
TEST(KeySystems, RevisionRulesAndOneBackupPerDay) {
  TempFolders dirs;
  FakeClock clock(*timefmt::parseRfc3339("2025-03-04T15:00:00Z"));
  ScopedClock useClock(clock);
  // Has to be read after the fake clock is in use: the backup folders are named by local day, and
  // the real date would name a folder that is never made.
  std::string day1 = store::localDay();

  // Stored exactly as sent: blanks and number texts stay.
  const std::string v1 = R"({"id":"lobby", "depth": 1.50})";
  auto created = call(handleSystem, "PUT", sysTarget("lobby"), change("", v1));
  ASSERT_EQ(created.status, 200) << created.body;
  std::string rev1 = created.json()["rev"].str();
  EXPECT_EQ(readFile(dirs.data() / "systems/lobby.json"), v1);

  // An empty revision for a record that exists is a clash, answered with what is stored.
  auto clash = call(handleSystem, "PUT", sysTarget("lobby"), change("", R"({"id":"other"})"));
  EXPECT_EQ(clash.status, 409);
  // Compared as whole text, so the stored record must come back byte for byte, with 1.50 not
  // shortened to 1.5.
  EXPECT_EQ(clash.body, R"({"data":)" + v1 + R"(,"rev":")" + rev1 + "\"}\n");

  auto saved = call(handleSystem, "PUT", sysTarget("lobby"), change(rev1, R"({"id":"lobby","v":2})"));
  ASSERT_EQ(saved.status, 200) << saved.body;
  std::string rev2 = saved.json()["rev"].str();
  EXPECT_NE(rev2, rev1);
  // The same save again with the old revision: the newer copy comes back.
  auto stale = call(handleSystem, "PUT", sysTarget("lobby"), change(rev1, R"({"id":"lobby","v":9})"));
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(stale.json()["rev"].str(), rev2);
  // The refused v 9 must leave no trace: the answer carries v 2 together with its revision, enough
  // for the sender to start again from the newer copy.
  EXPECT_EQ(stale.json()["data"]["v"].numberText(), "2");

  auto third = call(handleSystem, "PUT", sysTarget("lobby"), change(rev2, R"({"id":"lobby","v":3})"));
  ASSERT_EQ(third.status, 200);
  // One copy for the day: the record as it stood before the day's first change.
  auto dayFolder = dirs.data() / "backups" / day1;
  // Two changes were made today, v1 to v 2 and v 2 to v 3. The copy still holds v1, so the second
  // change did not replace it.
  EXPECT_EQ(readFile(dayFolder / "systems-lobby.json"), v1);
  EXPECT_EQ(std::distance(fs::directory_iterator(dayFolder), fs::directory_iterator()), 1);

  // A new day starts a new copy: it holds v 3, the last state of the day before, and the earlier
  // day's folder keeps v1.
  clock.advance(std::chrono::hours(24));
  auto nextDay = call(handleSystem, "PUT", sysTarget("lobby"),
                      change(third.json()["rev"].str(), R"({"id":"lobby","v":4})"));
  ASSERT_EQ(nextDay.status, 200);
  EXPECT_EQ(readFile(dirs.data() / "backups" / store::localDay() / "systems-lobby.json"),
            R"({"id":"lobby","v":3})");
  EXPECT_EQ(readFile(dayFolder / "systems-lobby.json"), v1);
}

TEST(KeySystems, RefusedRequestsWriteNothing) {
  TempFolders dirs;
  struct Case {
    const char* method;
    std::string target;
    std::string body;
    int status;
    const char* answer;
  };
  // The ids fail for being two letters long, for a space once %20 is decoded, and for a path that
  // would climb out of the folder. The bodies fail for being cut inside a string, lacking data,
  // and being a list where an object is expected.
  const Case cases[] = {
      {"PUT", sysTarget("ab"), change("", "{}"), 400, "bad id\n"},
      {"PUT", "/api/system?id=a%20bc", change("", "{}"), 400, "bad id\n"},
      {"GET", sysTarget("..%2Fx"), "", 400, "bad id\n"},
      {"PUT", sysTarget("lobby"), R"({"rev":"","data":{"id":"lobby","cut)", 400, "invalid data\n"},
      {"PUT", sysTarget("lobby"), R"({"rev":""})", 400, "invalid data\n"},
      {"PUT", sysTarget("lobby"), R"([1])", 400, "invalid data\n"},
      {"POST", sysTarget("lobby"), "", 405, "method not allowed\n"},
  };
  for (const auto& c : cases) {
    auto a = call(handleSystem, c.method, c.target, c.body);
    EXPECT_EQ(a.status, c.status) << c.method << " " << c.target;
    EXPECT_EQ(a.body, c.answer) << c.method << " " << c.target;
  }
  // The cases share one data folder, so this single look covers them all: a refusal must come
  // before even the systems folder is made.
  EXPECT_FALSE(fs::exists(dirs.data() / "systems"));
}

TEST(KeySystems, DeleteChecksTheRevisionAndReportsFailures) {
  TempFolders dirs;
  auto put = call(handleSystem, "PUT", sysTarget("lobby"), change("", R"({"id":"lobby"})"));
  std::string rev = put.json()["rev"].str();

  // "1-1" stands for a revision that is not the stored one. The answer names the current revision,
  // and the file must still be there.
  auto stale = call(handleSystem, "DELETE", sysTarget("lobby", "1-1"));
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(stale.json()["rev"].str(), rev);
  EXPECT_TRUE(fs::exists(dirs.data() / "systems/lobby.json"));

  auto gone = call(handleSystem, "DELETE", sysTarget("lobby", rev));
  EXPECT_EQ(gone.status, 200);
  EXPECT_EQ(gone.body, "{\"ok\":true}\n");
  EXPECT_FALSE(fs::exists(dirs.data() / "systems/lobby.json"));
  // A delete leaves a day copy just as a change does, so the removed record can still be found in
  // the backups.
  EXPECT_EQ(readFile(dirs.data() / "backups" / store::localDay() / "systems-lobby.json"),
            R"({"id":"lobby"})");
  EXPECT_EQ(call(handleSystem, "DELETE", sysTarget("lobby")).status, 200)
      << "nothing there, nothing expected";

  // A removal that fails for another reason than not-found is reported, never answered ok.
  writeFile(dirs.data() / "systems/stuck.json/inside", "x");
  std::string stuckRev = store::RevOf(dirs.data().string(), store::Systems, "stuck");
  // sysTarget drops an empty revision, so without this check the request could turn into one that
  // expects nothing stored and never get as far as the removal. The record is a folder with a file
  // in it, which a plain remove refuses.
  ASSERT_FALSE(stuckRev.empty());
  auto failed = call(handleSystem, "DELETE", sysTarget("stuck", stuckRev));
  EXPECT_EQ(failed.status, 500) << failed.body;
  EXPECT_NE(failed.body.find("stuck.json"), std::string::npos) << failed.body;
}

TEST(KeySystems, UnreachableDataFolder) {
  TempFolders dirs;
  // Names a folder that was never made. The handlers must answer 503 and not create it, or a data
  // folder that is briefly away would be replaced by an empty one.
  setDataDir((dirs.root() / "gone").string());
  auto a = call(handleSystem, "GET", sysTarget("lobby"));
  EXPECT_EQ(a.status, 503);
  EXPECT_EQ(a.body, "{\"error\":\"data folder not reachable\"}\n");
  EXPECT_EQ(call(handleSystem, "PUT", sysTarget("lobby"), change("", "{}")).status, 503);
  EXPECT_FALSE(fs::exists(dirs.root() / "gone"));
}

TEST(Specs, RevisionCheckedAtTheWrite) {
  TempFolders dirs;
  auto first = call(handleSpecs, "PUT", "/api/specs", change("", R"({"kw1": {"depths": 7}})"));
  ASSERT_EQ(first.status, 200) << first.body;
  std::string rev = first.json()["rev"].str();
  // The revision in the answer must equal the one a fresh look at the file gives, since the sender
  // uses it for the next save.
  EXPECT_EQ(rev, store::Rev((dirs.data() / "specs.json").string()));
  EXPECT_EQ(readFile(dirs.data() / "specs.json"), R"({"kw1": {"depths": 7}})");

  auto stale = call(handleSpecs, "PUT", "/api/specs", change("", "{}"));
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(stale.body, R"({"data":{"kw1": {"depths": 7}},"rev":")" + rev + "\"}\n");
  EXPECT_EQ(call(handleSpecs, "GET", "/api/specs").status, 405);

  // Another program's save between our look and our write: nothing is overwritten.
  std::string file = (dirs.data() / "specs.json").string();
  // Written past the handler, so rev no longer matches the file when putFile gets it.
  ASSERT_TRUE(store::WriteAtomic(file, R"({"other":1})", ""));
  auto lost = putFile(file, "{}", rev);
  ASSERT_FALSE(lost);
  EXPECT_TRUE(lost.error().is(ErrConflict));
  EXPECT_EQ(readFile(file), R"({"other":1})");
  auto won = putFile(file, R"({"mine":1})", store::Rev(file));
  ASSERT_TRUE(won) << won.error().message();
  EXPECT_EQ(*won, store::Rev(file));
}

TEST(Orders, StoredInvoiceIsKept) {
  TempFolders dirs;
  const std::string stored = R"({"id":"o25-7","invoice":{"no":"25-7","total":12.50},"note":"a"})";
  writeFile(dirs.data() / "zuriredu/orders/o25-7.json", stored);
  std::string rev = store::RevOf(dirs.data().string(), store::Orders, "o25-7");

  auto kept =
      call(handleOrder, "PUT", "/api/order?id=o25-7", change(rev, R"({"note":"b","qty":1.0,"id":"o25-7"})"));
  ASSERT_EQ(kept.status, 200) << kept.body;
  // The merged order comes out with its members in name order: note, qty, id as sent becomes id,
  // invoice, note, qty. Number texts such as 12.50 and 1.0 must survive the merge.
  const std::string merged = R"({"id":"o25-7","invoice":{"no":"25-7","total":12.50},"note":"b","qty":1.0})";
  EXPECT_EQ(readFile(dirs.data() / "zuriredu/orders/o25-7.json"), merged);
  // A successful order save also returns the stored data, because the merge can make it differ
  // from what was sent.
  EXPECT_EQ(kept.body, R"({"rev":")" + kept.json()["rev"].str() + R"(","data":)" + merged + "}\n");

  // A null invoice in the sent order is what the sender means.
  auto cleared = call(handleOrder, "PUT", "/api/order?id=o25-7",
                      change(kept.json()["rev"].str(), R"({"id":"o25-7","invoice":null})"));
  ASSERT_EQ(cleared.status, 200);
  EXPECT_EQ(readFile(dirs.data() / "zuriredu/orders/o25-7.json"), R"({"id":"o25-7","invoice":null})");

  // This revision is two saves old by now, so even an order that would be accepted otherwise is a
  // clash.
  EXPECT_EQ(call(handleOrder, "PUT", "/api/order?id=o25-7", change(rev, "{}")).status, 409);
  EXPECT_EQ(call(handleOrder, "DELETE", "/api/order?id=o25-7").status, 405);
  auto got = call(handleOrder, "GET", "/api/order?id=o25-7");
  EXPECT_EQ(got.json()["data"]["invoice"].isNull(), true);
}

// A new key order on a system whose signature card lists names is written only with the caller's
// identity ticked; stored orders, orders without keys and cards not required save as before.
TEST(Orders, NewKeyOrderOnRestrictedSystemNeedsTheTick) {
  TempFolders dirs;
  // Three kinds of system: vault has a card with one name per line, annex has no card but points
  // to vault by keySys, and open has a card marked as not required.
  writeFile(dirs.data() / "systems/vault.json",
            R"({"id":"vault","customer":"Vault Co","sigCard":{"authorized":"Ann Smith\nBob Jones"}})");
  writeFile(dirs.data() / "systems/annex.json", R"({"id":"annex","customer":"Vault Annex","keySys":"vault"})");
  writeFile(dirs.data() / "systems/open.json",
            R"({"id":"open","customer":"Open Co","sigCard":{"authorized":"Ann Smith","notRequired":true}})");
  writeFile(dirs.data() / "zuriredu/orders/o26-1.json",
            R"({"id":"o26-1","systemId":"vault","keys":[{"symbol":"AA","qty":1}],"verified":false})");
  const std::string refusal = "Restricted system: verify Ann Smith's identity (ID / authorization) and tick "
                              "\"Caller's identity verified\" before placing the key order.\n";
  const std::string notOnCard = "Restricted system: verify Cy Doe's identity (ID / authorization) and tick "
                                "\"Caller's identity verified\" before placing the key order. Cy Doe is not on the "
                                "signature card - they need written authorization.\n";
  struct Case {
    const char* what;
    std::string id, order;
    int status;
    std::string body;
  };
  // A missing tick counts the same as false. Names are matched without regard to case, yet the
  // refusal repeats the name as typed. A line with just a desc is a key line, one with a blank
  // symbol is not. An order without a systemId has no card to check.
  const std::vector<Case> cases = {
      {"unverified caller on the card", "o26-2", R"({"systemId":"vault","caller":{"name":"ann smith"},"keys":[{"symbol":"AA","qty":2}]})", 400,
       "Restricted system: verify ann smith's identity (ID / authorization) and tick \"Caller's identity verified\" before placing the key order.\n"},
      {"verified false, caller not on the card", "o26-3", R"({"systemId":"vault","caller":{"name":"Cy Doe"},"verified":false,"keys":[{"desc":"SC1 code 12"}]})", 400, notOnCard},
      {"a job site reads its key system's card", "o26-4", R"({"systemId":"annex","caller":{"name":"Ann Smith"},"keys":[{"symbol":"AB"}]})", 400, refusal},
      {"verified", "o26-5", R"({"systemId":"vault","caller":{"name":"Ann Smith"},"verified":true,"keys":[{"symbol":"AA"}]})", 200, ""},
      {"no key lines", "o26-6", R"({"systemId":"vault","caller":{"name":"Ann Smith"},"keys":[{"symbol":" "}],"parts":[{"text":"Lock"}]})", 200, ""},
      {"card not required", "o26-7", R"({"systemId":"open","caller":{"name":"Ann Smith"},"keys":[{"symbol":"AA"}]})", 200, ""},
      {"a typed customer", "o26-8", R"({"cust":{"name":"Walk In"},"keys":[{"symbol":"AA"}]})", 200, ""},
  };
  for (const auto& c : cases) {
    auto got = call(handleOrder, "PUT", "/api/order?id=" + c.id, change("", c.order));
    EXPECT_EQ(got.status, c.status) << c.what << ": " << got.body;
    if (c.status == 400) {
      EXPECT_EQ(got.body, c.body) << c.what;
    }
    // A refused order must leave no file behind, and an accepted one must have been written.
    EXPECT_EQ(fs::exists(dirs.data() / ("zuriredu/orders/" + c.id + ".json")), c.status == 200) << c.what;
  }
  // A stored order saves as before, ticked or not.
  std::string rev = store::RevOf(dirs.data().string(), store::Orders, "o26-1");
  // Has keys, a restricted system and no tick, which would be refused for a new order; it passes
  // because o26-1 is already stored.
  auto stored = call(handleOrder, "PUT", "/api/order?id=o26-1",
                     change(rev, R"({"id":"o26-1","systemId":"vault","keys":[{"symbol":"AA","qty":1}],"status":"progress"})"));
  EXPECT_EQ(stored.status, 200) << stored.body;
}

TEST(NextNumber, ClaimsAndRefusals) {
  TempFolders dirs;
  auto a = call(handleNextNo, "POST", "/api/nextno?kind=wo");
  auto b = call(handleNextNo, "POST", "/api/nextno?kind=wo");
  ASSERT_EQ(a.status, 200) << a.body;
  std::regex form(R"(\d\d-\d+)");
  EXPECT_TRUE(std::regex_match(a.json()["no"].str(), form)) << a.body;
  // Two claims in a row must differ, so a number is used up by the request itself, before any
  // order is saved under it.
  EXPECT_NE(a.json()["no"].str(), b.json()["no"].str());
  EXPECT_EQ(call(handleNextNo, "GET", "/api/nextno?kind=wo").status, 405);
  auto po = call(handleNextNo, "POST", "/api/nextno?kind=po");
  EXPECT_EQ(po.status, 400);
  EXPECT_EQ(po.body, "bad kind\n");
  setDataDir((dirs.root() / "gone").string());
  auto away = call(handleNextNo, "POST", "/api/nextno?kind=wo");
  EXPECT_EQ(away.status, 503);
  // Plain text here, unlike the JSON error the key system handler gives for the same condition.
  EXPECT_EQ(away.body, "The data folder can't be reached right now.\n");
}

TEST(DispatchSettings, DamagedFileReadsAsNull) {
  TempFolders dirs;
  writeFile(dirs.data() / "zuriredu/settings.json", "{\"cut");
  auto a = call(handleDSettings, "GET", "/api/dsettings");
  EXPECT_EQ(a.status, 200);
  EXPECT_TRUE(a.json()["data"].isNull());
  // The revision is that of the damaged file itself, so the answer can be told apart from one for
  // a missing file.
  EXPECT_EQ(a.json()["rev"].str(), store::Rev((dirs.data() / "zuriredu/settings.json").string()));
  EXPECT_EQ(call(handleDSettings, "PUT", "/api/dsettings").status, 405);
}

}  // namespace
}  // namespace tessary::masterkey
