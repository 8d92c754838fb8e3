/*
 * Tests the passkey checks from the inside out: first the CBOR reader and the base64 helper, then
 * authenticator data, keys, client data and flags, and finally whole registrations and sign-ins.
 * Most tests are tables of named inputs with the exact error message expected, or "ok", which
 * errorOf extracts from a result. Well-formed answers come from the test Authenticator, which
 * holds a real key pair, and the bad ones are cut or altered from them or built by hand.
 */
#include "shared/passkeys/passkeys.h"

#include <gtest/gtest.h>

#include "shared/core/base64.h"
#include "shared/passkeys/testauthenticator.h"
#include "shared/web/baseports.h"

namespace tessary::passkeys {
namespace {

using namespace testing;  // NOLINT: the test authenticator's helpers

// The dispatch program's secure address as a browser names it.
const std::string kHost = "office-pc.tail1234.ts.net:" + std::to_string(web::baseport::kDispatchRemote);
// The host carries a port and the id does not, so the two origins that checkClientData accepts are
// different strings here.
const Site kSite{kHost, "office-pc.tail1234.ts.net"};
const std::string kOrigin = "https://" + kHost;
// The same length as the challenges newChallenge hands out.
const std::string kChallenge(32, '\x5a');

// Takes a Result or a Status alike, so a table can compare plain strings and a mismatch prints the
// actual message.
std::string errorOf(const auto& r) { return r ? std::string("ok") : r.error().message(); }

// One-item arrays inside each other with an integer at the centre. With levels = 16 that integer
// sits at depth 16, the deepest the reader allows.
std::string nested(int levels) {
  std::string s;
  for (int i = 0; i < levels; ++i) s += cborHead(4, 1);
  return s + cborInt(0);
}

TEST(Cbor, ReaderEdgeCases) {
  struct Case {
    const char* name;
    std::string data;
    std::string want;
  };
  // The float row gives its length explicitly because its bytes include zeros, which would end a C
  // string early. The rows with huge counts must fail on the count alone, before any item is read.
  // The big integer has the same size of argument but passes, since the length check covers only
  // strings, arrays and maps.
  const Case cases[] = {
      {"16 levels below the top", nested(16), "ok"},
      {"17 levels below the top", nested(17), "data too deep"},
      {"indefinite array", "\x9f\x01\xff", "unsupported data"},
      {"indefinite bytes", "\x5f\x41\x01\xff", "unsupported data"},
      {"reserved additional info", "\x1c", "unsupported data"},
      {"empty input", "", "short data"},
      {"argument cut off", "\x19\x01", "short data"},
      {"bytes longer than the input", cborHead(2, 5) + "abc", "short data"},
      {"array count beyond the input", "\x9a\xff\xff\xff\xff", "short data"},
      {"map count beyond the input", "\xbb\xff\xff\xff\xff\xff\xff\xff\xff", "short data"},
      {"array item missing", cborHead(4, 2) + cborInt(1), "short data"},
      {"float skipped", std::string("\xfa\x3f\x80\x00\x00", 5), "ok"},
      {"float cut off", "\xfb\x3f\x80", "short data"},
      {"simple value 24", "\xf8\x10", "unsupported data"},
      {"big integer is not a length", "\x1b\xff\xff\xff\xff\xff\xff\xff\xff", "ok"},
      {"tag passes to its content", "\xc0" + cborText("x"), "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(errorOf(readCbor(c.data)), c.want) << c.name;
}

TEST(Cbor, MapKeysAndValues) {
  // Four pairs: -7 to "a", a byte string to 1, "n" to true, and -7 again to "b".
  std::string data = cborHead(5, 4) + cborInt(-7) + cborText("a") + cborBytes("k") + cborInt(1) +
                     cborText("n") + "\xf5" + cborInt(-7) + cborText("b");
  std::size_t used = 0;
  // The extra bytes show that the reader stops at the end of the map and that used does not count
  // them.
  auto m = readCbor(data + "trailing", &used);
  ASSERT_TRUE(m) << m.error().message();
  EXPECT_EQ(used, data.size());
  ASSERT_EQ(m->members.size(), 2u);  // the byte-string key is dropped, -7 replaced
  EXPECT_EQ(m->find(-7)->bytes, "b");
  EXPECT_TRUE(m->find("n")->flag);
  // -300 is encoded with the argument 299, so this also covers a two-byte argument on a negative
  // number.
  auto neg = readCbor(cborInt(-300));
  EXPECT_EQ(neg->num, -300);
}

TEST(Passkeys, B64Any) {
  // These three bytes encode to "+/8B", which holds both characters that differ between the two
  // alphabets. The last two inputs add blanks, mix the alphabets and pad more than needed.
  const std::string bytes = "\xfb\xff\x01";
  for (const char* text : {"+/8B", "-_8B", " -_8B= ", "+_8B=="}) {
    auto got = b64any(text);
    ASSERT_TRUE(got) << text;
    EXPECT_EQ(*got, bytes) << text;
  }
  // One character carries only six bits, too few for a byte.
  EXPECT_FALSE(b64any("a"));
  EXPECT_FALSE(b64any("ab*d"));
}

TEST(Passkeys, AuthDataAndKeyEdgeCases) {
  // The two-byte id puts the COSE key at offset 57, which the cuts below rely on.
  Authenticator a(-7, "id");
  std::string reg =
      a.authData(kSite.rpId, Authenticator::kUP | Authenticator::kUV | Authenticator::kAT, true);
  struct Case {
    const char* name;
    std::string data;
    bool withCred;
    std::string want;
  };
  std::string noAT = reg;
  // Only the flag is changed; the credential bytes are still there, so the refusal comes from the
  // flag.
  noAT[32] = static_cast<char>(Authenticator::kUP | Authenticator::kUV);
  // The length bytes 01 00 announce an id of 256 bytes while only three follow.
  std::string longID = reg.substr(0, 53) + std::string("\x01\x00", 2) + "abc";
  // Keeps everything up to the end of the id and puts an integer where the key map belongs.
  std::string notMap = reg.substr(0, 57) + cborInt(3);
  // 37 bytes is the smallest size accepted without a credential. At 54 bytes the second byte of
  // the id length is missing.
  const Case cases[] = {
      {"36 bytes", reg.substr(0, 36), false, "short authenticator data"},
      {"37 bytes", reg.substr(0, 37), false, "ok"},
      {"no credential flag", noAT, true, "no key in the answer"},
      {"54 bytes", reg.substr(0, 54), true, "no key in the answer"},
      {"id longer than the data", longID, true, "short key id"},
      {"key not a map", notMap, true, "bad key"},
      {"key cut off", reg.substr(0, reg.size() - 3), true, "short data"},
      {"whole", reg, true, "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(errorOf(parseAuthData(c.data, c.withCred)), c.want) << c.name;
  auto ad = parseAuthData(reg, true);
  EXPECT_EQ(ad->credID, "id");

  std::string x(32, '\x01');
  // An EC key map with chosen coordinates and curve. Passing x twice gives coordinates of the
  // right size that are no point on P-256, so only the curve check in fromParams can refuse them.
  auto ec = [&](std::string_view xb, std::string_view yb, std::int64_t crv = 1) {
    return cborHead(5, 5) + cborInt(1) + cborInt(2) + cborInt(3) + cborInt(-7) + cborInt(-1) + cborInt(crv) +
           cborInt(-2) + cborBytes(xb) + cborInt(-3) + cborBytes(yb);
  };
  // An RSA key map whose numbers are filler. Both uses fail on a size, so the values never reach
  // OpenSSL.
  auto rsa = [&](std::size_t nBytes, std::size_t eBytes) {
    return cborHead(5, 4) + cborInt(1) + cborInt(3) + cborInt(3) + cborInt(-257) + cborInt(-1) +
           cborBytes(std::string(nBytes, '\xc1')) + cborInt(-2) + cborBytes(std::string(eBytes, '\x01'));
  };
  Authenticator r(-257);
  struct KeyCase {
    const char* name;
    std::string cose;
    std::string want;
  };
  const KeyCase keys[] = {
      {"P-256", a.cose(), "ok"},
      {"RSA 2048", r.cose(), "ok"},
      {"x of 31 bytes", ec(std::string(31, '\x01'), x), "bad key size"},
      {"point off the curve", ec(x, x), "bad key"},
      {"P-384 curve", ec(x, x, 2), "unsupported curve"},
      {"modulus of 255 bytes", rsa(255, 3), "bad key size"},
      {"exponent of 5 bytes", rsa(256, 5), "bad key size"},
      {"EC with RS256", cborHead(5, 2) + cborInt(1) + cborInt(2) + cborInt(3) + cborInt(-257),
       "unsupported key type"},
      {"no type", cborHead(5, 0), "unsupported key type"},
  };
  // The reader's result is used unchecked, so each row must be well-formed CBOR; only coseKey is
  // meant to refuse.
  for (const auto& k : keys) EXPECT_EQ(errorOf(coseKey(*readCbor(k.cose))), k.want) << k.name;
}

TEST(Passkeys, ClientDataChecks) {
  struct Case {
    const char* name;
    std::string json;
    std::string want;
  };
  // Each bad row differs from the good one in one respect, and the order of the checks decides the
  // message. The short challenge is 31 bytes and fails on its size. The address errors repeat the
  // origin as it was sent.
  const Case cases[] = {
      {"good", clientData("webauthn.get", kChallenge, kOrigin), "ok"},
      {"origin by name alone, other case",
       clientData("webauthn.get", kChallenge, "HTTPS://Office-PC.tail1234.ts.net"), "ok"},
      {"not JSON", "{", "bad client data"},
      {"type", clientData("webauthn.create", kChallenge, kOrigin), "wrong type"},
      {"challenge", clientData("webauthn.get", std::string(32, 'y'), kOrigin), "wrong challenge"},
      {"short challenge", clientData("webauthn.get", kChallenge.substr(1), kOrigin), "wrong challenge"},
      {"http", clientData("webauthn.get", kChallenge, "http://" + kHost), "wrong address http://" + kHost},
      {"other port", clientData("webauthn.get", kChallenge, "https://office-pc.tail1234.ts.net:1"),
       "wrong address https://office-pc.tail1234.ts.net:1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(errorOf(checkClientData(kSite, c.json, "webauthn.get", kChallenge)), c.want) << c.name;
}

TEST(Passkeys, FlagsChecks) {
  Authenticator a(-7);
  struct Case {
    std::uint8_t flags;
    std::string rp;
    std::string want;
  };
  // Each refused row breaks one condition: a foreign id, presence missing, verification missing.
  const Case cases[] = {
      {Authenticator::kUP | Authenticator::kUV, kSite.rpId, "ok"},
      {Authenticator::kUP | Authenticator::kUV, "evil.example.com", "wrong address"},
      {Authenticator::kUV, kSite.rpId, "no user present"},
      {Authenticator::kUP, kSite.rpId, "face / fingerprint not checked"},
  };
  for (const auto& c : cases) {
    auto ad = parseAuthData(a.authData(c.rp, c.flags, false), false);
    EXPECT_EQ(errorOf(checkFlags(kSite, *ad)), c.want) << int(c.flags) << " " << c.rp;
  }
}

// Registers a key and signs in with it, P-256 and RSA alike.
TEST(Passkeys, RegisterThenSignIn) {
  for (int alg : {-7, -257}) {
    SCOPED_TRACE(alg);
    Authenticator a(alg);
    std::string cd = clientData("webauthn.create", kChallenge, kOrigin);
    // A registration is checked with the same site and challenge that the client data was built
    // from; the key it returns is used for the sign-ins below.
    auto key = verifyRegistration(kSite, kChallenge, b64url(cd), b64url(a.attestation(kSite.rpId)));
    ASSERT_TRUE(key) << key.error().message();
    EXPECT_EQ(key->id, b64url(a.credID()));
    EXPECT_EQ(key->alg, alg);
    EXPECT_TRUE(codec::base64Decode(key->pub));

    // Plays one sign-in with the given stored and new counters. The count is set before authData
    // is built because it is written into those bytes and signed with them.
    auto signIn = [&](std::uint32_t stored, std::uint32_t now, bool tamper = false) {
      a.count = now;
      std::string gcd = clientData("webauthn.get", kChallenge, kOrigin);
      std::string ad = a.authData(kSite.rpId, Authenticator::kUP | Authenticator::kUV, false);
      std::string sig = a.sign(ad, gcd);
      // Added after signing. The JSON still parses with a trailing space and its fields are
      // unchanged, so the signature check is the step that has to notice.
      if (tamper) gcd += " ";
      return verifyAssertion(kSite, kChallenge, {key->pub, stored}, b64url(gcd), b64url(ad), b64url(sig));
    };
    struct Case {
      std::uint32_t stored, now;
      std::string want;
    };
    const Case cases[] = {{5, 5, "counter"}, {5, 4, "counter"}, {5, 0, "ok"}, {0, 3, "ok"}, {5, 6, "ok"}};
    for (const auto& c : cases)
      EXPECT_EQ(errorOf(signIn(c.stored, c.now)), c.want) << c.stored << "->" << c.now;
    EXPECT_EQ(*signIn(0, 3), 3u);
    EXPECT_EQ(errorOf(signIn(0, 3, true)), "signature");

    // A registration answer with a wrong type or challenge is refused before the key is read.
    EXPECT_EQ(
        errorOf(verifyRegistration(kSite, kChallenge, b64url(clientData("webauthn.get", kChallenge, kOrigin)),
                                   b64url(a.attestation(kSite.rpId)))),
        "wrong type");
    // The flags leave out user verification while the credential stays attached, so parsing
    // succeeds and checkFlags refuses.
    EXPECT_EQ(errorOf(verifyRegistration(
                  kSite, kChallenge, b64url(cd),
                  b64url(a.attestation(kSite.rpId, Authenticator::kUP | Authenticator::kAT)))),
              "face / fingerprint not checked");
    // An integer is valid CBOR but not the map an attestation must be.
    EXPECT_EQ(errorOf(verifyRegistration(kSite, kChallenge, b64url(cd), b64url(cborInt(1)))), "bad answer");
    // "*" is not base64, so the call ends at the client data and the empty attestation is not
    // looked at.
    EXPECT_EQ(errorOf(verifyRegistration(kSite, kChallenge, "*", "")), "bad client data");
  }
}

TEST(Passkeys, StoredKeyMustParse) {
  Authenticator a(-7);
  std::string cd = clientData("webauthn.get", kChallenge, kOrigin);
  std::string ad = a.authData(kSite.rpId, Authenticator::kUP | Authenticator::kUV, false);
  std::string sig = a.sign(ad, cd);
  // "AAAA" decodes to three zero bytes, valid base64 but no DER key. The rest of the answer is
  // good, so the call gets as far as the stored key.
  EXPECT_EQ(errorOf(verifyAssertion(kSite, kChallenge, {"AAAA", 0}, b64url(cd), b64url(ad), b64url(sig))),
            "bad stored key");
  // With undecodable client data as well, the answer is reported first, since it is decoded before
  // the stored key.
  EXPECT_EQ(errorOf(verifyAssertion(kSite, kChallenge, {"AAAA", 0}, "*", b64url(ad), b64url(sig))),
            "bad answer");
}

}  // namespace
}  // namespace tessary::passkeys
