/*
 * Checks the hashing functions against known answers, then the salted secret hash, the byte
 * comparison and the random source. Where a salt or random bytes must be known in advance, a
 * ScopedRandomSource puts a FakeRandom in place until the end of its scope.
 */
#include <cctype>

#include <gtest/gtest.h>

#include "shared/core/crypto.h"
#include "shared/core/hex.h"
#include "shared/core/random.h"

namespace tessary::crypto {
namespace {

TEST(Crypto, KnownDigests) {
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256("abc").size(), 32u);
  // RFC 4231 cases 2 and 6 (a key longer than the block size).
  EXPECT_EQ(hmacSha256Hex("Jefe", "what do ya want for nothing?"),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(hmacSha256Hex(std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First"),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
  // The empty key takes the branch in hmacSha256 that passes the address of a static byte.
  EXPECT_EQ(hmacSha256Hex("", ""), "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
}

TEST(Crypto, Pbkdf2KnownAnswers) {
  struct Case {
    // Held as std::string so that the last case can carry zero bytes: all 9 of its password and
    // all 5 of its salt must count.
    std::string password, salt;
    uint32_t iterations;
    // 40 bytes is more than one 32-byte SHA-256 output, so that case needs a second PBKDF2 block,
    // while 16 cuts the first one short.
    std::size_t keyLen;
    std::string want;
  } cases[] = {
      {"password", "salt", 1, 32, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
      {"password", "salt", 2, 32, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
      {"password", "salt", 4096, 32, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 40,
       "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"},
      {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16, "89b69d0516f829893c696226650a8687"},
  };
  for (const auto& c : cases) {
    auto key = pbkdf2(c.password, c.salt, c.iterations, c.keyLen);
    // ASSERT leaves the test here, so a failed result is never dereferenced below.
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(codec::hexEncode(*key), c.want) << c.password << " " << c.iterations;
  }
  EXPECT_FALSE(pbkdf2("password", "salt", 0, 32).has_value());
}

TEST(Crypto, SecretHashUsesTheSaltTextAsSaltBytes) {
  // The fake counts up from 0, which makes the 16 salt bytes 00 to 0f.
  FakeRandom fake;
  ScopedRandomSource scoped(fake);
  SecretHash h = hashSecret("1234");
  EXPECT_EQ(h.salt, "000102030405060708090a0b0c0d0e0f");
  // h.salt goes in as its 32 characters; decoding it to 16 bytes first would give another hash.
  EXPECT_EQ(h.hash, codec::hexEncode(pbkdf2("1234", h.salt, 210000, 32).value()));
  EXPECT_EQ(h.hash.size(), 64u);

  EXPECT_TRUE(verifySecret("1234", h.salt, h.hash));
  std::string upper = h.hash;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(verifySecret("1234", h.salt, upper));
  EXPECT_FALSE(verifySecret("1235", h.salt, h.hash));
  // 63 characters fail on length alone.
  EXPECT_FALSE(verifySecret("1234", h.salt, h.hash.substr(0, 63)));
}

TEST(Crypto, ConstantTimeEqual) {
  EXPECT_TRUE(constantTimeEqual("", ""));
  EXPECT_TRUE(constantTimeEqual("abc", "abc"));
  EXPECT_FALSE(constantTimeEqual("abc", "abd"));
  EXPECT_FALSE(constantTimeEqual("abc", "ab"));
}

TEST(Random, SourceIsSwappable) {
  EXPECT_EQ(randomHex(16).size(), 32u);
  EXPECT_NE(randomBytes(16), randomBytes(16));
  {
    // Counting from 0xfe wraps after 0xff to 00, and the next call goes on at 01, so the position
    // carries over between calls.
    FakeRandom fake(0xfe);
    ScopedRandomSource scoped(fake);
    EXPECT_EQ(randomHex(3), "feff00");
    EXPECT_EQ(randomHex(1), "01");
  }
  // The fake, still in place, would go on from 02 and give exactly this text.
  EXPECT_NE(randomHex(8), "0203040506070809");  // the system source is back
}

}  // namespace
}  // namespace tessary::crypto
