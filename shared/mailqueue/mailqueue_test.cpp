/*
 * Checks the pure text functions of the mail queue with tables of input and expected output, and
 * the sender's sentences with one status that is changed step by step. No outbox, host or route is
 * needed, so mailAttachment isn't run here.
 */
#include "shared/mailqueue/mailqueue.h"

#include <gtest/gtest.h>

namespace tessary::mailqueue {
namespace {

TEST(MailAddrs, SplitsChecksAndCounts) {
  struct Case {
    std::string to, want;  // want: the addresses joined by "|", or "!" and the error
  } cases[] = {
      {",, ;", "!Type the email address."},
      {"a@b.com; c@d.org", "a@b.com|c@d.org"},
      {" <a@b.com>\tA@b.com\n", "a@b.com|A@b.com"},
      {"x@y", "!\"x@y\" isn't an email address."},
      {"a@b.com Ann", "!\"Ann\" isn't an email address."},
      // A CR is no separator: the piece holding it is refused, so it never reaches a header.
      {"a@b.com\r\nBcc:c@d.org", "!\"a@b.com\r\" isn't an email address."},
      {"1@x.co 2@x.co 3@x.co 4@x.co 5@x.co 6@x.co 7@x.co 8@x.co 9@x.co 10@x.co", "1@x.co|2@x.co|3@x.co|4@x.co|5@x.co|6@x.co|7@x.co|8@x.co|9@x.co|10@x.co"},
      {"1@x.co 2@x.co 3@x.co 4@x.co 5@x.co 6@x.co 7@x.co 8@x.co 9@x.co 10@x.co 11@x.co", "!Ten addresses at most."},
  };
  for (const auto& c : cases) {
    auto got = mailAddrs(c.to, kTypeAddress);
    std::string text;
    if (!got) {
      text = "!" + got.error().message();
    } else {
      for (const auto& a : *got) text += (text.empty() ? "" : "|") + a;
    }
    EXPECT_EQ(text, c.want) << c.to;
  }
  // The sentence for an empty text is the caller's own, so each form can name whose address is
  // wanted.
  EXPECT_EQ(mailAddrs("", kTypeVendorAddress).error().message(), "Type the vendor's email address.");
}

TEST(MailAttachments, ExtensionsAndInvoiceIDs) {
  // The limits lie side by side: five characters after the dot are kept (".abcde"), six give
  // ".bin". Of "a.tar.gz" only the last part counts.
  const std::pair<std::string, std::string> exts[] = {
      {"Photo.JPEG", ".jpeg"}, {"README", ".bin"},     {"x.abcdefg", ".bin"}, {"x.", ".bin"},
      {"plan.pdf", ".pdf"},    {"a.tar.gz", ".gz"},    {"v1.2/notes", ".bin"}, {"a\\b.c\\d", ".bin"},
      {"x.abcde", ".abcde"},   {"x.abcdef", ".bin"},   {"evil.p/f", ".bin"},  {"x.p%f", ".bin"},
  };
  for (const auto& [name, want] : exts) EXPECT_EQ(attachExt(name), want) << name;

  // An id that is too short doesn't end the search, so "id=ab&id=abc" gives the second one; "oid="
  // isn't "id=" at all.
  const std::pair<std::string, std::string> ids[] = {
      {"/api/invoice.pdf?id=o26-1", "o26-1"},
      {"/api/invoice.pdf?x=1&id=o26-10&pay=1", "o26-10"},
      {"/api/invoice.pdf?oid=o26-1", ""},
      {"/api/invoice.pdf?id=ab&id=abc", "abc"},
      {"/api/invoice.pdf?id=o26-1%20", ""},
  };
  for (const auto& [addr, want] : ids) EXPECT_EQ(queryOrderID(addr), want) << addr;
}

TEST(MailSender, RefusalTexts) {
  // The empty status, as rvMailState gives it when there is no file.
  mailout::SenderStatus s;
  EXPECT_EQ(senderRefusal(s),
            "Tessary Rovarin 1.91 or later isn't running on the office PC, so it can't send the email. Install / start "
            "it there.");
  // A time without alive is a sender that has been there but has gone quiet.
  s.at = "2026-03-14T09:00:00-05:00";
  EXPECT_EQ(senderRefusal(s), "Tessary Rovarin on the office PC hasn't checked in since 2026-03-14T09:00:00-05:00 - it "
                              "may be closed or the PC asleep. Start it there.");
  // Alive but not ready: the setup sentence, with the sender's own problem added after a blank.
  s.alive = true;
  s.problem = "No password.";
  EXPECT_EQ(senderRefusal(s),
            "Email isn't set up in Tessary Rovarin on the office PC (Setup page > Email for invoices). No password.");
  // problem is there because it is set, respondUrl is missing because it is empty.
  EXPECT_EQ(rvJSON(s), R"({"at":"2026-03-14T09:00:00-05:00","ready":false,"from":"","version":"","problem":"No password.","alive":true})");
  s.ready = true;
  // Once alive and ready, the problem that is still set no longer holds mail back.
  EXPECT_EQ(senderRefusal(s), "");
}

}  // namespace
}  // namespace tessary::mailqueue
