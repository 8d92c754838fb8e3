// Face ID / fingerprint unlock through the program's routes, with the software authenticator on
// a secure host name.

#include "field/source/biounlock.h"

#include <gtest/gtest.h>

#include "field/source/applock.h"
#include "field/source/phonetest.h"
#include "field/source/unlocks.h"
#include "shared/passkeys/passkeys.h"
#include "shared/passkeys/testauthenticator.h"

namespace tessary::field {
namespace {

using passkeys::testing::Authenticator;
using passkeys::testing::b64url;
using passkeys::testing::clientData;

constexpr const char* kHost = "shop-pc.tail1234.ts.net";
// Must match the text in biounlock.cpp, which is private to that file.
constexpr const char* kTooLate = "That took too long - try again.";

// The address a request is made on.
struct Where {
  std::string host = kHost;
  bool tls = true;
};

// Sends requests through the router in process, with the session cookie of token_. The helpers
// play the phone: they ask for options, let the software authenticator answer the challenge and
// post the result, so a test can change one part of the exchange at a time.
class BioTest : public testing::PhoneTest {
 protected:
  Answer bio(const std::string& route, const json::Value& body = json::Value::newObject(), Where at = {}) {
    std::string text = json::encode(body);
    web::Request r = web::Request::make("POST", "/api/bio/" + route, text);
    r.contentLength = static_cast<int64_t>(text.size());
    // A fixed peer, so failed unlocks in one test add up against the same address.
    r.peer = web::IPAddr::parse("192.168.1.20");
    r.host = at.host;
    r.tls = at.tls;
    r.headers.set("Cookie", std::string(kSessionCookie) + "=" + token_);
    web::Recorder rec = web::serveInProcess(router_->handler(), r);
    Answer a{rec.status(), rec.body(), {}};
    if (auto v = json::parse(a.body)) a.doc = *v;
    return a;
  }
  static std::string challengeOf(const Answer& a) { return *passkeys::b64any(a.doc["challenge"].str()); }

  // The host goes into both the client data's origin and the attestation, so the two agree
  // whichever name is registered.
  json::Value registration(const Authenticator& a, const std::string& challenge, const std::string& kind = "",
                           const std::string& host = kHost) {
    json::Value b = json::Value::newObject();
    b.set("id", b64url(a.credID()));
    b.set("clientDataJSON", b64url(clientData("webauthn.create", challenge, "https://" + host)));
    b.set("attestationObject", b64url(a.attestation(host)));
    b.set("kind", kind);
    return b;
  }
  // A refusal of the options comes back as the result, so the test sees its status and text.
  Answer registerKey(const Authenticator& a, const std::string& kind = "", const std::string& host = kHost) {
    Answer opts = bio("regopts", json::Value::newObject(), {host});
    if (opts.status != 200) return opts;
    return bio("register", registration(a, challengeOf(opts), kind, host), {host});
  }
  // The authenticator data is made for kHost whatever the origin, so a foreign origin is the one
  // thing wrong with the assertion.
  json::Value assertion(const Authenticator& a, const std::string& challenge,
                        const std::string& origin = std::string("https://") + kHost) {
    std::string cd = clientData("webauthn.get", challenge, origin);
    std::string ad = a.authData(kHost, Authenticator::kUP | Authenticator::kUV, false);
    json::Value b = json::Value::newObject();
    b.set("ID", b64url(a.credID()));  // members are matched ignoring case
    b.set("clientDataJSON", b64url(cd));
    b.set("authenticatorData", b64url(ad));
    b.set("signature", b64url(a.sign(ad, cd)));
    b.set("lockId", "L1");
    return b;
  }
  Answer unlock(const Authenticator& a) {
    Answer opts = bio("opts");
    if (opts.status != 200) return opts;
    return bio("unlock", assertion(a, challengeOf(opts)));
  }
  // Returns a copy made under the lock. Sessions are filed under tokenKey(token_) and not under
  // the token, and at() throws if the session is gone.
  std::vector<Passkey> keys() {
    std::lock_guard held(cfgMu());
    return cfg().sessions.at(tokenKey(token_)).keys;
  }
  // Asks a route behind the lock; an answer with an error other than "locked" counts as unlocked.
  bool unlocked() { return call("/api/revs", "{}").error() != "locked"; }
};

// The second round registers on the same host name, so it replaces the first key and the count
// stays at one. That is why the reloaded settings hold the key with -257.
TEST_F(BioTest, BothKeyKindsRegisterAndUnlockTheLockedSession) {
  for (int alg : {-7, -257}) {
    Authenticator a(alg);
    Answer reg = registerKey(a);
    ASSERT_EQ(reg.status, 200) << alg << reg.body;
    EXPECT_EQ(reg.doc["alg"].asInt().value_or(0), alg);
    EXPECT_EQ(reg.doc["id"].str(), b64url(a.credID()));
    ASSERT_EQ(keys().size(), 1u) << "one key per host name";
    EXPECT_EQ(keys()[0].kind, "Face ID / fingerprint");
    EXPECT_EQ(keys()[0].rp, kHost);

    setLocked(tokenKey(token_));
    ASSERT_FALSE(unlocked());
    Answer un = unlock(a);
    ASSERT_EQ(un.status, 200) << alg << un.body;
    EXPECT_EQ(un.doc["tech"].str(), "Ana Ruiz");
    EXPECT_TRUE(unlocked()) << alg;
    EXPECT_NE(keys()[0].used, "0001-01-01T00:00:00Z");
    // The lock id the unlock answered makes a late lock request harmless.
    lockUnlessAnswered(tokenKey(token_), "L1");
    EXPECT_TRUE(unlocked());
  }
  // The saved settings keep the key.
  loadConfig();
  ASSERT_EQ(keys().size(), 1u);
  EXPECT_EQ(keys()[0].alg, -257);
}

// cred-B replaces cred-A on kHost while cred-C stands on the other name, which leaves two keys.
// Unlocking with cred-A still gets options, since cred-B is on offer, and is refused by the unlock
// itself. Removing on kHost then takes cred-B and leaves cred-C.
TEST_F(BioTest, OneKeyPerHostName) {
  const std::string other = "shop-pc.local";
  Authenticator first(-7, "cred-A"), second(-7, "cred-B"), there(-7, "cred-C");
  ASSERT_EQ(registerKey(first).status, 200);
  ASSERT_EQ(registerKey(there, "", other).status, 200);
  ASSERT_EQ(registerKey(second).status, 200);
  ASSERT_EQ(keys().size(), 2u);
  EXPECT_EQ(json::encode(bio("opts").doc["allow"]), "[\"" + b64url("cred-B") + "\"]");
  EXPECT_EQ(json::encode(bio("opts", json::Value::newObject(), {other}).doc["allow"]),
            "[\"" + b64url("cred-C") + "\"]");
  EXPECT_EQ(unlock(first).status, 404) << "the replaced key no longer unlocks";
  EXPECT_TRUE(unlock(first).doc["noKey"].asBool());

  ASSERT_EQ(bio("remove").status, 200);
  ASSERT_EQ(keys().size(), 1u) << "removing leaves the other host's key";
  EXPECT_EQ(keys()[0].rp, other);
  Answer none = bio("opts");
  EXPECT_EQ(none.status, 404);
  EXPECT_EQ(none.error(),
            "Face ID / fingerprint isn't set up for this phone any more. Unlock with your PIN, then turn it "
            "on again.");
}

TEST_F(BioTest, RegistrationChecks) {
  struct Case {
    const char* name;
    std::string kind;
    const char* id;  // nullptr: the key's own
    int status;
    std::string want;  // the stored kind, or the error
  };
  const std::string notOurs = "Face ID / fingerprint could not be turned on: the key doesn't match.";
  Authenticator a(-7);
  const Case cases[] = {
      {"40 characters are cut to 30, on a character", std::string(29, 'x') + "é" + std::string(10, 'y'), nullptr,
       200, std::string(29, 'x') + "é"},
      {"blanks give the default", "   ", nullptr, 200, "Face ID / fingerprint"},
      {"an empty id", "", "", 400, notOurs},
      {"another id", "", "Y3JlZC1vdGhlcg", 400, notOurs},
      {"an id that is not base64 is not compared", "", "*not base64*", 200, "Face ID / fingerprint"},
  };
  // Each success replaces the key of the round before, so keys().back() is the one just stored.
  for (const Case& c : cases) {
    Answer opts = bio("regopts");
    json::Value body = registration(a, challengeOf(opts), c.kind);
    if (c.id != nullptr) body.set("id", c.id);
    Answer reg = bio("register", body);
    ASSERT_EQ(reg.status, c.status) << c.name << reg.body;
    EXPECT_EQ(c.status == 200 ? keys().back().kind : reg.error(), c.want) << c.name;
  }
  // The user id is fixed for the session, and names nobody.
  Answer o1 = bio("regopts"), o2 = bio("regopts");
  EXPECT_EQ(o1.doc["userId"].str(), o2.doc["userId"].str());
  // 16 bytes are 128 bits, at 6 bits a character 21.3, so 22 characters without padding.
  EXPECT_EQ(b64url(*passkeys::b64any(o1.doc["userId"].str())).size(), 22u) << "16 bytes";
  EXPECT_EQ(o1.doc["userName"].str(), "Ana Ruiz - Zadev Azuz");
  EXPECT_EQ(o1.doc["rpId"].str(), kHost);
}

TEST_F(BioTest, CounterRule) {
  Authenticator a(-7);
  ASSERT_EQ(registerKey(a).status, 200);
  struct Step {
    std::uint32_t sent;
    int status;
  };
  // 0 always passes; once a counter is stored, only a greater one does.
  const Step steps[] = {{0, 200}, {0, 200}, {5, 200}, {5, 403}, {4, 403}, {0, 200}, {6, 200}};
  // With 5 stored, the sent 5 and 4 fail, then 0 passes and so does 6. The two refusals stay under
  // the five after which the address is held.
  for (const Step& s : steps) {
    a.count = s.sent;
    Answer un = unlock(a);
    EXPECT_EQ(un.status, s.status) << s.sent << un.body;
    if (s.status == 403) {
      EXPECT_EQ(un.error(), "Face ID / fingerprint didn't match (counter). Use your PIN.");
    }
  }
  EXPECT_EQ(keys()[0].count, 6u);
}

// The second post is the same signed body, good but for its challenge, which the first one used
// up. In the middle part the session's one open challenge is overwritten by the later request, so
// the registration comes too late.
TEST_F(BioTest, ChallengesAreSingleUseAndOfOnePurpose) {
  Authenticator a(-7);
  ASSERT_EQ(registerKey(a).status, 200);
  Answer opts = bio("opts");
  json::Value signed1 = assertion(a, challengeOf(opts));
  ASSERT_EQ(bio("unlock", signed1).status, 200);
  Answer again = bio("unlock", signed1);
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(again.error(), kTooLate);

  // Asking for unlock options replaces the registration challenge.
  Authenticator b(-7, "cred-new");
  Answer reg = bio("regopts");
  ASSERT_EQ(bio("opts").status, 200);
  Answer late = bio("register", registration(b, challengeOf(reg)));
  EXPECT_EQ(late.status, 400);
  EXPECT_EQ(late.error(), kTooLate);

  // Three minutes is the limit.
  opts = bio("opts");
  // One second past the 180 that a challenge lives.
  clock_.advance(std::chrono::seconds(181));
  EXPECT_EQ(bio("unlock", assertion(a, challengeOf(opts))).error(), kTooLate);
}

// One wrong origin here and four in the loop make five failures. The sixth try is properly signed
// and is still refused, because the limit is tested before the signature. The options request
// isn't held, so unlock() gets as far as the 429.
TEST_F(BioTest, WrongOriginCountsAgainstTheAddress) {
  Authenticator a(-7);
  ASSERT_EQ(registerKey(a).status, 200);
  Answer opts = bio("opts");
  Answer wrong = bio("unlock", assertion(a, challengeOf(opts), "https://evil.example.net"));
  EXPECT_EQ(wrong.status, 403);
  EXPECT_EQ(wrong.error(), "Face ID / fingerprint didn't match (wrong address https://evil.example.net). Use your PIN.");
  // Failed assertions share the wrong-PIN limit of the address.
  for (int i = 0; i < 4; i++) bio("unlock", assertion(a, challengeOf(bio("opts")), "https://x.example.net"));
  Answer held = unlock(a);
  EXPECT_EQ(held.status, 429);
  EXPECT_EQ(held.error(), "Too many tries. Try again in 2 min.");
}

// The posts carry an empty object and no challenge is open, so getting the bioOff refusal shows
// that it comes before the checks of the body and the challenge.
TEST_F(BioTest, RefusalsComeBeforeAnythingElse) {
  const std::string noAddress =
      "Face ID / fingerprint only works on the secure Tailscale address (or the office <pc>.local address), "
      "not on a number address. Use your PIN.";
  const std::string off = "Face ID / fingerprint unlock is turned off on the office PC. Use your PIN.";
  struct Case {
    const char* name;
    const char* host;
    bool tls, noBio;
    int status;
    const std::string* error;
  };
  // The last case breaks both rules, a number address without TLS and the switch turned off, and
  // the switch must win.
  const Case cases[] = {
      {"plain HTTP", kHost, false, false, 400, &noAddress},
      {"a number address", "192.168.1.5", true, false, 400, &noAddress},
      {"turned off comes first", "192.168.1.5", false, true, 403, &off},
  };
  for (const Case& c : cases) {
    const Where at{c.host, c.tls};
    {
      std::lock_guard held(cfgMu());
      cfg().noBio = c.noBio;
    }
    for (const char* route : {"regopts", "register", "opts", "unlock"}) {
      Answer a = bio(route, json::Value::newObject(), at);
      EXPECT_EQ(a.status, c.status) << c.name << " " << route;
      EXPECT_EQ(a.error(), *c.error) << c.name << " " << route;
      EXPECT_TRUE(a.doc["bioOff"].asBool()) << c.name << " " << route;
    }
    // Removal is left out of the loop above because it must work even where passkeys can't be
    // used.
    EXPECT_EQ(bio("remove", json::Value::newObject(), at).status, 200) << c.name;
  }
}

}  // namespace
}  // namespace tessary::field
