// Signed file links: what /api/link hands out, what a link opens and for how long, and the gate
// of the two file routes.

#include "field/source/links.h"

#include <chrono>

#include "field/source/testsupport.h"
#include "shared/core/clock.h"
#include "shared/web/recorder.h"

namespace tessary::field {
namespace {

using testing::DataFolderTest;

// Runs the link code under a known secret and a clock the test moves by hand. cfg() is shared by
// the whole process, so TearDown puts the earlier secret back.
class LinkTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    std::lock_guard held(cfgMu());
    oldSecret_ = cfg().secret;
    cfg().secret = std::string(64, 'a');
  }
  void TearDown() override {
    {
      // The block ends the lock before the base TearDown runs.
      std::lock_guard held(cfgMu());
      cfg().secret = oldSecret_;
    }
    DataFolderTest::TearDown();
  }

  // The url /api/link answers for the query.
  std::string link(const std::string& query) {
    // Calls the handler directly, without the sign-in gate it normally sits behind.
    web::Recorder got = serve(handleLink, "GET", "/api/link?" + query);
    EXPECT_EQ(got.status(), 200) << got.body();
    return json::parse(got.body()).value()["url"].str();
  }
  // The status of the file route behind the gate, without a session.
  int open(const std::string& url) {
    // The inner handler answers 200, so that status means the gate let the request through.
    web::Handler h =
        requireAuthOrLink([](web::ResponseWriter& w, web::Request&) { web::error(w, "file", 200); });
    web::Recorder got = serve(h, "GET", url);
    if (got.status() == 401) {
      EXPECT_EQ(got.body(), "Sign in again in the app, then reopen this file.\n");
    }
    return got.status();
  }

  // clock_ must be declared before fixed_, which takes it in its constructor and is destroyed
  // first.
  FakeClock clock_{TimePoint(std::chrono::seconds(1'780'000'000))};
  ScopedClock fixed_{clock_};

 private:
  std::string oldSecret_;
};

// A member of the url's query replaced by value.
std::string with(std::string url, const std::string& name, const std::string& value) {
  // The name is looked for with its separator, first & and then ? for the first member. The 2
  // added below covers the separator and the equals sign. The name must be present in the url.
  size_t at = url.find("&" + name + "=");
  if (at == std::string::npos) at = url.find("?" + name + "=");
  size_t from = at + name.size() + 2;
  size_t to = url.find('&', from);
  return url.replace(from, (to == std::string::npos ? url.size() : to) - from, value);
}

TEST_F(LinkTest, LinkAddressInItsOrder) {
  // The id is decoded and escaped anew, so %20 comes back as a plus sign, while the signature
  // covers the decoded "abc d&e" and the small-letter ext.
  std::string url = link("kind=doc&id=abc%20d%26e&ext=PDF&name=Tax+form%22.pdf&download=1");
  std::string exp = std::to_string(1'780'000'000 + 600);
  std::string sig = linkSig("doc", "abc d&e", "pdf", 1'780'000'600);
  // An HMAC-SHA-256 is 32 bytes, which is 43 characters of base64 without padding.
  EXPECT_EQ(sig.size(), 43u);
  EXPECT_EQ(url,
            "/api/doc?id=abc+d%26e&ext=pdf&exp=" + exp + "&sig=" + sig + "&name=Tax+form%22.pdf&download=1");
  // Only download=1 counts; "true" is dropped.
  EXPECT_EQ(link("kind=image&id=x&ext=jpg&download=true"),
            "/api/image?id=x&ext=jpg&exp=" + exp + "&sig=" + linkSig("image", "x", "jpg", 1'780'000'600));

  // The kind is case-sensitive, unlike ext.
  for (const char* kind : {"quote", "", "DOC"}) {
    web::Recorder bad = serve(handleLink, "GET", std::string("/api/link?id=x&ext=pdf&kind=") + kind);
    EXPECT_EQ(bad.status(), 400) << kind;
    EXPECT_EQ(bad.body(), "bad kind\n") << kind;
  }
}

TEST_F(LinkTest, WhatALinkOpens) {
  std::string url = link("kind=doc&id=abc%20d%26e&ext=PDF&name=a.pdf");
  std::string image = link("kind=image&id=abcdef-front&ext=jpg");
  std::string sig = url.substr(url.find("&sig=") + 5, 43);
  struct Case {
    std::string name, url;
    int status;
  };
  // The later exp is a single second more, enough to break the signature.
  const Case cases[] = {
      {"as given", url, 200},
      {"another name", with(url, "name", "other.pdf"), 200},
      {"asked as a download", url + "&download=1", 200},
      {"ext in capitals", with(url, "ext", "PDF"), 200},
      {"another id", with(url, "id", "abc+d%26f"), 401},
      {"another ext", with(url, "ext", "jpg"), 401},
      {"a later exp", with(url, "exp", std::to_string(1'780'000'601)), 401},
      {"exp not a number", with(url, "exp", "1780000600x"), 401},
      {"no exp", with(url, "exp", ""), 401},
      {"a changed signature", with(url, "sig", std::string(sig).replace(0, 1, sig[0] == 'A' ? "B" : "A")),
       401},
      {"a short signature", with(url, "sig", sig.substr(0, 42)), 401},
      {"the doc link on the image route", "/api/image" + url.substr(url.find('?')), 401},
      {"the image link", image, 200},
      {"no link at all", "/api/doc?id=abc&ext=pdf", 401},
  };
  for (const auto& c : cases) EXPECT_EQ(open(c.url), c.status) << c.name << ": " << c.url;

  // The time now equals exp, and linkOK refuses only an exp below it.
  clock_.advance(std::chrono::seconds(600));
  EXPECT_EQ(open(url), 200) << "good through its last second";
  clock_.advance(std::chrono::seconds(1));
  EXPECT_EQ(open(url), 401) << "one second later";
}

}  // namespace
}  // namespace tessary::field
