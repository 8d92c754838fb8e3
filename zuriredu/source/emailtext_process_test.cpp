// The e-mail texts document through the running dispatch program: what an empty folder answers,
// what a save refuses, the revision check, and the bytes that reach the file.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "shared/json/json.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "tests/support/tempdir.h"
#include "zuriredu/source/testsupport.h"

namespace tessary::zuriredu::testing {
using namespace tessary::testing;
namespace {

namespace fs = std::filesystem;

class EmailText : public SignedInTest {
 protected:
  fs::path file() const { return data() / "zuriredu/emailtext.json"; }
  json::Value getDoc() const {
    return json::parse(program_->get("/api/emailtext").body).value_or(json::Value());
  }
};

TEST_F(EmailText, EmptyFolderThenSaves) {
  auto first = program_->get("/api/emailtext");
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(trimmed(first.body), R"({"data":{},"rev":""})");

  // Who saved names the session's person, whatever the page sent.
  auto put =
      program_->send("PUT", "/api/emailtext",
                     putBody("", R"({"quote":{"subject":"","body":"Hi {first name}"},"by":"Mallory"})"));
  ASSERT_EQ(put.status, 200) << put.body;
  json::Value doc = getDoc();
  std::string who = doc["data"]["by"].str();
  EXPECT_FALSE(who.empty());
  EXPECT_NE(who, "Mallory");
  EXPECT_EQ(doc["rev"].str(), json::parse(put.body).value_or(json::Value())["rev"].str());

  // The document is written byte for byte as sent, members in the page's order and spacing.
  std::string sent = R"({ "survey": {"subject": "Survey <b>{customer}</b>", "body": ""}, "by": ")" + who +
                     R"(", "updated": "2026-12-18T01:00:00.000Z", "zzz": [1, 2.50] })";
  auto again = program_->send("PUT", "/api/emailtext", putBody(doc["rev"].str(), sent));
  ASSERT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(readFile(file()), sent);

  // An old revision gets the current document back.
  auto stale = program_->send("PUT", "/api/emailtext", putBody(doc["rev"].str(), R"({"po":{}})"));
  EXPECT_EQ(stale.status, 409);
  json::Value current = json::parse(stale.body).value_or(json::Value());
  EXPECT_EQ(current["data"]["survey"]["subject"].str(), "Survey <b>{customer}</b>");
  EXPECT_EQ(current["rev"].str(), json::parse(again.body).value_or(json::Value())["rev"].str());
  EXPECT_EQ(readFile(file()), sent);

  // The save over an older file keeps the day's copy of it.
  bool backedUp = false;
  for (const auto& e : fs::recursive_directory_iterator(data() / "backups"))
    backedUp = backedUp || e.path().filename().string().find("emailtext.json") != std::string::npos;
  EXPECT_TRUE(backedUp);
}

TEST_F(EmailText, RefusedSaves) {
  const std::string big = R"({"quote":{"subject":"","body":")" + std::string(256 << 10, 'x') + R"("}})";
  const std::pair<const char*, std::string> cases[] = {
      {"a text", putBody("", R"("hello")")},
      {"a list", putBody("", "[1,2]")},
      {"null", putBody("", "null")},
      {"no data", R"({"rev":""})"},
      {"a rev that isn't text", R"({"rev":5,"data":{}})"},
      {"not JSON", R"({"rev":"","data":{)"},
      {"over 256 KiB", putBody("", big)},
  };
  for (const auto& [name, body] : cases) {
    auto a = program_->send("PUT", "/api/emailtext", body);
    EXPECT_EQ(a.status, 400) << name;
    EXPECT_EQ(trimmed(a.body), "invalid data") << name;
  }
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(program_->send("POST", "/api/emailtext", putBody("", "{}")).status, 405);
}

TEST_F(EmailText, StoredFilesThatArentObjects) {
  // JSON that isn't an object is served as stored.
  writeFile(file(), R"("hello")");
  EXPECT_EQ(getDoc()["data"].str(), "hello");

  // A file that isn't JSON reads as {} and is never saved over.
  writeFile(file(), R"({"quote":{"subject":"Mine")");
  json::Value doc = getDoc();
  EXPECT_TRUE(doc["data"].isObject());
  EXPECT_EQ(doc["data"].size(), 0u);
  auto put = program_->send("PUT", "/api/emailtext", putBody(doc["rev"].str(), "{}"));
  EXPECT_EQ(put.status, 409) << put.body;
  EXPECT_NE(put.body.find("nothing was saved"), std::string::npos) << put.body;
  EXPECT_EQ(readFile(file()), R"({"quote":{"subject":"Mine")");
}

TEST_F(EmailText, RemindersTurnedOnNameTheSession) {
  auto put = program_->send(
      "PUT", "/api/emailtext",
      putBody(
          "",
          R"({"reminders":{"on":true,"every":7,"for":90,"since":"2026-12-18T01:00:00.000Z","by":"Mallory"}})"));
  ASSERT_EQ(put.status, 200) << put.body;
  json::Value doc = getDoc();
  std::string who = doc["data"]["reminders"]["by"].str();
  EXPECT_FALSE(who.empty());
  EXPECT_NE(who, "Mallory");

  // Kept as stored while they stay on; cleared when turned off.
  std::string keep =
      R"({"reminders":{"on":true,"every":3,"for":90,"since":"2026-12-18T01:00:00.000Z","by":")" + who +
      R"("}})";
  ASSERT_EQ(program_->send("PUT", "/api/emailtext", putBody(doc["rev"].str(), keep)).status, 200);
  EXPECT_EQ(readFile(file()), keep);
  std::string off = R"({"reminders":{"on":false,"every":3,"for":90,"since":"","by":""}})";
  ASSERT_EQ(program_->send("PUT", "/api/emailtext", putBody(getDoc()["rev"].str(), off)).status, 200);
  EXPECT_EQ(readFile(file()), off);
}

}  // namespace
}  // namespace tessary::zuriredu::testing
