// The operators routes and the change log, driven through the permission and change-log steps.

#include <algorithm>

#include "shared/changelog/changelog.h"
#include "shared/pricedocs/pricedocs.h"
#include "zuriredu/source/access/testsupport.h"
#include "zuriredu/source/actor.h"
#include "zuriredu/source/appstate.h"
#include "zuriredu/source/datadir.h"
#include "zuriredu/source/guard.h"
#include "shared/picklists/picklists.h"
#include "shared/purchasing/poroutes.h"
#include "zuriredu/source/host.h"
#include "zuriredu/source/pricelist.h"

namespace tessary::zuriredu::access::testing {
namespace {

using operators::Operator;

// Gives the tests three kinds of operator: an admin, Olga with full rights on the operators
// section but no admin flag, and Tess, a field technician with a PIN and no username. Admin and
// Olga are signed in before the test body starts, so a test picks who acts by passing admin_ or
// olga_ as the cookie.
class Admin : public AccessEnv {
 protected:
  void SetUp() override {
    AccessEnv::SetUp();
    operators::OpFile f;
    f.users.push_back(person("admin", "Admin", "admin", "admin-pass", true));
    Operator olga = person("olga", "Olga", "olga", "olga-pass");
    olga.perm["operators"] = {true, true, true};
    f.users.push_back(olga);
    // Tess has no username or password, which leaves Admin as the only admin able to sign in and
    // Tess as the holder of PIN 123456. Some refusals below depend on both facts.
    Operator tess = person("tess", "Tess", "", "");
    tess.rv.emplace();
    tess.rv->on = true;
    tess.rv->salt = operators::opRandHex(16);
    tess.rv->hash = operators::opHash("123456", tess.rv->salt);
    f.users.push_back(tess);
    writeOps(f);
    admin_ = login("admin", "admin-pass");
    olga_ = login("olga", "olga-pass");
    // A fatal failure here skips the test body. Otherwise a failed login would show up later as
    // puzzling 401 answers.
    ASSERT_FALSE(admin_.empty() || olga_.empty());
  }

  web::Recorder save(const std::string& cookie, const std::string& body) {
    return call({.method = "POST", .target = "/api/operators/save", .body = body, .cookie = cookie});
  }
  // Reads the file afresh and returns it by value. A pointer from findByID into the result is good
  // only while that copy lives, so keep the copy in a local when the pointer is used in a later
  // statement.
  operators::OpFile file() { return *operators::opsLoad(dataDir()); }
  // Newest entry first. A log that can't be listed gives an empty vector too, so check the size
  // before indexing.
  std::vector<changelog::Entry> entries() {
    return changelog::List(dataDir(), "").value_or(std::vector<changelog::Entry>{});
  }

  // Session cookies from SetUp. They stand for one session each, not for the operator: a second
  // login gives another cookie.
  std::string admin_, olga_;
};

// Sends one refused save after another against the same operators file. Nothing is written in
// between, so the cases don't depend on each other, and a body that breaks several rules shows
// which one answers first.
TEST_F(Admin, SaveRulesInOrder) {
  struct Case {
    bool asAdmin;
    std::string body;
    int status;
    std::string error;
  };
  // Several values sit just past a limit: the password has 5 characters where 6 are needed, and
  // the key shop PIN has 13 digits where 12 are allowed. The name " olga " matches Olga after
  // trimming and ignoring case, as does the username OLGA. PIN 123456 is well formed but is
  // Tess's, and the refusal doesn't say whose it is. In the last three cases Olga may edit
  // operators, so the 403 comes from the admin rules, not from a missing section right.
  const Case cases[] = {
      {true, R"({"name":"  "})", 400, "Type the person's name."},
      {true, R"({"name":"A","user":"a b"})", 400,
       "Usernames are 2 to 40 letters or numbers (. _ - @ allowed, no spaces)."},
      {true, R"({"name":"A","user":"ab","pw":"12345"})", 400, "Passwords need at least 6 characters."},
      {true, R"({"name":"A","rv":{"on":true,"pin":"12a456"}})", 400, "The Rovarin PIN is 6 to 12 digits."},
      {true, R"({"name":"A","bw":{"on":true,"pin":"1234567890123"}})", 400,
       "The key shop PIN is 6 to 12 digits."},
      {true, R"({"name":"A","admin":"yes"})", 400, "bad request"},
      {true, R"({"id":"gone","name":"A"})", 404, "That operator isn't on the list any more."},
      {true, R"({"name":" olga "})", 400, "There's already an operator named Olga."},
      {true, R"({"name":"Bob","user":"OLGA","pw":"secret1"})", 400,
       "The username OLGA is already used by Olga."},
      {true, R"({"name":"Bob","user":"bob"})", 400, "Type a password for bob."},
      {true, R"({"id":"admin","name":"Admin","user":"admin"})", 400,
       "Admin is the only admin who can sign in - make someone else an admin first."},
      {false, R"({"id":"olga","name":"Olga","user":"olga","perm":{"operators":{"see":true}}})", 400,
       "You can't take away your own sign-in or Operators permission."},
      {true, R"({"name":"Pat","rv":{"on":true,"pin":"123456"}})", 400,
       "That PIN can't be used - pick a different one."},
      {true, R"({"name":"Pat","rv":{"on":true}})", 400, "Type a Rovarin PIN (6 to 12 digits) for Pat."},
      {true, R"({"name":"Pat","bw":{"on":true}})", 400, "Type a key shop PIN (6 to 12 digits) for Pat."},
      {true, R"({"id":"tess","name":"Tessa","rv":{"on":true}})", 400,
       "Tess is a field technician - work orders are assigned by that name, so it can't be changed here."},
      // Admin rights and an admin's sign-ins are for admins to change.
      {false, R"({"name":"Pat","user":"pat","pw":"secret1","admin":true})", 403,
       "Only an admin can give or take away admin rights."},
      {false, R"({"id":"admin","name":"Admin","user":"admin","admin":true,"pw":"taken-over"})", 403,
       "Only an admin can change an admin's username, password or PINs."},
      {false, R"({"id":"admin","name":"Admin","user":"admin"})", 403,
       "Only an admin can give or take away admin rights."},
  };
  // The raw bytes are compared, not the decoded operators, so even a rewrite with the same meaning
  // would show.
  std::string before = slurp(root_ / "data/zuriredu/operators.json");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto rec = save(c.asAdmin ? admin_ : olga_, c.body);
    EXPECT_EQ(rec.status(), c.status);
    EXPECT_EQ(parsed(rec)["error"].str(), c.error);
    // The perm flag belongs to the 403 answers only; in the others the missing member reads as
    // false.
    EXPECT_EQ(parsed(rec)["perm"].asBool(), c.status == 403);
  }
  EXPECT_EQ(slurp(root_ / "data/zuriredu/operators.json"), before) << "no refused save wrote anything";
  EXPECT_TRUE(entries().empty()) << "refused saves are not logged";
}

TEST_F(Admin, SavesApplyAndAreLoggedWithSecretsMasked) {
  fs::create_directories(root_ / "data/zuriredu");
  std::ofstream(root_ / "data/zuriredu/settings.json") << R"({"techs":["tess"],"x":1})";

  // Olga (edit on operators, no admin) adds a person; a right she can't have is dropped.
  auto rec = save(olga_, R"({"name":"Pat","user":"pat","pw":"pats-pass",
      "perm":{"customers":{"del":true},"call":{"edit":true},"nosuch":{"see":true}}})");
  ASSERT_EQ(rec.status(), 200) << rec.body();
  std::string id = parsed(rec)["id"].str();
  // The new id is the letter u and 12 more characters, 13 in all.
  EXPECT_TRUE(id.starts_with("u") && id.size() == 13);
  // Searching for the tail of the key catches both salt and pwSalt, and the next line does the
  // same for hash and pwHash.
  EXPECT_EQ(rec.body().find("alt\""), std::string::npos) << "no salt or hash leaves the program";
  EXPECT_EQ(rec.body().find("ash\""), std::string::npos);
  // Kept in a named local because pat points into it and is read again near the end, when the file
  // on disk already holds a newer password hash.
  auto afterAdd = file();
  const Operator* pat = operators::findByID(afterAdd, id);
  ASSERT_NE(pat, nullptr);
  EXPECT_EQ(pat->by, "Olga");
  // Three sections were sent and one is left: the delete right on customers and the unknown
  // section are dropped without failing the save.
  EXPECT_EQ(pat->perm.size(), 1u);
  // Only edit was sent for call; see comes along with it.
  EXPECT_TRUE(pat->perm.at("call").see && pat->perm.at("call").edit);
  EXPECT_FALSE(login("pat", "pats-pass").empty());

  // A field technician may change letter case only; the technician list keeps one entry.
  rec = save(admin_, R"({"id":"tess","name":" TESS ","rv":{"on":true,"off":true}})");
  ASSERT_EQ(rec.status(), 200) << rec.body();
  auto f = file();
  // " TESS " differs from Tess only in its spaces and letter case, so the rule that a technician's
  // name can't change lets it through, and it is stored trimmed.
  EXPECT_EQ(operators::findByID(f, "tess")->name, "TESS");
  EXPECT_FALSE(operators::findByID(f, "tess")->rv->signOut.empty())
      << "turning a technician off signs them out";
  // TESS counts as the tess already listed, so no second entry appears, and the unrelated member x
  // is still there.
  EXPECT_EQ(slurp(root_ / "data/zuriredu/settings.json"), R"({"techs":["tess"],"x":1})");

  // Only an admin makes someone an admin (and here sets a new password).
  ASSERT_EQ(save(admin_, R"({"id":")" + id + R"(","name":"Pat","user":"pat","admin":true,"pw":"new-pass-2"})")
                .status(),
            200);
  // The loaded file is a temporary that lives to the end of this statement, which is long enough
  // for the pointer.
  EXPECT_TRUE(operators::findByID(file(), id)->admin);

  auto log = entries();
  // One entry for each of the three saves. The newest comes first, so back() is Pat being added
  // and front() is Pat being made an admin.
  ASSERT_EQ(log.size(), 3u);
  const changelog::Entry& added = log.back();
  EXPECT_EQ(added.area, "Operators (sign-ins and permissions)");
  EXPECT_EQ(added.action, "changed");
  EXPECT_EQ(added.who, "Olga");
  EXPECT_EQ(added.user, "olga");
  ASSERT_EQ(added.changes.size(), 1u);
  EXPECT_EQ(added.changes[0].field, "users[Pat]");
  EXPECT_TRUE(added.changes[0].to.starts_with("added: ")) << added.changes[0].to;
  // pat still holds the hash of the first password, the one that was current when this entry was
  // written.
  EXPECT_EQ(changelog::encodeEntry(added).find(pat->pwHash), std::string::npos);

  const changelog::Entry& promoted = log.front();
  EXPECT_EQ(promoted.who, "Admin");
  // Without this flag the loop would pass even if the log named no password field at all, as the
  // checks inside would never run.
  bool masked = false;
  for (const auto& ch : promoted.changes) {
    if (ch.field == "users[Pat].pwHash" || ch.field == "users[Pat].pwSalt") {
      masked = true;
      EXPECT_EQ(ch.to, "(changed)");
      EXPECT_TRUE(ch.from.empty());
    }
  }
  EXPECT_TRUE(masked);
  // This looks for the new hash, read from the file as it is now, since the promotion also changed
  // the password.
  EXPECT_EQ(changelog::encodeEntry(promoted).find(operators::findByID(file(), id)->pwHash),
            std::string::npos);
}

// A password change or reset ends every other session of that operator; the session that made
// the change goes on when it is the operator's own.
TEST_F(Admin, PasswordChangeEndsTheOperatorsOtherSessions) {
  // A cookie whose session has ended gets 401 here, so the status tells whether the session is
  // still alive.
  auto status = [&](const std::string& cookie) { return call({.target = "/api/data", .cookie = cookie}).status(); };
  // Second sessions next to the ones from SetUp. With two for each operator, the test can tell
  // ending one session from ending them all.
  std::string olga2 = login("olga", "olga-pass"), admin2 = login("admin", "admin-pass");

  // The admin resets Olga's password: both her sessions end, the admin's stay.
  ASSERT_EQ(save(admin_, R"({"id":"olga","name":"Olga","user":"olga","pw":"olga-new-1",
      "perm":{"operators":{"edit":true,"del":true}}})").status(), 200);
  // Olga didn't make this change herself, so neither of her sessions is spared.
  EXPECT_EQ(status(olga_), 401);
  EXPECT_EQ(status(olga2), 401);
  EXPECT_EQ(status(admin_), 200);
  EXPECT_EQ(status(admin2), 200);

  // Olga changes her own: the session that did it goes on, her other one ends.
  std::string o1 = login("olga", "olga-new-1"), o2 = login("olga", "olga-new-1");
  auto own = call({.method = "POST", .target = "/api/me/password", .body = R"({"old":"olga-new-1","pw":"olga-new-2"})",
                   .cookie = o1});
  ASSERT_EQ(own.status(), 200) << own.body();
  // o1 and o2 belong to the same operator with the same password; only the cookie that sent the
  // change tells them apart.
  EXPECT_EQ(status(o1), 200);
  EXPECT_EQ(status(o2), 401);

  // The admin changes their own password on the operators screen: likewise.
  ASSERT_EQ(save(admin_, R"({"id":"admin","name":"Admin","user":"admin","admin":true,"pw":"admin-new-1"})").status(),
            200);
  // Same rule through the other route: admin_ sent the save and goes on, while admin2 ends.
  EXPECT_EQ(status(admin_), 200);
  EXPECT_EQ(status(admin2), 401);
  EXPECT_EQ(status(o1), 200) << "another operator's session is left alone";
}

TEST_F(Admin, DispatchSettingsSaveIsLoggedAndOnlyAdminsReadTheLog) {
  // Points the program's own data folder at the test's folder, so that the settings handler and
  // the log work on the same files.
  setDataDir(dataDir());
  router_.handle("/api/dsettings", handleDSettings);
  auto rec = call({.method = "PUT",
                   .target = "/api/dsettings",
                   .body = R"({"rev":"","data":{"techs":["Tess"],"mapsKey":"s3cret-key","taxRate":8.25}})",
                   .cookie = admin_});
  // An empty rev is accepted because no settings have been saved yet. Once this save has gone
  // through, the rev "old" below no longer matches and gets 409.
  ASSERT_EQ(rec.status(), 200) << rec.body();
  // A stale save (409) and one that changes nothing are not logged.
  EXPECT_EQ(call({.method = "PUT",
                  .target = "/api/dsettings",
                  .body = R"({"rev":"old","data":{}})",
                  .cookie = admin_})
                .status(),
            409);
  auto log = entries();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].area, "General settings");
  EXPECT_EQ(log[0].who, "Admin");
  // The whole encoded entry is searched, so the key's value would be found in whichever field it
  // leaked into. The field name must still be there, with "(changed)" in place of the value.
  std::string text = changelog::encodeEntry(log[0]);
  EXPECT_EQ(text.find("s3cret"), std::string::npos);
  EXPECT_NE(text.find("\"field\": \"mapsKey\""), std::string::npos);
  EXPECT_NE(text.find("\"to\": \"(changed)\""), std::string::npos);

  // Olga has full rights on the operators section, which shows that the log asks for the admin
  // flag and not for a section right.
  auto refused = call({.target = "/api/changelog", .cookie = olga_});
  EXPECT_EQ(refused.status(), 403);
  EXPECT_EQ(refused.body(), "{\"error\":\"Only an admin can see the change log.\",\"perm\":true}\n");
  auto view = parsed(call({.target = "/api/changelog", .cookie = admin_}));
  ASSERT_EQ(view["months"].size(), 1u);
  ASSERT_EQ(view["entries"].size(), 1u);
  EXPECT_EQ(view["entries"].at(0)["area"].str(), "General settings");
  // A month without entries is an empty list, not an error.
  auto empty = parsed(call({.target = "/api/changelog?month=1999-01", .cookie = admin_}));
  EXPECT_EQ(empty["entries"].size(), 0u);
}

// The price list, costs, typed-in names and vendors are logged under their areas; the operating
// cost worksheet has no rule.
TEST_F(Admin, PricingSavesAreLogged) {
  // These routes are added by the test itself. They save under the program's data folder, which
  // therefore has to be the one that entries() reads.
  setDataDir(dataDir());
  router_.handle("/api/parts", handleParts);
  router_.handle("/api/costs", handleCosts);
  picklists::pickListRoutes(router_, host());
  purchasing::poRoutes(router_, host());
  pricedocs::opcostRoutes(router_, host());
  // Five saves, of which four are expected in the log. The last one, to /api/opcost, must succeed
  // like the others and yet leave no entry.
  const std::pair<const char*, const char*> saves[] = {
      {"/api/parts", R"({"rev":"","data":{"parts":[{"id":"p1","name":"Strike","price":100}]}})"},
      {"/api/costs", R"({"rev":"","data":{"part":{"p1":40}}})"},
      {"/api/customtasks", R"({"part":["Hinge"]})"},
      {"/api/vendors", R"({"rev":"","data":{"vendors":[{"id":"v1","name":"Acme"}]}})"},
      {"/api/opcost", R"({"rev":"","data":{"targetPct":10}})"},
  };
  for (const auto& [target, body] : saves) {
    // target is a plain char pointer, so it is wrapped in a string_view to compare the text and
    // not the address. Only /api/customtasks takes a POST.
    auto rec = call({.method = std::string_view(target) == "/api/customtasks" ? "POST" : "PUT",
                     .target = target, .body = body, .cookie = admin_});
    EXPECT_EQ(rec.status(), 200) << target << ": " << rec.body();
  }
  std::vector<std::string> areas;
  for (const auto& e : entries()) {
    areas.push_back(e.area);
    EXPECT_EQ(e.who, "Admin");
  }
  // Sorted so that the check is on which areas were logged, not on the order of the saves.
  std::sort(areas.begin(), areas.end());
  EXPECT_EQ(areas, (std::vector<std::string>{"Our cost", "Pricing", "Pricing - added from the field", "Vendors"}));
}

// Checks what a log entry says about a deleted record: the area, the action, the record's number
// and the device that asked.
TEST_F(Admin, RecordDeletesNameTheTargetAndTheDevice) {
  auto rec = call({.method = "POST",
                   .target = "/api/order/delete",
                   .body = R"({"id":"o-1","no":25017})",
                   .cookie = admin_,
                   .tls = true,
                   .peer = "10.0.0.7"});
  ASSERT_EQ(rec.status(), 200);
  // The change-log step needs the body to find the target, and the handler after it must still get
  // the body whole.
  EXPECT_EQ(rec.body(), R"({"id":"o-1","no":25017})") << "the handler reads the same body";
  auto log = entries();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].area, "Work orders");
  EXPECT_EQ(log[0].action, "deleted a work order");
  // The target is taken from no, the number people know the order by, and not from id, which is
  // o-1 here.
  EXPECT_EQ(log[0].target, "25017");
  EXPECT_TRUE(log[0].computer.starts_with("a device at 10.0.0.7 (through ")) << log[0].computer;
  EXPECT_TRUE(log[0].changes.empty());

  // The target is the number as plain decimals, however the body spells it.
  ASSERT_EQ(
      call({.method = "POST", .target = "/api/order/delete", .body = R"({"no":2.5018e4})", .cookie = admin_})
          .status(),
      200);
  log = entries();
  ASSERT_EQ(log.size(), 2u);
  // 2.5018e4 is 25018, so an exponent in the body doesn't end up in the log.
  EXPECT_EQ(log[0].target, "25018");

  // A text target is the text itself: no JSON escapes, no quotes taken off its ends.
  ASSERT_EQ(call({.method = "POST",
                  .target = "/api/order/delete",
                  .body = R"({"no":"\"<b>&Zed\"\n"})",
                  .cookie = admin_})
                .status(),
            200);
  log = entries();
  ASSERT_EQ(log.size(), 3u);
  // Once decoded, the JSON text is a quote, <b>&Zed, a quote and a line feed. Those quotes are
  // part of the value, so the log must keep them and the line feed.
  EXPECT_EQ(log[0].target, "\"<b>&Zed\"\n");
}

TEST_F(Admin, EmailAndRemoval) {
  EXPECT_EQ(parsed(call({.method = "POST",
                         .target = "/api/operators/email",
                         .body = R"({"id":"tess","email":"a@b"})",
                         .cookie = olga_}))["error"]
                .str(),
            "That doesn't look like an email address.");
  auto rec = call({.method = "POST",
                   .target = "/api/operators/email",
                   .body = R"({"ID":"tess","Email":" tess@shop.example "})",
                   .cookie = olga_});
  ASSERT_EQ(rec.status(), 200);
  // The request spelled its members ID and Email and put spaces around the address: member names
  // match whatever their letter case, and the address is stored trimmed.
  EXPECT_EQ(operators::findByID(file(), "tess")->email, "tess@shop.example");

  struct Case {
    // A reference to the fixture's cookie, not a copy, so the cases must not outlive the test
    // object.
    const std::string& cookie;
    const char* id;
    int status;
    const char* error;
  };
  // Olga has the delete right on operators, so her request gets as far as the rule that protects
  // admins, and the 403 comes from there.
  const Case cases[] = {
      {admin_, "admin", 400, "You can't remove yourself."},
      {admin_, "gone", 404, "Already removed."},
      {olga_, "admin", 403, "Only an admin can remove an admin."},
  };
  for (const auto& c : cases) {
    auto r = call({.method = "POST",
                   .target = "/api/operators/delete",
                   .body = std::string(R"({"id":")") + c.id + "\"}",
                   .cookie = c.cookie});
    EXPECT_EQ(r.status(), c.status) << c.id;
    EXPECT_EQ(parsed(r)["error"].str(), c.error);
  }
  ASSERT_EQ(
      call(
          {.method = "POST", .target = "/api/operators/delete", .body = R"({"id":"olga"})", .cookie = admin_})
          .status(),
      200);
  // SetUp made three people; with Olga gone, Admin and Tess remain.
  EXPECT_EQ(file().users.size(), 2u);
  // Her cookie is the one from before the removal. The answer is 401, as for someone not signed
  // in, and not the 403 of a missing right.
  EXPECT_EQ(call({.target = "/api/data", .cookie = olga_}).status(), 401) << "a removed person is signed out";
  EXPECT_EQ(entries().front().action, "removed a person");
}

// Saves one new operator per case. The tested character stands between other letters, so trimming
// the ends of the name can't remove it before the check.
TEST_F(Admin, NamesWithControlOrDirectionCharactersAreRefused) {
  struct Case {
    const char* name;
    std::string json;  // the name as JSON text
    bool ok;
  };
  // The raw strings keep the escapes as written, so it is the server's JSON reader that turns them
  // into characters. The refused direction characters are the first and last of two Unicode
  // ranges, U+202A to U+202E and U+2066 to U+2069. U+200E lies outside both and is accepted.
  const Case cases[] = {
      {"accents and apostrophes", R"("Jos\u00e9 O'Neil-Smith")", true},
      {"other scripts", R"("\u674e\u660e")", true},
      {"a left-to-right mark is no embedding", R"("Ann\u200eB")", true},
      {"NUL", R"("Ann\u0000B")", false},
      {"tab inside", R"("Ann\tB")", false},
      {"line feed inside", R"("Ann\nB")", false},
      {"DEL", R"("Ann\u007fB")", false},
      {"C1 next line", R"("Ann\u0085B")", false},
      {"C1 CSI", R"("Ann\u009bB")", false},
      {"left-to-right embedding", R"("Ann\u202aB")", false},
      {"right-to-left override", R"("Ann\u202eB")", false},
      {"left-to-right isolate", R"("Ann\u2066B")", false},
      {"pop directional isolate", R"("Ann\u2069B")", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Read again for each case, because an accepted name changes the file.
    std::string before = slurp(root_ / "data/zuriredu/operators.json");
    // c.json brings its own quotes, so it is joined in without adding any.
    auto rec = save(admin_, R"({"name":)" + c.json + "}");
    if (c.ok) {
      EXPECT_EQ(rec.status(), 200) << rec.body();
      continue;
    }
    EXPECT_EQ(rec.status(), 400);
    EXPECT_EQ(parsed(rec)["error"].str(),
              "A name can't contain control characters or characters that change the text direction.");
    EXPECT_EQ(slurp(root_ / "data/zuriredu/operators.json"), before);
  }
}

// The technician list and the change log's months: what can't be read is never passed off as an
// empty list or as no months.
TEST_F(Admin, ListsThatCantBeReadAreNotGuessed) {
  fs::create_directories(root_ / "data/zuriredu");
  struct Case {
    const char* settings;
    std::vector<std::string> techs;
  };
  // Only the first file is sound. In the second, one number among the names voids the list: the
  // answer must not hold Ann and Bo as if they were everyone. The third has text where the list
  // belongs, and the fourth lacks its closing brace.
  const Case cases[] = {
      {R"({"techs":["Ann","Bo"]})", {"Ann", "Bo"}},
      {R"({"techs":["Ann",7,"Bo"]})", {}},
      {R"({"techs":"Ann"})", {}},
      {R"({"techs":["Ann"])", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    std::ofstream(root_ / "data/zuriredu/settings.json", std::ios::trunc) << c.settings;
    auto ops = parsed(call({.target = "/api/operators", .cookie = admin_}));
    std::vector<std::string> got;
    for (const auto& t : ops["techs"].array()) got.push_back(t.str());
    EXPECT_EQ(got, c.techs);
  }

  // A log folder that can't be listed: a link that points at itself.
  fs::create_symlink("changelog", root_ / "data/changelog");
  // The name changelog was free for the link because this test has saved nothing, so no log folder
  // exists yet. Following the link leads back to itself, which is an error and not a missing
  // folder.
  auto log = call({.target = "/api/changelog", .cookie = admin_});
  EXPECT_EQ(log.status(), 500) << log.body();
  EXPECT_FALSE(parsed(log)["error"].str().empty());
}

// Saving a field technician adds them to the technician list; when that part fails, the save
// stands and the answer says which part failed.
TEST_F(Admin, TechnicianListFailureIsReported) {
  fs::create_directories(root_ / "data/zuriredu");
  // The list is cut off before its closing bracket, so the file can't be decoded and no name can
  // be added to it.
  const std::string damaged = R"({"techs":["Ann","Bo")";
  std::ofstream(root_ / "data/zuriredu/settings.json") << damaged;
  // The PIN differs from Tess's 123456; the same one would be refused before the technician list
  // is reached.
  auto rec = save(admin_, R"({"name":"Pat","rv":{"on":true,"pin":"654321"}})");
  ASSERT_EQ(rec.status(), 200) << rec.body();
  auto got = parsed(rec);
  // ok and error come together here: the operator is on file, and the error speaks only of the
  // list.
  EXPECT_TRUE(got["ok"].asBool());
  EXPECT_EQ(got["error"].str(),
            "Pat was saved, but couldn't be added to the technician list: the Zuriredu settings "
            "(zuriredu/settings.json) can't be read.");
  EXPECT_NE(operators::findByID(file(), got["id"].str()), nullptr) << "the operator's save stands";
  EXPECT_EQ(slurp(root_ / "data/zuriredu/settings.json"), damaged) << "the file keeps its bytes";

  std::ofstream(root_ / "data/zuriredu/settings.json", std::ios::trunc) << R"({"techs":["Ann"]})";
  // A new name and a new PIN, since Pat's save stood and both of Pat's are now taken.
  rec = save(admin_, R"({"name":"Quinn","rv":{"on":true,"pin":"765432"}})");
  ASSERT_EQ(rec.status(), 200);
  // On full success the error member is missing altogether, not just empty.
  EXPECT_FALSE(parsed(rec).find("error"));
  // The new name goes after the ones already there.
  EXPECT_EQ(slurp(root_ / "data/zuriredu/settings.json"), R"({"techs":["Ann","Quinn"]})");
}

// The steps in the program's own chain: "who acts" is the signed-in operator.
TEST_F(Admin, ProgramChainNamesTheSignedInOperator) {
  // A router of its own, so that the whole chain runs here, from the guard through both steps to
  // the handler.
  web::Router routes;
  addAccessRoutes(routes, acc_);
  routes.handle("/api/whoacts",
                [](web::ResponseWriter& w, web::Request& r) { (void)w.write(actingName(r)); });
  web::Handler chain = dispatchGuard(routes.handler(), {permissionStep(acc_), changeLogStep(acc_)});
  auto run = [&](const std::string& cookie) {
    // The body claims another name. The handler answers with actingName, so the first check below
    // shows that the session decides who acts and not the body.
    web::Request r = web::Request::make("POST", "/api/whoacts", R"({"by":"Somebody Else"})");
    r.host = "127.0.0.1:" + std::to_string(port());
    r.headers.add("X-WDL", "1");
    if (!cookie.empty()) r.headers.add("Cookie", "wd_session=" + cookie);
    return web::serveInProcess(chain, r);
  };
  EXPECT_EQ(run(admin_).body(), "Admin");
  // With an empty cookie run() sends no Cookie header at all, and the request is stopped before
  // the handler.
  EXPECT_EQ(run("").status(), 401);
  // Olga is signed in, so this is 403 and not 401.
  EXPECT_EQ(run(olga_).status(), 403) << "an unlisted change is for admins";
}

}  // namespace
}  // namespace tessary::zuriredu::access::testing
