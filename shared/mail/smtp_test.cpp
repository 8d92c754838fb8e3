// The SMTP client against real peers on loopback: Debian's aiosmtpd with TLS from a test CA
// (STARTTLS and implicit), PLAIN, LOGIN and an XOAUTH2 handler of the test's own, every message
// read back with Python's email parser; and a small scripted peer for what a good server never
// does (no STARTTLS, 502 to EHLO, an odd LOGIN question, a stall).

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

#include "shared/core/base64.h"
#include "shared/json/json.h"
#include "shared/mail/send.h"
#include "shared/mail/testpeer.h"
#include "shared/mail/testsupport.h"
#include "shared/web/server.h"
#include "tests/support/child.h"
#include "tests/support/env.h"
#include "tests/support/files.h"
#include "tests/support/http.h"
#include "tests/support/tempdir.h"

namespace tessary::mail {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tessary::testing::readFile;

using tessary::mail::testing::Peer;
using tessary::mail::testing::waitForFile;

// Each test gets its own directory, two certificate authorities and fresh hooks. A peer runs on
// loopback, route leads the client to it, and the test then compares what the client reports with
// what the peer recorded.
class SmtpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ca_ = tessary::mail::testing::makeTestCA(tmp_.path());
    // A second authority that route never trusts, for a peer whose certificate must be refused.
    other_ = tessary::mail::testing::makeTestCA(tmp_.path(), "other-");
    setHooks({.companyName = [] { return std::string("Lock & Key Shop"); },
              .accessToken = [this](const Settings&) -> Result<std::string> { return token_; }});
  }
  // Transport and hooks belong to the process and hold lambdas that point at this fixture. Left in
  // place, they would reach into a destroyed object in the next test.
  void TearDown() override {
    setTransport(std::nullopt);
    setHooks({});
  }
  // Every dial goes to port on 127.0.0.1, whatever the settings name; the addresses asked for
  // are kept.
  void route(int port, std::chrono::milliseconds session = 20s) {
    // Only the dial is redirected. The client still checks the certificate against the host in the
    // settings, so a wrong name fails here as it would outside. The trusted roots are those of ca_
    // alone.
    setTransport(Transport{.dial =
                               [this, port](const std::string& addr, std::chrono::milliseconds limit) {
                                 dialed_.push_back(addr);
                                 return dialTcp("127.0.0.1:" + std::to_string(port), limit);
                               },
                           .caFile = ca_.caFile.string(),
                           .sessionLimit = session});
  }
  // The user, password and token given to the peer match passwordSettings and the initial token_,
  // so a login works unless a test changes one of them.
  Peer aiosmtpd(const std::string& name, const std::string& tls, const std::string& mechs) {
    return Peer(PEERS_SCRIPT, tmp_ / name, {"aiosmtpd", "--cert", ca_.certFile.string(), "--key", ca_.keyFile.string(),
                              "--tls", tls, "--mechs", mechs, "--user", "office@shop.test", "--password",
                              "app-pass-1", "--token", "TOKEN-abc"});
  }
  // dir is needed when one test or several use the same script, so that each run keeps its records
  // in a directory of its own.
  Peer scripted(const std::string& script, const tessary::mail::testing::TestCA& cert, std::string dir = "") {
    return Peer(
        PEERS_SCRIPT, tmp_ / (dir.empty() ? script : dir),
        {"scripted", "--script", script, "--cert", cert.certFile.string(), "--key", cert.keyFile.string()});
  }

  tessary::testing::TempDir tmp_;
  tessary::mail::testing::TestCA ca_, other_;
  std::vector<std::string> dialed_;
  std::string token_ = "TOKEN-abc";
};

// A complete set that signs in at either kind of peer. The office copy carries a display name and
// outer blanks on purpose: tests expect the bare address among the recipients.
Settings passwordSettings(int64_t port) {
  return {.host = "localhost",
          .port = port,
          .user = "office@shop.test",
          .pass = "app-pass-1",
          .bcc = " Office Copy <copy@shop.test> "};
}

// Data that doesn't decode gives "?", so the comparison fails with a visible value and not with an
// empty one that could match.
std::string decoded(const json::Value& node) { return codec::base64Decode(node["data"].str()).value_or("?"); }

// Flattens the MIME tree into one line per part, two blanks deeper per level, so that a test can
// compare nesting and order at once. A multipart/mixed with one text gives "multipart/mixed", "
// text/plain".
std::vector<std::string> shape(const json::Value& node) {
  std::vector<std::string> out{node["type"].str()};
  if (node.find("parts") != nullptr) {
    for (const auto& p : node["parts"].array()) {
      for (auto& s : shape(p)) out.push_back("  " + s);
    }
  }
  return out;
}

// The first header with exactly this spelling, or empty when there is none.
std::string header(const json::Value& msg, const std::string& name) {
  for (const auto& h : msg["headers"].array()) {
    if (h.at(0).str() == name) return h.at(1).str();
  }
  return "";
}

// A server that hangs up at any stage of the dialogue fails the send; the program goes on (the
// start-up every program makes, its web server, keeps a write to a closed connection from ending
// it).
TEST_F(SmtpTest, PeerHangingUpAtEachStageFailsTheSendOnly) {
  // Nothing ever contacts this server; it is started for its effect on the process. Without it, a
  // write to the closed connection could end the test program.
  web::Server started([](web::ResponseWriter&, web::Request&) {});
  const std::string body(4 << 20, 'x');  // more than the connection holds, so writes meet the reset
  // One peer per stage, each with a script of its own, such as "hangupEHLO", that breaks off at
  // that point.
  for (const char* stage : {"EHLO", "AUTH", "MAIL", "RCPT", "DATA", "BODY"}) {
    SCOPED_TRACE(stage);
    Peer peer = scripted(std::string("hangup") + stage, ca_);
    ASSERT_GT(peer.port(), 0);
    route(peer.port());
    auto st = sendMailAlt(passwordSettings(465), {"ann@cust.test"}, "S", body, "", {});
    // Only the failure is checked, not its text, since the client may notice the hang-up while
    // writing or while reading.
    EXPECT_FALSE(st);
  }
}

// A wrong app password is the server's refusal, said at once, with either mechanism.
TEST_F(SmtpTest, WrongPasswordIsTheServersRefusal) {
  // Each peer offers a single mechanism, which forces deliver into plainAuth in the first round
  // and loginAuth in the second.
  for (const char* mechs : {"PLAIN", "LOGIN"}) {
    Peer peer = aiosmtpd(std::string("wrongpass") + mechs, "starttls", mechs);
    ASSERT_GT(peer.port(), 0);
    route(peer.port());
    Settings ms = passwordSettings(587);
    ms.pass = "not-the-password";
    auto st = sendMailAlt(ms, {"ann@cust.test"}, "Invoice 1042", "Hello\n", "", {});
    ASSERT_FALSE(st) << mechs;
    EXPECT_NE(st.error().message().find("The mail server didn't accept the email address / password."), std::string::npos)
        << mechs << ": " << st.error().message();
  }
}

// The plainest message through the STARTTLS path, checked from the address dialled to the decoded
// body.
TEST_F(SmtpTest, StartTlsWithPlainTextOnlyMessage) {
  Peer peer = aiosmtpd("starttls", "starttls", "PLAIN,LOGIN");
  ASSERT_GT(peer.port(), 0);
  route(peer.port());
  Settings ms = passwordSettings(587);
  ms.from = " Front Desk <desk@shop.test> ";  // only the bare address is used
  auto st = sendMailAlt(ms, {"Ann Lee <ann@cust.test>", "bob@cust.test"}, "Invoice 1042",
                        "Hello Ann,\nyour invoice is attached.\n", "", {});
  ASSERT_TRUE(st) << st.error().message();
  // The address asked for comes from the settings, though route led the connection to the peer's
  // own port.
  EXPECT_EQ(dialed_, std::vector<std::string>{"localhost:587"});
  json::Value m = peer.message(1);
  ASSERT_TRUE(m.isObject());
  EXPECT_TRUE(m["tls"].asBool());
  EXPECT_EQ(m["mechanism"].str(), "PLAIN") << "offered LOGIN and PLAIN";
  EXPECT_EQ(m["login"].str(), "office@shop.test");
  EXPECT_EQ(m["password"].str(), "app-pass-1");
  EXPECT_EQ(m["mail_from"].str(), "desk@shop.test");
  // Recipients in order, the office copy last and bare.
  std::vector<std::string> rcpts;
  for (const auto& r : m["rcpt_tos"].array()) rcpts.push_back(r.str());
  EXPECT_EQ(rcpts, (std::vector<std::string>{"ann@cust.test", "bob@cust.test", "copy@shop.test"}));
  std::vector<std::string> names;
  for (const auto& h : m["headers"].array()) names.push_back(h.at(0).str());
  // Compared as a whole list, so an added, missing or reordered header fails the test. The office
  // copy therefore can't have a Bcc header.
  EXPECT_EQ(names, (std::vector<std::string>{"From", "To", "Subject", "Date", "Message-ID", "MIME-Version",
                                             "Content-Type"}));
  EXPECT_EQ(header(m, "From"), "Lock & Key Shop <desk@shop.test>");
  EXPECT_EQ(header(m, "To"), "ann@cust.test, bob@cust.test");
  std::string raw = codec::base64Decode(m["raw"].str()).value_or("");
  EXPECT_EQ(raw.find("copy@shop.test"), std::string::npos) << "the office copy is in no header";
  EXPECT_EQ(m["defects"].size(), 0u);
  // Even a message without attachments has the outer multipart/mixed.
  EXPECT_EQ(shape(m["tree"]), (std::vector<std::string>{"multipart/mixed", "  text/plain"}));
  // The text went in with bare line feeds and comes out with CRLF, as mail needs.
  EXPECT_EQ(decoded(m["tree"]["parts"].at(0)), "Hello Ann,\r\nyour invoice is attached.\r\n");
}

// Covers the other path: TLS from the first byte, LOGIN because the peer offers nothing else, and
// a message with both text and HTML.
TEST_F(SmtpTest, ImplicitTlsLoginOnlyPeerGetsLoginAndAlternative) {
  Peer peer = aiosmtpd("implicit", "implicit", "LOGIN");
  ASSERT_GT(peer.port(), 0);
  route(peer.port());
  Settings ms = passwordSettings(465);
  // A numeric host makes the client match the certificate's IP entry, where the other tests have
  // it match the name.
  ms.host = "127.0.0.1";
  ms.fromName = "Front Desk";
  std::string html = "<p>Hello</p>\n<p>Bye</p>\r\n";
  auto st = sendMailAlt(ms, {"ann@cust.test"}, "Quote", "Line 1\nLine 2", html,
                        {{.name = "logo.png", .type = "image/png", .data = "PNGDATA", .cid = ""}});
  ASSERT_TRUE(st) << st.error().message();
  json::Value m = peer.message(1);
  ASSERT_TRUE(m.isObject());
  EXPECT_EQ(m["mechanism"].str(), "LOGIN");
  EXPECT_EQ(m["login"].str(), "office@shop.test");
  EXPECT_EQ(header(m, "From"), "Front Desk <office@shop.test>");
  EXPECT_EQ(shape(m["tree"]), (std::vector<std::string>{"multipart/mixed", "  multipart/alternative",
                                                        "    text/plain", "    text/html", "  image/png"}));
  const json::Value& alt = m["tree"]["parts"].at(0);
  EXPECT_TRUE(alt["params"]["boundary"].str().starts_with("wrv-alt-"));
  // Only the line ends inside the text change; none is added after the last line.
  EXPECT_EQ(decoded(alt["parts"].at(0)), "Line 1\r\nLine 2");
  EXPECT_EQ(decoded(alt["parts"].at(1)), html) << "HTML line ends stay as given";
  // The picture has an empty cid, so the HTML can't refer to it and it is sent as an ordinary
  // attachment.
  EXPECT_EQ(m["tree"]["parts"].at(1)["disposition"].str(), "attachment");
  // Base64 lines are 76 characters at most.
  std::string raw = codec::base64Decode(m["raw"].str()).value_or("");
  // Walks the raw message line by line, measuring without the line end. The assertion inside also
  // requires that the text ends in CRLF, with no unfinished last line.
  size_t at = 0, longest = 0;
  while (at < raw.size()) {
    size_t e = raw.find("\r\n", at);
    ASSERT_NE(e, std::string::npos);
    // These headers aren't encoded data and may be longer, so they stay out of the measure.
    if (raw.compare(at, 8, "Subject:") != 0 && raw.compare(at, 5, "From:") != 0 &&
        raw.compare(at, 3, "To:") != 0 && raw.compare(at, 8, "Content-") != 0)
      longest = std::max(longest, e - at);
    at = e + 2;
  }
  EXPECT_LE(longest, 76u);
}

// An office copy that isn't an address is left out without a word, and with no display name and
// no company name the sender is named "Your Company Name".
TEST_F(SmtpTest, NoAddressNoCopyAndNoNameTheStandardName) {
  Peer peer = aiosmtpd("noname", "starttls", "PLAIN");
  ASSERT_GT(peer.port(), 0);
  route(peer.port());
  // This replaces the whole set of hooks, the token hook included, which a password login doesn't
  // need. The name is a blank, not empty, so it must be trimmed before it counts as missing.
  setHooks({.companyName = [] { return std::string(" "); }});
  Settings ms = passwordSettings(587);
  ms.bcc = " office ";
  ms.fromName = "  ";
  auto st = sendMailAlt(ms, {"ann@cust.test"}, "S", "T", "", {});
  ASSERT_TRUE(st) << st.error().message();
  json::Value m = peer.message(1);
  ASSERT_TRUE(m.isObject());
  std::vector<std::string> rcpts;
  for (const auto& r : m["rcpt_tos"].array()) rcpts.push_back(r.str());
  // One recipient only: the word "office" was dropped and the send still succeeded.
  EXPECT_EQ(rcpts, std::vector<std::string>{"ann@cust.test"});
  EXPECT_EQ(header(m, "From"), "Your Company Name <office@shop.test>");
}

// Microsoft sign-in with an empty user, so msAccount, trimmed, has to serve both as the login name
// and as the sender. The accented texts check the header encoding by reading it back.
TEST_F(SmtpTest, XOAuth2RelatedTreeAndEncodedNames) {
  Peer peer = aiosmtpd("xoauth2", "starttls", "XOAUTH2");
  ASSERT_GT(peer.port(), 0);
  route(peer.port());
  Settings ms{.host = "localhost",
              .user = "",
              .auth = "ms",
              .msClient = "c",
              .msRefresh = "r",
              .msAccount = " me@shop.test "};
  ms.fromName = "Serrurerie Émile";
  std::string pdf = "%PDF-1.4 fake";
  std::string subject = "Facture n° 12 – réglée ✓ pour la société Émile et fils, avec un sujet assez long";
  // Two pictures have a cid that the HTML uses and the PDF has none. The PDF stands between them
  // in the list, so the tree below shows that parts are grouped by cid and not by position.
  auto st = sendMailAlt(ms, {"ann@cust.test"}, subject, "Text", "<img src=\"cid:logo\"><img src=\"cid:sig\">",
                        {{.name = "logo.png", .type = "image/png", .data = "L", .cid = "logo"},
                         {.name = "Reçu/été.pdf", .type = "application/pdf", .data = pdf},
                         {.name = "sig.jpg", .type = "image/jpeg", .data = "S", .cid = "sig"}});
  ASSERT_TRUE(st) << st.error().message();
  json::Value m = peer.message(1);
  ASSERT_TRUE(m.isObject());
  // The literal is split before "auth", because "\x01a" would be read as one escape.
  EXPECT_EQ(m["xoauth2"].str(), std::string("user=me@shop.test\x01"
                                            "auth=Bearer TOKEN-abc\x01\x01"));
  EXPECT_EQ(header(m, "Subject"), subject);
  EXPECT_EQ(header(m, "From"), "Serrurerie Émile <me@shop.test>");
  EXPECT_EQ(shape(m["tree"]),
            (std::vector<std::string>{"multipart/mixed", "  multipart/related", "    multipart/alternative",
                                      "      text/plain", "      text/html", "    image/png",
                                      "    image/jpeg", "  application/pdf"}));
  const json::Value& rel = m["tree"]["parts"].at(0);
  EXPECT_EQ(rel["params"]["type"].str(), "multipart/alternative");
  EXPECT_EQ(rel["parts"].at(1)["cid"].str(), "<logo>");
  EXPECT_EQ(rel["parts"].at(1)["disposition"].str(), "inline");
  EXPECT_EQ(rel["parts"].at(2)["cid"].str(), "<sig>");
  const json::Value& att = m["tree"]["parts"].at(1);
  // The slash in the name becomes an underscore, as a file name mustn't carry a path, while the
  // accents stay.
  EXPECT_EQ(att["filename"].str(), "Reçu_été.pdf");
  // The name in the RFC 2231 form, not encoded words inside quotes; plain names stay quoted.
  EXPECT_EQ(att["rawDisposition"].str(), "attachment; filename*=utf-8''Re%C3%A7u_%C3%A9t%C3%A9.pdf");
  EXPECT_EQ(rel["parts"].at(1)["rawDisposition"].str(), "inline; filename=\"logo.png\"");
  EXPECT_EQ(m["defects"].size(), 0u);
  // The message's id is on the sender's own domain.
  EXPECT_TRUE(header(m, "Message-ID").ends_with("@shop.test>")) << header(m, "Message-ID");
  EXPECT_EQ(decoded(att), pdf);
}

TEST_F(SmtpTest, XOAuth2RefusedTokenGivesTheMicrosoftAdvice) {
  Peer peer = aiosmtpd("xoauth2bad", "starttls", "XOAUTH2");
  ASSERT_GT(peer.port(), 0);
  route(peer.port());
  // The peer still expects the token it was started with, so this one is refused though the hook
  // reports success.
  token_ = "stale";
  Settings ms{
      .host = "localhost", .auth = "ms", .msClient = "c", .msRefresh = "r", .msAccount = "me@shop.test"};
  auto st = sendMailAlt(ms, {"ann@cust.test"}, "S", "T", "", {});
  ASSERT_FALSE(st);
  // The advice names the account, which shows that the settings reach the text along with the
  // server's answer.
  EXPECT_TRUE(
      st.error().message().starts_with("Microsoft sign-in worked, but the mail server refused it. Check that "
                                       "Authenticated SMTP is turned on for me@shop.test"))
      << st.error().message();
}

// Runs one send against each scripted peer and compares the outcome and the exact sequence of the
// client's commands, so that a step too many shows up as well as one missing.
TEST_F(SmtpTest, ScriptedPeers) {
  struct Case {
    const char* script;
    int64_t port;
    bool otherCA;
    const char* starts;              // nullptr: sent
    std::vector<std::string> sent;   // the client's lines, by their first word
    std::string host = "localhost";  // the name the certificate must hold
  };
  // RCPT appears twice because the office copy follows the one customer. The two certificate cases
  // expect no command at all: on 465 the handshake comes before the first line. The odd question
  // is answered with "*", which cancels the login.
  const Case cases[] = {
      {"nostarttls",
       25,
       false,
       "That mail server doesn't offer a secure connection on port 25. Try port 587 or 465.",
       {"EHLO"}},
      {"ehlo502", 465, false, nullptr, {"EHLO", "HELO", "AUTH", "MAIL", "RCPT", "RCPT", "DATA", "QUIT"}},
      {"oddlogin",
       465,
       false,
       "The email didn't send: unexpected question from the mail server: \"verification code:\"",
       {"EHLO", "AUTH", "*"}},
      {"ehlo502", 465, true, "The email didn't send: tls: failed to verify certificate", {}},
      {"ehlo502", 465, false, "The email didn't send: tls: failed to verify certificate", {}, "other.test"},
      {"rejectdata",
       465,
       false,
       "The email didn't send: 554 5.7.1 Message rejected",
       {"EHLO", "AUTH", "MAIL", "RCPT", "RCPT", "DATA"}},
      {"dropdata",
       465,
       false,
       "The email didn't send: read tcp localhost:465: the mail server closed the connection",
       {"EHLO", "AUTH", "MAIL", "RCPT", "RCPT", "DATA"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.script) + (c.otherCA ? " (unknown CA) " : " ") + c.host);
    // The script "ehlo502" runs three times in this table, so the suffixes "-other" and "-name"
    // keep the directories apart.
    std::string dir =
        std::string(c.script) + (c.otherCA ? "-other" : "") + (c.host != "localhost" ? "-name" : "");
    Peer peer = scripted(c.script, c.otherCA ? other_ : ca_, dir);
    ASSERT_GT(peer.port(), 0);
    route(peer.port());
    Settings ms = passwordSettings(c.port);
    ms.host = c.host;
    auto st = sendMailAlt(ms, {"ann@cust.test"}, "S", "T", "", {});
    if (c.starts == nullptr) {
      EXPECT_TRUE(st) << st.error().message();
    } else {
      ASSERT_FALSE(st);
      EXPECT_TRUE(st.error().message().starts_with(c.starts)) << st.error().message();
    }
    std::vector<std::string> words;
    for (const auto& l : peer.lines(1)) {
      // A line without a blank, such as "*", is kept whole, because find then returns npos.
      if (!l.starts_with("!")) words.push_back(l.substr(0, l.find(' ')));
    }
    EXPECT_EQ(words, c.sent);
    if (c.starts == nullptr) {
      // Index 2, since EHLO and HELO come first. The length is given because the text holds zero
      // bytes: 1 + 16 for the user, then 1 + 10 for the password, make 28.
      EXPECT_EQ(peer.lines(1).at(2),
                "AUTH PLAIN " + codec::base64Encode(std::string("\0office@shop.test\0app-pass-1", 28)));
    }
  }
}

// The token is asked for late, after the greeting and the hello, so the peer does see a
// connection. The hook's sentence must reach the user with no advice put around it.
TEST_F(SmtpTest, MicrosoftTokenErrorEndsTheSendUnchanged) {
  Peer peer = scripted("ehlo502", ca_, "ehlo502-token");
  ASSERT_GT(peer.port(), 0);
  route(peer.port());
  const std::string why =
      "Not signed in to Microsoft yet - on the Setup page (Email for invoices) click Sign in with "
      "Microsoft.";
  setHooks({.accessToken = [&](const Settings&) -> Result<std::string> { return failMsg(why); }});
  Settings ms{.host = "localhost",
              .port = 465,
              .auth = "ms",
              .msClient = "c",
              .msRefresh = "r",
              .msAccount = "m@x.co"};
  auto st = sendMailAlt(ms, {"ann@cust.test"}, "S", "T", "", {});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), why);
  // The session stops before AUTH, and HELO is there only because this peer refuses EHLO.
  EXPECT_EQ(peer.lines(1), (std::vector<std::string>{"EHLO localhost", "HELO localhost"}))
      << "no AUTH, no MAIL";
}

TEST_F(SmtpTest, StallGivesTheUnreachableAdvice) {
  Peer peer = scripted("stall", ca_);
  ASSERT_GT(peer.port(), 0);
  // The short session limit makes the stall end after about 300 ms. It runs from the moment the
  // connection is made, and the connect limit stays as it was.
  route(peer.port(), 300ms);
  auto st = sendMailAlt(passwordSettings(587), {"ann@cust.test"}, "S", "T", "", {});
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().message().starts_with("The office PC couldn't reach the mail server"))
      << st.error().message();
  // The advice must keep the cause, here the "i/o timeout" that the client's wait reported.
  EXPECT_NE(st.error().message().find("timeout"), std::string::npos);
}

TEST_F(SmtpTest, AddressesAndSettingsDecideBeforeAnyConnection) {
  struct Case {
    Settings ms;
    std::vector<std::string> to;
    std::string subject;
    const char* starts;
    std::vector<std::string> dialed;
  };
  // Port 0 is the unset value, so the cases built on it expect 587 in the dialled address.
  Settings good = passwordSettings(0);
  Settings crBcc = good;
  crBcc.bcc = "copy@shop.test\r\nX: y";
  Settings crFrom = good;
  // A carriage return alone, without a line feed, has to be caught as well.
  crFrom.from = "office@shop.test\rRCPT TO:<x@evil.test>";
  Settings bracket = good;
  // The closing bracket is missing, so no bare address can be taken out, and the leftover "<"
  // stops the send.
  bracket.from = "Shop <office@shop.test";
  Settings named = good;
  named.from = " Front Desk <desk@shop.test> ";
  Settings v6 = good;
  // An address with colons has to be dialled in brackets, as "[::1]:465".
  v6.host = "::1";
  v6.port = 465;
  Settings off = good;
  off.pass = "";
  const Case cases[] = {
      {good, {"ann@cust.test\r"}, "S", "The office PC couldn't reach", {"localhost:587"}},  // trimmed: fine
      {good, {"ann@cust.test\rRCPT TO:<x@evil.test>"}, "S", "An email address holds a line break", {}},
      {good, {"ann@cust.test"}, "Hi\r\nBcc: x@evil.test", "The subject holds a line break", {}},
      {crBcc, {"ann@cust.test"}, "S", "The office copy address holds a line break", {}},
      {crFrom, {"ann@cust.test"}, "S", "The sender address holds a line break", {}},
      {good, {"word"}, "S", "\"word\" isn't an email address.", {}},
      {off, {"ann@cust.test"}, "S", "Email isn't set up on the office PC yet", {}},
      {bracket, {"ann@cust.test"}, "S", "The sender address isn't an email address", {}},
      {named, {"ann@cust.test"}, "S", "The office PC couldn't reach", {"localhost:587"}},
      {v6, {"ann@cust.test"}, "S", "The office PC couldn't reach", {"[::1]:465"}},
  };
  for (const auto& c : cases) {
    // The list belongs to the fixture and would otherwise still hold the addresses of the cases
    // before.
    dialed_.clear();
    setTransport(Transport{.dial = [this](const std::string& addr, std::chrono::milliseconds) -> Result<int> {
      dialed_.push_back(addr);
      return failMsg("dial tcp " + addr + ": connect: connection refused");
    }});
    auto st = sendMailAlt(c.ms, c.to, c.subject, "T", "", {});
    ASSERT_FALSE(st);
    EXPECT_TRUE(st.error().message().starts_with(c.starts)) << st.error().message();
    EXPECT_EQ(dialed_, c.dialed) << st.error().message();
  }
}

// The advice is chosen by words in the error text, so these words are part of what dialTcp
// promises. Changing them there would lose the advice without a compile error.
TEST(SmtpDial, ErrorTextsCarryTheWordsTheAdviceLooksFor) {
  auto refused = dialTcp("127.0.0.1:" + std::to_string(tessary::testing::closedPort()), 5s);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("refused"), std::string::npos) << refused.error().message();
  // The ending .invalid is reserved and never resolves. A computer without a resolver gets the
  // same words, so the test also passes offline.
  auto unknown = dialTcp("no-such-host.invalid:587", 5s);
  ASSERT_FALSE(unknown);
  EXPECT_NE(unknown.error().message().find("no such host"), std::string::npos) << unknown.error().message();
}

}  // namespace
}  // namespace tessary::mail
