// A technician e-mails a quote from the phone, on the running field program over real HTTP, with a
// real SMTP peer: the refusals that send nothing, the message as received (text, HTML, inline logo,
// the PDF's answer links, product documents within the room), the draft marked sent, the answer
// link opening the public page, no links where the quote can't be answered, and a change made
// while the mail is on its way kept over the sent mark.

#include <filesystem>
#include <future>

#include <gtest/gtest.h>

#include "field/source/testsupport.h"
#include "shared/core/base64.h"
#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/json/json.h"
#include "shared/mail/testpeer.h"
#include "shared/mail/testsupport.h"
#include "shared/operators/operators.h"
#include "shared/pdf/testsupport.h"
#include "shared/proddocs/proddocs.h"
#include "shared/quotedoc/testquotes.h"
#include "shared/store/blobs.h"
#include "shared/store/records.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "tests/support/tempdir.h"

namespace tessary::field {
namespace {

namespace fs = std::filesystem;
namespace qt = quotedoc::testing;
using tessary::testing::Answer;
using tessary::testing::http;
using tessary::testing::writeFile;

constexpr int64_t kMiB = 1 << 20;
// Starts with a comma because start() puts it straight after the dataDir member. The fixed url
// gives the links a known base, so no Funnel address is needed.
const std::string kFormat = R"(, "quoteLinks": {"on": true, "url": "https://quotes.shop.test"})";

std::string dayFromToday(int days) {
  // Works in local time; a negative count gives a past day, so -1 is yesterday.
  auto t = timefmt::civil(tessary::now() + std::chrono::hours(24) * days, timefmt::Zone::local());
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.year, t.month, t.day);
  return buf;
}

using mail::testing::leaves;
std::string data(const json::Value& part) { return mail::testing::partData(part); }

// The link targets in the PDF, as qpdf's JSON view lists them.
std::vector<std::string> pdfLinks(const std::string& pdf) {
  std::string j = pdf::testing::runOn(pdf, {"qpdf", "--json", "--json-key=qpdf"}).out;
  std::vector<std::string> out;
  // Each match is 9 characters long, from the quote mark before /URI to the one that opens the
  // value. The target therefore starts at p + 9 and runs to the next quote mark.
  for (std::size_t p = j.find("\"/URI\": \""); p != std::string::npos; p = j.find("\"/URI\": \"", p + 1)) {
    std::size_t start = p + 9;
    std::string uri = j.substr(start, j.find('"', start) - start);
    if (uri.starts_with("u:")) uri.erase(0, 2);  // qpdf's mark of a text string
    out.push_back(uri);
  }
  return out;
}

// One message as the mail peer took it: the peer's own record, the flattened parts, and the bodies
// and quote PDF already decoded.
struct Received {
  json::Value msg;
  std::string text, html, pdf;
  std::vector<json::Value> parts;
  // The pointer leads into `parts`, so it is good only while this Received lives. A part without a
  // file name doesn't match.
  const json::Value* named(const std::string& name) const {
    for (const auto& p : parts)
      if (p["filename"].str() == name) return &p;
    return nullptr;
  }
};

// Runs the real field program against a data folder of its own and, after peer(), a local SMTP
// server. A test stores its quotes, calls peer() and then start(), posts through email() and reads
// what arrived with received(). The order of peer() and start() matters, because start() writes
// the peer's port into the program's settings.
class QuoteEmail : public ::testing::Test {
 protected:
  // Stores the company, a plain system and one with a third party before any program runs. The
  // certificate authority made here signs for the peer and is the one the program is told to
  // accept.
  void SetUp() override {
    root_ = tmp_.path();
    tessary::testing::prepareRoot(root_);
    data_ = (root_ / "data").string();
    ASSERT_TRUE(store::Write(data_, store::Company, "company", qt::kProfile));
    ASSERT_TRUE(store::Write(data_, store::Systems, "sys-oak", qt::kSystem));
    ASSERT_TRUE(store::Write(data_, store::Systems, "sys-mall", qt::kThirdPartySystem));
    testing::writeAnnWithMail(root_ / "data");
    ca_ = mail::testing::makeTestCA(root_);
  }
  void TearDown() override {
    // A test that failed before start() has no program to stop.
    if (field_) field_->stop();
  }
  void peer(std::vector<std::string> more = {}) {
    // The account here must match the user and password that start() writes to field.json, since
    // the peer asks for a login after STARTTLS.
    std::vector<std::string> args{"aiosmtpd", "--cert", ca_.certFile.string(), "--key", ca_.keyFile.string(),
                                  "--tls", "starttls", "--user", "office@shop.test", "--password", "app-pass-1"};
    args.insert(args.end(), more.begin(), more.end());
    // A numbered folder for each peer keeps the messages of one apart from those of another.
    smtp_ = std::make_unique<mail::testing::Peer>(PEERS_SCRIPT, root_ / ("smtp" + std::to_string(++peers_)), args);
    ASSERT_GT(smtp_->port(), 0);
  }
  // The program with the links member ("" for none) and the peer's mail settings (none without a peer).
  void start(const std::string& links = kFormat) {
    // A second call restarts the program with new settings. The peer isn't touched, so its message
    // numbers go on.
    if (field_) field_->stop();
    // The JSON is put together as text: `links` brings its own leading comma, and so does the mail
    // member. The closing brace is added when the file is written.
    std::string cfg = R"({"dataDir": ")" + data_ + "\"" + links;
    if (smtp_)
      cfg += R"(, "mail": {"host":"localhost","port":)" + std::to_string(smtp_->port()) +
             R"(,"user":"office@shop.test","pass":"app-pass-1","from":"office@shop.test"})";
    writeFile(root_ / "appdata/TessaryRovarin/field.json", cfg + "}");
    // The program takes an offset from its base port, not a port. The search asks for a range of
    // 10 because the quote page listens at the main port plus 5.
    int offset = tessary::testing::freePortAbove(testing::FieldProgram::kBasePort, 10) - testing::FieldProgram::kBasePort;
    // SSL_CERT_FILE makes the program accept the peer's certificate, which no public authority
    // signed. Without it STARTTLS would fail and no mail would arrive.
    field_ = std::make_unique<testing::FieldProgram>(FIELD_PROGRAM, root_, offset, std::vector<std::string>{"--background"},
                                                     std::vector<std::string>{"SSL_CERT_FILE=" + ca_.caFile.string()});
    ASSERT_TRUE(field_->waitReady());
    // Signing in again after every start gives email() a cookie from the program now running.
    cookie_ = testing::phoneSignIn(field_->port(), "ann lee", "246810");
    ASSERT_FALSE(cookie_.empty());
  }
  void putQuote(const std::string& id, const std::string& more) {
    json::Value q = qt::quote(more);
    q.set("id", id);
    q.set("no", id);
    // Looks for the word in the raw text of `more`. Unless a test gives its own date, the quote
    // stays open far into the future and can be answered online.
    if (more.find("validUntil") == std::string::npos) q.set("validUntil", "2099-12-31");
    // A fixed stamp, which the program later sends back as the base of its save. A test that
    // stores another value here makes that save fail.
    q.set("updated", "2026-03-05T16:00:00.000Z");
    // The fixture's tax made consistent with its lines, so that a save keeps the total.
    q.set("tax", 2661);
    q.set("total", 34911);
    ASSERT_TRUE(store::Write(data_, store::Quotes, id, json::encode(q)));
  }
  // A missing record gives "", and stored() turns that into a null value, so the checks fail
  // plainly instead of crashing.
  std::string storedText(const std::string& id) const { return store::Get(data_, store::Quotes, id).value_or(""); }
  json::Value stored(const std::string& id) const { return json::parse(storedText(id)).value_or(json::Value()); }
  Answer email(const std::string& body, const std::string& method = "POST") const {
    // The session cookie and the X-WDL header go with every request made here; the test of a
    // signed-out phone builds its own request without the cookie.
    return http(field_->port(), {.method = method,
                                 .target = "/api/quote/email",
                                 .headers = {{"Cookie", cookie_}, {"X-WDL", "1"}},
                                 .body = body});
  }
  static std::string error(const Answer& a) {
    // A body that isn't JSON comes back whole, so a failed check shows what the server really
    // said.
    auto v = json::parse(a.body);
    return v ? (*v)["error"].str() : a.body;
  }
  Received received(int n) const {
    Received r;
    // Messages are numbered from 1 in the order the peer took them.
    r.msg = smtp_->message(n);
    leaves(r.msg["tree"], r.parts);
    for (const auto& p : r.parts) {
      std::string d = data(p);
      // Mail lines end in CR LF. Dropping the CR lets the tests write expected text with plain
      // line breaks.
      std::erase(d, '\r');
      if (p["type"].str() == "text/plain" && p["filename"].isNull()) r.text = d;
      if (p["type"].str() == "text/html") r.html = d;
      // The first PDF part is the quote, as the program adds it before the product documents. It
      // is read again without the CR removal, which would damage binary data.
      if (p["type"].str() == "application/pdf" && r.pdf.empty()) r.pdf = data(p);
    }
    return r;
  }
  bool sent(int n) const { return fs::exists(smtp_->out() / ("msg" + std::to_string(n) + ".json")); }

  tessary::testing::TempDir tmp_;
  fs::path root_;
  std::string data_;
  mail::testing::TestCA ca_;
  std::unique_ptr<mail::testing::Peer> smtp_;
  int peers_ = 0;
  std::unique_ptr<testing::FieldProgram> field_;
  std::string cookie_;
};

TEST_F(QuoteEmail, RefusalsSendNothingAndChangeNothing) {
  peer();
  start();
  putQuote("Q-26-1", R"("status":"draft")");
  putQuote("Q-26-2", R"("status":"declined")");
  putQuote("Q-26-3", R"("status":"cancel")");
  // Kept as the exact stored text, to show later that the refusals left the draft alone.
  const std::string draft = storedText("Q-26-1");
  struct Case {
    std::string body;
    int status;
    std::string error;
  };
  // The first case has a bad id, and " ,; ;" holds separators but no address. The list of six
  // mixes semicolon, comma and blank as separators and goes one over the limit of five. The last
  // body passes 16,384 bytes, so it is dropped unread and fails on its empty id, not on the length
  // of its note.
  for (const Case& c : std::vector<Case>{
           {R"({"id":"Q-x","to":"a@x.test"})", 400, "bad quote number"},
           {R"({"id":"Q-26-1","to":" ,; ;"})", 400, "Enter the customer's email address."},
           {R"({"id":"Q-26-1","to":"a@x.test, b@x"})", 400, "\"b@x\" isn't an email address."},
           {R"({"id":"Q-26-1","to":"a@x.test;b@x.test,c@x.test d@x.test e@x.test f@x.test"})", 400,
            "Up to 5 email addresses."},
           {R"({"id":"Q-26-9","to":"a@x.test"})", 404, "Quote not found."},
           {R"({"id":"Q-26-2","to":"a@x.test"})", 409, "Quote Q-26-2 is declined - it can't be emailed."},
           {R"({"id":"Q-26-3","to":"a@x.test"})", 409, "Quote Q-26-3 is cancelled - it can't be emailed."},
           {R"({"id":"Q-26-1","to":"a@x.test","note":")" + std::string(17000, 'n') + "\"}", 400, "bad quote number"}}) {
    Answer a = email(c.body);
    EXPECT_EQ(a.status, c.status) << c.body.substr(0, 80) << a.body;
    EXPECT_EQ(error(a), c.error) << c.body.substr(0, 80);
  }
  // The method is checked before the body is read, and this refusal is plain text, not JSON.
  Answer get = email("", "GET");
  EXPECT_EQ(get.status, 405);
  EXPECT_EQ(get.body, "method not allowed\n");
  // The same valid request without a cookie stops at the sign-in check and never reaches the
  // handler.
  EXPECT_EQ(http(field_->port(), {.method = "POST", .target = "/api/quote/email", .headers = {{"X-WDL", "1"}},
                                  .body = R"({"id":"Q-26-1","to":"a@x.test"})"}).status, 401);

  // Renaming the folder stands for an office PC that is off. It is put back right after the
  // request, as the steps below need the data again.
  fs::rename(data_, data_ + ".away");
  Answer away = email(R"({"id":"Q-26-1","to":"a@x.test"})");
  fs::rename(data_ + ".away", data_);
  EXPECT_EQ(away.status, 503);
  EXPECT_EQ(error(away),
            "The office data folder can't be reached right now. Check that the office PC is on and can open the shared "
            "folder.");

  // The mail server gone: the sender's sentence, and the draft stays a draft.
  smtp_.reset();
  Answer down = email(R"({"id":"Q-26-1","to":"a@x.test"})");
  EXPECT_EQ(down.status, 502) << down.body;
  EXPECT_FALSE(error(down).empty());
  // The key was made before the send was tried, so the failed send leaves it on the quote.
  std::string key = stored("Q-26-1")["respondKey"].str();
  json::Value now = stored("Q-26-1");
  // With the two key members taken off, the quote must equal the first one. Both sides are parsed
  // and encoded again, so spacing in the stored text can't make them differ.
  now.erase("respondKey");
  now.erase("respondMade");
  EXPECT_EQ(json::encode(now), json::encode(json::parse(draft).value())) << "only the answer key is written before a send";

  start();  // no mail settings now
  Answer nomail = email(R"({"id":"Q-26-1","to":"a@x.test"})");
  EXPECT_EQ(nomail.status, 409);
  EXPECT_EQ(json::parse(nomail.body).value()["code"].str(), "nomail");
  EXPECT_EQ(error(nomail),
            "Email isn't set up on the office PC yet. Ask the office to fill in Email for invoices on the Field "
            "Technician Setup page.");
  // Missing mail settings are found before the quote is read, so this refusal changes neither key
  // nor status.
  EXPECT_EQ(stored("Q-26-1")["respondKey"].str(), key);
  EXPECT_EQ(stored("Q-26-1")["status"].str(), "draft");
}

TEST_F(QuoteEmail, ADraftGoesWithButtonsLogoPDFAndDocumentsThenIsSentAndAnswerable) {
  ASSERT_TRUE(store::PutBlob(data_, store::Company, "logo_print.jpg", pdf::testing::makeJpeg(300, 100)));
  // The first document never fits; the second only without the PDF; the third does.
  std::vector<std::string> docs;
  // The room is 20,971,520 bytes less the PDF. huge.pdf has 22,020,096 and can never fit.
  // almost.pdf has 20,970,520 and would fit only beside a PDF of 1,000 bytes or less. small.pdf
  // follows both, which shows that a document left out doesn't end the search.
  for (auto [name, size] : std::vector<std::pair<std::string, int64_t>>{
           {"huge.pdf", 21 * kMiB}, {"almost.pdf", 20 * kMiB - 1000}, {"small.pdf", 5000}}) {
    // The four bytes of %PDF are part of the size, so the filler is four shorter.
    auto d = proddocs::prodSave(data_, name, "", "Ann", "%PDF" + std::string(size - 4, 'x'));
    ASSERT_TRUE(d);
    docs.push_back("\"" + d->id + "\"");
  }
  putQuote("Q-26-1042", R"("status":"draft","cust":{"name":"Oak Clinic","contact":"Pat Doe"},"prodDocs":[)" +
                            docs[0] + "," + docs[1] + "," + docs[2] + "]");
  peer();
  start();
  Answer a = email(R"({"id":"Q-26-1042","to":"a@x.test, b@x.test","note":"Gate code 4411."})");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.body, "{\"ok\":true,\"to\":[\"a@x.test\",\"b@x.test\"]}\n");

  // Read after the answer, so it holds both the key made before the send and the sent mark made
  // after it.
  json::Value q = stored("Q-26-1042");
  std::string key = q["respondKey"].str();
  ASSERT_EQ(key.size(), 32u);
  const std::string link = "https://quotes.shop.test/q/Q-26-1042/" + key;
  Received m = received(1);
  std::vector<std::string> rcpts;
  for (const auto& r : m.msg["rcpt_tos"].array()) rcpts.push_back(r.str());
  EXPECT_EQ(rcpts, (std::vector<std::string>{"a@x.test", "b@x.test"})) << "one message to both";
  std::string subject;
  for (const auto& h : m.msg["headers"].array())
    if (h.at(0).str() == "Subject") subject = h.at(1).str();
  EXPECT_EQ(subject, "Quote Q-26-1042 - Rekey the clinic from Acme Lock & Key");
  // The greeting takes the system's contact before the Pat Doe typed on the quote, and only its
  // first word. The total is stored in cents, so 34911 reads $349.11.
  EXPECT_TRUE(m.text.starts_with("Hello Dr.,\n\nAttached is quote Q-26-1042 for $349.11 - Rekey all doors.")) << m.text;
  // One long match fixes the order as well: the note, how to accept, the two links, then the
  // closing words.
  EXPECT_NE(m.text.find("Gate code 4411.\n\nTo go ahead, click Accept quote below, reply to this email, or give us a "
                        "call.\n\nAccept or decline this quote online:\n  Accept:  " + link + "?a=accept\n  Decline: " +
                        link + "?a=decline\n\nThank you,\n"),
            std::string::npos)
      << m.text;
  EXPECT_NE(m.text.find("ann@acme.test"), std::string::npos) << "the technician's signature";
  // The 300 by 100 logo is scaled by 0.6 to 180 by 60, which keeps its shape. The ampersand in the
  // company name must be escaped in HTML.
  EXPECT_NE(m.html.find("<img src=\"cid:quotelogo\" width=\"180\" height=\"60\" alt=\"Acme Lock &amp; Key\""),
            std::string::npos)
      << m.html;
  EXPECT_NE(m.html.find("href=\"" + link + "?a=accept\""), std::string::npos);
  // The buttons stand before the closing words, not after the signature.
  EXPECT_LT(m.html.find("Each button opens"), m.html.find("Thank you,"));

  std::vector<std::string> names;
  for (const auto& p : m.parts)
    if (!p["filename"].isNull() && p["disposition"].str() == "attachment") names.push_back(p["filename"].str());
  // Only attachments are listed, so the inline logo is left out here and checked on its own below.
  EXPECT_EQ(names, (std::vector<std::string>{"Q-26-1042.pdf", "small.pdf"})) << "only the document that fits";
  const json::Value* logo = m.named("logo.jpg");
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ((*logo)["cid"].str(), "<quotelogo>");
  EXPECT_EQ((*logo)["disposition"].str(), "inline");
  EXPECT_EQ(data(*logo), pdf::testing::makeJpeg(300, 100));
  // The PDF and the mail must carry the same key, or one of them would lead to a page that refuses
  // it.
  EXPECT_EQ(pdfLinks(m.pdf), (std::vector<std::string>{link + "?a=accept", link + "?a=decline"}));
  EXPECT_NE(pdf::testing::pdftotext(m.pdf).find("555-0100 - ann@acme.test"), std::string::npos)
      << "the technician's address on the PDF";

  EXPECT_EQ(q["status"].str(), "sent");
  EXPECT_EQ(q["updatedBy"].str(), "Ann Lee");
  EXPECT_EQ(q["history"].array().back()["note"].str(),
            "Sent to customer - Emailed to a@x.test, b@x.test - with Accept / Decline buttons");
  EXPECT_EQ(q["total"].asInt().value_or(0), 34911) << "the rest of the quote as it was";

  // Again: the same link, and a sent quote stays as it is.
  ASSERT_EQ(email(R"({"id":"Q-26-1042","to":"a@x.test"})").status, 200);
  EXPECT_NE(received(2).text.find(link + "?a=accept"), std::string::npos);
  // The quote was already sent, so the second mail adds no history entry.
  EXPECT_EQ(stored("Q-26-1042")["history"].size(), q["history"].size());

  // The link opens the public page, and the customer's Accept there stands.
  Answer page = http(field_->port() + 5, {.target = "/q/Q-26-1042/" + key + "?a=accept"});
  EXPECT_EQ(page.status, 200) << page.body;
  // Opening the link only shows the page, even with a=accept in it; the decision is made by this
  // form post. A 303 then sends the browser on with a GET, so reloading doesn't post again.
  Answer accept = http(field_->port() + 5, {.method = "POST",
                                            .target = "/q/Q-26-1042/" + key,
                                            .headers = {{"Content-Type", "application/x-www-form-urlencoded"}},
                                            .body = "decision=accept&name=Dr.+Gray&agree=1"});
  EXPECT_EQ(accept.status, 303) << accept.body;
  EXPECT_EQ(stored("Q-26-1042")["status"].str(), "accepted");
}

TEST_F(QuoteEmail, NoLinksWhereTheQuoteCantBeAnswered) {
  // Its last day was yesterday, so it can't be answered online although its status is still sent.
  putQuote("Q-26-1", R"("status":"sent","validUntil":")" + dayFromToday(-1) + "\"");
  putQuote("Q-26-2", R"("status":"accepted")");
  putQuote("Q-26-3", R"("status":"draft","lines":[],"systemId":"sys-mall")");
  putQuote("Q-26-4", R"("status":"draft","systemId":"sys-mall")");
  // The same third-party system under its own id, but with nobody named to greet.
  json::Value emptyAttn = json::parse(qt::kThirdPartySystem).value();
  json::Value bill = emptyAttn["billTo"];
  bill.set("attn", "");
  emptyAttn.set("billTo", bill);
  emptyAttn.set("id", "sys-mall2");
  ASSERT_TRUE(store::Write(data_, store::Systems, "sys-mall2", json::encode(emptyAttn)));
  putQuote("Q-26-5", R"("status":"sent","systemId":"sys-mall2","cust":{"name":"Mall","contact":"Lee Contact"})");
  const std::string accepted = storedText("Q-26-2");
  peer();
  start();
  const std::string shortHow = "To go ahead, reply to this email or give us a call.";
  // Counts on through the whole test, also across the restart further down, because the same peer
  // takes every message.
  int n = 0;
  for (const char* id : {"Q-26-1", "Q-26-2"}) {
    Answer a = email(R"({"id":")" + std::string(id) + R"(","to":"a@x.test"})");
    ASSERT_EQ(a.status, 200) << id << a.body;
    Received m = received(++n);
    EXPECT_NE(m.text.find(shortHow), std::string::npos) << id << m.text;
    EXPECT_EQ(m.text.find("?a="), std::string::npos) << id;
    EXPECT_EQ(m.html.find("?a="), std::string::npos) << id;
    EXPECT_TRUE(pdfLinks(m.pdf).empty()) << id;
    EXPECT_EQ(m.named("logo.jpg"), nullptr) << "no print logo, no inline picture";
    EXPECT_EQ(m.html.find("<img"), std::string::npos);
    // No key is made for a quote that can't be answered, so mailing it writes nothing for a link.
    EXPECT_FALSE(stored(id).find("respondKey")) << id;
  }
  EXPECT_EQ(storedText("Q-26-2"), accepted) << "an accepted quote is mailed without a change";

  // A draft without lines can't be saved as sent: still 200, named in warn, mailed once.
  Answer noLines = email(R"({"id":"Q-26-3","to":"a@x.test"})");
  ASSERT_EQ(noLines.status, 200) << noLines.body;
  EXPECT_EQ(json::parse(noLines.body).value()["warn"].str(),
            "Sent, but the quote couldn't be marked as sent: Add at least one line to the quote first.");
  EXPECT_EQ(stored("Q-26-3")["status"].str(), "draft");
  // The count moves on here because the mail did go out, although the save failed.
  EXPECT_TRUE(received(++n).text.starts_with("Hello Accounts,")) << "a billed third party's attn is greeted";

  // A note of 2,500 bytes (a two-byte character across the cut) arrives as its first 2,000.
  std::string note = std::string(1999, 'n') + "é" + std::string(499, 'm');
  ASSERT_EQ(email(R"({"id":"Q-26-4","to":"a@x.test","note":")" + note + "\"}").status, 200);
  Received cut = received(++n);
  // The é fills bytes 2000 and 2001, so a cut at 2,000 would split it. The note keeps 1,999 bytes,
  // and the line break straight after the last n proves that nothing follows.
  EXPECT_NE(cut.text.find(std::string(1999, 'n') + "\n"), std::string::npos) << "cut before the character";
  EXPECT_EQ(cut.text.find("é"), std::string::npos);

  ASSERT_EQ(email(R"({"id":"Q-26-5","to":"a@x.test"})").status, 200);
  EXPECT_TRUE(received(++n).text.starts_with("Hello Lee,")) << "an empty attn: the quote's contact";

  // Links turned off: an open quote goes without them too.
  start("");
  // The earlier send of this quote doesn't matter: with links off the base is empty, and the
  // handler stops before it asks for a key.
  ASSERT_EQ(email(R"({"id":"Q-26-4","to":"a@x.test"})").status, 200);
  Received off = received(++n);
  EXPECT_NE(off.text.find(shortHow), std::string::npos);
  EXPECT_EQ(off.text.find("?a="), std::string::npos);
  EXPECT_TRUE(pdfLinks(off.pdf).empty());
}

// A change made on another computer while the mail is on its way: the mail goes once, the change
// stays, the quote is not marked sent over it, and the answer says so.
TEST_F(QuoteEmail, AChangeDuringTheSendKeepsItsChange) {
  putQuote("Q-26-1", R"("status":"draft")");
  fs::path hold = root_ / "hold";
  // With --hold the peer records the message but holds back its reply until the file appears,
  // which keeps the program inside its send.
  peer({"--hold", hold.string()});
  start();
  // Runs on another thread, as the request can't end before the peer replies.
  auto answer = std::async(std::launch::async, [&] { return email(R"({"id":"Q-26-1","to":"a@x.test"})"); });
  // Once this file is there, the program has read the quote and built the mail, so the change
  // below comes after its read and before its save.
  ASSERT_FALSE(mail::testing::waitForFile(smtp_->out() / "msg1.json").empty());
  json::Value q = stored("Q-26-1");
  q.set("name", "Changed at the office");
  // A new stamp, as a real save would leave. The program's base still holds the old one, so its
  // save is refused.
  q.set("updated", "2026-03-06T09:00:00.000Z");
  ASSERT_TRUE(store::Write(data_, store::Quotes, "Q-26-1", json::encode(q)));
  writeFile(hold, "go");
  Answer a = answer.get();
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_TRUE(json::parse(a.body).value()["warn"].str().starts_with(
      "Sent, but the quote couldn't be marked as sent: This quote was changed on another computer"))
      << a.body;
  json::Value after = stored("Q-26-1");
  EXPECT_EQ(after["name"].str(), "Changed at the office");
  EXPECT_EQ(after["status"].str(), "draft");
  // Gives a second send time to arrive before the check that there is none.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(sent(2)) << "nothing is sent twice";
}

}  // namespace
}  // namespace tessary::field
