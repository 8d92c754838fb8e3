// The office's mail queue through the running dispatch program: what it refuses (and that a
// refusal leaves no file in the outbox), the attachments fetched from its own routes as the same
// operator, card pay links on invoices against the fake pay service, a job's states and its
// cancel, and the purchase order mail.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "shared/core/clock.h"
#include "shared/core/timetext.h"
#include "shared/invoicepdf/testsupport.h"
#include "shared/mailout/mailout.h"
#include "shared/paylink/fakepay.h"
#include "shared/paylink/payservice.h"
#include "zuriredu/source/testsupport.h"

namespace tessary::zuriredu::testing {
namespace {

using namespace std::chrono_literals;
namespace it = invoicepdf::testing;

// Runs the program against a fake pay service, with invoice data, one stored document and a sender
// that has just checked in. No mail leaves here: the tests read the files the program puts into
// box() and play the sender by writing its status, claim and result files themselves.
class MailQueue : public RecordsTest {
 protected:
  void SetUp() override {
    RecordsTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be asked
    // about before going on.
    ASSERT_FALSE(HasFailure());
    // The fake service's certificate file and credentials go into the environment before start(),
    // because a process gets its environment at launch and would not see a later change.
    pay_ = std::make_unique<paylink::testing::FakePay>(root_);
    ::setenv("TESSARY_TEST_CA", pay_->caFile().c_str(), 1);
    ::setenv("TESSARY_PAY_TEST", pay_->credentials().c_str(), 1);
    start();
    ASSERT_FALSE(HasFailure()) << "the program did not start or sign in";
    it::writeDataFolder(data());
    writeFile(data() / "documents/cust01-d0001.png", "not really a picture");
    // Each test begins with a sender that is present and ready, so a refusal has to come from what
    // the test itself does.
    senderAt(0s);
  }
  fs::path box() const { return data() / "zuriredu/mailout"; }
  // The sender's status file, written `ago` before now.
  void senderAt(std::chrono::seconds ago, bool ready = true, const std::string& problem = "") {
    // A negative ago puts the check-in into the future.
    writeSenderStatus(box(), ago, ready, problem);
  }
  // Every file of the outbox but the status file.
  std::set<std::string> queued() const { return outboxFiles(box()); }
  Answer send(const std::string& body) const { return program_->send("POST", "/api/mail/send", body); }
  json::Value job(const std::string& id) const { return parsed(readFile(box() / (id + ".json"))); }
  // A signed-in operator with these rights: the session cookie.
  std::string operatorWith(const std::string& user, const std::string& perm) const {
    // The admin session saves the operator, then a separate login with the same password yields
    // the cookie. perm is pasted in as raw JSON, so it must be a whole object.
    Answer saved = program_->send("POST", "/api/operators/save",
                                  R"({"name":")" + user + R"(","user":")" + user +
                                      R"(","pw":"secret-pass","perm":)" + perm + "}");
    EXPECT_EQ(saved.status, 200) << saved.body;
    Answer in = http(program_->port(), {.method = "POST", .target = "/api/login", .headers = {{"X-WDL", "1"}},
                                        .body = R"({"user":")" + user + R"(","pw":"secret-pass"})"});
    std::string cookie = in.header("set-cookie");
    // A Cookie header takes only the name and value, which end at the first semicolon.
    return cookie.substr(0, cookie.find(';'));
  }

  std::unique_ptr<paylink::testing::FakePay> pay_;
};

TEST_F(MailQueue, RefusalsLeaveNothingInTheOutbox) {
  // One address over the limit of ten, and each is valid by itself, so the count is the only
  // ground for refusal. Spaces alone separate them.
  const std::string eleven = "1@x.co 2@x.co 3@x.co 4@x.co 5@x.co 6@x.co 7@x.co 8@x.co 9@x.co 10@x.co 11@x.co";
  std::string thirteen = "[";
  // Thirteen copies of a path that is accepted when sent alone, so the refusal is about the
  // number. The comma goes before each entry but the first.
  for (int i = 0; i < 13; ++i) thirteen += std::string(i ? "," : "") + "\"/api/invoice.pdf?id=wo-open\"";
  thirteen += "]";
  struct Case {
    std::string body;
    int status;
    std::string error;
  } cases[] = {
      {R"({"to":",, ;"})", 400, "Type the email address."},
      {R"({"to":"x@y"})", 400, "\"x@y\" isn't an email address."},
      {R"({"to":")" + eleven + R"("})", 400, "Ten addresses at most."},
      {R"({"to":"a@b.com","attach":)" + thirteen + "}", 400, "Bad request."},
      {R"({"to":"a@b.com","attach":"/api/invoice.pdf?id=wo-open"})", 400, "Bad request."},
      {R"({"to":"a@b.com")", 400, "Bad request."},
      {R"({"to":"a@b.com","attach":["/api/system?id=sys-own"]})", 400, "That attachment can't be emailed."},
      {R"({"to":"a@b.com","attach":["/api/invoice.pdf?id=wo-open#x"]})", 400, "That attachment can't be emailed."},
      {R"({"to":"a@b.com","attach":["/api/invoice.pdf?id=wo-none"]})", 400,
       "The attachment couldn't be made: 404 page not found"},
      // The second of three fails: the first one's file is gone and no job was written.
      {R"({"to":"a@b.com","attach":["/api/doc?id=cust01-d0001&ext=png","/api/doc?id=cust01-d0002&ext=png","/api/doc?id=cust01-d0001&ext=png"]})",
       400, "The attachment couldn't be made: 404 page not found"},
  };
  // The cases move from the address to the shape of the request and then to the attachment:
  // separators without an address, a domain without a dot, too many entries, a string where a list
  // belongs, JSON cut short, a path that may not be mailed, a fragment, and paths that answer 404.
  for (const auto& c : cases) {
    Answer a = send(c.body);
    EXPECT_EQ(a.status, c.status) << c.body;
    EXPECT_EQ(parsed(a.body)["error"].str(), c.error) << c.body;
  }
  EXPECT_EQ(program_->get("/api/mail/send").status, 405);
  // Looked at once after the loop, so a file left behind by any case shows here.
  EXPECT_EQ(queued(), std::set<std::string>{});

  // Sending needs edit on a mail section; the statement PDF then needs sight of invoices or accounting.
  std::string board = operatorWith("boardsee", R"({"board":{"see":true}})");
  Answer seeOnly = http(program_->port(), {.method = "POST", .target = "/api/mail/send",
                                           .headers = {{"Cookie", board}, {"X-WDL", "1"}}, .body = R"({"to":"a@b.com"})"});
  EXPECT_EQ(seeOnly.status, 403) << seeOnly.body;
  // Repeats a request as the operator who may only see the board.
  auto asBoard = [&](const std::string& method, const std::string& target, const std::string& body) {
    return http(program_->port(), {.method = method, .target = target, .headers = {{"Cookie", board}, {"X-WDL", "1"}}, .body = body});
  };
  // Sight of one section is enough to ask about the sender or a job. The id belongs to no job, yet
  // the answer is 200, because an unknown job is reported as a state and not as an error.
  EXPECT_EQ(asBoard("GET", "/api/mail/ready", "").status, 200);
  EXPECT_EQ(asBoard("GET", "/api/mail/status?id=m20260101000000deadbeef", "").status, 200);
  // The same path answered 200 to GET just above; it is the method that makes the difference.
  EXPECT_EQ(asBoard("POST", "/api/mail/ready", "{}").status, 403) << "only an admin changes what isn't a read";
  EXPECT_EQ(asBoard("POST", "/api/mail/cancel", R"({"id":"m20260101000000deadbeef"})").status, 403);
  // Edit on call opens the send route, so this operator gets past the check that stopped the board
  // operator. The refusal then comes from the attachment, as a 400 with its own sentence and not
  // as a 403.
  std::string calls = operatorWith("callonly", R"({"call":{"see":true,"edit":true}})");
  Answer statement = http(program_->port(),
                          {.method = "POST", .target = "/api/mail/send", .headers = {{"Cookie", calls}, {"X-WDL", "1"}},
                           .body = R"({"to":"a@b.com","attach":["/api/ar/statement.pdf?sys=sys-own"]})"});
  EXPECT_EQ(statement.status, 400) << statement.body;
  EXPECT_EQ(parsed(statement.body)["error"].str(), "You aren't allowed to send that.");
  // The right that opens ordinary mail doesn't open purchase order mail.
  EXPECT_EQ(http(program_->port(), {.method = "POST", .target = "/api/po/email", .headers = {{"Cookie", calls}, {"X-WDL", "1"}},
                                    .body = R"({"id":"PO-26-1","to":"v@x.test"})"}).status, 403);
  // Without a cookie the answer is 401; 403 is for a known operator who lacks the right.
  EXPECT_EQ(http(program_->port(), {.target = "/api/mail/send"}).status, 401);
  EXPECT_EQ(queued(), std::set<std::string>{});
}

TEST_F(MailQueue, TheSenderMustBeThereAndSetUp) {
  const std::string body = R"({"to":"a@b.com","subject":"Hi"})";
  // No status file at all counts as no sender, and gets a different sentence from one that has
  // gone quiet.
  fs::remove(box() / "status.json");
  Answer none = send(body);
  EXPECT_EQ(none.status, 503);
  EXPECT_EQ(parsed(none.body)["error"].str(),
            "Tessary Rovarin 1.91 or later isn't running on the office PC, so it can't send the email. Install / start "
            "it there.");
  EXPECT_FALSE(parsed(none.body)["rv"]["alive"].asBool());

  // Ten minutes is too old, while the 100 seconds used further down still pass. The time is read
  // back from the file because both the sentence and rv must repeat it unchanged.
  senderAt(10min);
  std::string at = parsed(readFile(box() / "status.json"))["at"].str();
  Answer stale = send(body);
  EXPECT_EQ(stale.status, 503);
  EXPECT_EQ(parsed(stale.body)["error"].str(), "Tessary Rovarin on the office PC hasn't checked in since " + at +
                                                   " - it may be closed or the PC asleep. Start it there.");
  EXPECT_EQ(parsed(stale.body)["rv"]["at"].str(), at);

  // A check-in six minutes ahead is refused like an old one, so a clock running fast can't pass
  // for a sender that is present.
  senderAt(-6min);
  EXPECT_EQ(send(body).status, 503) << "a status from the future";

  // The sender is present but can't send. Its own problem text is added to the end of the sentence
  // and also returned by itself in rv.
  senderAt(0s, false, "The password was refused.");
  Answer notReady = send(body);
  EXPECT_EQ(notReady.status, 503);
  EXPECT_EQ(parsed(notReady.body)["error"].str(),
            "Email isn't set up in Tessary Rovarin on the office PC (Setup page > Email for invoices). The password "
            "was refused.");
  EXPECT_EQ(parsed(notReady.body)["rv"]["problem"].str(), "The password was refused.");
  EXPECT_EQ(queued(), std::set<std::string>{});

  // Old enough to differ from a check-in just now, but still fresh, so this send goes through.
  senderAt(100s);
  // Texts cut to their limits end on a whole character.
  std::string e;
  // The character takes two bytes in UTF-8, so 251 of them make 502 bytes. The cut at 500 leaves
  // 250 whole characters.
  for (int i = 0; i < 251; ++i) e += "\u00e9";
  json::Value req = json::Value::newObject();
  req.set("to", "a@b.com");
  req.set("subject", e);
  // 19999 plus 2 bytes is 20001. A cut at 20000 would split the last character, so it goes
  // entirely and 19999 bytes stay. The note does the same around 120: 121 bytes come in and 119
  // stay.
  req.set("body", std::string(19999, 'a') + "\u00e9");
  req.set("note", std::string(119, 'n') + "\u00e9");
  Answer ok = send(json::encode(req));
  ASSERT_EQ(ok.status, 200) << ok.body;
  json::Value a = parsed(ok.body);
  json::Value cut = parsed(readFile(box() / (a["mail"].str() + ".json")));
  EXPECT_EQ(cut["subject"].str(), e.substr(0, 500));
  EXPECT_EQ(cut["body"].str(), std::string(19999, 'a'));
  EXPECT_EQ(cut["note"].str(), std::string(119, 'n'));
  EXPECT_TRUE(a["rv"]["alive"].asBool());
  EXPECT_EQ(a["rv"]["from"].str(), "office@shop.test");
  // payError is part of the answer even when nothing was to be paid, as empty text.
  EXPECT_EQ(a["payError"].str(), "");
  // Without attachments the job file is the only one written.
  EXPECT_EQ(queued(), std::set<std::string>{a["mail"].str() + ".json"});
}

TEST_F(MailQueue, AttachmentsAreFetchedAndTheJobWrittenLast) {
  // One request covers the cleaning as well: the angle brackets come off the address, CR and LF in
  // the subject turn into two spaces, and the note loses its outer blanks.
  Answer a = send(R"({"to":"<pat@example.com>, ann@example.com","subject":"Your\r\ninvoice","body":"Hello",
      "order":"wo-open","note":"  Invoice 25-1042  ","quote":"Q-9","po":"po-1",
      "attach":["/api/invoice.pdf?id=wo-open","/api/doc?id=cust01-d0001&ext=png&name=Photo.JPEG",
                "/api/doc?id=cust01-d0001&ext=png&name=README","/api/doc?id=cust01-d0001&ext=png&name=x.abcdefg"]})");
  ASSERT_EQ(a.status, 200) << a.body;
  std::string id = parsed(a.body)["mail"].str();
  // The id is used to build file names from here on, so its form is settled first.
  ASSERT_TRUE(mailout::mailID(id)) << id;
  // Attachments are numbered from 1 in the order asked for. The ending follows the given name in
  // lower case, so Photo.JPEG becomes .jpeg. README has no ending and abcdefg isn't taken as one,
  // so both become .bin.
  EXPECT_EQ(queued(), (std::set<std::string>{id + ".json", id + "-1.pdf", id + "-2.jpeg", id + "-3.bin", id + "-4.bin"}));
  EXPECT_EQ(readFile(box() / (id + "-2.jpeg")), "not really a picture");
  EXPECT_TRUE(readFile(box() / (id + "-1.pdf")).starts_with("%PDF-"));

  std::string text = readFile(box() / (id + ".json"));
  json::Value j = parsed(text);
  std::vector<std::string> keys;
  for (const char* k : {"\"id\"", "\"kind\"", "\"to\"", "\"subject\"", "\"body\"", "\"files\"", "\"by\"", "\"at\"",
                        "\"app\"", "\"note\"", "\"order\"", "\"invoice\"", "\"quote\""})
    keys.push_back(k);
  size_t last = 0;
  for (const auto& k : keys) {
    // The line break and two blanks tie the match to a key at the top level of the indented file,
    // so the same word deeper down doesn't count. Each key must lie further on than the one
    // before, which fixes the order in which the job is written.
    size_t at = text.find("\n  " + k + ":");
    ASSERT_NE(at, std::string::npos) << k << " in " << text;
    EXPECT_GT(at, last) << k << " out of order";
    last = at;
  }
  EXPECT_EQ(j.find("po"), nullptr) << "po-1 isn't a purchase order id";
  EXPECT_EQ(j["kind"].str(), "mail");
  EXPECT_EQ(j["to"].size(), 2u);
  EXPECT_EQ(j["to"].at(0).str(), "pat@example.com");
  EXPECT_EQ(j["subject"].str(), "Your  invoice");
  EXPECT_EQ(j["note"].str(), "Invoice 25-1042");
  // Set because order and the id in the attached invoice path are the same, wo-open.
  EXPECT_TRUE(j["invoice"].asBool());
  EXPECT_EQ(j["by"].str(), "Admin");
  EXPECT_EQ(j["app"].str(), "Tessary Zuriredu 3.102");
  EXPECT_EQ(j["files"].at(0).memberText("name"), "Invoice 25-1042.pdf");
  EXPECT_EQ(j["files"].at(0).memberText("type"), "application/pdf");
  // The shown name keeps its case although the file on disk is named differently.
  EXPECT_EQ(j["files"].at(1).memberText("name"), "Photo.JPEG");
  // The type comes from the fetched document, a png, and not from the ending in the given name.
  EXPECT_EQ(j["files"].at(1).memberText("type"), "image/png");
  EXPECT_EQ(j["files"].at(3).memberText("file"), id + "-4.bin");

  // An order id that the invoice's id merely starts with is not that invoice.
  Answer prefix = send(R"({"to":"a@b.com","order":"wo-ope","attach":["/api/invoice.pdf?id=wo-open"]})");
  ASSERT_EQ(prefix.status, 200) << prefix.body;
  json::Value p = job(parsed(prefix.body)["mail"].str());
  EXPECT_EQ(p["order"].str(), "wo-ope");
  EXPECT_EQ(p.find("invoice"), nullptr);
  // The request has no subject, so a default is put in.
  EXPECT_EQ(p["subject"].str(), "From Your Company Name");
}

TEST_F(MailQueue, PayLinksOnUnpaidInvoices) {
  json::Value o = parsed(readFile(data() / "zuriredu/orders/wo-open.json"));
  json::Value inv = o["invoice"];
  // The total is in cents; the mail below shows it as $483.50.
  inv.set("total", 48350);
  o.set("invoice", inv);
  replaceFile(data() / "zuriredu/orders/wo-open.json", json::encode(o));
  // Both sides of card payment are prepared: the fake service answers, and the saved settings are
  // on, ready and name an account.
  pay_->ready();
  paylink::StSettings st;
  st.on = true;
  st.ready = true;
  st.account = "acct_1Test";
  ASSERT_TRUE(paylink::stSave(data().string(), st));

  Answer a = send(R"({"to":"a@b.com","body":"Hello","attach":["/api/invoice.pdf?id=wo-open"]})");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(parsed(a.body)["payError"].str(), "");
  std::string id = parsed(a.body)["mail"].str();
  std::string body = job(id)["body"].str();
  // The pay text follows the typed text after a blank line and leaves it unchanged.
  EXPECT_TRUE(body.starts_with("Hello\n\nPay online by card: https://")) << body;
  EXPECT_TRUE(body.ends_with("\n(Secure online checkout - $483.50)")) << body;
  // First and last match in the same place mean that the pay text was added once.
  EXPECT_EQ(body.find("Pay online"), body.rfind("Pay online"));
  // The invoice was fetched with pay=1, so it carries the link too.
  std::string link = body.substr(body.find("https://"), body.find('\n', body.find("https://")) - body.find("https://"));
  // Only the first 30 characters of the link are looked for, which leaves room for a break further
  // on in the PDF's text.
  EXPECT_NE(it::fold(pdf::testing::pdftotext(readFile(box() / (id + "-1.pdf")))).find(link.substr(0, 30)), std::string::npos);

  // A path that already carries pay=1 is taken as it stands, and no pay text is added to the mail.
  Answer asked = send(R"({"to":"a@b.com","body":"Hello","attach":["/api/invoice.pdf?id=wo-open&pay=1"]})");
  ASSERT_EQ(asked.status, 200) << asked.body;
  EXPECT_EQ(job(parsed(asked.body)["mail"].str())["body"].str(), "Hello");

  pay_->stop();
  // A link kept from the first send could be used again, and the stopped service would then go
  // unnoticed.
  fs::remove_all(data() / "zuriredu/stripe/links");
  Answer down = send(R"({"to":"a@b.com","body":"Hello","attach":["/api/invoice.pdf?id=wo-open"]})");
  // A failed pay link doesn't hold up the mail: it is queued with the text as typed, and payError
  // tells the operator why there is no link.
  ASSERT_EQ(down.status, 200) << down.body;
  EXPECT_NE(parsed(down.body)["payError"].str(), "");
  EXPECT_EQ(job(parsed(down.body)["mail"].str())["body"].str(), "Hello");
}

TEST_F(MailQueue, StatusAndCancel) {
  Answer a = send(R"({"to":"a@b.com"})");
  ASSERT_EQ(a.status, 200) << a.body;
  const std::string id = parsed(a.body)["mail"].str();
  // Returns the parsed body alone; the status code of a refused id is checked separately below.
  auto state = [&](const std::string& of) { return parsed(program_->get("/api/mail/status?id=" + of).body); };
  EXPECT_EQ(state(id)["state"].str(), "queued");
  EXPECT_TRUE(state(id)["rv"]["alive"].asBool());
  // A malformed or absent id is refused, while a well-formed id without a job is answered with the
  // state gone.
  EXPECT_EQ(program_->get("/api/mail/status?id=m123").status, 400);
  EXPECT_EQ(program_->get("/api/mail/status").status, 400);
  EXPECT_EQ(state("m20260101000000deadbeef")["state"].str(), "gone");

  auto cancel = [&](const std::string& of) { return program_->send("POST", "/api/mail/cancel", R"({"id":")" + of + R"("})"); };
  Answer first = cancel(id);
  EXPECT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.body, "{\"ok\":true}\n");
  // Cancelling takes the job by writing the claim file, the same file the sender writes when it
  // takes one. Whoever has the claim decides what becomes of the job.
  EXPECT_EQ(readFile(box() / (id + ".claim")), "cancelled by dispatch");
  // The claim can be read and written by its owner alone, mode 0600.
  EXPECT_EQ((fs::status(box() / (id + ".claim")).permissions() & fs::perms::all), fs::perms::owner_read | fs::perms::owner_write);
  json::Value failed = state(id);
  // There is no separate state for a cancelled job: it reads as failed, and the error text tells
  // the difference.
  EXPECT_EQ(failed["state"].str(), "failed");
  EXPECT_EQ(failed["error"].str(), "Cancelled.");
  // The first cancel's claim is still there, so the second finds the job taken and gets the same
  // answer as if the sender had it.
  Answer second = cancel(id);
  EXPECT_EQ(second.status, 409);
  EXPECT_EQ(parsed(second.body)["error"].str(), "Too late - Field Technician is already sending it.");
  // The id becomes part of a file name, so one that contains a path is refused by its form.
  EXPECT_EQ(cancel("../x").status, 400);
  EXPECT_EQ(program_->get("/api/mail/cancel").status, 405);

  // What the sender's files say.
  const std::string other = "m20260314092653000000aa";
  // A job with a claim but no result reads as sending, and the claim keeps cancel out with 409.
  writeFile(box() / (other + ".json"), "{}");
  writeFile(box() / (other + ".claim"), "sender");
  EXPECT_EQ(state(other)["state"].str(), "sending");
  EXPECT_EQ(cancel(other).status, 409);
  writeFile(box() / (other + ".result.json"), R"({"ok":true,"error":"one copy bounced","at":"t","from":"o@x.test"})");
  json::Value sent = state(other);
  EXPECT_EQ(sent["state"].str(), "sent");
  // With ok true the job is sent even though there is an error text; that text is passed on beside
  // the state.
  EXPECT_EQ(sent["error"].str(), "one copy bounced");
  EXPECT_EQ(sent["from"].str(), "o@x.test");
  // A result that can't be parsed ends as failed, so the job doesn't stay at sending for good.
  replaceFile(box() / (other + ".result.json"), "{not json");
  EXPECT_EQ(state(other)["state"].str(), "failed");

  // A cancel whose result can't be written still keeps the claim, and says it wasn't recorded.
  const std::string stuck = "m20260314092653000000bb";
  // A folder with something in it stands where the result file belongs, so writing the result
  // fails whatever rights the program runs with.
  fs::create_directories(box() / (stuck + ".result.json") / "in-the-way");
  Answer unrecorded = cancel(stuck);
  EXPECT_EQ(unrecorded.status, 500) << unrecorded.body;
  EXPECT_TRUE(parsed(unrecorded.body)["error"].str().starts_with("It won't be sent, but the outbox couldn't record that: "))
      << unrecorded.body;
  // The claim, not the result, is what keeps the job from being sent, so it must outlast the
  // error.
  EXPECT_TRUE(fs::exists(box() / (stuck + ".claim")));
}

TEST_F(MailQueue, PurchaseOrderMail) {
  // A draft may be mailed; the cancelled order below it is there for the first refusal.
  writeFile(data() / "zuriredu/pos/PO-26-1001.json",
            R"({"id":"PO-26-1001","status":"draft","vendorId":"nobody","created":"2026-03-05T15:00:00.000Z","lines":[{"text":"Strike","qty":2}]})");
  writeFile(data() / "zuriredu/pos/PO-26-1002.json", R"({"id":"PO-26-1002","status":"cancel"})");
  auto po = [&](const std::string& body) { return program_->send("POST", "/api/po/email", body); };

  Answer a = po(R"({"id":"PO-26-1001","to":"parts@vendor.test","body":"Please ship"})");
  ASSERT_EQ(a.status, 200) << a.body;
  std::string id = parsed(a.body)["mail"].str();
  // Unlike the answer to ordinary mail, this one leaves payError out altogether.
  EXPECT_EQ(parsed(a.body).find("payError"), nullptr);
  // The request names no attachment: the program makes the PDF from the order's id and queues it
  // as the first file.
  EXPECT_EQ(queued(), (std::set<std::string>{id + ".json", id + "-1.pdf"}));
  EXPECT_NE(it::fold(pdf::testing::pdftotext(readFile(box() / (id + "-1.pdf")))).find("PO-26-1001"), std::string::npos);
  json::Value j = job(id);
  EXPECT_EQ(j["kind"].str(), "po");
  EXPECT_EQ(j["po"].str(), "PO-26-1001");
  // The default subject is built from the id, since none was sent.
  EXPECT_EQ(j["subject"].str(), "Purchase order PO-26-1001");
  EXPECT_EQ(j["files"].at(0).memberText("name"), "PO-26-1001.pdf");
  EXPECT_EQ(j["files"].at(0).memberText("file"), id + "-1.pdf");

  struct Case {
    std::string body;
    int status;
    std::string error;
  } cases[] = {
      {R"({"id":"PO-26-1002","to":"v@x.test"})", 400, "This purchase order is cancelled."},
      {R"({"id":"PO-26-1003","to":"v@x.test"})", 404, "Purchase order PO-26-1003 wasn't found - save it first."},
      {R"({"id":"PO-26-1001","to":" "})", 400, "Type the vendor's email address."},
      {R"({"id":"po-26-1001","to":"v@x.test"})", 400, "Bad request."},
  };
  // The mail above is still queued, so the refusals are measured against this snapshot and not
  // against an empty outbox.
  std::set<std::string> before = queued();
  // The id po-26-1001 differs from a stored order only in case, yet it is a bad request and not a
  // missing order, so the form is checked before the lookup. A blank address counts as none.
  for (const auto& c : cases) {
    Answer got = po(c.body);
    EXPECT_EQ(got.status, c.status) << c.body;
    EXPECT_EQ(parsed(got.body)["error"].str(), c.error) << c.body;
  }
  fs::remove(box() / "status.json");
  // The same request got 404 in the table above, while the sender was present.
  EXPECT_EQ(po(R"({"id":"PO-26-1003","to":"v@x.test"})").status, 503) << "the sender is asked before the record";
  EXPECT_EQ(queued(), before);
}

}  // namespace
}  // namespace tessary::zuriredu::testing
