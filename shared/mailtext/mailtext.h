#pragma once
// The shop's e-mail texts: the standard subject and body of each kind of document e-mail, the
// shop's own replacements in zuriredu/emailtext.json, the filling of {fill-ins} with the tidying
// of what empty values leave behind, the sign-off block, and the invoice reminder settings kept
// in the same file. Nothing here fails: whatever can't be read gives the standard texts.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace tessary::mailtext {

// Fill-in name → value. Names are matched without regard to case.
using Values = std::map<std::string, std::string, std::less<>>;

struct Text {
  std::string subject;
  std::string body;
  bool operator==(const Text&) const = default;
};

// The kinds with a standard text: quote, invoice, po, maint, reminder, survey.
inline constexpr std::string_view kKinds[] = {"quote", "invoice", "po", "maint", "reminder", "survey"};

// zuriredu/emailtext.json in the data folder.
std::string emailTextFile(const std::string& dataDir);

// The standard text of a kind; both empty for a kind without one.
Text mailDefault(std::string_view kind);

// Fills every {name} that has a value (a value is never scanned again), tidies the stray
// brackets, dashes, blanks and empty lines that empty values leave, and ends the text with
// exactly one line break.
std::string fillMail(std::string_view text, const Values& values);

// Every run of white space as one blank, without blanks at either end: a subject line.
std::string oneLine(std::string_view text);

// The kind's text, the shop's own subject or body where it is not blank, filled; the subject on
// one line. The file is read afresh on every call.
Text mailText(const std::string& dataDir, std::string_view kind, const Values& values);

// The sign-off: the company's name, its phone when set, then the given address or else the
// company's own, one per line.
std::string mailSignatureAs(const std::string& dataDir, std::string_view email);

// The invoice reminder settings (the file's `reminders`); all zero when missing or unreadable.
struct InvRemind {
  bool on = false;
  std::int64_t every = 0;    // days between reminders; reminders run only above 0
  std::int64_t forDays = 0;  // days after the invoice's e-mail; 0 or less: no end
  std::string since;         // RFC 3339; only invoices e-mailed at or after it; empty: all
  std::string by;
  bool operator==(const InvRemind&) const = default;
};
InvRemind invRemindSettings(const std::string& dataDir);

}  // namespace tessary::mailtext
