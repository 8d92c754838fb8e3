// The e-mail texts against the case file that the web apps' tests read too, then the reminder
// settings, on real data folders.

#include "shared/mailtext/mailtext.h"

#include <gtest/gtest.h>

#include "shared/json/json.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace tessary::mailtext {
namespace {

using testing::TempDir;

// The case file is read and parsed once, on first use, and then shared by the tests below. Text
// that doesn't parse becomes a null value here, which CaseFileReads reports.
const json::Value& cases() {
  static const json::Value v = [] {
    auto parsed = json::parse(testing::readFile(MAILTEXT_CASES));
    return parsed ? *parsed : json::Value();
  }();
  return v;
}

Values valuesOf(const json::Value& v) {
  Values out;
  for (const auto& [k, val] : v.object()) out[k] = val.str();
  return out;
}

// The tests that loop over the file's lists check nothing when a list has no entries, so an
// unreadable file has to fail here.
TEST(MailText, CaseFileReads) { ASSERT_TRUE(cases().isObject()) << MAILTEXT_CASES; }

TEST(MailText, StandardTexts) {
  const json::Value& want = cases()["defaults"];
  // The loop below walks only kKinds, so the count is what catches a kind that the case file has
  // and kKinds lacks.
  ASSERT_EQ(want.size(), std::size(kKinds));
  for (std::string_view kind : kKinds) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(mailDefault(kind).subject, want[kind]["subject"].str());
    EXPECT_EQ(mailDefault(kind).body, want[kind]["body"].str());
  }
  EXPECT_EQ(mailDefault("letter"), Text{});
}

TEST(MailText, Fill) {
  for (const json::Value& c : cases()["fill"].array()) {
    SCOPED_TRACE(c["name"].str());
    EXPECT_EQ(fillMail(c["text"].str(), valuesOf(c["values"])), c["want"].str());
  }
}

TEST(MailText, ChosenAndFilled) {
  for (const json::Value& c : cases()["texts"].array()) {
    SCOPED_TRACE(c["name"].str());
    // A new folder for each case, so that the texts written for one can't reach the next.
    TempDir dir;
    // Raw text is written as it stands and so can be broken JSON, while `file` is a value encoded
    // on the way out.
    if (const json::Value* raw = c.find("raw"))
      testing::writeFile(dir / "zuriredu/emailtext.json", raw->str());
    if (const json::Value* file = c.find("file"))
      testing::writeFile(dir / "zuriredu/emailtext.json", json::encode(*file));
    Text got = mailText(dir.path().string(), c["kind"].str(), valuesOf(c["values"]));
    // A case may name only the subject or only the body; the part it leaves out isn't compared.
    if (c.find("subject")) {
      EXPECT_EQ(got.subject, c["subject"].str());
    }
    if (c.find("body")) {
      EXPECT_EQ(got.body, c["body"].str());
    }
  }
}

TEST(MailText, Signature) {
  for (const json::Value& c : cases()["signature"].array()) {
    SCOPED_TRACE(c["name"].str());
    TempDir dir;
    if (const json::Value* p = c.find("profile"))
      testing::writeFile(dir / "company/company.json", json::encode(*p));
    EXPECT_EQ(mailSignatureAs(dir.path().string(), c["email"].str()), c["want"].str());
  }
}

TEST(MailText, ReminderSettings) {
  struct Case {
    const char* name;
    const char* file;  // nullptr: no file
    InvRemind want;
  };
  // The values follow the member order of InvRemind: 7 is `every` and 90 is `forDays`.
  const InvRemind on{true, 7, 90, "2026-12-01T10:00:00Z", "Kim"};
  // A missing member leaves the others as read, but one of the wrong type empties the whole
  // result: "every":"7" beside "on":true and "for":90 expects all zero, not {true, 0, 90}.
  const Case cases[] = {
      {"no file", nullptr, {}},
      {"not JSON", R"({"reminders":)", {}},
      {"no reminders member", R"({"quote":{"subject":"x"}})", {}},
      {"all set", R"({"reminders":{"on":true,"every":7,"for":90,"since":"2026-12-01T10:00:00Z","by":"Kim"}})",
       on},
      {"a missing member stays zero", R"({"reminders":{"on":true,"every":3}})", {true, 3, 0, "", ""}},
      {"days that aren't whole numbers", R"({"reminders":{"on":true,"every":"7","for":90}})", {}},
      {"a fraction of a day", R"({"reminders":{"on":true,"every":7.5}})", {}},
      {"on that isn't true or false", R"({"reminders":{"on":"yes","every":7}})", {}},
      {"reminders that aren't an object", R"({"reminders":true})", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.file) testing::writeFile(dir / "zuriredu/emailtext.json", c.file);
    EXPECT_EQ(invRemindSettings(dir.path().string()), c.want);
  }
}

}  // namespace
}  // namespace tessary::mailtext
