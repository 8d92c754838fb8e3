// Two field programs as processes on one office data folder (built with MAILOUT_ON_PG: in the
// shop's database) work off one outbox against a real SMTP server: every mail goes out once, every
// job gets one result and its purchase order one note. The compose routes over HTTP, behind their
// guards.

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "field/source/testsupport.h"
#include "field/source/twoprograms.h"
#include "shared/core/timetext.h"
#include "shared/json/json.h"
#include "shared/mail/testpeer.h"
#include "shared/mail/testsupport.h"
#include "shared/mailout/mailout.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/store/records.h"
#include "tests/support/http.h"
#ifdef MAILOUT_ON_PG
#include "tests/support/db.h"
#endif

namespace tessary::field {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tessary::testing::Answer;
using tessary::testing::http;

class MailOutboxProcessTest : public testing::TwoProgramsTest {
 protected:
  void SetUp() override {
    TwoProgramsTest::SetUp();
#ifdef MAILOUT_ON_PG
    tdb_ = std::make_unique<tessary::testing::TempDatabase>();
    testing::pointAtDatabase(root_, tdb_->dsn());
#endif
  }
#ifdef MAILOUT_ON_PG
  std::unique_ptr<tessary::testing::TempDatabase> tdb_;
#endif
  // A field program with its own settings folders under root_/<name>, on the shared data folder,
  // sending through the peer and trusting its test CA.
  std::unique_ptr<testing::FieldProgram> startField(const std::string& name, int smtpPort, const fs::path& ca,
                                                    const std::string& host = "localhost") {
    fs::path home = root_ / name;
    fs::create_directories(home / "appdata" / "TessaryRovarin");
    json::Value mail = json::Value::newObject();
    mail.set("host", host);
    mail.set("port", smtpPort);
    mail.set("user", "office@shop.test");
    mail.set("pass", "app-pass-1");
    mail.set("from", "shop@x.test");
    json::Value settings = json::Value::newObject();
    settings.set("dataDir", (root_ / "data").string());
    settings.set("mail", mail);
    std::ofstream(home / "appdata" / "TessaryRovarin" / "field.json") << json::encode(settings);
    auto p = std::make_unique<testing::FieldProgram>(
        FIELD_PROGRAM, home, tessary::testing::freePortAbove(testing::FieldProgram::kBasePort + 400) - testing::FieldProgram::kBasePort,
        std::vector<std::string>{"--background"}, std::vector<std::string>{"SSL_CERT_FILE=" + ca.string()});
    EXPECT_TRUE(p->waitReady());
    return p;
  }
  // The shop's mail server: aiosmtpd with STARTTLS and the account's sign-in.
  std::unique_ptr<mail::testing::Peer> startPeer(const mail::testing::TestCA& ca) {
    return std::make_unique<mail::testing::Peer>(
        PEERS_SCRIPT, root_ / "peer",
        std::vector<std::string>{"aiosmtpd", "--cert", ca.certFile.string(), "--key", ca.keyFile.string(), "--tls",
                                 "starttls", "--user", "office@shop.test", "--password", "app-pass-1"});
  }
};

TEST_F(MailOutboxProcessTest, TwoSendersSendEveryJobOnce) {
  auto ca = mail::testing::makeTestCA(root_);
  auto started = startPeer(ca);
  mail::testing::Peer& peer = *started;
  ASSERT_GT(peer.port(), 0);

  // Queued before the senders start, so that both find all of them at once.
  constexpr int kJobs = 40;
  std::vector<std::string> ids;
  for (int i = 0; i < kJobs; ++i) {
    std::string po = "PO-26-" + std::to_string(1000 + i);
    save("zuriredu/pos/" + po + ".json", R"({"id":")" + po + R"(","status":"draft"})");
    auto id = mailout::queueJob(dir(),
                                {.id = fmt::format("m20260314092653{:08x}", i), .kind = "po", .po = po,
                                 .to = {"vendor" + std::to_string(i) + "@x.test"}, .subject = "Job " + std::to_string(i),
                                 .body = "Please send", .app = "Tessary Zuriredu 3.102", .by = "Cy",
                                 .at = timefmt::rfc3339Local(tessary::now())},
                                {{.name = po + ".pdf", .ext = ".pdf", .data = "%PDF-" + po}}, "test");
    ASSERT_TRUE(id) << id.error().message();
    ids.push_back(*id);
  }
  auto a = startField("a", peer.port(), ca.caFile);
  auto b = startField("b", peer.port(), ca.caFile);

  std::string box = mailout::outboxOf(dir());
  auto until = std::chrono::steady_clock::now() + 120s;
  auto allDone = [&] {
    for (const auto& id : ids)
      if (mailout::jobState(box, id).state != "sent") return false;
    return true;
  };
  while (!allDone() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(allDone());

  std::multiset<std::string> subjects;
  for (int n = 1;; ++n) {
    fs::path p = peer.out() / ("msg" + std::to_string(n) + ".json");
    if (!fs::exists(p)) break;
    json::Value msg = json::parse(tessary::testing::readFile(p)).value_or(json::Value());
    for (const auto& h : msg["headers"].array())
      if (h.at(0).str() == "Subject") subjects.insert(h.at(1).str());
  }
  EXPECT_EQ(subjects.size(), static_cast<size_t>(kJobs));
  EXPECT_EQ(std::set<std::string>(subjects.begin(), subjects.end()).size(), static_cast<size_t>(kJobs));
  for (int i = 0; i < kJobs; ++i) {
    std::string po = "PO-26-" + std::to_string(1000 + i);
    auto rec = store::GetMap(dir(), store::POs, po);
    ASSERT_TRUE(rec) << po;
    EXPECT_EQ((*rec)["status"].str(), "ordered") << po;
    EXPECT_EQ((*rec)["history"].size(), 1u) << po;
  }
#ifdef MAILOUT_ON_PG
  EXPECT_FALSE(fs::exists(root_ / "data" / "zuriredu" / "mailout")) << "the outbox lives in the database";
#else
  EXPECT_TRUE(fs::exists(root_ / "data" / "zuriredu" / "mailout" / "status.json"));
#endif
  // Both senders keep the status fresh.
  EXPECT_TRUE(mailout::rvMailState(dir()).canQueue());

  // The compose routes: the phone's needs a session; the setup page's only this PC's own requests.
  const std::string body = R"({"to":"ann@x.test","subject":"Hello","body":"From the setup page"})";
  struct Case {
    std::string target;
    std::string host;
    std::map<std::string, std::string> headers;
    int status;
  } cases[] = {
      {"/api/mail/compose", "", {{"X-WDL", "1"}}, 401},
      {"/admin/api/mail/compose", "shop.example:80", {{"X-WDL", "1"}}, 403},
      {"/admin/api/mail/compose", "", {{"X-WDL", "1"}, {"X-Forwarded-For", "203.0.113.9"}}, 403},
      {"/admin/api/mail/compose", "", {}, 403},
      {"/admin/api/mail/compose", "", {{"X-WDL", "1"}}, 200},
  };
  for (const auto& c : cases) {
    Answer got =
        http(a->port(), {.method = "POST", .target = c.target, .host = c.host, .headers = c.headers, .body = body});
    EXPECT_EQ(got.status, c.status) << c.target << " " << got.body;
  }
  json::Value last = peer.message(kJobs + 1);
  EXPECT_EQ(last["rcpt_tos"].size(), 1u);
  EXPECT_EQ(last["rcpt_tos"].at(0).str(), "ann@x.test");
}

// The sender killed between its claim and its result: the job reads as sending for a few minutes
// and then as failed with the sentence (the clock moved on), and a sender started again never
// takes it up by itself while it sends what is queued later.
TEST_F(MailOutboxProcessTest, ASenderKilledBetweenClaimAndResultLeavesAFailedJob) {
  auto ca = mail::testing::makeTestCA(root_);
  // A mail server that takes the connection and never says a word: the send hangs after the claim.
  int silent = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(silent, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&addr), len), 0);
  ASSERT_EQ(::listen(silent, 8), 0);
  ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len), 0);

  auto queue = [&](const std::string& id, const std::string& subject) {
    auto q = mailout::queueJob(dir(),
                               {.id = id, .kind = "mail", .to = {"ann@x.test"}, .subject = subject, .body = "Hello",
                                .app = "Tessary Zuriredu 3.102", .at = timefmt::rfc3339Local(tessary::now())},
                               {}, "test");
    ASSERT_TRUE(q) << q.error().message();
  };
  const std::string stuck = "m20260314092653000000d1";
  queue(stuck, "Stuck");
  std::string box = mailout::outboxOf(dir());
  const std::string claim = box + "/" + mailout::claimName(stuck);
  {
    auto a = startField("a", ntohs(addr.sin_port), ca.caFile, "127.0.0.1");
    auto until = std::chrono::steady_clock::now() + 60s;
    while (!store::Exists(claim) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(store::Exists(claim));
    ASSERT_EQ(::kill(a->pid(), SIGKILL), 0);
    EXPECT_EQ(a->waitExit(10s), 128 + SIGKILL);
  }
  ::close(silent);
  ASSERT_FALSE(store::Exists(box + "/" + mailout::resultName(stuck)));

  auto info = store::Stat(claim);
  ASSERT_TRUE(info);
  const TimePoint claimed = std::chrono::time_point_cast<TimePoint::duration>(info->mtime);
  FakeClock clock(claimed + 1min);
  ScopedClock scoped(clock);
  EXPECT_EQ(mailout::jobState(box, stuck).state, "sending");
  clock.set(claimed + mailout::kClaimWindow + 1s);
  mailout::JobState late = mailout::jobState(box, stuck);
  EXPECT_EQ(late.state, "failed");
  EXPECT_EQ(late.error, "The sender stopped while sending this - check and send it again.");

  auto started = startPeer(ca);
  mail::testing::Peer& peer = *started;
  ASSERT_GT(peer.port(), 0);
  auto b = startField("b", peer.port(), ca.caFile);
  const std::string later = "m20260314092654000000d2";
  queue(later, "Later");
  auto until = std::chrono::steady_clock::now() + 60s;
  while (mailout::jobState(box, later).state != "sent" && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(100ms);
  ASSERT_EQ(mailout::jobState(box, later).state, "sent") << mailout::jobState(box, later).error;
  EXPECT_FALSE(store::Exists(box + "/" + mailout::resultName(stuck))) << "never taken up again";
  EXPECT_EQ(mailout::jobState(box, stuck).error, mailout::kSenderStopped);
  EXPECT_FALSE(fs::exists(peer.out() / "msg2.json"));
  EXPECT_NE(tessary::testing::readFile(peer.out() / "msg1.json").find("Later"), std::string::npos);
}

// The office queues jobs through its route and takes them back while a sender works the outbox:
// each job goes out once (its cancel came too late) or never (its cancel won and it reads
// "Cancelled.").
TEST_F(MailOutboxProcessTest, OfficeCancelsRaceTheSender) {
  auto ca = mail::testing::makeTestCA(root_);
  auto started = startPeer(ca);
  mail::testing::Peer& peer = *started;
  ASSERT_GT(peer.port(), 0);
  testing::Office office;
  ASSERT_NO_FATAL_FAILURE(office.startDispatch(root_));
  auto sender = startField("a", peer.port(), ca.caFile);
  auto until = std::chrono::steady_clock::now() + 60s;
  while (!mailout::rvMailState(dir()).canQueue() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(mailout::rvMailState(dir()).canQueue());

  constexpr int kJobs = 40;
  std::vector<std::string> ids;
  for (int i = 0; i < kJobs; ++i) {
    Answer q = office.dispatch->send("POST", "/api/mail/send",
                                     R"({"to":"ann@x.test","subject":"Race )" + std::to_string(i) + R"(","body":"Hi"})");
    ASSERT_EQ(q.status, 200) << q.body;
    ids.push_back(json::parse(q.body).value()["mail"].str());
  }
  // The cancels start once the sender is at work on the batch.
  until = std::chrono::steady_clock::now() + 60s;
  while (mailout::jobState(mailout::outboxOf(dir()), ids[0]).state == "queued" && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(5ms);
  std::vector<int> cancelled;
  for (const auto& id : ids) {
    Answer c = office.dispatch->send("POST", "/api/mail/cancel", R"({"id":")" + id + R"("})");
    ASSERT_TRUE(c.status == 200 || c.status == 409) << c.status << " " << c.body;
    cancelled.push_back(c.status);
  }
  auto state = [&](const std::string& id) {
    return json::parse(office.dispatch->get("/api/mail/status?id=" + id).body).value_or(json::Value());
  };
  until = std::chrono::steady_clock::now() + 120s;
  auto settled = [&] {
    for (const auto& id : ids) {
      std::string s = state(id)["state"].str();
      if (s != "sent" && s != "failed") return false;
    }
    return true;
  };
  while (!settled() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(settled());

  std::multiset<std::string> subjects;
  for (int n = 1; fs::exists(peer.out() / ("msg" + std::to_string(n) + ".json")); ++n) {
    json::Value msg = json::parse(tessary::testing::readFile(peer.out() / ("msg" + std::to_string(n) + ".json")))
                          .value_or(json::Value());
    for (const auto& h : msg["headers"].array())
      if (h.at(0).str() == "Subject") subjects.insert(h.at(1).str());
  }
  for (int i = 0; i < kJobs; ++i) {
    json::Value s = state(ids[i]);
    std::string subject = "Race " + std::to_string(i);
    if (cancelled[i] == 200) {
      EXPECT_EQ(s["state"].str(), "failed") << subject;
      EXPECT_EQ(s["error"].str(), "Cancelled.") << subject;
      EXPECT_EQ(subjects.count(subject), 0u) << subject << " was cancelled but sent";
    } else {
      EXPECT_EQ(s["state"].str(), "sent") << subject;
      EXPECT_EQ(subjects.count(subject), 1u) << subject;
    }
  }
}

}  // namespace
}  // namespace tessary::field
