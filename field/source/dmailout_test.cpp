// The mail sender in process against a real SMTP server (aiosmtpd with STARTTLS from a test CA) on
// a temporary data folder: which outbox names are taken, each job's result, the clean-up, the
// loop's timing; the notes on purchase orders, quotes and work orders; the compose route.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include "field/source/dmailnotes.h"
#include "field/source/dmailout.h"
#include "field/source/plainmail.h"
#include "field/source/testsupport.h"
#include "shared/core/base64.h"
#include "shared/core/timefmt.h"
#include "shared/core/timetext.h"
#include "shared/mail/send.h"
#include "shared/mail/smtp.h"
#include "shared/mail/testpeer.h"
#include "shared/mail/testsupport.h"
#include "shared/store/ops.h"

namespace tessary::field {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using mail::testing::Peer;
using tessary::testing::readFile;

// Text that doesn't parse turns into a null value, so a broken or half-written file shows up as a
// failed expectation on its fields and callers need no error check of their own.
json::Value parsed(const std::string& text) { return json::parse(text).value_or(json::Value()); }

// The value of a header of a message the peer received.
std::string headerOf(const json::Value& msg, std::string_view name) {
  // Headers arrive as a list of [name, value] pairs. Names are compared exactly, case included,
  // and the first match wins; a missing header and an empty one both read as "".
  for (const auto& h : msg["headers"].array())
    if (h.at(0).str() == name) return h.at(1).str();
  return "";
}

// The first part of this type in the message's tree (null when there is none).
json::Value partOf(const json::Value& node, std::string_view type) {
  // The node itself is tried before its children, so a message that is one single part is found as
  // well as a nested one. The search is depth first, in the order of the parts.
  if (node["type"].str() == type) return node;
  if (const json::Value* parts = node.find("parts"); parts != nullptr && parts->isArray())
    for (const auto& p : parts->array())
      if (json::Value found = partOf(p, type); !found.isNull()) return found;
  return json::Value();
}
bool hasType(const json::Value& node, std::string_view type) { return !partOf(node, type).isNull(); }

// Gives each test its own data folder, test CA and SMTP peer, and points the process-wide
// transport and mail settings at them. Tests queue jobs, run the sender in process, then compare
// the result files with what the peer took in. Because the transport and the settings outlive a
// test, whatever SetUp sets there must be undone in TearDown.
class MailSenderTest : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    ca_ = mail::testing::makeTestCA(tmp_.path());
    peer_ = std::make_unique<Peer>(PEERS_SCRIPT, tmp_ / "peer",
                                   std::vector<std::string>{"aiosmtpd", "--cert", ca_.certFile.string(), "--key",
                                                            ca_.keyFile.string(), "--tls", "starttls", "--user",
                                                            "office@shop.test", "--password", "app-pass-1"});
    // A fatal failure here skips the rest of SetUp and the test body, but TearDown still runs, so
    // TearDown must cope with a transport and settings that were never set.
    ASSERT_GT(peer_->port(), 0);
    // Real TCP, but with the test CA as the one to check the peer's certificate against; STARTTLS
    // to the peer depends on it.
    mail::setTransport(mail::Transport{.dial = mail::dialTcp, .caFile = ca_.caFile.string()});
    // Must follow the start of the peer, since the settings take its port.
    setMail(true);
    store::MkdirAll(outbox());
  }
  void TearDown() override {
    mail::setTransport(std::nullopt);
    setBeforeMailNoteWrite({});
    {
      // The inner block lets go of the settings lock before the base class tears down.
      std::lock_guard held(cfgMu());
      cfg().mail.reset();
    }
    DataFolderTest::TearDown();
  }
  // With ready false just the password is left empty; host, port, user and sender stay filled in.
  // That alone must count as mail not being set up, both for the sender and for the compose route.
  void setMail(bool ready, std::string from = "shop@x.test") {
    std::lock_guard held(cfgMu());
    cfg().mail = mail::Settings{.host = "localhost",
                                .port = peer_->port(),
                                .user = "office@shop.test",
                                .pass = ready ? "app-pass-1" : "",
                                .from = std::move(from)};
  }
  std::string outbox() const { return mailout::outboxOf(dir()); }
  std::string file(const std::string& name) const { return read("zuriredu/mailout/" + name); }
  // A job file as the queuing programs write it.
  std::string queue(mailout::Job job, const std::vector<mailout::Attachment>& atts = {}) {
    // Only empty fields are filled in, so a case can bring its own time, as the day-old job does.
    if (job.at.empty()) job.at = timefmt::rfc3339Local(tessary::now());
    if (job.app.empty()) job.app = "Tessary Zuriredu 3.102";
    auto id = mailout::queueJob(dir(), job, atts, "test");
    // An ASSERT can't be used in a function that returns a value, so a failed queueing is recorded
    // here and the caller goes on with an empty id.
    EXPECT_TRUE(id) << id.error().message();
    return id.value_or("");
  }
  json::Value result(const std::string& id) const { return parsed(file(id + ".result.json")); }
  // Messages are numbered from 1 in the order the peer took them. A test has to call this once for
  // each mail that goes out: leaving one unread shifts every later check onto the wrong message.
  json::Value nextMessage() { return peer_->message(++received_); }

  // Declared before the peer, which works in a folder inside it: members are destroyed in reverse
  // order, so the peer is gone before its folder is.
  tessary::testing::TempDir tmp_;
  mail::testing::TestCA ca_;
  std::unique_ptr<Peer> peer_;
  int received_ = 0;
};

TEST_F(MailSenderTest, OnlyJobFilesAreTakenAndTheStatusComesInTheFirstCycle) {
  // A job id is "m", fourteen digits of time and eight hex digits, here 000000a1. The skipped
  // names below each miss that form or the plain .json ending by one detail, apart from the
  // folder, whose name is right.
  const std::string live = "m20260314092653000000a1";
  queue({.id = live, .to = {"a@x.test"}, .subject = "Live", .body = "B"});
  // Names that are no job of their own: never claimed, never answered, never cleaned up.
  const std::string skipped[] = {
      "status.json",
      "m20260314092653000000b1.result.json",
      "m20260314092653000000b2.claim",
      "m20260314092653000000b3-1.json",
      "m20260314092653000000b4.json.field.1.tmp",
      "M20260314092653000000b5.json",
      "m20260314092653000000b6.json",  // a folder
      "m20260314092653000000b.json",   // seven hex digits
      "m20260314092653000000b.result.json",
      "M20260314092653000000b5.result.json",
  };
  for (const auto& name : skipped) {
    // Found by its place in the list, as is skipped[1] further down; reordering the list means
    // changing both indexes.
    if (name == skipped[6]) {
      fs::create_directories(data() / "zuriredu" / "mailout" / name);
    } else {
      // The content is a job that could be sent, so it is the name alone that keeps the file from
      // being taken.
      put("zuriredu/mailout/" + name, R"({"to":["b@x.test"],"subject":"Skipped"})");
    }
  }
  // A job whose claim is there is never taken again.
  const std::string stuck = "m20260314092653000000c1";
  queue({.id = stuck, .to = {"c@x.test"}});
  // A claim without a result is what a sender leaves when it stops halfway. Whether that mail went
  // out can't be known, so the job must not be taken a second time.
  put("zuriredu/mailout/" + stuck + ".claim", "Tessary Rovarin 3.50.27 on other-pc");

  FakeClock clock(tessary::now());
  ScopedClock scoped(clock);
  std::vector<std::chrono::seconds> sleeps;
  std::vector<std::string> statusAt;
  int cycles = 0;
  // The sleep callback stands in for waiting: it moves the fake clock on and ends the loop by
  // returning false. The stamp in status.json is read at the 4 s sleeps, which come after a cycle,
  // so the placeholder written above is never counted.
  zurireduMailLoop({.sleep = [&](std::chrono::seconds d) {
    sleeps.push_back(d);
    if (d == 4s) {
      std::string at = parsed(file("status.json"))["at"].str();
      if (statusAt.empty() || statusAt.back() != at) statusAt.push_back(at);
    }
    clock.advance(d);
    return ++cycles < 10;
  }});
  EXPECT_EQ(sleeps.front(), 3s);
  // Ten sleeps in all: 3 s before the first cycle, then 4 s after each of nine cycles, at t = 3,
  // 7, ... 35 s. At t = 31 s the status is 28 s old and stays; at 35 s it is 32 s old and is
  // written again, just before the tenth sleep ends the loop.
  EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 4s), 9);
  // Written in the first cycle (t = 3 s) and again once 30 s had passed (t = 35 s).
  ASSERT_EQ(statusAt.size(), 2u);

  json::Value status = parsed(file("status.json"));
  EXPECT_TRUE(status["ready"].asBool());
  EXPECT_EQ(status["from"].str(), "shop@x.test");
  EXPECT_EQ(status["version"].str(), "3.50.27");
  EXPECT_EQ(status["rvHttpsPort"].asInt().value_or(0), port() + 1);
  EXPECT_EQ(status["rvUrl"].str(), "");
  // Other programs read this file, so it may say that mail is ready but must not carry the
  // password.
  EXPECT_EQ(file("status.json").find("app-pass"), std::string::npos);
  EXPECT_TRUE(mailout::rvMailState(dir()).canQueue());

  EXPECT_TRUE(result(live)["ok"].asBool());
  EXPECT_EQ(headerOf(nextMessage(), "Subject"), "Live");
  // The claim is well under a minute old on the fake clock, so the job still reads as being sent.
  EXPECT_EQ(mailout::jobState(outbox(), stuck).state, "sending");
  // Nothing but the live job's claim and result was added.
  std::vector<std::string> want(std::begin(skipped), std::end(skipped));
  for (const auto& name : {live + ".json", live + ".claim", live + ".result.json", stuck + ".json", stuck + ".claim"})
    want.push_back(name);
  // The folder listing is compared in byte order, where "M" comes before "m" and "-" before ".".
  std::sort(want.begin(), want.end());
  std::vector<std::string> names;
  for (const auto& e : store::ReadDir(outbox()).value_or(std::vector<store::DirEntry>{})) names.push_back(e.name);
  EXPECT_EQ(names, want);

  // A month later everything of the sent job goes; the skipped names and the stuck claim stay.
  clock.advance(24h * 31);
  zurireduMailClean(outbox());
  EXPECT_EQ(mailout::jobState(outbox(), live).state, "gone");
  // The one exception is skipped[1], b1.result.json: its id is well formed and it is a result, so
  // the clean-up takes it once it is old even though it has no job. The results with a short id or
  // a capital "M" stay.
  for (const auto& name : skipped)
    EXPECT_EQ(fs::exists(data() / "zuriredu" / "mailout" / name), name != skipped[1]) << name;
  // Its claim stays, and it is never sent by itself, but it no longer reads as sending.
  EXPECT_EQ(mailout::jobState(outbox(), stuck).state, "failed");
  EXPECT_EQ(mailout::jobState(outbox(), stuck).error, mailout::kSenderStopped);
  // The failed state is worked out when the job is read; no result file is written for it.
  EXPECT_FALSE(fs::exists(data() / "zuriredu" / "mailout" / (stuck + ".result.json")));
}

TEST_F(MailSenderTest, EachJobsResultAgainstTheServer) {
  put("zuriredu/pos/PO-26-1001.json", R"({"id":"PO-26-1001","status":"draft"})");
  std::vector<std::string> ten;
  for (int i = 0; i < 10; ++i) ten.push_back("r" + std::to_string(i) + "@x.test");
  std::vector<std::string> eleven = ten;
  eleven.push_back("r10@x.test");
  std::vector<std::string> tenAndBad = ten;
  // Eleven entries, ten of them valid: bad addresses are dropped before the limit of ten is
  // applied, so this goes out to ten. Eleven valid ones are refused as a whole, not cut to ten.
  tenAndBad.insert(tenAndBad.begin() + 3, "not-an-address");

  // Runs through the whole path of a job: queue, one pass, result file, arrived mail. A blank
  // subject is replaced from the quote number, or else by "Purchase order " and the order number,
  // which is empty here. Line breaks in a subject, address, attachment type or id fail the job and
  // aren't stripped, since in a header or an SMTP command they would begin a line of its own.
  struct Case {
    std::string name;
    mailout::Job job;
    std::vector<mailout::Attachment> atts;
    std::string error;    // "" when it goes out
    std::string subject;  // of the mail that arrived
  } cases[] = {
      {"plain", {.to = {" a@x.test "}, .subject = "Invoice 26-1", .body = "Hello"}, {{.name = "Invoice.pdf", .ext = ".pdf", .data = "%PDF-1"}}, "", "Invoice 26-1"},
      {"a day old", {.po = "PO-26-1001", .to = {"a@x.test"}, .at = timefmt::rfc3339Local(tessary::now() - 25h)}, {}, kMailTooOld, ""},
      {"eleven", {.to = eleven, .subject = "S"}, {}, kMailNoAddress, ""},
      {"ten and a bad one", {.to = tenAndBad, .subject = "Ten"}, {}, "", "Ten"},
      {"none valid", {.to = {"x", ""}, .subject = "S"}, {}, kMailNoAddress, ""},
      {"quote subject", {.to = {"a@x.test"}, .quote = "Q-26-1001"}, {}, "", "Quote Q-26-1001"},
      {"po subject", {.to = {"a@x.test"}, .subject = "  "}, {}, "", "Purchase order "},
      {"subject with CR", {.to = {"a@x.test"}, .subject = "Hi\r\nBcc: x@evil.test"}, {},
       "The subject holds a line break or control character, so the email wasn't sent.", ""},
      {"address with LF", {.to = {"a@x.test\nRCPT TO:<x@evil.test>"}, .subject = "S"}, {},
       "An email address holds a line break or control character, so the email wasn't sent.", ""},
      {"attachment type with CR", {.to = {"a@x.test"}, .subject = "S"},
       {{.name = "A.pdf", .type = "application/pdf\r\nBcc: x@evil.test", .ext = ".pdf", .data = "%PDF"}},
       "An attached file's type or id holds a line break or control character, so the email wasn't sent.", ""},
      {"attachment id with LF", {.to = {"a@x.test"}, .subject = "S"},
       {{.name = "A.pdf", .cid = "logo\nX: y", .ext = ".pdf", .data = "%PDF"}},
       "An attached file's type or id holds a line break or control character, so the email wasn't sent.", ""},
  };
  for (auto& c : cases) {
    std::string id = queue(c.job, c.atts);
    zurireduMailOnce(dir(), outbox());
    json::Value r = result(id);
    EXPECT_EQ(r["ok"].asBool(), c.error.empty()) << c.name;
    EXPECT_EQ(r["error"].str(), c.error) << c.name;
    // Sender and time are in the result of a failed job too, not just of a sent one.
    EXPECT_EQ(r["from"].str(), "shop@x.test") << c.name;
    EXPECT_TRUE(timefmt::parseRfc3339(r["at"].str())) << c.name;
    // A failed job puts nothing on the server, so no message may be fetched for it.
    if (!c.error.empty()) continue;
    json::Value msg = nextMessage();
    EXPECT_EQ(headerOf(msg, "Subject"), c.subject) << c.name;
    if (c.name == "ten and a bad one") {
      EXPECT_EQ(msg["rcpt_tos"].size(), 10u);
    }
  }
  // The day-old job noted nothing.
  EXPECT_EQ(parsed(read("zuriredu/pos/PO-26-1001.json"))["status"].str(), "draft");
}

TEST_F(MailSenderTest, AttachmentsHTMLAndSettings) {
  const std::string id = "m20260314092653000000d1";
  const std::string other = "m20260314092653000000d2";
  // The two files differ in content, so the decoded attachment shows whose file was really sent.
  put("zuriredu/mailout/" + other + "-1.pdf", "%PDF-other");
  put("zuriredu/mailout/" + id + "-1.pdf", "%PDF-mine");
  struct Case {
    std::string name, file, error;
  } placed[] = {
      {"own file", id + "-1.pdf", ""},
      {"another job's file", other + "-1.pdf", kMailMisplaced},
      {"folder part", "../mailout/" + id + "-1.pdf", kMailMisplaced},
      {"folder part after the id", id + "-/../x.pdf", kMailMisplaced},
      {"dots", id + "-..", kMailMisplaced},
      {"missing", id + "-9.pdf", "The attachment couldn't be read: "},
  };
  // One job is reused for all cases with only its file name changed. An attachment must be named
  // by the job's own id, a dash and a plain file name; starting with the right id isn't enough, as
  // "-/../x.pdf" and "-.." show.
  mailout::Job job{.to = {"a@x.test"}, .subject = "Files", .body = "text"};
  for (const auto& c : placed) {
    job.files = {{.name = "Doc.pdf", .file = c.file}};
    store::Remove(outbox() + "/" + id + ".result.json");
    MailSendOutcome out;
    {
      (void)mailout::dmailWrite(outbox() + "/" + id + ".json", mailout::encodeJob(job), "test");
      // Calls the send step directly and checks the outcome it returns, so the same id can serve
      // every case.
      out = zurireduMailSend(outbox(), id, mailCfg());
    }
    // Every text starts with "", so the prefix alone would let any error pass for "own file"; the
    // second half demands that both are empty or neither is. For "missing" only the beginning is
    // fixed, as the reason follows it.
    EXPECT_TRUE(out.error.starts_with(c.error) && (c.error.empty() == out.error.empty())) << c.name << ": " << out.error;
    if (c.error.empty()) {
      json::Value tree = nextMessage()["tree"];
      ASSERT_EQ(tree["parts"].size(), 2u) << c.name;
      // The job gives no type for the file, yet the mail must name it as a PDF.
      EXPECT_EQ(tree["parts"].at(1)["type"].str(), "application/pdf");
      EXPECT_EQ(codec::base64Decode(tree["parts"].at(1)["data"].str()).value_or(""), "%PDF-mine");
    }
  }

  // An HTML body over 400,000 bytes is dropped: the mail goes as text only.
  for (size_t size : {400000u, 400001u}) {
    // The tags take 3 + 4 = 7 bytes, so the body is exactly 400,000 bytes, which is kept, or
    // 400,001, which is dropped.
    std::string html = "<p>" + std::string(size - 7, 'x') + "</p>";
    std::string sent = queue({.to = {"a@x.test"}, .subject = "H", .body = "text", .html = html});
    zurireduMailOnce(dir(), outbox());
    // Dropping the HTML doesn't fail the job: both sizes report ok.
    ASSERT_TRUE(result(sent)["ok"].asBool());
    EXPECT_EQ(hasType(nextMessage()["tree"], "text/html"), size == 400000u) << size;
  }

  // Mail not set up: the job fails with the sentence; nothing reaches the server.
  setMail(false);
  std::string unset = queue({.to = {"a@x.test"}, .subject = "S"});
  zurireduMailOnce(dir(), outbox());
  EXPECT_EQ(result(unset)["error"].str(), kMailNotReady);
}

// Age is counted from the job's result, and a job goes as a whole with its attachment, claim and
// result, or stays as a whole. At exactly 30 days it goes.
TEST_F(MailSenderTest, CleanUpAfterThirtyDays) {
  FakeClock clock(tessary::now());
  ScopedClock scoped(clock);
  const std::string old = "m20260314092653000000e1", young = "m20260314092653000000e2";
  // The store stamps files by the process clock: the results are written a day apart.
  for (const auto& id : {old, young}) {
    queue({.id = id, .to = {"a@x.test"}}, {{.name = "A.pdf", .ext = ".pdf", .data = "%PDF"}});
    // No sender runs in this test, so the claim and the result are put there by hand.
    put("zuriredu/mailout/" + id + ".claim", "x");
    ASSERT_TRUE(mailout::dmailWrite(outbox() + "/" + id + ".result.json", parsed(R"({"ok":true})"), "test"));
    clock.advance(24h);
  }
  clock.advance(24h * 28);  // the first result is 30 days old, the second 29
  zurireduMailClean(outbox());
  auto left = store::ReadDir(outbox());
  ASSERT_TRUE(left);
  std::vector<std::string> names;
  for (const auto& e : *left) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{young + "-1.pdf", young + ".claim", young + ".json",
                                             young + ".result.json"}));
}

TEST_F(MailSenderTest, TwoPassesAtOnceSendEachJobOnce) {
  constexpr int kJobs = 20;
  std::vector<std::string> ids;
  for (int i = 0; i < kJobs; ++i) ids.push_back(queue({.to = {"a@x.test"}, .subject = "Job " + std::to_string(i)}));
  std::atomic<int> ready{0};
  // Each thread counts itself in and spins until both are there, so the two passes start together
  // and compete for the same jobs.
  auto pass = [&] {
    ++ready;
    while (ready < 2) std::this_thread::yield();
    zurireduMailOnce(dir(), outbox());
  };
  std::thread one(pass), two(pass);
  one.join();
  two.join();
  std::multiset<std::string> subjects;
  // The passes interleave, so the messages come in no fixed order and are compared as a set.
  // Twenty different subjects among the first twenty messages mean that no job is missing; the
  // check that there is no message 21 then rules out a second sending.
  for (int n = 0; n < kJobs; ++n) subjects.insert(headerOf(nextMessage(), "Subject"));
  EXPECT_EQ(std::set<std::string>(subjects.begin(), subjects.end()).size(), static_cast<size_t>(kJobs));
  EXPECT_FALSE(fs::exists(peer_->out() / ("msg" + std::to_string(kJobs + 1) + ".json")));
  for (const auto& id : ids) EXPECT_EQ(mailout::jobState(outbox(), id).state, "sent") << id;
}

TEST_F(MailSenderTest, ComposeAnswersAndWhatArrives) {
  // The blanks around the name must be gone in the default subject, "From Lock & Key".
  put("company/company.json", R"({"name":" Lock & Key "})");
  std::string eleven;
  for (int i = 0; i < 11; ++i) eleven += "r" + std::to_string(i) + "@x.test ";
  // Addresses may be split by blanks, commas, semicolons or line breaks. A bad address is reported
  // before the count is, so eleven good ones plus "x@y" name "x@y". A bell character splits
  // nothing, which leaves one long bad address. Unlike a queued job, the route doesn't refuse a
  // subject with a line break: CR and LF each become a blank, hence the two blanks in "Line one
  // line two".
  struct Case {
    std::string name, method, body;
    int status;
    std::string answer;  // the error, or the answer's to list when 200
    std::string subject, text;
  } cases[] = {
      {"GET", "GET", "", 405, "method not allowed"},
      {"not JSON", "POST", "{", 400, "Bad request."},
      {"over the cap", "POST", R"({"to":"a@x.test","body":")" + std::string(262144, 'x') + R"("})", 400, "Bad request."},
      {"to not text", "POST", R"({"to":3,"body":"Hi"})", 400, "Bad request."},
      {"bad address", "POST", R"({"to":"a@x.test, x","body":"Hi"})", 400, "\"x\" isn't an email address."},
      {"control character", "POST", R"({"to":"a@x.test\u0007b@x.test","body":"Hi"})", 400,
       "\"a@x.test\ab@x.test\" isn't an email address."},
      {"no address", "POST", R"({"to":" ;, ","body":"Hi"})", 400, "Type the email address."},
      {"eleven", "POST", R"({"to":")" + eleven + R"(","body":"Hi"})", 400, "Ten addresses at most."},
      {"eleven and a bad one", "POST", R"({"to":")" + eleven + R"(x@y","body":"Hi"})", 400,
       "\"x@y\" isn't an email address."},
      {"blank message", "POST", R"({"to":"a@x.test","body":" \n\r\n "})", 400, "Type a message."},
      {"three lines", "POST", R"({"to":"a@x.test\nb@x.test\r\nc@x.test","subject":"Line one\r\nline two","body":"Hi"})",
       200, R"(["a@x.test","b@x.test","c@x.test"])", "Line one  line two", "Hi"},
      {"empty subject", "POST", R"({"to":"a@x.test;b@x.test","subject":" ","body":"Hello"})", 200,
       R"(["a@x.test","b@x.test"])", "From Lock & Key", "Hello"},
      // 19,999 bytes, then a two-byte letter across the 20,000-byte line: cut before it.
      {"long message", "POST", R"({"to":"a@x.test","body":")" + std::string(19999, 'a') + "\u00e9" + std::string(10000, 'b') + R"("})",
       200, R"(["a@x.test"])", "From Lock & Key", std::string(19999, 'a')},
  };
  for (const auto& c : cases) {
    web::Recorder got = serve(handleMailCompose, c.method, "/api/mail/compose", c.body);
    EXPECT_EQ(got.status(), c.status) << c.name << ": " << got.body();
    json::Value answer = parsed(got.body());
    if (c.status == 405) {
      // The wrong method is answered in plain text with a newline; the other refusals are JSON
      // with an error.
      EXPECT_EQ(got.body(), "method not allowed\n") << c.name;
    } else if (c.status != 200) {
      EXPECT_EQ(answer["error"].str(), c.answer) << c.name;
    } else {
      EXPECT_TRUE(answer["ok"].asBool()) << c.name;
      EXPECT_EQ(json::encode(answer["to"]), c.answer) << c.name;
      EXPECT_EQ(answer["from"].str(), "shop@x.test") << c.name;
      json::Value msg = nextMessage();
      EXPECT_EQ(headerOf(msg, "Subject"), c.subject) << c.name;
      EXPECT_EQ(msg["rcpt_tos"].size(), answer["to"].size()) << c.name;
      // The text part travels as base64; the "?" makes one that can't be decoded differ from every
      // expected text. Line ends at the close are cut off because the expected texts have none.
      std::string text = codec::base64Decode(partOf(msg["tree"], "text/plain")["data"].str()).value_or("?");
      while (text.ends_with("\r\n")) text.resize(text.size() - 2);
      // Compared as a bool so that a failure prints the size and not some 20,000 letters.
      EXPECT_TRUE(text == c.text) << c.name << ": " << text.size() << " bytes";
    }
  }

  // The mail server can't be reached: 502 with the sentence.
  {
    // The block ends the lock before the handler runs, as the handler works from the same
    // settings.
    std::lock_guard held(cfgMu());
    cfg().mail->port = 1;
  }
  web::Recorder refused = serve(handleMailCompose, "POST", "/api/mail/compose", R"({"to":"a@x.test","body":"Hi"})");
  EXPECT_EQ(refused.status(), 502);
  // The wording depends on how the connection failed, so only the presence of a sentence is
  // checked.
  EXPECT_FALSE(parsed(refused.body())["error"].str().empty()) << refused.body();

  // Also puts the peer's port back, so the missing password is the only thing left to refuse. The
  // request itself is valid, which is why it gets 409 and a code of its own, not 400.
  setMail(false);
  web::Recorder unset = serve(handleMailCompose, "POST", "/api/mail/compose", R"({"to":"a@x.test","body":"Hi"})");
  EXPECT_EQ(unset.status(), 409);
  EXPECT_EQ(parsed(unset.body())["code"].str(), "nomail");
  EXPECT_EQ(parsed(unset.body())["error"].str(), kComposeNoMail);
}

}  // namespace
}  // namespace tessary::field
