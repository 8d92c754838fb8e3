// The pure parts of mail: addresses, settings rules and their file form, file names, base64
// lines, encoded words, the message's shape and the advice tables.

#include <gtest/gtest.h>

#include "shared/core/base64.h"
#include "shared/core/random.h"
#include "shared/core/utf8.h"
#include "shared/mail/address.h"
#include "shared/mail/advice.h"
#include "shared/mail/mime.h"
#include "shared/mail/send.h"
#include "shared/mail/settings.h"
#include "shared/mail/smtp.h"
#include "tests/support/env.h"
#include "tests/support/tempdir.h"

#include <time.h>

namespace tessary::mail {
namespace {

TEST(ValidEmail, GivesTheBareAddressOfOneMailbox) {
  struct Case {
    const char* in;
    const char* bare;  // nullptr: refused
  };
  // Outer white space is dropped, a trailing CR included, while a CR or LF that remains inside
  // makes the whole input refused, in a quoted display name too.
  const Case cases[] = {
      {"ann@shop.com", "ann@shop.com"},
      {"  ann@shop.com \t", "ann@shop.com"},
      {"Ann Lee <ann@shop.com>", "ann@shop.com"},
      {"\"Lee, Ann\" <ann@shop.com>", "ann@shop.com"},
      {"J. Smith <j@shop.com>", "j@shop.com"},
      {"José <jose@shop.com>", "jose@shop.com"},
      {"<ann@shop.com>", "ann@shop.com"},
      {"first.last+tag@mail.shop.co", "first.last+tag@mail.shop.co"},
      {"ann@localhost", nullptr},  // no dot after the @
      {"ann.lee@localhost", nullptr},
      {"word", nullptr},
      {"", nullptr},
      {"ann@shop.com, bob@shop.com", nullptr},
      {"Ann <ann@shop.com", nullptr},
      {"ann@@shop.com", nullptr},
      {".ann@shop.com", nullptr},
      {"ann@shop..com", nullptr},
      {"ann@shop.com\r\nBcc: x@evil.com", nullptr},
      {"ann@shop.com\r", "ann@shop.com"},  // trimmed away
      {"Ann\n <ann@shop.com>", nullptr},
      {"\"Ann\r\nBcc: x@evil.com\" <ann@shop.com>", nullptr},
      {"ann lee@shop.com", nullptr},
  };
  for (const auto& c : cases) {
    auto got = validEmail(c.in);
    if (c.bare == nullptr) {
      EXPECT_FALSE(got) << c.in << " gave " << got.value_or("");
    } else {
      ASSERT_TRUE(got) << c.in;
      EXPECT_EQ(*got, c.bare) << c.in;
    }
  }
}

TEST(MailSettings, ReadyAndSender) {
  struct Case {
    Settings s;
    bool ready;
    const char* from;
  };
  // In these rows the sender is the trimmed from, else user, else msAccount, the last only when
  // auth is "ms". Readiness needs a host and a sender; password sign-in also needs pass, while
  // "ms" needs msClient and msRefresh instead. The eighth row has a password but no msRefresh, so
  // with auth "ms" it isn't ready.
  const Case cases[] = {
      {{.host = "smtp.x.com", .user = "u@x.com", .pass = "p"}, true, "u@x.com"},
      {{.user = "u@x.com", .pass = "p"}, false, "u@x.com"},
      {{.host = "h", .user = "u@x.com"}, false, "u@x.com"},
      {{.host = "h", .user = " u@x.com ", .pass = "p", .from = "  office@x.com "}, true, "office@x.com"},
      {{.host = "h", .auth = "ms", .msClient = "c", .msRefresh = "r", .msAccount = " Me@x.com"},
       true,
       "Me@x.com"},
      {{.host = "h", .auth = "ms", .msClient = "c", .msRefresh = "r"}, false, ""},
      {{.host = "h",
        .user = "u@x.com",
        .auth = "ms",
        .msClient = "c",
        .msRefresh = "r",
        .msAccount = "m@x.com"},
       true,
       "u@x.com"},
      {{.host = "h", .user = "u@x.com", .pass = "p", .auth = "ms", .msClient = "c"}, false, "u@x.com"},
      {{.host = "h", .pass = "p", .msAccount = "m@x.com"},
       false,
       ""},  // password sign-in: no account fallback
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].s.ready(), cases[i].ready) << i;
    EXPECT_EQ(cases[i].s.fromAddr(), cases[i].from) << i;
  }
}

// Gives each test its own data directories. gtest builds a new fixture object for every test, and
// members are destroyed in reverse order, so env_ goes before the directory tmp_ that its values
// point into.
class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("TESSARY_APPDATA", (tmp_ / "appdata").string());
    env_.set("TESSARY_PROGRAMDATA", (tmp_ / "programdata").string());
  }
  testing::TempDir tmp_;
  testing::ScopedEnv env_;
};

TEST_F(SettingsFile, SecretsSealedMembersInOrderPlainValuesStillRead) {
  Settings s{.host = "smtp.x.com",
             .port = 465,
             .user = "u@x.com",
             .pass = "hunter2-pass",
             .bcc = "copy@x.com",
             .auth = "ms",
             .msClient = "client-id",
             .msRefresh = "REFRESH-TOKEN-1",
             .msAccount = "me@x.com"};
  json::Writer w;
  ASSERT_TRUE(writeSettings(w, s));
  std::string text = w.take();
  EXPECT_EQ(text.find("hunter2-pass"), std::string::npos) << text;
  EXPECT_EQ(text.find("REFRESH-TOKEN-1"), std::string::npos) << text;
  EXPECT_LT(text.find("\"host\""), text.find("\"port\""));
  EXPECT_LT(text.find("\"port\""), text.find("\"user\""));
  EXPECT_LT(text.find("\"bcc\""), text.find("\"auth\""));
  EXPECT_LT(text.find("\"msAccount\""), text.find("\"msRenewed\""));
  // The closing quote matters: without it the search would also match a longer name such as
  // "fromName".
  EXPECT_EQ(text.find("\"from\""), std::string::npos) << "empty members are left out";
  EXPECT_NE(text.find("\"msRenewed\":\"0001-01-01T00:00:00Z\""), std::string::npos) << "always written";
  auto doc = json::parse(text);
  ASSERT_TRUE(doc);
  // The stored form is the base64 of the protected bytes.
  auto blob = codec::base64Decode((*doc)["pass"].str());
  ASSERT_TRUE(blob);
  // The expected value is filled by position, so it follows the declaration order of Settings, and
  // a member added in the middle shifts the ones after it. It spells out kZeroTime, the renewal
  // time that is read back though s never set one.
  EXPECT_EQ(readSettings(*doc), (Settings{s.host, s.port, s.user, s.pass, "", "", s.bcc, s.auth, s.msClient,
                                          "", s.msRefresh, s.msAccount, std::string(kZeroTime), ""}));

  // Values of older files, and ones that don't open, are taken as they stand.
  auto old = json::parse(R"({"host":"h","pass":"plain pass","msRefresh":"VFNQAAAA"})");
  Settings back = readSettings(*old);
  EXPECT_EQ(back.pass, "plain pass");
  EXPECT_EQ(back.msRefresh, "VFNQAAAA");
}

TEST(MailFileName, ReplacesWhatBreaksAHeader) {
  EXPECT_EQ(mailFileName(""), "attachment");
  // Five bytes are replaced, one '_' for each, so the length stays the same: the slash, the
  // backslash, the quote, the CR and 0x01.
  EXPECT_EQ(mailFileName("a/b\\c\"d\re\x01.pdf"), "a_b_c_d_e_.pdf");
  EXPECT_EQ(mailFileName(" keep blanks .pdf "), " keep blanks .pdf ");
  EXPECT_EQ(mailFileName("Façade.pdf"), "Façade.pdf");
}

TEST(Wrap64, LinesOfSeventySixEachEndingWithCrLf) {
  struct Case {
    size_t bytes;
    // Expected line lengths without the CR LF. No bytes still give one empty line, and 114 bytes,
    // 152 characters, end exactly with the second line and no empty one after it.
    std::vector<size_t> lines;
  };
  // 57 bytes make 76 characters; 60 bytes make 80.
  for (const Case& c : {Case{0, {0}}, Case{57, {76}}, Case{60, {76, 4}}, Case{114, {76, 76}}}) {
    std::string w = "X";
    std::string data(c.bytes, '\xab');
    wrap64(w, data);
    ASSERT_EQ(w.front(), 'X');
    std::vector<size_t> got;
    std::string rest = w.substr(1), joined;
    while (!rest.empty()) {
      size_t e = rest.find("\r\n");
      // Without this stop, e + 2 would wrap around from npos to 1, and the loop would go on
      // erasing single characters and recording false lines.
      ASSERT_NE(e, std::string::npos) << "every line ends with CR LF";
      got.push_back(e);
      joined += rest.substr(0, e);
      rest.erase(0, e + 2);
    }
    EXPECT_EQ(got, c.lines) << c.bytes;
    EXPECT_EQ(codec::base64Decode(joined).value_or("?"), data);
  }
}

TEST(QEncode, WordsEndAtCharacterBoundariesWithinSeventyFive) {
  // The samples mix characters of one to four bytes. An é takes six characters encoded, so ten of
  // them, 60 of the 63 available, fill a word; seven three-byte characters take 63 and reach the
  // limit of 75 exactly.
  for (std::string s : {std::string("Überweisung für Rechnung 1234 – bitte prüfen"),
                        std::string(30, 'a') + "é€😀" + std::string(20, 'b') + "ß€",
                        std::string("ééééééééééééééééééééééééééééééééééééééééééééééééé"),
                        std::string("日本語のテキストと🔑の鍵が入った長い件名です。") + "日本語のテキスト"}) {
    std::string enc = qEncode(s);
    std::string decoded;
    size_t pos = 0;
    while (pos < enc.size()) {
      size_t sp = enc.find(' ', pos);
      std::string word = enc.substr(pos, sp == std::string::npos ? std::string::npos : sp - pos);
      pos = sp == std::string::npos ? enc.size() : sp + 1;
      ASSERT_LE(word.size(), 75u) << word;
      ASSERT_TRUE(word.starts_with("=?utf-8?q?") && word.ends_with("?=")) << word;
      std::string bytes;
      std::string body = word.substr(10, word.size() - 12);
      for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '_') {
          bytes += ' ';
        } else if (body[i] == '=') {
          // "=C3" becomes the single byte 0xC3; i += 2 together with the loop's ++i steps over all
          // three characters.
          bytes += static_cast<char>(std::stoi(body.substr(i + 1, 2), nullptr, 16));
          i += 2;
        } else {
          bytes += body[i];
        }
      }
      EXPECT_TRUE(text::validUtf8(bytes)) << "a word holds whole characters: " << word;
      // Words are joined without the blank between them, because a decoder drops white space
      // between adjacent encoded words.
      decoded += bytes;
    }
    EXPECT_EQ(decoded, s);
  }
}

TEST(Compose, RandomValuesFromTheCryptoSourceAndLocalDate) {
  testing::ScopedEnv env;
  // tzset makes the C library read TZ again; without it a zone already loaded could stay in use.
  // The zone is behind UTC, so 09:04:05 UTC must come out as 03:04:05 -0600, since daylight time
  // hasn't started on that day.
  env.set("TZ", "America/Chicago");
  ::tzset();
  FakeClock clock(std::chrono::sys_days(std::chrono::year{2026} / 3 / 2) + std::chrono::hours(9) +
                  std::chrono::minutes(4) + std::chrono::seconds(5));
  ScopedClock useClock(clock);
  // The fake source hands out 00, 01, 02 and so on, which makes the order of compose's draws
  // visible: 12 bytes for the mixed boundary (00 to 0b), 12 for alt (0c to 17), 12 for rel (18 to
  // 23), then 16 for the Message-ID (24 to 33). Moving or dropping a draw changes the values
  // expected here.
  crypto::FakeRandom random(0);
  crypto::ScopedRandomSource useRandom(random);
  // The CR LF in the name folds to one blank and its quotes are escaped, so the Bcc text stays
  // inside the quoted display name and starts no header of its own. HTML together with a cid file
  // brings in all three multipart levels.
  auto msg = compose({.fromName = "Shop \"Main\"\r\nBcc: x@evil.test",
                      .fromAddr = "a@shop.test",
                      .to = {"b@c.test"},
                      .subject = "Hi",
                      .body = "x",
                      .html = "<b>x</b>",
                      .files = {{.name = "p.png", .type = "image/png", .data = "P", .cid = "p"}}});
  ASSERT_TRUE(msg);
  EXPECT_TRUE(
      msg->starts_with("From: \"Shop \\\"Main\\\" Bcc: x@evil.test\" <a@shop.test>\r\nTo: b@c.test\r\n"
                       "Subject: Hi\r\nDate: Mon, 02 Mar 2026 03:04:05 -0600\r\n"
                       "Message-ID: <2425262728292a2b2c2d2e2f30313233@shop.test>\r\n"
                       "MIME-Version: 1.0\r\n"
                       "Content-Type: multipart/mixed; boundary=\"wrv-000102030405060708090a0b\"\r\n\r\n"))
      << *msg;
  EXPECT_NE(msg->find("boundary=\"wrv-alt-0c0d0e0f1011121314151617\""), std::string::npos);
  EXPECT_NE(msg->find("boundary=\"wrv-rel-18191a1b1c1d1e1f20212223\""), std::string::npos);
  EXPECT_TRUE(msg->ends_with("--wrv-000102030405060708090a0b--\r\n"));
}

TEST(Compose, ContentIdWithoutHtmlIsAnOrdinaryAttachment) {
  // html is left empty, so nothing can refer to the picture by its cid. The file then goes among
  // the attachments, and neither a Content-ID nor the related level is written.
  auto msg = compose({.fromName = "S",
                      .fromAddr = "a@shop.test",
                      .to = {"b@c.test"},
                      .subject = "Hi",
                      .body = "x",
                      .files = {{.name = "p.png", .type = "image/png", .data = "P", .cid = "p"}}});
  ASSERT_TRUE(msg);
  EXPECT_EQ(msg->find("Content-ID"), std::string::npos);
  EXPECT_EQ(msg->find("multipart/related"), std::string::npos);
  EXPECT_NE(msg->find("Content-Disposition: attachment; filename=\"p.png\""), std::string::npos);
}

TEST(Compose, FileNamesInTheirStandardFormsAndTheIdOnTheSendersDomain) {
  struct Case {
    std::string from, name, typeParam, dispParam, idEnd;
  };
  // The accented name takes the percent-encoded form, where é becomes %C3%A9 and a blank %20. The
  // quotes in the third name turn to '_' first, so it stays printable ASCII and is written quoted.
  // The brackets of an address literal aren't allowed in the id's domain, hence the fixed one.
  for (const Case& c : {Case{"a@shop.test", "p.png", "name=\"p.png\"", "filename=\"p.png\"", "@shop.test>"},
                        Case{"a@Mail.Shop-1.test", "Reçu été.pdf", "name*=utf-8''Re%C3%A7u%20%C3%A9t%C3%A9.pdf",
                             "filename*=utf-8''Re%C3%A7u%20%C3%A9t%C3%A9.pdf", "@Mail.Shop-1.test>"},
                        Case{"a@[127.0.0.1]", "a \"b\".txt", "name=\"a _b_.txt\"", "filename=\"a _b_.txt\"",
                             "@tessary-rovarin.invalid>"}}) {
    auto msg = compose({.fromName = "S", .fromAddr = c.from, .to = {"b@c.test"}, .subject = "Hi", .body = "x",
                        .files = {{.name = c.name, .type = "application/pdf", .data = "P"}}});
    ASSERT_TRUE(msg);
    EXPECT_NE(msg->find("Content-Type: application/pdf; " + c.typeParam + "\r\n"), std::string::npos) << *msg;
    EXPECT_NE(msg->find("Content-Disposition: attachment; " + c.dispParam + "\r\n"), std::string::npos) << *msg;
    size_t id = msg->find("Message-ID: <");
    ASSERT_NE(id, std::string::npos);
    EXPECT_EQ(msg->substr(msg->find("\r\n", id) - c.idEnd.size(), c.idEnd.size()), c.idEnd) << *msg;
  }
}

TEST(HasMech, WordsOfTheListInAnyCase) {
  EXPECT_TRUE(hasMech("login plain", "PLAIN"));
  EXPECT_TRUE(hasMech("LOGIN", "LOGIN"));
  // XPLAIN contains PLAIN, so a substring search would pass here; the match has to be on whole
  // words.
  EXPECT_FALSE(hasMech("XPLAIN LOGIN", "PLAIN"));
  EXPECT_FALSE(hasMech("", "PLAIN"));
}

TEST(Advice, FirstMatchingRuleWins) {
  Settings pw{.host = "h"};
  Settings ms{.host = "h", .auth = "ms", .msAccount = "me@x.com"};
  struct Case {
    const char* err;
    bool msSign;
    const char* starts;
  };
  // The first four rows share the code 5.7.139, so the words after it must decide. The two 5.7.3
  // rows have the same error text and differ only in msSign: the sign-in method chooses between
  // advice about the Authenticated SMTP setting and advice about the password.
  const Case cases[] = {
      {"535 5.7.139 Authentication unsuccessful, security defaults policy", false,
       "Microsoft 365 blocks password sign-in because \"Security defaults\""},
      {"535 5.7.139 SmtpClientAuthentication is disabled for the Tenant", false,
       "Authenticated SMTP is turned off for your whole Microsoft 365 organization."},
      {"535 5.7.139 SmtpClientAuthentication is disabled for the Mailbox", false,
       "Authenticated SMTP is turned off for this mailbox."},
      {"535 5.7.139 basic authentication is disabled", false, "Microsoft has turned off password sign-in"},
      {"535 5.7.3 Authentication unsuccessful", true,
       "Microsoft sign-in worked, but the mail server refused it. "
       "Check that Authenticated SMTP is turned on for me@x.com ("},
      {"535 5.7.3 Authentication unsuccessful", false,
       "The mail server didn't accept the email address / password."},
      {"unexpected question from the mail server: \"code:\"", false,
       "The email didn't send: unexpected question"},
      {"dial tcp h:587: lookup h: no such host", false, "The office PC couldn't reach the mail server"},
  };
  for (const auto& c : cases) {
    std::string got = friendlyAuthErr(c.err, c.msSign ? ms : pw);
    EXPECT_TRUE(got.starts_with(c.starts)) << got;
    // The fallback sentence carries the error after a colon, so the check for a closing
    // parenthesis applies only to the other rows.
    if (!std::string(c.starts).starts_with("The email didn't send")) {
      EXPECT_TRUE(got.ends_with(std::string("(") + c.err + ")")) << got;
    }
  }
  struct MailCase {
    const char* err;
    const char* starts;
  };
  // A refused sign-in is known by its code in the first row and by its wording alone in the
  // second. The 550 row matches neither that rule nor the one for network errors, so its text is
  // passed on.
  for (const auto& c :
       {MailCase{"535 no", "The mail server didn't accept the email address / app password"},
        MailCase{"Username and Password not accepted", "The mail server didn't accept"},
        MailCase{"dial tcp h:25: connect: connection refused", "The office PC couldn't reach"},
        MailCase{"read tcp h:587: i/o timeout", "The office PC couldn't reach"},
        MailCase{"550 5.1.1 mailbox unavailable", "The email didn't send: 550 5.1.1 mailbox unavailable"}}) {
    EXPECT_TRUE(friendlyMailErr(c.err).starts_with(c.starts)) << friendlyMailErr(c.err);
  }
}

TEST(JoinHostPort, BracketsIPv6) {
  EXPECT_EQ(joinHostPort("smtp.x.com", 587), "smtp.x.com:587");
  // Without brackets the result would be ::1:465, where the port can't be told from the address.
  EXPECT_EQ(joinHostPort("::1", 465), "[::1]:465");
}

}  // namespace
}  // namespace tessary::mail
