#include "shared/platform/protect.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "tests/support/env.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace tessary::platform {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

class Protect : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("TESSARY_APPDATA", (tmp / "user").string());
    env.set("TESSARY_PROGRAMDATA", (tmp / "machine").string());
  }
  TempDir tmp;
  ScopedEnv env;
};

using tessary::testing::readFile;

TEST_F(Protect, RoundTripsInEachScopeWithAnOwnerOnlyKey) {
  const std::string payloads[] = {"", "{\"access\":\"tok\"}", std::string("a\0b\xff", 4),
                                  std::string(1 << 20, 'x')};
  for (Scope scope : {Scope::User, Scope::Machine}) {
    for (const auto& data : payloads) {
      auto blob = protect(data, scope);
      ASSERT_TRUE(blob) << blob.error().message();
      EXPECT_TRUE(looksProtected(*blob));
      if (data.size() > 4) {
        EXPECT_EQ(blob->find(data), std::string::npos);
      }
      auto back = unprotect(*blob, scope);
      ASSERT_TRUE(back) << back.error().message();
      EXPECT_EQ(*back, data);
    }
    auto key = protectKeyPath(scope);
    ASSERT_TRUE(key);
    struct stat st;
    ASSERT_EQ(::stat(key->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    ASSERT_EQ(::stat(key->parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  // A fresh nonce each time: the same value never gives the same blob.
  EXPECT_NE(*protect("same"), *protect("same"));
}

TEST_F(Protect, PlainValuesAreToldApart) {
  for (std::string plain : {"", "{\"a\":1}", "hunter2", "TSP"}) {
    EXPECT_FALSE(looksProtected(plain)) << plain;
    auto r = unprotect(plain);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().is(ErrNotProtected)) << plain;
  }
}

TEST_F(Protect, ChangedBlobsWrongScopeAndOtherKeysFail) {
  auto blob = protect("secret value");
  ASSERT_TRUE(blob);
  // Every part counts: version, scope, nonce, ciphertext, tag; and a cut blob.
  for (std::size_t at : {std::size_t{3}, std::size_t{4}, std::size_t{6}, std::size_t{20}, blob->size() - 1}) {
    std::string bad = *blob;
    bad[at] ^= 0x01;
    EXPECT_FALSE(unprotect(bad)) << "byte " << at;
  }
  EXPECT_FALSE(unprotect(blob->substr(0, blob->size() - 1)));
  EXPECT_FALSE(unprotect(blob->substr(0, 10)));
  EXPECT_FALSE(unprotect(*blob, Scope::Machine));

  // Another user's key (a copied settings file) opens nothing.
  env.set("TESSARY_APPDATA", (tmp / "other-user").string());
  ASSERT_TRUE(protect("x"));
  auto r = unprotect(*blob);
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().is(ErrNotProtected));
}

TEST_F(Protect, MissingOrDamagedKeyIsNeverReplaced) {
  auto blob = protect("v");
  ASSERT_TRUE(blob);
  auto key = protectKeyPath(Scope::User);
  ASSERT_TRUE(key);

  std::filesystem::remove(*key);
  EXPECT_FALSE(unprotect(*blob));
  EXPECT_FALSE(std::filesystem::exists(*key)) << "unprotect must not make a key";

  std::ofstream(*key) << "short";
  EXPECT_FALSE(protect("v"));
  EXPECT_EQ(readFile(*key), "short");
}

TEST_F(Protect, RacingFirstUsersShareOneKey) {
  constexpr int kThreads = 8;
  std::vector<std::string> blobs(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      auto b = protect("value " + std::to_string(i), Scope::Machine);
      if (b) blobs[i] = *b;
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    auto back = unprotect(blobs[i], Scope::Machine);
    ASSERT_TRUE(back) << i << ": " << back.error().message();
    EXPECT_EQ(*back, "value " + std::to_string(i));
  }
  // No temporary files left behind.
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(tmp / "machine")) ++files;
  EXPECT_EQ(files, 1);
}

}  // namespace
}  // namespace tessary::platform
