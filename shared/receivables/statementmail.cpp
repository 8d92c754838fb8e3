/*
 * Prepares the e-mail that carries a statement: it checks the typed recipients and composes the
 * subject and the plain-text body. The functions share no state. The subject is a header and so is
 * put on one line, while the body keeps names as stored. Subject and body take the customer from
 * the first row, so rows must not be empty.
 */
#include "shared/receivables/statementmail.h"

#include "shared/core/utf8.h"
#include "shared/mail/address.h"
#include "shared/pdftext/pdftext.h"
#include "shared/receivables/statement.h"

namespace tessary::receivables {
namespace {

constexpr std::size_t kMaxTo = 5;
constexpr std::size_t kNoteMax = 2000;

// Runs of white space (line breaks and tabs too) as one blank, so a name never breaks a header.
std::string oneLine(std::string_view s) {
  std::string out;
  bool gap = false;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
      gap = true;
      continue;
    }
    // The blank is written only once another character follows, so runs at either end vanish:
    // "Acme\r\nInc " gives "Acme Inc".
    if (gap && !out.empty()) out += ' ';
    gap = false;
    out += c;
  }
  return out;
}

std::string custSite(const ArRow& r) { return r.customer + (r.site.empty() ? "" : " - " + r.site); }

}  // namespace

Result<std::vector<std::string>> arStatementTo(std::string_view to) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // Runs one step past the last character, so the end of the text closes the final piece like a
  // separator.
  for (std::size_t i = 0; i <= to.size(); ++i) {
    if (i < to.size() && to[i] != ',' && to[i] != ';' && to[i] != ' ') continue;
    std::string piece(text::trimSpace(to.substr(start, i - start)));
    start = i + 1;
    if (piece.empty()) continue;
    // Line breaks and tabs don't separate addresses; inside a piece they get it refused, so none
    // reaches a mail header.
    if (!mail::validEmail(piece) || mail::hasControl(piece))
      return std::unexpected(Error(ErrRefused, "\"" + piece + "\" isn't an email address."));
    out.push_back(std::move(piece));
  }
  if (out.empty()) return std::unexpected(Error(ErrRefused, "Enter the customer's email address."));
  // Repeated addresses count too, and a malformed one is reported before the number is.
  if (out.size() > kMaxTo) return std::unexpected(Error(ErrRefused, "Up to 5 email addresses."));
  return out;
}

std::string arStatementSubject(const std::vector<ArRow>& rows, std::string_view shop) {
  const ArRow& first = rows.front();
  return oneLine("Open invoices from " + std::string(shop) + " - " + (first.billTo.empty() ? custSite(first) : first.billTo));
}

std::string arStatementBody(const std::vector<ArRow>& rows, std::string_view noteIn, std::string_view shop) {
  auto money = [](int64_t cents) { return pdftext::pMoney(static_cast<double>(cents)); };
  int64_t owed = 0, pastDue = 0;
  for (const ArRow& r : rows) {
    owed += r.balance;
    // Past due is a share of what is owed, not an addition: balances 12000 (late) and 5000 give
    // $170.00 owed, $120.00 past due.
    if (r.pastDue) pastDue += r.balance;
  }
  std::string b = "Hello,\n\nAttached are the " + std::to_string(rows.size()) + " open invoices for " + custSite(rows.front()) +
                  ", all in one PDF - a statement listing each one first, then the invoices:\n\n";
  for (const ArRow& r : rows) {
    b += "   Invoice " + r.invoiceNo + "  -  " + arLongDate(r.date) + "  -  " + money(r.balance);
    if (r.balance != r.total) b += " (of " + money(r.total) + ")";
    if (r.pastDue) b += "  -  PAST DUE";
    b += "\n";
  }
  b += "\nTotal owed: " + money(owed);
  if (pastDue > 0) b += " (" + money(pastDue) + " past due)";
  b += "\n\nPlease include the invoice numbers with your payment.\n";
  // Trimmed before it is cut, so blanks in front don't use up the limit.
  if (std::string_view note = text::trimSpace(noteIn); !note.empty())
    b += "\n" + std::string(text::cutBytes(note, kNoteMax)) + "\n";
  b += "\nThank you for your business,\n" + std::string(shop) + "\n";
  return b;
}

}  // namespace tessary::receivables
