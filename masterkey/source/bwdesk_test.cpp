// Desk people from the operators file, and the gate with its sessions, in the process with a
// frozen clock.

#include "masterkey/source/bwdesk.h"

#include <gtest/gtest.h>

#include "masterkey/source/bwsession.h"
#include "masterkey/source/guard.h"
#include "masterkey/source/routes.h"
#include "masterkey/source/testsupport.h"
#include "shared/bwperm/bwperm.h"
#include "tests/support/routetable.h"
#include "shared/core/timefmt.h"

namespace tessary::masterkey {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::TempFolders;

// One operator in short form, with the PIN in clear; writeOperators turns it into an entry of the
// operators file. Without a perm map the person has every right, which differs from an empty map.
struct Person {
  std::string id;
  std::string name;
  std::string pin;
  bool off = false;
  std::string signOut;
  std::optional<operators::PermMap> perm;
  bool admin = false;
  bool on = true;
};

void writeOperators(const TempFolders& t, const std::vector<Person>& people) {
  operators::OpFile f;
  for (const auto& p : people) {
    operators::Operator op;
    op.id = p.id;
    op.name = p.name;
    // An empty PIN with on left true writes an operator with no desk part at all, as for Dora
    // below. Setting on to false writes a part that is switched off, as for Eve, so both ways of
    // not being a desk person can be tested.
    if (!p.pin.empty() || !p.on) {
      operators::Part bw;
      bw.on = p.on;
      bw.salt = "salt-" + p.id;
      // Has to give the same hash as bwPinHash for the same PIN and salt, or none of the sign-ins
      // below would succeed.
      bw.hash = p.pin.empty() ? "" : operators::opHash(p.pin, bw.salt);
      bw.off = p.off;
      bw.signOut = p.signOut;
      bw.perm = p.perm;
      bw.admin = p.admin;
      op.bw = bw;
    }
    f.users.push_back(op);
  }
  testing::writeFile(t.data() / "zuriredu/operators.json", operators::encodeFile(f));
}

// Runs each test with its own folders and a clock that moves only when told to. The people's cache
// and the sessions belong to the process, not to the fixture, so they are forgotten before and
// after each test; otherwise one test's people could answer in the next.
class Desk : public ::testing::Test {
 protected:
  Desk() : clock_(timefmt::parseRfc3339("2026-03-02T10:00:00Z").value()), scoped_(clock_) {
    bwForget();
    bwSessForget();
  }
  ~Desk() override {
    bwForget();
    bwSessForget();
  }
  // Past the 3 s the list is kept, so the next read sees the file.
  void later() { clock_.advance(4s); }

  // The order matters: scoped_ is built from clock_, so it must come after it, and it is destroyed
  // first. The destructor's body runs before any of the three goes.
  TempFolders t_;
  FakeClock clock_;
  ScopedClock scoped_;
};

// Covers both halves of a sign-in: which person a typed name means, and whether the PIN is that
// person's.
TEST_F(Desk, WhoANameAndPinSignIn) {
  writeOperators(t_, {{.id = "a", .name = "Ann", .pin = "1111"},
                      {.id = "b", .name = "Ann Lee", .pin = "2222"},
                      {.id = "c", .name = "Bob Smith", .pin = "3333"},
                      {.id = "d", .name = "Bob Jones", .pin = "4444"},
                      {.id = "e", .name = "  Cleo  ", .pin = "5555", .off = true},
                      {.id = "f", .name = "Dora", .pin = ""},
                      {.id = "g", .name = "   ", .pin = "7777"},
                      {.id = "h", .name = "Eve", .pin = "8888", .on = false}});
  struct Case {
    const char* name;
    const char* pin;
    const char* who;  // "" : refused
  };
  // The name is settled before the PIN is looked at. So ann with 2222 is refused although Ann Lee
  // has that PIN, because Ann's whole name wins. Bob fits two first names and is refused with
  // either PIN, while bob smith names one person. Case and outer spaces don't count.
  const Case cases[] = {
      {"ann", "1111", "a"},       {"ANN", "1111", "a"}, {"ann", "2222", ""}, {"Ann Lee ", "2222", "b"},
      {"ann lee", "1111", ""},    {"Bob", "3333", ""},  {"Bob", "4444", ""}, {"bob smith", "3333", "c"},
      {"BOB JONES", "4444", "d"}, {"Cleo", "5555", ""}, {"Dora", "", ""},    {"Eve", "8888", ""},
      {"Nobody", "1111", ""},     {"Ann", "", ""},      {"", "7777", ""},
  };
  for (const auto& c : cases) {
    auto u = bwCheck(c.name, c.pin);
    EXPECT_EQ(u ? u->ID : "", c.who) << "'" << c.name << "' / '" << c.pin << "'";
  }
  auto [list, ok] = bwRead();
  EXPECT_TRUE(ok);
  // Ann, Ann Lee, both Bobs and Cleo remain. Cleo is off and can't sign in, but is still listed,
  // in the file's order, hence index 4.
  ASSERT_EQ(list.size(), 5u) << "no PIN, no name and a switched-off part make no desk person";
  EXPECT_EQ(list[4].Name, "Cleo") << "trimmed";
}

// Follows one session start, 10:00:00, through changes of the operators file. Each rewrite needs
// later() before its check, as the list read just before would still answer.
TEST_F(Desk, SignOutOffAndRemovalEndSessions) {
  writeOperators(t_, {{.id = "a", .name = "Ann", .pin = "1111"}});
  TimePoint began = now();
  EXPECT_TRUE(bwStill("a", began));
  writeOperators(t_, {{.id = "a", .name = "Ann", .pin = "1111", .signOut = timefmt::formatUtc(began)}});
  // The clock hasn't moved since the first bwStill filled the cache, so the new sign-out isn't
  // seen yet.
  EXPECT_TRUE(bwStill("a", began)) << "within the 3 s the old list answers";
  later();
  EXPECT_FALSE(bwStill("a", began)) << "a session of the sign-out's own second ends";
  // One millisecond earlier floors to 09:59:59, which is before the sign-out at 10:00:00. The next
  // check begins at 10:00:01, after it, and so stays.
  EXPECT_FALSE(bwStill("a", began - 1ms));
  EXPECT_TRUE(bwStill("a", std::chrono::floor<std::chrono::seconds>(began) + 1s)) << "one a second later stays";
  // This entry has no sign-out any more, so only the off flag can end the session here.
  writeOperators(t_, {{.id = "a", .name = "Ann", .pin = "1111", .off = true}});
  later();
  EXPECT_FALSE(bwStill("a", began));
  // A sign-out that doesn't parse as a time ends nothing; the person isn't off now, so the session
  // counts again.
  writeOperators(t_, {{.id = "a", .name = "Ann", .pin = "1111", .signOut = "not a time"}});
  later();
  EXPECT_TRUE(bwStill("a", began));
  EXPECT_FALSE(bwStill("zz", began));
}

// Changes the PIN but puts the old file time back, to show that the time alone decides whether the
// file is decoded again.
TEST_F(Desk, TheFileIsReadAgainOnlyWhenItsTimeChanged) {
  writeOperators(t_, {{.id = "a", .name = "Ann", .pin = "1111"}});
  auto file = t_.data() / "zuriredu/operators.json";
  ASSERT_TRUE(bwCheck("Ann", "1111"));
  auto mtime = fs::last_write_time(file);
  writeOperators(t_, {{.id = "a", .name = "Ann", .pin = "9999"}});
  fs::last_write_time(file, mtime);
  // Past the three seconds bwRead does look at the file again, so it is the equal time, not the
  // age of the list, that keeps PIN 1111 good.
  later();
  EXPECT_TRUE(bwCheck("Ann", "1111")) << "same time: the old list";
  fs::last_write_time(file, mtime + 1s);
  later();
  EXPECT_TRUE(bwCheck("Ann", "9999"));
}

// Takes the marker through its whole life: absent, written with the first desk person, kept
// through failed reads, and removed by a good read that finds nobody.
TEST_F(Desk, TheMarkerKeepsSignInOnWhileTheFileCantBeRead) {
  auto marker = t_.local() / kSigninMarker;
  // This failed read is cached like a good one, with an empty list, which is why later() must come
  // before the next bwOn.
  EXPECT_FALSE(bwOn()) << "no operators file and never a desk person";
  writeOperators(t_, {{.id = "a", .name = "Ann", .pin = "1111"}});
  later();
  EXPECT_TRUE(bwOn());
  ASSERT_TRUE(fs::exists(marker));
  EXPECT_EQ(fs::status(marker).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // A broken file keeps the last good list.
  testing::writeFile(t_.data() / "zuriredu/operators.json", "{broken");
  later();
  auto [list, ok] = bwRead();
  EXPECT_FALSE(ok);
  EXPECT_EQ(list.size(), 1u);
  EXPECT_TRUE(bwCheck("Ann", "1111"));

  // Started anew with the folder gone: nobody is listed, but the desk stays locked.
  bwForget();
  fs::remove_all(t_.data() / "zuriredu");
  // With the cache forgotten and the file gone, the list is empty and the read fails, so the
  // answer comes from the marker alone.
  EXPECT_TRUE(bwOn());
  EXPECT_TRUE(bwRead().first.empty());

  // The last PIN removed: the marker goes and sign-in is off.
  writeOperators(t_, {{.id = "a", .name = "Ann"}});
  later();
  EXPECT_FALSE(bwOn());
  EXPECT_FALSE(fs::exists(marker));
}

// ---- the gate and the routes ----

struct Reply {
  int status;
  std::string body;
  std::string setCookie;
  json::Value json() const { return json::parse(body).value_or(json::Value()); }
};

// Sends requests through the same routes and handler chain the program builds, but without a
// socket, on top of the frozen clock and folders of Desk.
class Gate : public Desk {
 protected:
  Gate() : router_(buildRoutes()), chain_(handlerChain(router_->handler())) {}
  // An empty token sends no Cookie header at all, which is how a browser that never signed in
  // looks to the gate.
  Reply call(const std::string& method, const std::string& target, const std::string& body = "",
             const std::string& token = "") {
    auto r = web::Request::make(method, target, body);
    r.host = "127.0.0.1:" + std::to_string(port());
    r.headers.set("Host", r.host);
    r.headers.set("X-WDL", "1");
    if (!token.empty()) r.headers.set("Cookie", std::string(kSessionCookie) + "=" + token);
    auto rec = web::serveInProcess(chain_, r);
    return {rec.status(), rec.body(), rec.headers().get("Set-Cookie")};
  }
  // The token of a successful sign-in.
  std::string signIn(const std::string& name, const std::string& pin) {
    // Name and PIN are pasted into the JSON as they are, so they must hold no quotes or
    // backslashes.
    auto a = call("POST", "/api/bw/login", R"({"name":")" + name + R"(","pin":")" + pin + R"("})");
    EXPECT_EQ(a.status, 200) << a.body;
    std::string c = a.setCookie;
    // Takes what stands between the first = and the first ; of the cookie. With no cookie in the
    // reply, npos + 1 wraps to 0 and the token comes out empty.
    auto start = c.find('=') + 1;
    return c.substr(start, c.find(';') - start);
  }

  // Must stay before chain_, which is built from this router's handler; members are initialised in
  // the order they are declared.
  std::shared_ptr<web::Router> router_;
  web::Handler chain_;
};

TEST_F(Gate, NoDeskPinMeansNoGate) {
  writeOperators(t_, {{.id = "a", .name = "Ann"}});
  auto st = call("GET", "/api/bw/state").json();
  EXPECT_FALSE(st["on"].asBool());
  // The key is missing altogether, not an empty list.
  EXPECT_EQ(st.find("names"), nullptr);
  EXPECT_EQ(call("GET", "/api/data").status, 200);
}

TEST_F(Gate, TheNamesToPickFrom) {
  writeOperators(t_, {{.id = "b", .name = "bob", .pin = "1"},
                      {.id = "c", .name = "Cleo", .pin = "2", .off = true},
                      {.id = "a", .name = " Ann ", .pin = "3"}});
  auto st = call("GET", "/api/bw/state").json();
  EXPECT_TRUE(st["on"].asBool());
  EXPECT_FALSE(st["signedIn"].asBool());
  // Cleo is off and left out, Ann's name is trimmed, and the order isn't the file's, where bob
  // comes first.
  EXPECT_EQ(json::encode(st["names"]), R"(["Ann","bob"])");
  // A body past 4096 bytes is cut, doesn't parse, and counts as a wrong PIN.
  std::string padded = R"({"name":"bob","pin":"1","x":")" + std::string(5000, 'x') + R"("})";
  EXPECT_EQ(call("POST", "/api/bw/login", padded).status, 403);
  EXPECT_EQ(call("POST", "/api/bw/login", R"({"name":"bob","pin":"1"})").status, 200);
}

// Shows that see, edit and del stand apart, and that a missing map, an empty one and the admin
// flag each lead to a different answer.
TEST_F(Gate, RightsBySection) {
  operators::PermMap delOnly{{"orders", {.del = true}}};
  operators::PermMap seeOrders{{"orders", {.see = true}}};
  writeOperators(t_, {{.id = "d", .name = "Del", .pin = "1", .perm = delOnly},
                      {.id = "s", .name = "See", .pin = "2", .perm = seeOrders},
                      {.id = "e", .name = "Empty", .pin = "3", .perm = operators::PermMap{{"capp", {}}}},
                      {.id = "n", .name = "Nomap", .pin = "4"},
                      {.id = "m", .name = "Boss", .pin = "5", .perm = operators::PermMap{}, .admin = true}});
  std::map<std::string, std::string> tok;
  for (auto [n, p] : {std::pair{"Del", "1"}, {"See", "2"}, {"Empty", "3"}, {"Nomap", "4"}, {"Boss", "5"}})
    tok[n] = signIn(n, p);
  struct Case {
    const char* who;
    const char* method;
    const char* target;
    int status;  // 0 : passes the gate
  };
  // Del may delete an order but not read it, and See the other way round may read but not change
  // it. Empty has a map without orders, so orders are refused while settings and heartbeat stay
  // open. Nomap has no map and may do everything; Boss has an empty map, but admin overrides it.
  const Case cases[] = {
      {"Del", "GET", "/api/order?no=1", 403},   {"Del", "DELETE", "/api/order?no=1", 0},
      {"See", "GET", "/api/order?no=1", 0},     {"See", "PUT", "/api/order?no=1", 403},
      {"Empty", "GET", "/api/order?no=1", 403}, {"Empty", "GET", "/api/dsettings", 0},
      {"Empty", "GET", "/api/heartbeat", 0},    {"Nomap", "PUT", "/api/order?no=1", 0},
      {"Boss", "DELETE", "/api/order?no=1", 0},
  };
  for (const auto& c : cases) {
    auto a = call(c.method, c.target, "{}", tok[c.who]);
    // Only a 401, or a 403 marked perm, comes from the gate. Any other status, such as an error
    // about the order itself, shows that the request got past it and counts as 0.
    bool gated = a.status == 401 || (a.status == 403 && a.json()["perm"].asBool());
    EXPECT_EQ(gated ? a.status : 0, c.status)
        << c.who << " " << c.method << " " << c.target << ": " << a.body;
  }
  auto refused = call("GET", "/api/order?no=1", "", tok["Del"]).json();
  EXPECT_TRUE(refused["error"].str().starts_with("You aren't allowed to see ")) << refused["error"].str();
}

// Bea signs in before the guessing starts, because a good sign-in clears the client's count.
TEST_F(Gate, FiveWrongPinsWaitAMinute) {
  writeOperators(t_, {{.id = "a", .name = "Ann", .pin = "1111"}, {.id = "b", .name = "Bea", .pin = "2222"}});
  std::string bea = signIn("Bea", "2222");
  for (int i = 1; i <= 4; ++i)
    EXPECT_EQ(call("POST", "/api/bw/login", R"({"name":"Ann","pin":"0"})").status, 403);
  // Four wrong PINs for Ann and this one for Bea add up to five, since both come from the same
  // client. That is why Ann's right PIN is refused next.
  EXPECT_EQ(call("POST", "/api/bw/unlock", R"({"pin":"0"})", bea).status, 403) << "the fifth still answers";
  auto a = call("POST", "/api/bw/login", R"({"name":"Ann","pin":"1111"})");
  EXPECT_EQ(a.status, 429);
  EXPECT_EQ(a.json()["error"].str(), "Too many wrong PINs - try again in a minute.");
  // At 59 seconds the wait still holds, for unlocking too. Two seconds later, at 61, it is over,
  // so the tries refused in between didn't prolong it.
  clock_.advance(59s);
  EXPECT_EQ(call("POST", "/api/bw/unlock", R"({"pin":"2222"})", bea).status, 429);
  clock_.advance(2s);
  signIn("Ann", "1111");
}

// The page tells two refusals apart by their error word: signin when there is no session, locked
// when there is one that needs its PIN again.
TEST_F(Gate, LockUnlockAndSignOut) {
  writeOperators(t_, {{.id = "a", .name = "Ann", .pin = "1111"}});
  EXPECT_EQ(call("GET", "/api/data").json()["error"].str(), "signin");
  EXPECT_EQ(call("GET", "/api/info").status, 200) << "the next start asks the running copy";
  std::string tok = signIn("ann", "1111");
  EXPECT_EQ(call("GET", "/api/data", "", tok).status, 200);
  EXPECT_EQ(call("POST", "/api/bw/lock", "{}", tok).status, 200);
  auto locked = call("GET", "/api/data", "", tok);
  EXPECT_EQ(locked.status, 401);
  EXPECT_EQ(locked.json()["error"].str(), "locked");
  // The state must answer while locked, with the name, so that the page can ask the right person
  // for the PIN.
  auto st = call("GET", "/api/bw/state", "", tok).json();
  EXPECT_TRUE(st["locked"].asBool());
  EXPECT_EQ(st["who"].str(), "Ann");
  EXPECT_EQ(call("POST", "/api/bw/unlock", R"({"pin":"1112"})", tok).json()["error"].str(), "Wrong PIN.");
  EXPECT_EQ(call("POST", "/api/bw/unlock", R"({"pin":"1111"})", tok).status, 200);
  EXPECT_EQ(call("GET", "/api/data", "", tok).status, 200);

  // Only hashes of tokens are stored.
  std::string file = testing::readFile(t_.local() / kSessionsFile);
  EXPECT_EQ(file.find(tok), std::string::npos);
  // The file is keyed by bwTok of the token, so an entry can be found from a cookie but the cookie
  // can't be read out of the file.
  auto stored = json::parse(file).value_or(json::Value())[bwTok(tok)];
  EXPECT_EQ(stored["opId"].str(), "a") << file;
  EXPECT_EQ(stored["name"].str(), "Ann") << file;
  EXPECT_EQ(fs::status(t_.local() / kSessionsFile).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  auto out = call("POST", "/api/bw/logout", "{}", tok);
  // Max-Age=0 makes the browser drop the cookie. The next check sends the old token all the same,
  // to show that the session itself has ended.
  EXPECT_NE(out.setCookie.find("Max-Age=0"), std::string::npos) << out.setCookie;
  EXPECT_EQ(call("GET", "/api/data", "", tok).json()["error"].str(), "signin");
  EXPECT_EQ(call("GET", "/api/bw/login").status, 405);
}

TEST_F(Gate, ASecondSignInReplacesOnlyItsOwnSession) {
  writeOperators(t_, {{.id = "a", .name = "Ann", .pin = "1111"}});
  std::string one = signIn("Ann", "1111");
  std::string two = signIn("Ann", "1111");
  // Sent with the cookie of the first session, so that one is replaced; the second session isn't
  // named in the request and lives on.
  auto again = call("POST", "/api/bw/login", R"({"name":"Ann","pin":"1111"})", one);
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(call("GET", "/api/data", "", one).status, 401) << "replaced";
  EXPECT_EQ(call("GET", "/api/data", "", two).status, 200) << "another window's session stays";
  // A restart drops every session.
  bwSessForget();
  // Called for what it does at start-up, not for the router it returns; the request below still
  // goes through chain_.
  buildRoutes();
  EXPECT_EQ(call("GET", "/api/data", "", two).status, 401);
}

TEST_F(Gate, TheCompanyProfileNamesTheDeskPerson) {
  // The by in the body is there to be ignored: the server puts in the signed-in person, or the key
  // shop while desk sign-in is off.
  const std::string body = R"({"rev":"","data":{"name":"Acme","by":"Mallory"}})";
  EXPECT_EQ(call("PUT", "/api/company", body).status, 200) << "no desk PIN: the key shop itself";
  EXPECT_EQ(json::parse(testing::readFile(t_.data() / "company/company.json")).value()["by"].str(),
            "Key shop");
  writeOperators(t_, {{.id = "a", .name = "Ann", .pin = "1111"}});
  // The save above went through while no operators file existed, and that result may still be
  // cached; without the wait the gate could miss Ann's PIN.
  later();
  std::string tok = signIn("Ann", "1111");
  std::string rev = call("GET", "/api/company", "", tok).json()["rev"].str();
  auto put =
      call("PUT", "/api/company", R"({"rev":")" + rev + R"(","data":{"name":"Acme","by":"Mallory"}})", tok);
  ASSERT_EQ(put.status, 200) << put.body;
  EXPECT_EQ(json::parse(testing::readFile(t_.data() / "company/company.json")).value()["by"].str(), "Ann");
}

// Every reading route the program serves, against the permission table: a route whose data belongs
// to a section refuses a person with every right but that one; the rest are open to everyone
// signed in (pricing and settings are open to read). A route added without a line here fails.
TEST_F(Gate, EveryReadingRouteOfTheProgram) {
  // Maps each route to the section whose see right it needs; an empty section means open to
  // everyone signed in.
  const std::map<std::string, std::string> need = {
      {"/api/deleted", "systems"}, {"/api/system", "systems"}, {"/api/doc", "sigcards"},
      {"/api/image", "sigcards"},  {"/api/order", "orders"},   {"/api/quote", "quotes"},
      {"/api/quote/type", "quotes"}, {"/api/quotes", "quotes"}, {"/api/quote.pdf", "quotes"},
      {"/api/quote/link", "quotes"},
      {"/api/invoice/checkphoto", "invoices"},
      {"/api/invoice/paid/undo", "invoices"}, {"/api/invoice.pdf", "invoices"}, {"/api/ar", "invoices"},
      {"/api/fsurveys", "quotes"}, {"/api/fsurvey", "quotes"}, {"/api/fphoto", "quotes"},
      {"/api/fsurvey/save", "quotes"}, {"/api/fsurvey/new", "quotes"}, {"/api/fsurvey/delete", "quotes"},
      {"/api/fphoto/add", "quotes"}, {"/api/fphoto/del", "quotes"},
      {"/api/survey.pdf", "quotes"}, {"/api/survey/emailed", "quotes"},
      // Open: paid marks show on every screen.
      {"/api/invoice/paid", ""}, {"/api/invoice/paidall", ""},
      // Open: the desk's own reads, sign-in, and the pricing and settings every screen uses.
      {"/api/bw/lock", ""}, {"/api/bw/login", ""}, {"/api/bw/logout", ""}, {"/api/bw/state", ""},
      {"/api/bw/unlock", ""}, {"/api/company", ""}, {"/api/company/logo", ""}, {"/api/data", ""},
      {"/api/datadir", ""}, {"/api/docemail", ""}, {"/api/dsettings", ""}, {"/api/emailtext", ""},
      {"/api/heartbeat", ""}, {"/api/info", ""}, {"/api/mobile", ""}, {"/api/nextno", ""},
      {"/api/quit", ""}, {"/api/revs", ""}, {"/api/scanlayouts", ""}, {"/api/specs", ""},
      {"/api/parts", ""}, {"/api/keytypes", ""}, {"/api/vendors", ""}, {"/api/customtasks", ""}, {"/api/fieldparts", ""},
      {"/api/po", "pos"}, {"/api/po.pdf", "pos"}, {"/api/pos", "pos"}, {"/api/po/link", "pos"},
      {"/api/po/stockjob", "pos"}, {"/api/po/wostatus", ""},
      {"/api/addr/suggest", ""}, {"/api/addr/place", ""}, {"/api/addr/settings", ""},
      {"/api/mail/ready", ""}, {"/api/mail/status", ""}, {"/api/mail/send", ""}, {"/api/mail/cancel", ""},
      {"/api/portal", "capp"}, {"/api/portal/msgs", "capp"}, {"/api/portal/read", "capp"}, {"/api/portal/msg", "capp"},
      {"/api/portal/photo", "capp"}, {"/api/portal/docs", "capp"}, {"/api/portal/docs/summary", "capp"},
      {"/api/portal/docs/file", "capp"}, {"/api/portal/docs/up", "capp"}, {"/api/portal/docs/del", "capp"},
      {"/api/portal/inbox", "capp"}, {"/api/portal/inbox/set", "capp"},
  };
  // One person per section with every right but that section's, and one with only that section.
  std::vector<Person> people;
  for (const auto& sec : bwperm::Sections()) {
    operators::PermMap allBut, only;
    only[std::string(sec.Key)] = {.see = true, .edit = true, .del = true};
    for (const auto& other : bwperm::Sections())
      if (other.Key != sec.Key) allBut[std::string(other.Key)] = {.see = true, .edit = true, .del = true};
    // The names share the first words No and Only, so only a whole name picks out one person. The
    // checks below build those same names from the section's key.
    std::string key(sec.Key);
    people.push_back({.id = "no-" + key, .name = "No " + key, .pin = "1", .perm = allBut});
    people.push_back({.id = "only-" + key, .name = "Only " + key, .pin = "2", .perm = only});
  }
  writeOperators(t_, people);
  std::map<std::string, std::string> tokens;
  int checked = 0;
  tessary::testing::forEachApiRoute(*router_, need, [&](const std::string& path, const std::string& section) {
    auto gated = [&](const std::string& who, const std::string& pin) {
      // Each person signs in once, when first needed, and the token serves for the remaining
      // routes.
      if (!tokens.contains(who)) tokens[who] = signIn(who, pin);
      auto a = call("GET", path, "", tokens[who]);
      // Each route is asked with GET, whatever method it takes. An answer from the route itself,
      // such as a 404 or 405, counts as let through.
      return a.status == 403 && a.json()["perm"].asBool();
    };
    if (section.empty()) {
      // One person who lacks a right is enough here, since an open route must not ask for any.
      EXPECT_FALSE(gated("No systems", "1"));
      return;
    }
    EXPECT_TRUE(gated("No " + section, "1"));
    EXPECT_FALSE(gated("Only " + section, "2"));
    checked++;
  });
  // The lines above that name a section: 2 systems, 2 sigcards, 1 orders, 15 quotes, 4 invoices, 5
  // pos and 12 capp. Adding or removing such a route changes this number.
  EXPECT_EQ(checked, 41);
}

}  // namespace
}  // namespace tessary::masterkey
