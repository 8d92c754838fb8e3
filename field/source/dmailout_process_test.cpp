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

#include "field/source/poemail.h"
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

// Starts field programs as separate processes that share one data folder and one mail server. The
// test process queues jobs and reads job states on the same folder through the mailout and store
// functions, so it sees what the programs see.
class MailOutboxProcessTest : public testing::TwoProgramsTest {
 protected:
  void SetUp() override {
    TwoProgramsTest::SetUp();
#ifdef MAILOUT_ON_PG
    // Runs after the base set-up and before a test starts a program, so that every program started
    // finds the database already named in the settings under root_.
    tdb_ = std::make_unique<tessary::testing::TempDatabase>();
    testing::pointAtDatabase(root_, tdb_->dsn());
#endif
  }
#ifdef MAILOUT_ON_PG
  // Held by the fixture, so it outlives the programs, which are locals of the test bodies.
  std::unique_ptr<tessary::testing::TempDatabase> tdb_;
#endif
  // A field program with its own settings folders under root_/<name>, on the shared data folder,
  // sending through the peer and trusting its test CA.
  std::unique_ptr<testing::FieldProgram> startField(const std::string& name, int smtpPort, const fs::path& ca,
                                                    const std::string& host = "localhost",
                                                    const std::string& from = "shop@x.test") {
    // Each program has its own home and settings but the same dataDir below, which is what makes
    // two of them compete for one outbox.
    fs::path home = root_ / name;
    fs::create_directories(home / "appdata" / "TessaryRovarin");
    // The user and password must match those startPeer gives the mail server, or every send is
    // refused at the sign-in.
    json::Value mail = json::Value::newObject();
    mail.set("host", host);
    mail.set("port", smtpPort);
    mail.set("user", "office@shop.test");
    mail.set("pass", "app-pass-1");
    mail.set("from", from);
    json::Value settings = json::Value::newObject();
    settings.set("dataDir", (root_ / "data").string());
    settings.set("mail", mail);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the program starts and reads it.
    std::ofstream(home / "appdata" / "TessaryRovarin" / "field.json") << json::encode(settings);
    // The program takes its port as a distance from kBasePort: a free port 412 above the base is
    // passed as 412. SSL_CERT_FILE makes its TLS library accept the certificate of the test CA,
    // without which STARTTLS would fail.
    auto p = std::make_unique<testing::FieldProgram>(
        FIELD_PROGRAM, home, tessary::testing::freePortAbove(testing::FieldProgram::kBasePort + 400) - testing::FieldProgram::kBasePort,
        std::vector<std::string>{"--background"}, std::vector<std::string>{"SSL_CERT_FILE=" + ca.string()});
    // An EXPECT, since an ASSERT can't be used in a function that returns a value. The test goes
    // on with a program that may not be ready.
    EXPECT_TRUE(p->waitReady());
    return p;
  }
  // The shop's mail server: aiosmtpd with STARTTLS and the account's sign-in.
  std::unique_ptr<mail::testing::Peer> startPeer(const mail::testing::TestCA& ca, bool hold = false) {
    std::vector<std::string> args{"aiosmtpd", "--cert", ca.certFile.string(), "--key", ca.keyFile.string(), "--tls",
                                  "starttls", "--user", "office@shop.test", "--password", "app-pass-1"};
    // The peer then keeps the first message waiting: it creates a file "held" in its output folder
    // and goes on when a file "release" appears there.
    if (hold) args.push_back("--hold-first");
    return std::make_unique<mail::testing::Peer>(PEERS_SCRIPT, root_ / "peer", args);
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
    // The number is written as eight hex digits, so job 10 ends in 0000000a and the ids sort in
    // the order they were queued. The date inside the id is fixed, while at is the present time,
    // because the sender refuses a job whose at is more than a day old.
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
  // Looks at the results and not at the mail server, so it turns true only after the notes of
  // every job have been tried too.
  auto allDone = [&] {
    for (const auto& id : ids)
      if (mailout::jobState(box, id).state != "sent") return false;
    return true;
  };
  while (!allDone() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(allDone());

  // A multiset keeps a mail that went out twice. Both counts below are needed: one job sent twice
  // and another lost would still make 40 subjects, but only 39 different ones.
  std::multiset<std::string> subjects;
  // The peer numbers its messages from 1 without gaps, so the first missing number ends the walk.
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
    // Read through the store and not from a file, so that the check holds for the folder and the
    // database build alike.
    auto rec = store::GetMap(dir(), store::POs, po);
    ASSERT_TRUE(rec) << po;
    EXPECT_EQ((*rec)["status"].str(), "ordered") << po;
    // A second sender working on the same job would have left a second entry.
    EXPECT_EQ((*rec)["history"].size(), 1u) << po;
  }
#ifdef MAILOUT_ON_PG
  // In this build the outbox must not appear as a folder beside the data, although the paths used
  // for it look the same.
  EXPECT_FALSE(fs::exists(root_ / "data" / "zuriredu" / "mailout")) << "the outbox lives in the database";
#else
  EXPECT_TRUE(fs::exists(root_ / "data" / "zuriredu" / "mailout" / "status.json"));
#endif
  // Both senders keep the status fresh.
  EXPECT_TRUE(mailout::rvMailState(dir()).canQueue());

  // The compose routes: the phone's needs a session; the setup page's only this PC's own requests.
  const std::string body = R"({"to":"ann@x.test","subject":"Hello","body":"From the setup page"})";
  // The three refused rows of the setup page each differ from the accepted last row in one thing:
  // a foreign Host, a forwarding header, or no X-WDL header. Each guard is thus shown to refuse by
  // itself.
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
  // The 40 jobs have been delivered, so the composed mail is message 41.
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
  // Loopback only, with port 0 from the zeroed address: the system picks a free port, and
  // getsockname below reads back which one.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&addr), len), 0);
  // There is no accept. The kernel completes the connection by itself, so the sender connects and
  // then waits for a greeting that doesn't come.
  ASSERT_EQ(::listen(silent, 8), 0);
  ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len), 0);

  // The ASSERT leaves only this lambda; the test itself goes on and fails at a later wait.
  auto queue = [&](const std::string& id, const std::string& subject) {
    auto q = mailout::queueJob(dir(),
                               {.id = id, .kind = "mail", .to = {"ann@x.test"}, .subject = subject, .body = "Hello",
                                .app = "Tessary Zuriredu 3.102", .at = timefmt::rfc3339Local(tessary::now())},
                               {}, "test");
    ASSERT_TRUE(q) << q.error().message();
  };
  // A fixed id, so that the path of the claim is known before the sender makes it.
  const std::string stuck = "m20260314092653000000d1";
  queue(stuck, "Stuck");
  std::string box = mailout::outboxOf(dir());
  const std::string claim = box + "/" + mailout::claimName(stuck);
  {
    // The address is given as numbers because the socket listens on IPv4 only, while "localhost"
    // may lead to IPv6 first.
    auto a = startField("a", ntohs(addr.sin_port), ca.caFile, "127.0.0.1");
    auto until = std::chrono::steady_clock::now() + 60s;
    while (!store::Exists(claim) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
    // The claim is made before the mail server is contacted, and this server never answers. Seeing
    // the claim therefore means that the job is between claim and result, and it stays there until
    // the kill.
    ASSERT_TRUE(store::Exists(claim));
    // SIGKILL can't be caught, so the program has no chance to write a result or take its claim
    // back.
    ASSERT_EQ(::kill(a->pid(), SIGKILL), 0);
    // A process ended by a signal is reported as 128 plus the signal's number, here 128 + 9 = 137.
    EXPECT_EQ(a->waitExit(10s), 128 + SIGKILL);
  }
  ::close(silent);
  // Everything below rests on this state: a claim that exists and a result that doesn't.
  ASSERT_FALSE(store::Exists(box + "/" + mailout::resultName(stuck)));

  auto info = store::Stat(claim);
  ASSERT_TRUE(info);
  // The job's age is counted from the claim file's own time, so the fake clock starts from there
  // and not from the present. The cast brings the file time to the clock's precision.
  const TimePoint claimed = std::chrono::time_point_cast<TimePoint::duration>(info->mtime);
  // The fake clock holds for this process only. The program started below runs on the real one,
  // where the claim is still fresh.
  FakeClock clock(claimed + 1min);
  ScopedClock scoped(clock);
  EXPECT_EQ(mailout::jobState(box, stuck).state, "sending");
  // One second past the window, so that the test doesn't depend on how the exact limit is treated.
  clock.set(claimed + mailout::kClaimWindow + 1s);
  mailout::JobState late = mailout::jobState(box, stuck);
  EXPECT_EQ(late.state, "failed");
  EXPECT_EQ(late.error, "The sender stopped while sending this - check and send it again.");

  auto started = startPeer(ca);
  mail::testing::Peer& peer = *started;
  ASSERT_GT(peer.port(), 0);
  auto b = startField("b", peer.port(), ca.caFile);
  // One second later in its name than the stuck job, so it sorts behind it. A pass goes in name
  // order, so once this one is sent the stuck one has been looked at and passed over.
  const std::string later = "m20260314092654000000d2";
  queue(later, "Later");
  auto until = std::chrono::steady_clock::now() + 60s;
  while (mailout::jobState(box, later).state != "sent" && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(100ms);
  ASSERT_EQ(mailout::jobState(box, later).state, "sent") << mailout::jobState(box, later).error;
  // A sender that took the stuck job up again would have left a result for it, sent or failed.
  EXPECT_FALSE(store::Exists(box + "/" + mailout::resultName(stuck))) << "never taken up again";
  EXPECT_EQ(mailout::jobState(box, stuck).error, mailout::kSenderStopped);
  // One message in all, and the next check shows that it is the later job's.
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
  // The office may queue once the sender's status says that mail can be sent. The sender writes
  // its first status about 3 s after its start, so this takes a moment even when all is well.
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
  // The first job leaving "queued" shows that the sender has begun. The short wait of 5 ms lets
  // the cancels start while most of the batch is likely still waiting, so that both outcomes can
  // occur.
  while (mailout::jobState(mailout::outboxOf(dir()), ids[0]).state == "queued" && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(5ms);
  std::vector<int> cancelled;
  for (const auto& id : ids) {
    Answer c = office.dispatch->send("POST", "/api/mail/cancel", R"({"id":")" + id + R"("})");
    // 200 means that the cancel won, 409 that the sender had the job already. Any other answer
    // would be an error and not a lost race.
    ASSERT_TRUE(c.status == 200 || c.status == 409) << c.status << " " << c.body;
    // Kept in the order of ids, so cancelled[i] is the answer for ids[i] and for the subject "Race
    // i".
    cancelled.push_back(c.status);
  }
  // Asks the office's route, so what is checked is what the office is told. A body that doesn't
  // parse gives a default Value, which counts as not settled.
  auto state = [&](const std::string& id) {
    return json::parse(office.dispatch->get("/api/mail/status?id=" + id).body).value_or(json::Value());
  };
  until = std::chrono::steady_clock::now() + 120s;
  // A cancelled job reads as failed, so these two states cover every end a job can come to.
  auto settled = [&] {
    for (const auto& id : ids) {
      std::string s = state(id)["state"].str();
      if (s != "sent" && s != "failed") return false;
    }
    return true;
  };
  while (!settled() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(settled());

  // Collected after all jobs have settled; earlier, a message still under way would be missed.
  std::multiset<std::string> subjects;
  for (int n = 1; fs::exists(peer.out() / ("msg" + std::to_string(n) + ".json")); ++n) {
    json::Value msg = json::parse(tessary::testing::readFile(peer.out() / ("msg" + std::to_string(n) + ".json")))
                          .value_or(json::Value());
    for (const auto& h : msg["headers"].array())
      if (h.at(0).str() == "Subject") subjects.insert(h.at(1).str());
  }
  // Compares three accounts of each job: the cancel's answer, the final state and the mail
  // server's messages. If the cancel of "Race 7" got 200, the job must read "Cancelled." with no
  // message; if it got 409, it must read sent with exactly one.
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

namespace tessary::field {
namespace {

// The subjects of every message the peer took, in arrival order.
std::vector<std::string> peerSubjects(const fs::path& out) {
  // A vector, so a message that arrived twice is listed twice. The walk ends at the first number
  // without a file, and messages arriving later are not in the answer.
  std::vector<std::string> subjects;
  for (int n = 1; fs::exists(out / ("msg" + std::to_string(n) + ".json")); ++n) {
    json::Value msg =
        json::parse(tessary::testing::readFile(out / ("msg" + std::to_string(n) + ".json"))).value_or(json::Value());
    for (const auto& h : msg["headers"].array())
      if (h.at(0).str() == "Subject") subjects.push_back(h.at(1).str());
  }
  return subjects;
}

// A purchase order e-mailed from a phone: the switch and the key shop right, the draft, the
// refusals before anything is written, and the send while the phone waits, claimed before its job
// exists so that the other field program's sender never takes it.
TEST_F(MailOutboxProcessTest, PhoneEmailsAPurchaseOrderOnce) {
  auto ca = mail::testing::makeTestCA(root_);
  // The first message is held, which gives the test time to look at the outbox while the phone's
  // send is under way.
  auto started = startPeer(ca, true);
  mail::testing::Peer& peer = *started;
  ASSERT_GT(peer.port(), 0);
  testing::Office office;
  ASSERT_NO_FATAL_FAILURE(office.startDispatch(root_));
  // Bo has sendPO among his phone rights. Kim has it among the key shop's, along with the right to
  // see purchase orders, which must not be enough on the phone.
  for (const char* op : {R"({"name":"Bo Ray","rv":{"on":true,"pin":"135791","feat":{"sendPO":true}}})",
                         R"({"name":"Kim Fox","bw":{"on":true,"pin":"975310","feat":{"sendPO":true},)"
                         R"("perm":{"pos":{"see":true}}}})"}) {
    Answer saved = office.dispatch->send("POST", "/api/operators/save", op);
    ASSERT_EQ(saved.status, 200) << saved.body;
  }
  // The spaces around the address are there to show that the draft trims them.
  save("zuriredu/vendors.json",
       R"({"vendors":[{"id":"v1","name":"Acme Locks","contact":"Bo Smith","email":" orders@acme.test ","account":"A-77"}]})");
  // Five lines, two more than the draft names, and some without a quantity, so that one order
  // covers both the cut and the missing number.
  const std::string lines =
      R"([{"text":"Strike","qty":2},{"text":"Cylinder"},{"text":"Hinge","qty":4},{"text":"Closer"},{"text":"Pin"}])";
  save("zuriredu/pos/PO-26-101.json", R"({"id":"PO-26-101","status":"draft","vendorId":"v1","neededBy":"2026-03-06",)"
                                      R"("lines":)" + lines + "}");
  // It has a vendor, so the refusal later on can come only from its status.
  save("zuriredu/pos/PO-26-102.json", R"({"id":"PO-26-102","status":"cancel","vendorId":"v1"})");
  // No vendor here: the address is typed by hand, and the order serves for the mail server's
  // refusal at the end.
  save("zuriredu/pos/PO-26-103.json", R"({"id":"PO-26-103","status":"draft"})");

  auto a = startField("a", peer.port(), ca.caFile);
  // Its own sender address tells later which of the two programs sent a message.
  auto b = startField("b", peer.port(), ca.caFile, "localhost", "b@x.test");
  std::string bo = testing::phoneSignIn(a->port(), "bo ray", "135791");
  std::string ann = testing::phoneSignIn(a->port(), "ann lee", "246810");
  std::string kim = testing::phoneSignIn(a->port(), "kim fox", "975310");
  ASSERT_FALSE(bo.empty());
  ASSERT_FALSE(ann.empty());
  ASSERT_FALSE(kim.empty());
  // Carries the session cookie and the header the routes ask for. The long timeout is needed
  // because the send answers only when the mail server is done, and the first message is held for
  // a good while.
  auto phone = [&](const std::string& cookie, const std::string& method, const std::string& target,
                   const std::string& body = "") {
    return http(a->port(), {.method = method,
                            .target = target,
                            .headers = {{"Cookie", cookie}, {"X-WDL", "1"}},
                            .body = body,
                            .timeout = 90s});
  };
  // The body is built as a Value and encoded, so line breaks and quotes in the arguments arrive as
  // data and don't break the JSON.
  auto send = [&](const std::string& id, const std::string& to, const std::string& subject = "PO",
                  const std::string& body = "Please send") {
    json::Value req = json::Value::newObject();
    req.set("id", id);
    req.set("to", to);
    req.set("subject", subject);
    req.set("body", body);
    return phone(bo, "POST", "/api/po/email", json::encode(req));
  };
  auto parsed = [](const Answer& got) { return json::parse(got.body).value_or(json::Value()); };

  // Being signed in isn't enough, and neither is the key shop's sendPO right. The refusal carries
  // perm, which marks it as a missing right.
  for (const std::string& cookie : {ann, kim}) {
    Answer got = phone(cookie, "GET", "/api/po/email?id=PO-26-101");
    EXPECT_EQ(got.status, 403) << got.body;
    EXPECT_EQ(parsed(got)["error"].str(), kPOMailOff);
    EXPECT_TRUE(parsed(got)["perm"].asBool());
  }
  // The draft and the send are guarded separately, so a refused GET alone wouldn't show that the
  // POST is refused too.
  EXPECT_EQ(phone(kim, "POST", "/api/po/email", R"({"id":"PO-26-101","to":"a@x.test","subject":"","body":""})").status,
            403);

  Answer draft = phone(bo, "GET", "/api/po/email?id=PO-26-101");
  ASSERT_EQ(draft.status, 200) << draft.body;
  json::Value d = parsed(draft);
  EXPECT_EQ(d["to"].str(), "orders@acme.test");
  EXPECT_EQ(d["vendor"].str(), "Acme Locks");
  EXPECT_EQ(d["from"].str(), "shop@x.test");
  EXPECT_TRUE(d["ready"].asBool());
  // The greeting uses the first word of the contact "Bo Smith".
  EXPECT_NE(d["body"].str().find("Hello Bo,"), std::string::npos) << d["body"].str();
  // Three lines are named and the other two counted: 5 - 3 = 2. "Cylinder" has no quantity and
  // gets no number. The date comes from neededBy 2026-03-06, a Friday.
  EXPECT_NE(d["body"].str().find("2 × Strike, Cylinder, 4 × Hinge and 2 more. We need them by Fri, Mar 6."),
            std::string::npos)
      << d["body"].str();
  EXPECT_EQ(phone(bo, "GET", "/api/po/email?id=PO-26-999").status, 404);
  EXPECT_EQ(phone(bo, "PUT", "/api/po/email").status, 405);

  // One address more than the ten a mail may have. All are valid, so it is the count that is
  // refused.
  std::string eleven;
  for (int i = 0; i < 11; ++i) eleven += "v" + std::to_string(i) + "@x.test;";
  // Separators alone count as no address. In the row with the line break the line feed parts the
  // entries and the carriage return stays on the first, which is then named as wrong. PO-26-109
  // has a proper form but no record and gets 404, while PO-1-2 fails on its form and gets 400.
  struct Refusal {
    std::string id, to;
    int status;
    std::string error;
  } refusals[] = {
      {"PO-26-101", eleven, 400, "Type the vendor's email address."},
      {"PO-26-101", " ,; ", 400, "Type the vendor's email address."},
      {"PO-26-101", "orders@acme.test nope", 400, "\"nope\" isn't an email address."},
      {"PO-26-101", "orders@acme.test\r\nBcc:x@y.test", 400, "\"orders@acme.test\r\" isn't an email address."},
      {"PO-26-102", "orders@acme.test", 400, "This purchase order is cancelled."},
      {"PO-26-109", "orders@acme.test", 404, "Purchase order PO-26-109 wasn't found - save it first."},
      {"PO-1-2", "orders@acme.test", 400, "Bad request."},
  };
  for (const auto& c : refusals) {
    Answer got = send(c.id, c.to);
    EXPECT_EQ(got.status, c.status) << c.to << " " << got.body;
    EXPECT_EQ(parsed(got)["error"].str(), c.error) << c.to;
  }
  std::string box = mailout::outboxOf(dir());
  // The one entry allowed is the status file. A refusal that came after the job or its attachment
  // was written would leave more.
  EXPECT_EQ(store::ReadDir(box).value_or(std::vector<store::DirEntry>{}).size() <= 1, true)
      << "nothing but the senders' status before a send";

  // The send, held by the mail server until the other sender has worked the outbox.
  std::string subject(300, 's');
  subject[10] = '\n';
  std::string body(30000, 'b');
  Answer sentAnswer;
  // The request doesn't return until the mail server lets go, so it runs beside the test. Its
  // answer belongs to that thread until the join and isn't read before.
  std::thread sending([&] { sentAnswer = send("PO-26-101", "orders@acme.test", subject, body); });
  auto until = std::chrono::steady_clock::now() + 60s;
  // The peer's "held" file shows that the message has reached it, so the job, its claim and its
  // attachment must all exist by now.
  while (!fs::exists(peer.out() / "held") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(fs::exists(peer.out() / "held"));
  std::string job;
  for (const auto& e : store::ReadDir(box).value_or(std::vector<store::DirEntry>{}))
    if (mailout::mailID(e.name.substr(0, e.name.size() - 5)) && e.name.ends_with(".json")) job = e.name.substr(0, 23);
  ASSERT_FALSE(job.empty());
  // This claim is what keeps the other program's sender off the job, which otherwise looks like
  // any queued one.
  EXPECT_TRUE(store::Exists(box + "/" + mailout::claimName(job)));
  // The id followed by a dash is the form the sender demands of an attachment's name.
  EXPECT_TRUE(store::Exists(box + "/" + job + "-1.pdf"));
  json::Value queued = json::parse(store::Read(box + "/" + mailout::jobName(job)).value_or("")).value_or(json::Value());
  EXPECT_EQ(queued["by"].str(), "Bo Ray");
  EXPECT_TRUE(queued["markOrdered"].asBool());
  // 300 characters are cut to 250, and the line break at position 10 has become a space. The body
  // is likewise cut from 30000 to 20000.
  EXPECT_EQ(queued["subject"].str().size(), 250u);
  EXPECT_EQ(queued["subject"].str()[10], ' ');
  EXPECT_EQ(queued["body"].str().size(), 20000u);
  // Markers until one has gone out through the other program's sender: it has passed the held job.
  bool passedB = false;
  // Either program may take a marker, so more are queued until one comes from b, up to 40. Only
  // the first message is held at the mail server, so the markers go through while the phone still
  // waits.
  for (int i = 0; i < 40 && !passedB; ++i) {
    auto id = mailout::queueJob(dir(),
                                {.kind = "mail", .to = {"ann@x.test"}, .subject = "Marker " + std::to_string(i),
                                 .body = "Hi", .app = "Tessary Zuriredu 3.102", .at = timefmt::rfc3339Local(tessary::now())},
                                {}, "test");
    ASSERT_TRUE(id);
    auto until2 = std::chrono::steady_clock::now() + 30s;
    while (mailout::jobState(box, *id).state != "sent" && std::chrono::steady_clock::now() < until2)
      std::this_thread::sleep_for(50ms);
    passedB = mailout::jobState(box, *id).from == "b@x.test";
  }
  EXPECT_TRUE(passedB);
  { std::ofstream(peer.out() / "release") << "go"; }
  // After the join the answer may be read here.
  sending.join();
  ASSERT_EQ(sentAnswer.status, 200) << sentAnswer.body;
  EXPECT_EQ(parsed(sentAnswer)["from"].str(), "shop@x.test");
  EXPECT_EQ(parsed(sentAnswer)["to"].at(0).str(), "orders@acme.test");
  EXPECT_EQ(mailout::jobState(box, job).state, "sent");
  auto subjects = peerSubjects(peer.out());
  // Compared with the subject in the job file, since the one typed was cut and changed. Exactly
  // one means that program b didn't send the order a second time.
  EXPECT_EQ(std::count(subjects.begin(), subjects.end(), queued["subject"].str()), 1);
  auto po = store::GetMap(dir(), store::POs, "PO-26-101");
  ASSERT_TRUE(po);
  // The draft became ordered through the same notes that follow a job from the outbox.
  EXPECT_EQ(po->memberText("status"), "ordered");

  // A refusal of the mail server: the phone is told, the job keeps a failed result, the order its status.
  Answer refused = send("PO-26-103", "refuse@acme.test");
  // 502 tells the phone that the mail server behind the program refused, as opposed to the 400
  // answers for a bad request.
  EXPECT_EQ(refused.status, 502) << refused.body;
  EXPECT_TRUE(parsed(refused)["error"].str().starts_with("Not sent: ")) << refused.body;
  // The notes follow a successful send only, so a failed one leaves the draft as it was.
  EXPECT_EQ(store::GetMap(dir(), store::POs, "PO-26-103")->memberText("status"), "draft");
  bool failedResult = false;
  for (const auto& e : store::ReadDir(box).value_or(std::vector<store::DirEntry>{}))
    if (e.name.ends_with(".result.json")) {
      // The result doesn't say which order it belongs to, so the first 23 characters of its name,
      // the job id, lead to the job file and its po. The id is "m", 14 digits of date and time,
      // and 8 more characters.
      json::Value r = json::parse(store::Read(box + "/" + e.name).value_or("")).value_or(json::Value());
      std::string id = e.name.substr(0, 23);
      json::Value j = json::parse(store::Read(box + "/" + mailout::jobName(id)).value_or("")).value_or(json::Value());
      // Both are asked for: a result that isn't ok and a reason in it that can be shown.
      if (j["po"].str() == "PO-26-103") failedResult = !r["ok"].asBool() && !r["error"].str().empty();
    }
  EXPECT_TRUE(failedResult);
}

}  // namespace
}  // namespace tessary::field
