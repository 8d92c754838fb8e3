// The public quote page of the field program as a process, over real HTTP on its own loopback port:
// the server's headers, methods and fixed routes, every page state, accepting and declining with
// the other open quotes cancelled and the office notice at a real SMTP peer, the bad-try limit,
// two programs racing answers on one data folder, and the Funnel handling with a stand-in
// tailscale that prints a scripted status and records its arguments.

#include <sys/socket.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <latch>
#include <thread>

#include <gtest/gtest.h>

#include "field/source/testsupport.h"
#include "shared/core/base64.h"
#include "shared/core/clock.h"
#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/pdftext/pdftext.h"
#include "shared/json/json.h"
#include "shared/mail/testpeer.h"
#include "shared/mail/testsupport.h"
#include "shared/pdf/testsupport.h"
#include "shared/quotedoc/testquotes.h"
#include "shared/store/blobs.h"
#include "shared/store/records.h"
#include "shared/web/cert_store.h"
#include "shared/web/server.h"
#include "tests/support/eventually.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "tests/support/tempdir.h"

namespace tessary::field {
namespace {

namespace fs = std::filesystem;
namespace qt = quotedoc::testing;
using namespace std::chrono_literals;
using tessary::testing::Answer;
using tessary::testing::Call;
using tessary::testing::http;
using tessary::testing::readFile;
using tessary::testing::writeFile;

// Compared as a whole string, so a change to the server's policy has to be made here too. It
// allows what the page uses: inline styles, pictures as data addresses and forms posted to itself.
// Scripts have no source and are refused.
constexpr const char* kCSP =
    "default-src 'none'; style-src 'unsafe-inline'; img-src data:; form-action 'self'; frame-ancestors 'none'; "
    "base-uri 'none'";

// A key of the key form, different per quote.
std::string keyOf(const std::string& id) {
  // Takes the part after the last dash and fills up with x: Q-26-1042 gives "K1042" and 27 times
  // x, 32 characters in all. putQuote and link both call this, so a test needs only the id to have
  // a link that works.
  std::string k = "K" + id.substr(id.rfind('-') + 1);
  k.resize(32, 'x');
  return k;
}

// Written as year, month and day in the local zone, the form validUntil has in these quotes. 0 is
// today and -1 yesterday.
std::string dayFromToday(int days) {
  auto t = timefmt::civil(tessary::now() + std::chrono::hours(24) * days, timefmt::Zone::local());
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.year, t.month, t.day);
  return buf;
}

// Called for error pages, plain text and the PDF as well, because the headers belong to every
// answer of this server. what names the request in a failure.
void checkHeaders(const Answer& a, const std::string& what) {
  EXPECT_EQ(a.header("x-frame-options"), "DENY") << what;
  EXPECT_EQ(a.header("x-content-type-options"), "nosniff") << what;
  EXPECT_EQ(a.header("referrer-policy"), "no-referrer") << what;
  EXPECT_EQ(a.header("x-robots-tag"), "noindex, nofollow") << what;
  EXPECT_EQ(a.header("cache-control"), "no-store") << what;
  EXPECT_EQ(a.header("content-security-policy"), kCSP) << what;
}

class QuotePage : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tmp_.path();
    tessary::testing::prepareRoot(root_);
    data_ = (root_ / "data").string();
    // Adds its arguments as one line to ts-args on each run. "funnel status" prints ts-status.json
    // and "funnel --bg" prints ts-on.txt; a missing file prints nothing. A test scripts the
    // answers by writing those two files.
    writeFile(root_ / "bin/tailscale",
              "#!/bin/sh\necho \"$*\" >> '" + (root_ / "ts-args").string() + "'\n"
              "if [ \"$2\" = status ]; then cat '" + (root_ / "ts-status.json").string() + "' 2>/dev/null; exit 0; fi\n"
              "if [ \"$1 $2\" = 'funnel --bg' ]; then cat '" + (root_ / "ts-on.txt").string() + "' 2>/dev/null; fi\n");
    ::chmod((root_ / "bin/tailscale").c_str(), 0755);
    ASSERT_TRUE(store::Write(data_, store::Company, "company", qt::kProfile));
    ASSERT_TRUE(store::Write(data_, store::Systems, "sys-oak", qt::kSystem));
    ASSERT_TRUE(store::PutBlob(data_, store::Company, "logo_print.jpg", pdf::testing::makeJpeg(300, 100)));
  }
  void TearDown() override {
    // The programs are stopped while their folder still exists.
    for (auto& p : programs_) p->stop();
  }

  // A quote of the fixture with its id, number and key, and more members (JSON without braces).
  void putQuote(const std::string& id, const std::string& more, bool withKey = true) {
    json::Value q = qt::quote(more);
    q.set("id", id);
    q.set("no", id);
    // A day far ahead keeps the fixture's quotes open however late the tests run. A test about
    // expiry passes its own validUntil, which is then left alone.
    if (more.find("validUntil") == std::string::npos) q.set("validUntil", "2099-12-31");
    // Without this the quote has no link that opens it.
    if (withKey) q.set("respondKey", keyOf(id));
    ASSERT_TRUE(store::Write(data_, store::Quotes, id, json::encode(q)));
  }
  json::Value stored(const std::string& id) const {
    // A missing or broken record becomes an empty value, so the test fails at its comparison and
    // not with an exception.
    return json::parse(store::Get(data_, store::Quotes, id).value_or("")).value_or(json::Value());
  }

  // field.json: the data folder, the quote links and the mail settings (JSON members, or "").
  void config(const std::string& links, const std::string& mail = "") {
    // Writes the whole file again, so members from an earlier call are lost. Tests call it before
    // start.
    std::string text = R"({"dataDir": ")" + data_ + "\"";
    if (!links.empty()) text += R"(, "quoteLinks": )" + links;
    if (!mail.empty()) text += R"(, "mail": )" + mail;
    writeFile(root_ / "appdata/TessaryRovarin/field.json", text + "}");
  }
  std::string fieldJson() const { return readFile(root_ / "appdata/TessaryRovarin/field.json"); }

  testing::FieldProgram& start(std::vector<std::string> set = {}) {
    set.push_back("PATH=" + (root_ / "bin").string() + ":/usr/bin:/bin");
    int offset = tessary::testing::freePortAbove(testing::FieldProgram::kBasePort, 10) - testing::FieldProgram::kBasePort;
    // Held by pointer because the returned reference has to stay good when a second program is
    // added and the vector moves its elements.
    programs_.push_back(std::make_unique<testing::FieldProgram>(FIELD_PROGRAM, root_, offset,
                                                                std::vector<std::string>{"--background"}, set));
    EXPECT_TRUE(programs_.back()->waitReady());
    return *programs_.back();
  }
  // The quote page has its own port, five above the program's main one. The admin calls below use
  // the main port and the page calls this one.
  static int pagePort(const testing::FieldProgram& p) { return p.port() + 5; }

  static Answer page(const testing::FieldProgram& p, Call c) { return http(pagePort(p), c); }
  static Answer get(const testing::FieldProgram& p, const std::string& target,
                    std::map<std::string, std::string> headers = {}) {
    return http(pagePort(p), {.target = target, .headers = std::move(headers)});
  }
  static Answer postForm(const testing::FieldProgram& p, const std::string& target, const std::string& body,
                         std::map<std::string, std::string> headers = {}) {
    // Set last, so the form's type wins over one passed in by the test.
    headers["Content-Type"] = "application/x-www-form-urlencoded";
    return http(pagePort(p), {.method = "POST", .target = target, .headers = std::move(headers), .body = body});
  }
  static Answer admin(const testing::FieldProgram& p, const std::string& body) {
    return http(p.port(), {.method = "POST",
                           .target = "/admin/api/quotelinks",
                           .headers = {{"X-WDL", "1"}, {"Content-Type", "application/json"}},
                           .body = body});
  }
  static json::Value status(const testing::FieldProgram& p) {
    // Just the quoteLinks part of the admin status. An answer that can't be parsed gives an empty
    // value.
    Answer a = http(p.port(), {.target = "/admin/api/status"});
    return json::parse(a.body).value_or(json::Value())["quoteLinks"];
  }
  static std::string link(const std::string& id) { return "/q/" + id + "/" + keyOf(id); }
  // The Funnel runs of the stand-in (the secure address asks `status --json` on its own).
  std::string tsArgs() const {
    std::string all = readFile(root_ / "ts-args"), out;
    // Goes through the log line by line and keeps those that begin with "funnel". A last line
    // without a line break is taken up to the end.
    for (size_t at = 0; at < all.size();) {
      size_t nl = all.find('\n', at);
      std::string line = all.substr(at, nl - at);
      if (line.starts_with("funnel")) out += line + "\n";
      at = nl == std::string::npos ? all.size() : nl + 1;
    }
    return out;
  }

  // Declared first and so destroyed last: programs_ goes before the folder the programs work in.
  tessary::testing::TempDir tmp_;
  fs::path root_;
  std::string data_;
  std::vector<std::unique_ptr<testing::FieldProgram>> programs_;
};

// Covers what holds whatever the quote: the health and robots texts, refused methods, unknown
// paths, the published address and the limit on header size.
TEST_F(QuotePage, ServerHeadersMethodsAndFixedRoutes) {
  config(R"({"on": true, "url": "https://quotes.shop.test/"})");
  auto& p = start();
  Answer health = get(p, "/healthz");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, "ok wrv-quotes");
  EXPECT_EQ(health.header("content-type"), "text/plain");
  checkHeaders(health, "/healthz");
  Answer robots = get(p, "/robots.txt");
  EXPECT_EQ(robots.body, "User-agent: *\nDisallow: /\n");
  checkHeaders(robots, "/robots.txt");
  // Refused methods must carry the same headers as a normal answer.
  for (const char* method : {"PUT", "DELETE", "OPTIONS"}) {
    Answer a = page(p, {.method = method, .target = "/healthz"});
    EXPECT_EQ(a.status, 405) << method;
    EXPECT_EQ(a.body.substr(0, 18), "method not allowed") << method;
    checkHeaders(a, method);
  }
  // HEAD gives the status of GET without the text.
  Answer head = page(p, {.method = "HEAD", .target = "/healthz"});
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.body, "");
  // Outside /q/: the not-found page, and nothing counted (many of them, then a good link).
  putQuote("Q-26-1042", R"("status":"sent")");
  // 35 is more than the 30 bad tries allowed. These requests carry no forwarded header and so
  // share one client with the good link after the loop; if they were counted, that link would get
  // 429 instead of 200.
  for (int i = 0; i < 35; ++i) {
    // The markup in the path must not come back in the page.
    Answer nf = get(p, "/x<script>");
    ASSERT_EQ(nf.status, 404);
    if (i == 0) {
      EXPECT_NE(nf.body.find("<h1>Page not found</h1>"), std::string::npos) << nf.body;
      EXPECT_NE(nf.body.find("This address is only for answering quotes."), std::string::npos);
      EXPECT_EQ(nf.body.find("<script>"), std::string::npos);
      EXPECT_EQ(nf.header("content-type"), "text/html; charset=utf-8");
      checkHeaders(nf, "404 page");
    }
  }
  EXPECT_EQ(get(p, link("Q-26-1042")).status, 200);
  // The mail sender publishes the base for every program's quote mail.
  auto respondUrl = [&] {
    // Until the file exists the parse fails and this gives "", so it can be asked again and again.
    auto v = json::parse(readFile(root_ / "data/zuriredu/mailout/status.json"));
    return v ? (*v)["respondUrl"].str() : std::string();
  };
  // The status file is written in the sender's own time, so the test polls for up to 20 seconds
  // instead of reading once.
  EXPECT_TRUE(tessary::testing::eventually([&] { return respondUrl() == "https://quotes.shop.test/"; }, 20s))
      << respondUrl();
  // The header limit: 32768 bytes.
  Answer big = get(p, "/healthz", {{"X-Big", std::string(40000, 'a')}});
  // Only that the request is refused matters here, not the status it gets.
  EXPECT_NE(big.status, 200);
}

// First every state as a customer sees it, then the form's rules on the one open quote, ending
// with an answer that is stored. The order counts, since after the last case that quote is no
// longer open.
TEST_F(QuotePage, PagesByStateAndTheFormsRules) {
  config(R"({"on": true, "url": "https://quotes.shop.test/"})");
  // validUntil is the last good day: today's quote is still open, yesterday's has expired.
  putQuote("Q-26-1042", R"("status":"sent","validUntil":")" + dayFromToday(0) + "\"");
  putQuote("Q-26-1043", R"("status":"sent","validUntil":")" + dayFromToday(-1) + "\"");
  putQuote("Q-26-1044", R"("status":"cancel")");
  putQuote("Q-26-1045", R"("status":"declined")");
  // An empty systemId leaves no customer on file, so the name typed into the quote, with its
  // markup, is the one to be drawn.
  putQuote("Q-26-1046", R"("status":"sent","cust":{"name":"<b>Oak</b>"},"systemId":"")");
  auto& p = start();

  Answer open = get(p, link("Q-26-1042"));
  ASSERT_EQ(open.status, 200);
  checkHeaders(open, "quote page");
  EXPECT_NE(open.body.find("<title>Quote Q-26-1042</title>"), std::string::npos);
  EXPECT_NE(open.body.find("✅ Accept this quote"), std::string::npos) << "good until today: still open";
  EXPECT_NE(open.body.find("For $337.35. We'll contact you to schedule the work."), std::string::npos);
  EXPECT_NE(open.body.find("src=\"data:image/jpeg;base64,"), std::string::npos) << "the logo inline";
  EXPECT_NE(open.body.find("href=\"" + link("Q-26-1042") + "/pdf\" target=\"_blank\" rel=\"noopener"),
            std::string::npos);
  EXPECT_EQ(open.body.find("<script"), std::string::npos);
  // Without "?a=" neither form is highlighted; the next two requests each expect the highlight on
  // their own form.
  EXPECT_EQ(open.body.find("class=\"hl\""), std::string::npos);
  EXPECT_NE(get(p, link("Q-26-1042") + "?a=decline").body.find("id=\"decline\" class=\"hl\""), std::string::npos);
  EXPECT_NE(get(p, link("Q-26-1042") + "?a=accept").body.find("id=\"accept\" class=\"hl\""), std::string::npos);
  // Anyone can type "?done=1". Without a stored answer it must not claim one.
  Answer doneOpen = get(p, link("Q-26-1042") + "?done=1");
  EXPECT_NE(doneOpen.body.find("Decline this quote"), std::string::npos) << "done on an open quote: forms, no box";
  EXPECT_EQ(doneOpen.body.find("class=\"box"), std::string::npos);

  Answer expired = get(p, link("Q-26-1043"));
  EXPECT_NE(expired.body.find("This quote expired on " + pdftext::qDay(dayFromToday(-1)) + "."), std::string::npos);
  EXPECT_EQ(expired.body.find("Accept this quote"), std::string::npos);
  // The page of an expired quote has no forms, but a form opened the day before can still be sent.
  // The answer is refused with a message and the stored status stays "sent".
  Answer late = postForm(p, link("Q-26-1043"), "decision=decline");
  EXPECT_NE(late.body.find("This quote can&#39;t be answered online any more - please call us."), std::string::npos)
      << late.body.substr(0, 3000);
  EXPECT_EQ(stored("Q-26-1043")["status"].str(), "sent");
  EXPECT_NE(get(p, link("Q-26-1044")).body.find("This quote is no longer available."), std::string::npos);
  EXPECT_NE(get(p, link("Q-26-1045")).body.find("This quote was declined."), std::string::npos);
  Answer typed = get(p, link("Q-26-1046"));
  // Only the raw tag is looked for; the escaped name may well be on the page.
  EXPECT_EQ(typed.body.find("<b>Oak</b>"), std::string::npos) << "values escaped";

  // The form's rules, in order; the typed name comes back in the form it was typed for.
  struct Case {
    std::string body, want, filled;
  } cases[] = {
      {"decision=maybe&name=Al", "Click Accept quote or Decline quote.", ""},
      {"decision=accept&name=+%09+&agree=1", "Type your name to accept the quote.", ""},
      {"decision=accept&name=Al++Green", "Tick the box to accept the quote.", "id=\"an\" name=\"name\" maxlength=\"80\" autocomplete=\"name\" required value=\"Al Green\""},
      {"decision=decline&name=Al&comment=%3Cb%3Eno", "", ""},
  };
  for (const auto& c : cases) {
    Answer a = postForm(p, link("Q-26-1042"), c.body);
    // The accepted case shows no message; its effect is checked on the stored record after the
    // loop.
    if (c.want.empty()) continue;
    EXPECT_EQ(a.status, 200) << c.body;
    EXPECT_NE(a.body.find("<div class=\"box bad\"><b>" + text::escapeHtml(c.want) + "</b>"), std::string::npos)
        << c.body;
    if (!c.filled.empty()) {
      EXPECT_NE(a.body.find(c.filled), std::string::npos) << c.body;
    }
  }
  // The last case declined (with a name and markup in the comment).
  json::Value q = stored("Q-26-1042");
  EXPECT_EQ(q["status"].str(), "declined");
  // The comment is stored as typed. Escaping belongs to the drawing of the page, so the markup is
  // present in the record and in the history note.
  EXPECT_EQ(q["online"]["comment"].str(), "<b>no");
  EXPECT_EQ(q["history"].array().back()["note"].str(), "Declined online by Al - \"<b>no\"");
  Answer shown = get(p, link("Q-26-1042") + "?done=1");
  EXPECT_NE(shown.body.find("Thank you for letting us know."), std::string::npos);
  // Neither the thank-you text nor the drawn document may show the comment as markup.
  EXPECT_EQ(shown.body.find("<b>no"), std::string::npos);

  // "%ZZ" isn't a valid percent code, so the form can't be read. The quote is already declined,
  // but the form is read first, hence 400 and not a redirect.
  EXPECT_EQ(postForm(p, link("Q-26-1042"), "name=%ZZ").status, 400);
  // 17000 characters go past the 16384 bytes allowed for a form.
  EXPECT_EQ(postForm(p, link("Q-26-1042"), "decision=decline&comment=" + std::string(17000, 'a')).status, 400);
}

// Follows one accepted quote through the record, the other quotes of its order, the customer's
// page and the mail. After that come the answers that must not send mail, and the PDF.
TEST_F(QuotePage, AcceptingRecordsCancelsTheOrdersOtherQuotesAndTellsTheOffice) {
  // The mail server's certificate comes from an authority made for this test; the field program is
  // told about it through SSL_CERT_FILE when it starts.
  auto ca = mail::testing::makeTestCA(root_);
  mail::testing::Peer smtp(PEERS_SCRIPT, root_ / "smtp",
                           {"aiosmtpd", "--cert", ca.certFile.string(), "--key", ca.keyFile.string(), "--tls",
                            "starttls", "--user", "office@shop.test", "--password", "app-pass-1"});
  ASSERT_GT(smtp.port(), 0);
  config(R"({"on": true, "url": "https://quotes.shop.test/"})",
         R"({"host":"localhost","port":)" + std::to_string(smtp.port()) +
             R"(,"user":"office@shop.test","pass":"app-pass-1","from":"office@shop.test"})");
  std::string history = "[";
  // 300 entries, n0 to n299, fill the history up to its limit. The answer adds one more, so n0 has
  // to go and n1 becomes the first.
  for (int i = 0; i < 300; ++i) history += std::string(i ? "," : "") + R"({"at":"x","by":"y","note":"n)" + std::to_string(i) + "\"}";
  history += "]";
  // The order ties these together: 1043 and 1044 belong to WO-9, one by orderId and one by
  // fromOrder, and 1045 to another order. 1046 has no key, and 1047 has line breaks inside the
  // customer's name.
  putQuote("Q-26-1042", R"("status":"sent","orderId":"WO-9","history":)" + history);
  putQuote("Q-26-1043", R"("status":"draft","orderId":"WO-9")");
  putQuote("Q-26-1044", R"("status":"sent","fromOrder":"WO-9")");
  putQuote("Q-26-1045", R"("status":"sent","orderId":"WO-8")");
  putQuote("Q-26-1046", R"("status":"sent")", false);
  putQuote("Q-26-1047", R"("status":"sent","systemId":"","cust":{"name":"Oak\r\n\t Clinic"})");
  auto& p = start({"SSL_CERT_FILE=" + ca.caFile.string()});

  // One more than the 80 allowed for a name. The comment of 1200 is likewise over its 1000, so
  // both have to be cut on the server.
  std::string name(81, 'n');
  // Two forwarded entries are sent; the right-most is the client that must be stored.
  Answer a = postForm(p, link("Q-26-1042"), "decision=accept&agree=1&name=" + name + "&comment=" + std::string(1200, 'c'),
                      {{"X-Forwarded-For", "198.51.100.1, 203.0.113.9"}});
  ASSERT_EQ(a.status, 303) << a.body.substr(0, 2000);
  EXPECT_EQ(a.header("location"), link("Q-26-1042") + "?done=1");
  json::Value q = stored("Q-26-1042");
  EXPECT_EQ(q["status"].str(), "accepted");
  EXPECT_EQ(q["updatedBy"].str(), "Customer (online)");
  EXPECT_EQ(q["online"]["decision"].str(), "accepted");
  EXPECT_EQ(q["online"]["name"].str(), std::string(80, 'n'));
  EXPECT_EQ(q["online"]["comment"].str(), std::string(1000, 'c'));
  EXPECT_EQ(q["online"]["ip"].str(), "203.0.113.9");
  // Both members come from one reading of the clock, so they are equal to the character.
  EXPECT_EQ(q["online"]["at"].str(), q["updated"].str());
  ASSERT_EQ(q["history"].array().size(), 300u);
  EXPECT_EQ(q["history"].array().front()["note"].str(), "n1") << "the oldest entry dropped";
  // The note has the whole cut name but only 250 of the 1000 characters of the comment.
  EXPECT_EQ(q["history"].array().back()["note"].str(),
            "Accepted online by " + std::string(80, 'n') + " - \"" + std::string(250, 'c') + "\"");
  // A draft is cancelled as well as a sent quote, and both name the customer as the one who
  // changed them.
  for (const char* id : {"Q-26-1043", "Q-26-1044"}) {
    EXPECT_EQ(stored(id)["status"].str(), "cancel") << id;
    EXPECT_EQ(stored(id)["updatedBy"].str(), "Customer (online)") << id;
  }
  EXPECT_EQ(stored("Q-26-1045")["status"].str(), "sent") << "another order's quote";
  Answer done = get(p, link("Q-26-1042") + "?done=1");
  EXPECT_NE(done.body.find("Thank you! Quote Q-26-1042 is accepted."), std::string::npos);
  // The office sees the last answer in the admin status; the time after it varies, so only the
  // start is compared.
  EXPECT_TRUE(status(p)["last"].str().starts_with("Q-26-1042 accepted ")) << status(p)["last"].str();

  json::Value msg = smtp.message(1);
  std::vector<std::string> rcpts;
  for (const auto& r : msg["rcpt_tos"].array()) rcpts.push_back(r.str());
  // The notice goes to the sender address alone.
  EXPECT_EQ(rcpts, std::vector<std::string>{"office@shop.test"});
  std::string subject;
  for (const auto& h : msg["headers"].array()) {
    if (h.at(0).str() == "Subject") subject = h.at(1).str();
  }
  EXPECT_EQ(subject, "Quote Q-26-1042 ACCEPTED by the customer - Oak Clinic");
  const json::Value& parts = msg["tree"]["parts"];
  ASSERT_EQ(parts.size(), 1u) << "plain text, nothing attached";
  // The peer hands the text over in base64. Mail lines end in CR and LF, so the CRs are taken out
  // before comparing.
  std::string body = codec::base64Decode(parts.at(0)["data"].str()).value_or("");
  std::erase(body, '\r');
  EXPECT_NE(body.find("Quote Q-26-1042 for $337.35 - Oak Clinic was accepted online by " + std::string(80, 'n') + ".\n"),
            std::string::npos)
      << body;
  EXPECT_NE(body.find("\nSchedule the work in Tessary Zuriredu > Quotes > Q-26-1042 > Make a call from this quote.\n"),
            std::string::npos);
  EXPECT_TRUE(body.ends_with("\n\n- Tessary Rovarin on the office PC\n")) << body;

  // A stale page answering again: the stored outcome, nothing written, no second mail.
  std::string before = store::Get(data_, store::Quotes, "Q-26-1042").value_or("");
  Answer stale = postForm(p, link("Q-26-1042"), "decision=decline");
  // The page still says "decline" while the quote is accepted. The customer is led to the stored
  // outcome as after an answer of their own.
  EXPECT_EQ(stale.status, 303);
  // Compares the whole text of the record, so even a new updated time would show.
  EXPECT_EQ(store::Get(data_, store::Quotes, "Q-26-1042").value_or(""), before);
  // A typed customer name with line breaks is one line in the subject.
  ASSERT_EQ(postForm(p, link("Q-26-1047"), "decision=decline").status, 303);
  subject.clear();
  // The second message has to be the one for 1047. Had the stale answer sent a mail, that would
  // stand here instead.
  json::Value second = smtp.message(2);
  for (const auto& h : second["headers"].array()) {
    if (h.at(0).str() == "Subject") subject = h.at(1).str();
  }
  EXPECT_EQ(subject, "Quote Q-26-1047 DECLINED by the customer - Oak Clinic");

  // No key on file: not found.
  EXPECT_EQ(get(p, link("Q-26-1046")).status, 404);
  // With the notice switched off an answer is recorded and nothing is mailed.
  ASSERT_EQ(admin(p, R"({"action":"notify","notify":false})").status, 200);
  // 1045 was left alone when 1042 was accepted, so it is still open for this.
  EXPECT_EQ(postForm(p, link("Q-26-1045"), "decision=decline").status, 303);
  EXPECT_EQ(stored("Q-26-1045")["status"].str(), "declined");
  // That no mail comes can't be waited for, so one that was sent by mistake gets time to arrive
  // first.
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(fs::exists(root_ / "smtp/msg3.json")) << "neither a stale answer nor one with the notice off mails";

  // The PDF of the answered quote, inline with its name, in ranges.
  Answer pdf = get(p, link("Q-26-1042") + "/pdf");
  EXPECT_EQ(pdf.status, 200);
  EXPECT_EQ(pdf.header("content-type"), "application/pdf");
  EXPECT_EQ(pdf.header("content-disposition"), "inline; filename=\"Q-26-1042.pdf\"");
  EXPECT_TRUE(pdf.body.starts_with("%PDF"));
  checkHeaders(pdf, "pdf");
  // Range ends are inclusive: 0-3 is four bytes, the "%PDF" at the start.
  Answer part = get(p, link("Q-26-1042") + "/pdf", {{"Range", "bytes=0-3"}});
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, "%PDF");
}

// The PDF is kept between requests, and drawn again as soon as anything it shows changed, even
// when the file was changed behind the program's back.
TEST_F(QuotePage, ThePDFFollowsEverythingItIsDrawnFrom) {
  config(R"({"on": true, "url": "https://quotes.shop.test/"})");
  putQuote("Q-26-1042", R"("status":"sent")");
  auto& p = start();
  // Fetches the PDF over the link and gives its text, so each check sees what a customer would
  // read.
  auto text = [&] {
    Answer a = get(p, link("Q-26-1042") + "/pdf");
    EXPECT_EQ(a.status, 200);
    return pdf::testing::pdftotext(a.body);
  };
  const fs::path data(data_);
  auto replace = [&](const fs::path& file, const std::string& from, const std::string& to) {
    std::string bytes = readFile(file);
    // Makes sure the old text was there, so a changed fixture can't turn the replacement into
    // nothing.
    ASSERT_NE(bytes.find(from), std::string::npos) << file;
    writeFile(file, bytes.replace(bytes.find(from), from.size(), to));
  };
  // This first request also gives the program a PDF to keep. Without it the next one would be
  // drawn for the first time and show nothing about noticing changes.
  ASSERT_NE(text().find("Schlage cylinder"), std::string::npos);
  struct Change {
    const char* what;
    std::function<void()> make;
    const char* shown;
  };
  // Each change is made to a different source of the PDF: the quote, the customer and the company
  // profile. They add up, as none is taken back, but each brings words that weren't there before.
  const std::vector<Change> changes = {
      {"a line of the quote", [&] { replace(data / "zuriredu/quotes/Q-26-1042.json", "Schlage cylinder", "Medeco cylinder"); },
       "Medeco cylinder"},
      {"the customer on file", [&] { replace(data / "systems/sys-oak.json", "North campus", "South campus"); },
       "South campus"},
      {"the company", [&] { replace(data / "company/company.json", "Acme Lock & Key", "Apex Lock & Key"); },
       "Apex Lock"},
  };
  for (const Change& c : changes) {
    c.make();
    EXPECT_NE(text().find(c.shown), std::string::npos) << c.what;
  }
  // Taken after the other changes, so the logo is all that differs between the two PDFs. A picture
  // has no text to search, hence the comparison of bytes.
  Answer before = get(p, link("Q-26-1042") + "/pdf");
  ASSERT_TRUE(store::PutBlob(data_, store::Company, "logo_print.jpg", pdf::testing::makeJpeg(200, 100)));
  EXPECT_NE(get(p, link("Q-26-1042") + "/pdf").body, before.body) << "a new print logo";
}

// One client is followed through three situations: the data folder away, bad links up to the
// limit, and the links switched off. Only the second may count.
TEST_F(QuotePage, BadTriesAreCountedPerTunnelClientAndOffOrAwayIsNot) {
  config(R"({"on": true, "url": "https://quotes.shop.test/"})");
  putQuote("Q-26-1042", R"("status":"sent")");
  auto& p = start();
  const std::map<std::string, std::string> from = {{"X-Forwarded-For", "192.0.2.7, 203.0.113.50"}};
  // The folder away: matching links answer 503 and count nothing.
  fs::rename(data_, data_ + ".away");
  // 40 would be well over the limit. If they counted, the bad links after the folder is back would
  // get 429 instead of 404.
  for (int i = 0; i < 40; ++i) ASSERT_EQ(get(p, link("Q-26-1042"), from).status, 503) << i;
  fs::rename(data_ + ".away", data_);
  // Ways to be wrong: a key one character too short or too long, a good key on a quote that
  // doesn't exist, something after the key, another quote's key, and a well-formed link to no
  // quote. All must look the same to the customer and all must count.
  std::vector<std::string> bad = {"/q/Q-26-1042/" + std::string(31, 'k'), "/q/Q-26-1042/" + std::string(33, 'k'),
                                  "/q/Q-1-1/" + keyOf("Q-26-1042"), link("Q-26-1042") + "/more",
                                  "/q/Q-26-1042/" + keyOf("Q-26-1043"), "/q/Q-26-9999/" + keyOf("Q-26-9999")};
  // The limit is tested before a try is added, so the 31st bad link still gets 404 although it
  // takes the count to 31. The request after it is the first to get 429.
  for (int i = 0; i < 31; ++i) {
    Answer a = get(p, bad[i % bad.size()], from);
    ASSERT_EQ(a.status, 404) << i << " " << bad[i % bad.size()];
    if (i == 0) {
      EXPECT_NE(a.body.find("This link isn&#39;t valid."), std::string::npos) << a.body;
    }
  }
  // Sent alone here and as the second of two entries before, yet it is the same client.
  Answer limited = get(p, link("Q-26-1042"), {{"X-Forwarded-For", "203.0.113.50"}});
  EXPECT_EQ(limited.status, 429) << "the same client, even with a good link";
  EXPECT_NE(limited.body.find("Too many tries."), std::string::npos);
  // The left entry of the earlier header has no bad tries of its own.
  EXPECT_EQ(get(p, link("Q-26-1042"), {{"X-Forwarded-For", "192.0.2.7"}}).status, 200) << "\"a, b\" counts as b";
  EXPECT_EQ(get(p, link("Q-26-1042")).status, 200) << "no header: the shared client \"unknown\"";

  // Links off: 410 for every link, nothing counted.
  Answer off = admin(p, R"({"action":"off"})");
  ASSERT_EQ(off.status, 200) << off.body;
  // 35 bad paths without a forwarded header, all from the shared client. The good link below uses
  // the same client and must still open.
  for (int i = 0; i < 35; ++i) ASSERT_EQ(get(p, "/q/nothing").status, 410);
  ASSERT_EQ(admin(p, R"({"action":"on","url":"https://quotes.shop.test/"})").status, 200);
  EXPECT_EQ(get(p, link("Q-26-1042")).status, 200) << "the same links work again";
}

// Two programs on one data folder answer the same quotes at once: each time exactly one answer is
// written (only one program records it as its last answer) and the record holds that one.
TEST_F(QuotePage, RacingAnswersAcrossProgramsGiveOneOutcome) {
  config(R"({"on": true, "url": "https://quotes.shop.test/"})");
  // An even number of racers that is a multiple of four, so every pairing of program and decision
  // is sent equally often.
  constexpr int kRounds = 20, kRacers = 12;
  for (int i = 0; i < kRounds; ++i) putQuote("Q-26-" + std::to_string(2000 + i), R"("status":"sent")");
  // Two processes don't share a lock in memory, so between them only the revision test on the
  // record decides who is first.
  auto& a = start();
  auto& b = start();
  for (int i = 0; i < kRounds; ++i) {
    std::string id = "Q-26-" + std::to_string(2000 + i);
    // Starts all twelve requests together; without it the first thread might be done before the
    // last is made.
    std::latch go(kRacers);
    std::vector<std::thread> racers;
    for (int j = 0; j < kRacers; ++j) {
      racers.emplace_back([&, j] {
        go.arrive_and_wait();
        // Odd j goes to a and even j to b, while j % 4 picks the decision: 0 and 1 accept, 2 and 3
        // decline. Each program gets three accepts and three declines per round.
        postForm(j % 2 ? a : b, link(id), j % 4 < 2 ? "decision=accept&agree=1&name=P" + std::to_string(j) : "decision=decline");
      });
    }
    for (auto& t : racers) t.join();
    json::Value q = stored(id);
    int answers = 0;
    // Counts only the customer's entries, so anything else in the history doesn't disturb the
    // result.
    for (const auto& h : q["history"].array()) answers += h["by"].str() == "Customer (online)";
    EXPECT_EQ(answers, 1) << id;
    // Status and online answer must come from the same racer, not one from each.
    EXPECT_EQ(q["status"].str(), q["online"]["decision"].str()) << id;
    // Each program reports the last answer it wrote itself. The blank after the id keeps it from
    // matching a longer number, and the sum must be 1: no answer would give 0, one in each program
    // 2.
    int writers = status(a)["last"].str().starts_with(id + " ") + status(b)["last"].str().starts_with(id + " ");
    EXPECT_EQ(writers, 1) << id << ": one program wrote the answer";
  }
}

// Links are on without an address of their own, so the public address has to be found in the
// funnel status. After that come switching off and two ways in which switching on fails.
TEST_F(QuotePage, FunnelAddressesFromTheStatusAndOffForOurEntryOnly) {
  config(R"({"on": true})");
  // Makes one host and port entry as its two halves: whether Funnel is allowed, and the local port
  // it forwards to.
  auto entry = [&](const std::string& hostPort, bool allow, int port) {
    return std::make_pair("\"" + hostPort + "\": " + (allow ? "true" : "false"),
                          "\"" + hostPort + "\": {\"Handlers\": {\"/\": {\"Proxy\": \"http://127.0.0.1:" +
                              std::to_string(port) + "/\"}}}");
  };
  auto& p = start();
  int ours = pagePort(p);
  auto script = [&](std::vector<std::pair<std::string, std::string>> entries) {
    std::string allow, web;
    for (const auto& [a, w] : entries) {
      allow += (allow.empty() ? "" : ",") + a;
      web += (web.empty() ? "" : ",") + w;
    }
    writeFile(root_ / "ts-status.json", "{\"AllowFunnel\": {" + allow + "}, \"Web\": {" + web + "}}");
  };
  // Port 443 is left out of the address and other ports stay in. A dot at the end of the host name
  // is dropped. An entry that isn't allowed, or that forwards to another port than ours, counts as
  // not turned on, even when a second entry beside it is ours.
  struct Case {
    std::vector<std::pair<std::string, std::string>> entries;
    std::string url, msg;
  } cases[] = {
      {{entry("h.ts.net:443", true, ours)}, "https://h.ts.net/", ""},
      {{entry("h.ts.net:8443", true, ours)}, "https://h.ts.net:8443/", ""},
      {{entry("h.ts.net.:443", true, ours)}, "https://h.ts.net/", ""},
      {{entry("h.ts.net:443", false, ours)}, "", "Tailscale Funnel isn't turned on for the quote page yet."},
      {{entry("h.ts.net:443", true, ours + 1), entry("h.ts.net:10000", true, ours)}, "https://h.ts.net:10000/", ""},
      {{entry("h.ts.net:443", true, ours + 1)}, "", "Tailscale Funnel isn't turned on for the quote page yet."},
  };
  for (const auto& c : cases) {
    script(c.entries);
    Answer a = admin(p, R"({"action":"check"})");
    ASSERT_EQ(a.status, 200) << a.body;
    json::Value st = json::parse(a.body).value()["status"];
    EXPECT_EQ(st["funnelUrl"].str(), c.url) << c.entries[0].first;
    EXPECT_EQ(st["base"].str(), c.url) << "links on without an own address";
    EXPECT_EQ(st["funnelMsg"].str(), c.msg);
    EXPECT_TRUE(st["tailscale"].asBool());
  }
  // Off turns off the entry that forwards to us, on its own port, and nothing else.
  script({entry("h.ts.net:443", true, ours + 1), entry("h.ts.net:8443", true, ours)});
  // Clears the runs of the checks above, so the log holds only what "off" does.
  std::filesystem::remove(root_ / "ts-args");
  ASSERT_EQ(admin(p, R"({"action":"off"})").status, 200);
  // The status is read first to learn which port is ours, here 8443, then that one is turned off
  // and the status is read again. The entry on 443 belongs to something else and must not appear.
  EXPECT_EQ(tsArgs(), "funnel status --json\nfunnel --https=8443 off\nfunnel status --json\n");
  EXPECT_EQ(status(p)["base"].str(), "");

  // Turning on where the network doesn't allow Funnel yet: the message and the login link.
  writeFile(root_ / "ts-status.json", "{}");
  writeFile(root_ / "ts-on.txt", "Funnel is not enabled on your tailnet.\nTo enable, visit:\n\n"
                                 "  https://login.tailscale.com/f/funnel?node=n1<b>\n");
  std::filesystem::remove(root_ / "ts-args");
  Answer on = admin(p, R"({"action":"on"})");
  ASSERT_EQ(on.status, 200) << on.body;
  json::Value got = json::parse(on.body).value();
  EXPECT_EQ(got["msg"].str(),
            "Your Tailscale network has to allow Funnel first. Open the link, click Enable, then click Turn on again.");
  // The link ends before the "<", so markup after it in the printed text isn't taken along.
  EXPECT_EQ(got["enableLink"].str(), "https://login.tailscale.com/f/funnel?node=n1");
  // Only the start is compared; what is run after the attempt is left open.
  EXPECT_TRUE(tsArgs().starts_with("funnel --bg http://127.0.0.1:" + std::to_string(ours) + "\n")) << tsArgs();
  // With nothing printed there is no link to offer, so the general message is expected.
  writeFile(root_ / "ts-on.txt", "");
  EXPECT_EQ(json::parse(admin(p, R"({"action":"on"})").body).value()["msg"].str(), "Tailscale didn't turn Funnel on.");
}

// No settings are written by this test, so the links are off from the start. Saving an unrelated
// switch must not run the tool either.
TEST_F(QuotePage, LinksOffWithoutAnAddressNeverRunTailscale) {
  auto& p = start();
  writeFile(root_ / "ts-status.json", "{}");
  EXPECT_FALSE(status(p)["on"].asBool());
  ASSERT_EQ(admin(p, R"({"action":"notify","notify":false})").status, 200);
  // Gives background work a moment to run the tool, if it was going to, before the log is checked.
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(tsArgs(), "");
  EXPECT_NE(fieldJson().find("\"noNotify\": true"), std::string::npos) << fieldJson();
  ASSERT_EQ(admin(p, R"({"action":"notify","notify":true})").status, 200);
  // The default isn't written down: turning the notice on again takes the member out and doesn't
  // set it to false.
  EXPECT_EQ(fieldJson().find("noNotify"), std::string::npos) << fieldJson();
}

// The quote page's port is taken on purpose. The rest of the program has to start all the same,
// and the address can be set and tested through a small https server that plays the far side of
// the tunnel.
TEST_F(QuotePage, AdminChecksTheAddressAndTestsItAndTheBaseReachesTheMailStatus) {
  // Something else holds the quote page port.
  config("");
  // Found here and not in start, since the port has to be known and taken before the program runs.
  int offset = tessary::testing::freePortAbove(testing::FieldProgram::kBasePort, 10) - testing::FieldProgram::kBasePort;
  int taken = testing::FieldProgram::kBasePort + offset + 5;
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(taken));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Bound and listening until the end of the test, so the program can't open the port at any time.
  ASSERT_EQ(::listen(fd, 4), 0);

  // The other side of the tunnel: an https page that is ours (/good/) and one that isn't.
  auto ca = mail::testing::makeTestCA(root_, "tunnel-");
  auto certs = std::make_shared<web::CertStore>();
  ASSERT_TRUE(certs->set({web::CertKey{.certPem = ca.certPem, .keyPem = ca.keyPem}}));
  // Only /good/healthz gives the text the program looks for. Any other path answers like a foreign
  // site.
  web::Server tunnel([](web::ResponseWriter& w, web::Request& r) {
    bool ours = r.path == "/good/healthz";
    w.writeHeader(ours ? 200 : 404);
    (void)w.write(ours ? "ok wrv-quotes" : "<html>Some other page</html>");
  });
  // Port 0 lets the system choose a free one, which is then read back for base.
  auto id = tunnel.listenTls("127.0.0.1:0", certs);
  ASSERT_TRUE(id);
  ASSERT_TRUE(tunnel.serve(*id));
  std::string base = "https://127.0.0.1:" + std::to_string(tunnel.port(*id));

  // Not made with start, because it needs the offset found above and the test authority's
  // certificate.
  programs_.push_back(std::make_unique<testing::FieldProgram>(
      FIELD_PROGRAM, root_, offset, std::vector<std::string>{"--background"},
      std::vector<std::string>{"PATH=" + (root_ / "bin").string() + ":/usr/bin:/bin",
                               "TESSARY_TEST_CA=" + ca.caFile.string()}));
  auto& p = *programs_.back();
  // Readiness doesn't depend on the quote page's port.
  ASSERT_TRUE(p.waitReady());
  json::Value st = status(p);
  EXPECT_FALSE(st["listening"].asBool());
  EXPECT_EQ(st["listenErr"].str(),
            "Port " + std::to_string(taken) + " is in use by another program, so the quote page can't start.");

  std::string before = fieldJson();
  for (const std::string& url : {std::string("http://quotes.shop.test/"), std::string("https://a.bc"),
                                 std::string("https://a.b/c\"d"), std::string("https://a.b/c d"),
                                 std::string("https://a.b/<c>")}) {
    // Encoded as JSON rather than pasted into a string, since one of the addresses contains a
    // quote mark.
    json::Value body = json::Value::newObject();
    body.set("action", "on");
    body.set("url", url);
    Answer a = admin(p, json::encode(body));
    EXPECT_EQ(a.status, 400) << url;
    EXPECT_EQ(a.body, "{\"error\":\"The public address has to start with https://\"}\n") << url;
  }
  // The file is compared as a whole: a refused address must not switch the links on either.
  EXPECT_EQ(fieldJson(), before) << "nothing saved";
  EXPECT_EQ(admin(p, R"({"action":"test"})").body, "{\"error\":\"Customer quote links aren't on yet.\"}\n");
  EXPECT_EQ(admin(p, R"({"action":"dance"})").status, 400);
  EXPECT_EQ(admin(p, "not json").body, "{\"error\":\"unknown action\"}\n");
  // The route takes POST only. The next call has the right method and header but a foreign host
  // name, and gets 403.
  EXPECT_EQ(http(p.port(), {.target = "/admin/api/quotelinks"}).status, 405);
  EXPECT_EQ(http(p.port(), {.method = "POST", .target = "/admin/api/quotelinks", .host = "shop.test",
                            .headers = {{"X-WDL", "1"}}, .body = R"({"action":"check"})"})
                .status,
            403);

  // The blanks around the address are there to be trimmed; the stored one is checked without them
  // below.
  Answer on = admin(p, R"({"action":"on","url":"  )" + base + R"(/good/ "})");
  ASSERT_EQ(on.status, 200) << on.body;
  EXPECT_EQ(json::parse(on.body).value()["status"]["base"].str(), base + "/good/") << "even while not listening";
  EXPECT_NE(fieldJson().find("\"url\": \"" + base + "/good/\""), std::string::npos) << fieldJson();
  Answer works = admin(p, R"({"action":"test"})");
  // The test asks for healthz under the address, so it works although the program's own page port
  // is taken.
  EXPECT_EQ(json::parse(works.body).value()["msg"].str(), "Working - " + base + "/good/ answers.") << works.body;
  // The address is well formed and is saved. Only the test finds out that something else answers
  // there, and reports the HTTP status it got.
  ASSERT_EQ(admin(p, R"({"action":"on","url":")" + base + R"(/other/"})").status, 200);
  Answer other = admin(p, R"({"action":"test"})");
  EXPECT_EQ(other.status, 502);
  EXPECT_EQ(other.body,
            "{\"error\":\"The public address answered, but not with the quote page (HTTP 404).\"}\n");
  ::close(fd);
}

}  // namespace
}  // namespace tessary::field
