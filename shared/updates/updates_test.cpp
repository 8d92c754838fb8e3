/*
 * Checks release lists from signature to download, using throwaway signing keys and a fake update
 * server. releaseText builds a list whose size and digest belong to kFileBytes, so one text serves
 * the Verify, Check and Get tests. Refusals are compared by their full message, and by kind where
 * callers need to tell them apart.
 */
#include "shared/updates/updates.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <memory>
#include <string>

#include "shared/core/base64.h"
#include "shared/core/crypto.h"
#include "shared/web/server.h"
#include "tests/support/releases.h"

namespace tessary::updates {
namespace {

using tessary::testing::Signer;

const std::string kFileBytes = "the installer's bytes";

// The suite is a parameter so that an empty one can be signed correctly and still be refused for
// its content.
std::string releaseText(std::string suite = "1.17") {
  return "{\"suite\":\"" + suite +
         "\",\"channel\":\"stable\",\"published\":\"2026-12-01T10:00:00Z\","
         "\"programs\":{\"zuriredu\":\"2.4\"},\"files\":[{\"name\":\"a.bin\",\"size\":" +
         std::to_string(kFileBytes.size()) + ",\"sha256\":\"" + crypto::sha256Hex(kFileBytes) + "\"}]}";
}

TEST(Verify, AcceptsTheSignedBytesAsTheyStand) {
  Signer s;
  // The spaces and line break around the key show that Verify trims it.
  auto r = Verify("  " + s.publicKey() + "\n", s.document(releaseText()));
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->suite, "1.17");
  EXPECT_EQ(r->programs.at("zuriredu"), "2.4");
  ASSERT_EQ(r->files.size(), 1u);
  EXPECT_TRUE(r->files[0].Check(kFileBytes));
}

TEST(Verify, RefusesWhatWasNotSignedOrCannotBeRead) {
  Signer s, other;
  const std::string rel = releaseText();
  std::string reindented = rel;
  reindented.insert(1, "\n  ");  // same release once decoded, other bytes
  const std::string notSigned = "the release isn't signed by Tessary's publisher - it was NOT installed";
  // Each row breaks one thing and leaves the rest good, so the message points to the check that
  // stopped it. "re-indented" sends changed bytes with the signature of the original; "short key"
  // is valid base64 but decodes to 10 bytes, not 32.
  struct Case {
    const char* what;
    std::string key;
    std::string doc;
    std::string error;
  } cases[] = {
      {"re-indented", s.publicKey(), s.document(reindented, rel), notSigned},
      {"other key", other.publicKey(), s.document(rel), notSigned},
      {"bad sig text", s.publicKey(), "{\"release\":" + rel + ",\"sig\":\"###\"}", notSigned},
      {"no key", "   ", s.document(rel), "this copy of Tessary has no update key - updates aren't set up"},
      {"short key", codec::base64Encode("0123456789"), s.document(rel),
       "the update key built into this program is damaged"},
      {"not base64 key", "!!!!", s.document(rel), "the update key built into this program is damaged"},
      {"not json", s.publicKey(), "{\"release\":", "the release list can't be read"},
      {"no suite", s.publicKey(), s.document(releaseText("")), "the release list is empty"},
      {"no files", s.publicKey(), s.document("{\"suite\":\"1.2\",\"files\":[]}"),
       "the release list is empty"},
  };
  for (const auto& c : cases) {
    auto r = Verify(c.key, c.doc);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().message(), c.error) << c.what;
  }
  // The table compares text; this makes sure the error also has the kind that callers test for.
  EXPECT_TRUE(Verify("", s.document(rel)).error().is(ErrNoKey));
}

TEST(Check, SizeAndDigestBothDecide) {
  File f{"a.bin", static_cast<int64_t>(kFileBytes.size()), crypto::sha256Hex(kFileBytes)};
  EXPECT_TRUE(f.Check(kFileBytes));
  File upper = f;
  for (auto& ch : upper.sha256) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_TRUE(upper.Check(kFileBytes));
  File shorter = f;
  // The digest now fits the shortened data, so the size alone must refuse it: 20 bytes against the
  // 21 in the record.
  shorter.sha256 = crypto::sha256Hex(kFileBytes.substr(1));
  auto r = shorter.Check(kFileBytes.substr(1));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "a.bin doesn't match the signed release (damaged or changed) - it was NOT installed");
  std::string changed = kFileBytes;
  // One flipped bit keeps the length at 21, so here the digest alone must refuse.
  changed[0] ^= 1;
  EXPECT_FALSE(f.Check(changed));
}

using FakeServer = tessary::testing::FakeUpdateServer;

TEST(Get, AddressesNotFoundAndOtherStatuses) {
  Signer s;
  const std::string doc = s.document(releaseText());
  FakeServer fake({{"/channels/stable.json", {200, doc}}, {"/channels/down.json", {503, "no"}}});
  // None, one or two slashes at the end of the base must lead to the same address; fake.last()
  // shows the path the server was really asked for.
  for (const std::string& base : {fake.base(), fake.base() + "/", fake.base() + "//"}) {
    auto body = Get(base, "channels/stable.json");
    ASSERT_TRUE(body) << base << body.error().message();
    EXPECT_EQ(*body, doc);
    EXPECT_EQ(fake.last(), "/channels/stable.json") << base;
  }
  // The fake server has no entry for this path and answers 404.
  auto missing = Get(fake.base(), "channels/beta.json");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is(ErrNotFound));
  EXPECT_EQ(missing.error().message(), fake.base() + "/channels/beta.json: not published");
  auto down = Get(fake.base(), "channels/down.json");
  ASSERT_FALSE(down);
  // A server that is down must not look like a channel that was never published.
  EXPECT_FALSE(down.error().is(ErrNotFound));
  EXPECT_EQ(down.error().message(), fake.base() + "/channels/down.json: 503 Service Unavailable");

  // Takes the channel's bare name and builds the path itself; raw must equal the served text byte
  // for byte, since the signature depends on it.
  auto fetched = Fetch(fake.base() + "/", "stable", s.publicKey());
  ASSERT_TRUE(fetched) << fetched.error().message();
  EXPECT_EQ(fetched->raw, doc);
  EXPECT_EQ(fetched->release.suite, "1.17");
  auto notThere = Fetch(fake.base(), "beta", s.publicKey());
  ASSERT_FALSE(notThere);
  // The kind has to survive the way through Fetch as well, not just Get.
  EXPECT_TRUE(notThere.error().is(ErrNotFound));
}

}  // namespace
}  // namespace tessary::updates
