// Face ID / fingerprint sign-in through the /api/bio routes, with a software authenticator.

#include <sys/stat.h>

#include "shared/core/clock.h"
#include "shared/passkeys/passkeys.h"
#include "shared/passkeys/testauthenticator.h"
#include "tests/support/env.h"
#include "shared/web/baseports.h"
#include "zuriredu/source/access/testsupport.h"

namespace tessary::zuriredu::access::testing {
namespace {

using passkeys::testing::Authenticator;
using passkeys::testing::b64url;
using passkeys::testing::clientData;

// Addresses of this computer with the program's plain and secure ports.
const std::string kPlain = std::to_string(web::baseport::kDispatch);
// The TLS port, which goes into both the Host header and the origin.
const std::string kSecure = std::to_string(web::baseport::kDispatchRemote);
// The port belongs in the host as a browser sends it; rpID cuts it off again.
const std::string kHost = "office-pc.tail1234.ts.net:" + kSecure;
// Must be what rpID makes of kHost, as the software authenticator signs for this name.
constexpr const char* kRp = "office-pc.tail1234.ts.net";
// The origin keeps the port, unlike the relying-party id.
const std::string kOrigin = "https://" + kHost;
// Makes bioName answer "Face ID", which the expected error texts below rely on.
constexpr const char* kIPhone = "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)";

std::string jsonBody(std::initializer_list<std::pair<const char*, std::string>> members) {
  json::Writer w;
  w.beginObject();
  for (const auto& [k, v] : members) w.member(k, v);
  w.endObject();
  return w.str();
}

// Starts with bob and admin signed in on a fake clock. The helpers play the browser's part through
// the real routes, so a test covers the challenge, the check and the file together.
class Bio : public AccessEnv {
 protected:
  tessary::testing::ScopedEnv env_;
  void SetUp() override {
    AccessEnv::SetUp();
    // The keys that protect the file's secret, in the test's own folder.
    env_.set("TESSARY_PROGRAMDATA", (root_ / "programdata").string());
    env_.set("TESSARY_APPDATA", (root_ / "appdata").string());
    // Set before the sign-ins below, so sessions and challenges start from the same fake time and
    // age only when a test moves the clock.
    clock_.set(std::chrono::sys_days(
        std::chrono::year_month_day(std::chrono::year(2026), std::chrono::month(3), std::chrono::day(2))));
    operators::OpFile f;
    f.users.push_back(person("admin", "Admin", "admin", "admin-pass", true));
    // Has no right to edit operators; RemoveAndClear relies on that.
    f.users.push_back(person("bob", "Bob", "bob", "bob-pass"));
    writeOps(f);
    bob_ = login("bob", "bob-pass", true);
    admin_ = login("admin", "admin-pass");
    // Stops here when a sign-in failed, as the tests would otherwise report misleading 401
    // answers.
    ASSERT_FALSE(bob_.empty() || admin_.empty());
  }

  // Posts from one fixed peer address, so failures in a test add up on the same lock-out count. By
  // default the address is one where passkeys work.
  web::Recorder bio(const std::string& path, const std::string& body = "", const std::string& cookie = "",
                    bool tls = true, const std::string& host = kHost) {
    return call({.method = "POST",
                 .target = path,
                 .body = body,
                 .cookie = cookie,
                 .tls = tls,
                 .peer = "100.64.0.7",
                 .host = host,
                 .userAgent = kIPhone});
  }

  // Both steps use bob's cookie, because the challenge is filed under the session's token.
  web::Recorder registerKey(Authenticator& a, const std::string& kind = "Face ID",
                            const std::string& device = "") {
    auto opts = parsed(bio("/api/bio/regopts", "", bob_));
    auto challenge = passkeys::b64any(opts.get("challenge").str());
    EXPECT_TRUE(challenge);
    // The client data must hold the very challenge the server gave out, and the origin with its
    // port.
    std::string cd = clientData("webauthn.create", challenge.value_or(""), kOrigin);
    return bio("/api/bio/register",
               jsonBody({{"id", b64url(a.credID())},
                         {"clientDataJSON", b64url(cd)},
                         {"attestationObject", b64url(a.attestation(kRp))},
                         {"kind", kind},
                         {"device", device}}),
               bob_);
  }

  // A sign-in answer from the authenticator; tamper spoils the signature.
  web::Recorder signIn(Authenticator& a, bool tamper = false) {
    // No cookie is sent: the token in the answer is what links the two requests.
    auto opts = parsed(bio("/api/bio/opts"));
    auto challenge = passkeys::b64any(opts.get("challenge").str());
    lastToken_ = opts.get("token").str();
    return signInWith(a, lastToken_, challenge.value_or(""), tamper);
  }
  // Takes the token and challenge from outside, so a test can use them twice or let them grow old
  // first.
  web::Recorder signInWith(Authenticator& a, const std::string& token, const std::string& challenge,
                           bool tamper = false) {
    std::string cd = clientData("webauthn.get", challenge, kOrigin);
    // Sets the flags for a user who is present and verified, as after an accepted face or finger.
    std::string ad = a.authData(kRp, Authenticator::kUP | Authenticator::kUV, false);
    // Signs the same bytes that are sent below; a change to either part afterwards would spoil the
    // signature.
    std::string sig = a.sign(ad, cd);
    // Flips one bit after signing. Key, token and challenge stay right, so the refusal comes from
    // the signature check.
    if (tamper) sig[sig.size() / 2] ^= 1;
    return bio("/api/bio/login", jsonBody({{"token", token},
                                           {"id", b64url(a.credID())},
                                           {"clientDataJSON", b64url(cd)},
                                           {"authenticatorData", b64url(ad)},
                                           {"signature", b64url(sig)}}));
  }

  // Asks the route, so keys of an old password or another host are left out; fileKeys shows what
  // is really stored.
  std::vector<std::string> keysOfBob() {
    std::vector<std::string> out;
    auto v = parsed(call({.target = "/api/bio", .cookie = bob_, .tls = true, .host = kHost}));
    for (const auto& k : v.get("keys").array()) out.push_back(k.str());
    return out;
  }
  json::Value fileKeys() { return json::parse(slurp(root_ / "local/passkeys.json"))->get("keys"); }

  FakeClock clock_;
  // Declared after clock_, so it is built after the clock it uses and destroyed before it.
  ScopedClock scoped_{clock_};
  std::string bob_, admin_, lastToken_;
};

TEST_F(Bio, P256AndRsaRegisterAndSignIn) {
  // The COSE numbers of ES256 and RS256. Negated they give the ids "cred-7" and "cred-257".
  for (int alg : {-7, -257}) {
    SCOPED_TRACE(alg);
    Authenticator a(alg, "cred-" + std::to_string(-alg));
    auto reg = registerKey(a);
    ASSERT_EQ(reg.status(), 200) << reg.body();
    EXPECT_EQ(parsed(reg).get("id").str(), b64url(a.credID()));
    auto in = signIn(a);
    ASSERT_EQ(in.status(), 200) << in.body();
    EXPECT_EQ(parsed(in).get("user").str(), "bob");
    EXPECT_TRUE(parsed(in).get("remote").asBool());
    EXPECT_NE(in.headers().get("Set-Cookie").find("wd_session="), std::string::npos);
  }
  // The second registration adds to the first because the ids differ, and the list keeps the order
  // in which they were made.
  EXPECT_EQ(keysOfBob(), (std::vector<std::string>{b64url("cred-7"), b64url("cred-257")}));
  struct stat st {};
  ASSERT_EQ(::stat((root_ / "local/passkeys.json").c_str(), &st), 0);
  // The mask drops the file-type bits; what is left lets only the owner read and write.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The operators list shows the count.
  auto ops = parsed(call({.target = "/api/operators", .cookie = admin_}));
  for (const auto& u : ops.get("users").array())
    EXPECT_EQ(u.get("bio").asInt().value_or(0), u.get("id").str() == "bob" ? 2 : 0) << u.get("id").str();
}

TEST_F(Bio, CounterMustGrowUnlessZero) {
  Authenticator a(-7);
  ASSERT_EQ(registerKey(a).status(), 200);
  struct Step {
    std::uint32_t count;
    int status;
  };
  // Traced from a stored 0: 5 passes, 5 again is refused, 0 passes and is stored. So 3 is growth
  // again and passes, 3 again is refused and 4 passes. A refused try leaves the stored counter
  // alone.
  const Step steps[] = {{5, 200}, {5, 403}, {0, 200}, {3, 200}, {3, 403}, {4, 200}};
  for (const auto& s : steps) {
    a.count = s.count;
    auto r = signIn(a);
    EXPECT_EQ(r.status(), s.status) << s.count << " " << r.body();
    if (s.status == 403) {
      EXPECT_EQ(parsed(r).get("error").str(), "Face ID didn't match (counter). Sign in with your password.");
    }
  }
  // The last accepted counter has reached the file, not just the memory.
  EXPECT_EQ(fileKeys().at(0).get("count").asInt().value_or(-1), 4);
}

TEST_F(Bio, ChallengeOnceAndForItsPurpose) {
  Authenticator a(-7);
  ASSERT_EQ(registerKey(a).status(), 200);
  auto opts = parsed(bio("/api/bio/opts"));
  auto challenge = *passkeys::b64any(opts.get("challenge").str());
  std::string token = opts.get("token").str();
  // The first use has to succeed, so that the refusal of the second can only come from the used-up
  // challenge.
  ASSERT_EQ(signInWith(a, token, challenge).status(), 200);
  auto again = signInWith(a, token, challenge);
  EXPECT_EQ(again.status(), 400);
  EXPECT_EQ(parsed(again).get("error").str(), "That took too long - try again.");

  // A registration challenge doesn't sign in; a sign-in challenge doesn't register.
  BioStore& store = acc_->bio();
  // Goes to the store directly, under one key for both purposes. Through the routes the "reg|" and
  // "login|" prefixes would already keep them apart, and the purpose check would not be reached.
  store.challenges().newChallenge("k", passkeys::Purpose::Register);
  EXPECT_FALSE(store.challenges().takeChallenge("k", passkeys::Purpose::SignIn));
  EXPECT_FALSE(store.challenges().takeChallenge("k", passkeys::Purpose::Register));  // gone after the wrong try
  store.challenges().newChallenge("k", passkeys::Purpose::SignIn);
  EXPECT_FALSE(store.challenges().takeChallenge("k", passkeys::Purpose::Register));

  // Three minutes is the limit.
  opts = parsed(bio("/api/bio/opts"));
  // One second over the 180 allowed; the second try below stays one second under.
  clock_.advance(std::chrono::seconds(181));
  auto late = signInWith(a, opts.get("token").str(), *passkeys::b64any(opts.get("challenge").str()));
  EXPECT_EQ(parsed(late).get("error").str(), "That took too long - try again.");
  // A new challenge is needed, since the one above is spent.
  opts = parsed(bio("/api/bio/opts"));
  clock_.advance(std::chrono::seconds(179));
  EXPECT_EQ(signInWith(a, opts.get("token").str(), *passkeys::b64any(opts.get("challenge").str())).status(),
            200);
}

TEST_F(Bio, LockOutAfterEightFailuresFromOneAddress) {
  Authenticator a(-7);
  ASSERT_EQ(registerKey(a).status(), 200);
  // Uses up the eight tries of kMaxFailures. The ones up to the eighth still get the answer for a
  // wrong signature.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(signIn(a, true).status(), 403) << i;
  // The signature is good this time, which shows that a locked-out address is refused before it is
  // checked.
  auto ninth = signIn(a);
  EXPECT_EQ(ninth.status(), 429);
  EXPECT_EQ(parsed(ninth).get("error").str(),
            "Too many tries. Wait 5 minutes, or sign in with your password.");
  // The clock stood still during the failures, so all eight leave the five-minute window together.
  clock_.advance(std::chrono::minutes(5) + std::chrono::seconds(1));
  EXPECT_EQ(signIn(a).status(), 200);
}

TEST_F(Bio, PasswordChangeSwitchesKeysOff) {
  Authenticator a(-7);
  ASSERT_EQ(registerKey(a).status(), 200);
  // Shows that the key counted before the change, so the empty list below is the change's doing.
  ASSERT_EQ(keysOfBob().size(), 1u);
  auto pw = call({.method = "POST",
                  .target = "/api/me/password",
                  .body = R"({"old":"bob-pass","pw":"new-bob-pass"})",
                  .cookie = bob_});
  ASSERT_EQ(pw.status(), 200) << pw.body();
  EXPECT_TRUE(keysOfBob().empty());
  // Answered 404 and not 403: the key is still in the file, but its tag no longer fits, so no
  // signature is checked.
  auto in = signIn(a);
  EXPECT_EQ(in.status(), 404);
  EXPECT_TRUE(parsed(in).get("noKey").asBool());
  auto ops = parsed(call({.target = "/api/operators", .cookie = admin_}));
  // An operator without working keys has no "bio" member at all, rather than a 0.
  for (const auto& u : ops.get("users").array()) EXPECT_EQ(u.find("bio"), nullptr);
}

TEST_F(Bio, OnlyOnANamedSecureAddress) {
  struct Where {
    bool tls;
    std::string host;
  };
  // The first is neither secure nor named. The others fail on one point: a name without TLS, an
  // IPv4 address, an IPv6 address in brackets, and a name without a dot.
  const Where refused[] = {{false, "127.0.0.1:" + kPlain},
                           {false, kHost},
                           {true, "100.64.0.1:" + kSecure},
                           {true, "[fd7a::1]:" + kSecure},
                           {true, "localhost:" + kSecure}};
  for (const auto& at : refused) {
    for (const char* path : {"/api/bio/regopts", "/api/bio/register", "/api/bio/opts", "/api/bio/login"}) {
      // Bob's cookie is sent so that regopts and register get past the session check and reach the
      // address check.
      auto r = bio(path, "{}", bob_, at.tls, at.host);
      EXPECT_EQ(r.status(), 400) << path << " " << at.host;
      EXPECT_TRUE(parsed(r).get("bioOff").asBool()) << path << " " << at.host;
    }
    // Listing isn't refused on these addresses; it says "ok" false instead.
    auto list = parsed(call({.target = "/api/bio", .cookie = bob_, .tls = at.tls, .host = at.host}));
    EXPECT_FALSE(list.get("ok").asBool()) << at.host;
    // Turning keys off must work from addresses where they can't be used.
    EXPECT_EQ(bio("/api/bio/remove", "{}", bob_, at.tls, at.host).status(), 200) << at.host;
  }
  // Method and session are looked at first.
  EXPECT_EQ(call({.target = "/api/bio/opts", .tls = true, .host = kHost}).status(), 405);
  // The address is a good one here, so the 401 comes from the missing cookie.
  EXPECT_EQ(bio("/api/bio/regopts", "", "", true).status(), 401);
  EXPECT_EQ(call({.target = "/api/bio"}).status(), 401);
}

TEST_F(Bio, StoredKindDeviceAndReplacement) {
  // The names are the credential ids, by which the file tells keys apart.
  Authenticator a(-7, "same"), b(-7, "other");
  std::string kind = std::string(29, 'k') + "\xC3\xA9";  // 31 bytes; the cut falls inside é
  // The outer spaces are trimmed before the cut. This kind is replaced two lines down, so the cut
  // itself is checked with a third key.
  ASSERT_EQ(registerKey(a, "  " + kind + " ", "iPhone").status(), 200);
  ASSERT_EQ(registerKey(b, "").status(), 200);
  // The same id again: the old entry goes and the new one is put last, so two keys remain.
  ASSERT_EQ(registerKey(a, std::string(50, 'x')).status(), 200);
  auto keys = fileKeys();
  ASSERT_EQ(keys.size(), 2u);
  // The first entry is now "other", because "same" moved behind it when it was registered again.
  EXPECT_EQ(keys.at(0).get("kind").str(), "Face ID");  // empty kind: the device's own name
  EXPECT_EQ(keys.at(0).find("device"), nullptr);
  EXPECT_EQ(keys.at(1).get("id").str(), b64url("same"));
  EXPECT_EQ(keys.at(1).get("kind").str(), std::string(30, 'x'));
  // This key has not signed in yet, so it still has the time set at registration.
  EXPECT_EQ(keys.at(1).get("used").str(), "0001-01-01T00:00:00Z");

  // The first registration of "same" was cut at the character boundary.
  Authenticator c(-7, "third");
  ASSERT_EQ(registerKey(c, kind).status(), 200);
  // The é takes bytes 30 and 31, so a limit of 30 would split it and it is dropped whole.
  EXPECT_EQ(fileKeys().at(2).get("kind").str(), std::string(29, 'k'));

  // A key that doesn't match the answer's id is refused.
  auto opts = parsed(bio("/api/bio/regopts", "", bob_));
  std::string cd = clientData("webauthn.create", *passkeys::b64any(opts.get("challenge").str()), kOrigin);
  // The attestation is a good one for "third"; the id sent beside it is the one thing that
  // differs.
  auto wrong = bio("/api/bio/register",
                   jsonBody({{"id", b64url("nope")},
                             {"clientDataJSON", b64url(cd)},
                             {"attestationObject", b64url(c.attestation(kRp))}}),
                   bob_);
  EXPECT_EQ(parsed(wrong).get("error").str(), "Face ID could not be turned on: the key doesn't match.");
}

TEST_F(Bio, RemoveAndClear) {
  Authenticator a(-7, "one"), b(-7, "two");
  ASSERT_EQ(registerKey(a).status(), 200);
  ASSERT_EQ(registerKey(b).status(), 200);
  // Sent with padding the stored id doesn't have; normID brings both to the same text.
  ASSERT_EQ(bio("/api/bio/remove", jsonBody({{"id", b64url("one") + "=="}}), bob_).status(), 200);
  EXPECT_EQ(keysOfBob(), std::vector<std::string>{b64url("two")});
  // Only someone who may change operators turns off another person's keys.
  auto refused = bio("/api/bio/clear", R"({"opId":"admin"})", bob_);
  EXPECT_EQ(refused.status(), 403);
  // Sent over the plain address on purpose: clearing keys has no address check.
  ASSERT_EQ(bio("/api/bio/clear", R"({"opId":"bob"})", admin_, false, "127.0.0.1:" + kPlain).status(), 200);
  EXPECT_TRUE(keysOfBob().empty());
}

TEST_F(Bio, UnreadableFileIsKeptAndRegistrationFails) {
  fs::create_directories(root_ / "local");
  // Must be there before the first passkey route runs, since the store keeps what it loaded.
  std::ofstream(root_ / "local/passkeys.json") << "{not json";
  Authenticator a(-7);
  auto r = registerKey(a);
  EXPECT_EQ(r.status(), 500);
  EXPECT_NE(parsed(r).get("error").str().find("Face ID could not be turned on"), std::string::npos);
  // The failed save has not touched the file, so what was in it can still be rescued by hand.
  EXPECT_EQ(slurp(root_ / "local/passkeys.json"), "{not json");
  // A key turned on as failed doesn't sign in either.
  EXPECT_EQ(signIn(a).status(), 404);
}

// The secret that passkey user handles come from is kept protected for this computer; a file
// that still holds it in the clear is rewritten protected when the program starts, and the
// secret (so every handle) stays what it was.
TEST_F(Bio, SecretIsProtectedAtRest) {
  const std::string plain = "00112233445566778899aabbccddeeff";
  // A folder apart from the fixture's own, so the Access started below is the one that finds this
  // file.
  fs::create_directories(root_ / "local2");
  std::ofstream(root_ / "local2/passkeys.json") << R"({"secret":")" << plain << R"(","keys":[]})";
  Config cfg;
  cfg.localDir = (root_ / "local2").string();
  // Starting is enough to rewrite the file; no passkey route is called.
  auto started = makeAccess(cfg);
  std::string file = slurp(root_ / "local2/passkeys.json");
  EXPECT_EQ(file.find(plain), std::string::npos) << file;
  EXPECT_NE(file.find(R"("secret": "protected:)"), std::string::npos) << file;
  // A new store knows nothing of the one above, so it has to get the secret from the sealed file.
  BioStore again((root_ / "local2/passkeys.json").string());
  // loadLocked expects its caller to hold the lock.
  std::lock_guard g(again.mu());
  EXPECT_EQ(again.loadLocked().secret, plain);
  // A file already protected is left as it is.
  auto before = fs::last_write_time(root_ / "local2/passkeys.json");
  // The second start finds the secret sealed and saves nothing, so the write time stays the same.
  makeAccess(cfg);
  EXPECT_EQ(fs::last_write_time(root_ / "local2/passkeys.json"), before);
}

}  // namespace
}  // namespace tessary::zuriredu::access::testing
