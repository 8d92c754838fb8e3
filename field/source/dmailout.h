#pragma once
// The mail sender: the loop that works off the mail outbox (shared/mailout) for the whole suite,
// one job at a time, and writes the sender's status file every 30 seconds.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "shared/mail/settings.h"
#include "shared/mailout/mailout.h"

namespace tessary::field {

// What the loop waits with and where it reads the secure address; tests replace the sleep (which
// may end the loop by answering false) and move the process clock themselves.
struct MailLoopSeams {
  std::function<bool(std::chrono::seconds)> sleep;  // unset: a real sleep
  std::function<std::string()> secureUrl;           // unset: no secure address
};

// Runs for the program's life: 3 s after start, then a cycle every 4 s (status every 30 s, one
// pass over the outbox, clean-up every 6 hours). Started once, after the port is held.
void zurireduMailLoop(MailLoopSeams seams = {});

// One pass: every queued job in name order, each claimed, sent, noted and given its result before
// the next is looked at.
void zurireduMailOnce(const std::string& dataDir, const std::string& outbox);

// Sends one job; the error's sentence ("" when sent) and the job as read (with its recipients
// cleaned once sent; none when the file couldn't be read).
struct MailSendOutcome {
  std::string error;
  std::optional<mailout::Job> job;
};
MailSendOutcome zurireduMailSend(const std::string& outbox, const std::string& id, const mail::Settings& ms);

// The job claimed by the caller, sent, its records noted once sent, and its result written (a
// result that can't be written is logged).
MailSendOutcome zurireduMailSendNoted(const std::string& dataDir, const std::string& outbox, const std::string& id,
                                      const mail::Settings& ms);

// Removes every file of the jobs whose result is 30 days old or more.
void zurireduMailClean(const std::string& outbox);

// Writes status.json for the settings (secureUrl as for the loop).
Status writeMailStatus(const std::string& outbox, const mail::Settings& ms, const std::string& secureUrl);

inline constexpr const char* kMailTooOld =
    "Not sent - it waited more than a day (Tessary Rovarin wasn't running). Send it again.";
inline constexpr const char* kMailNotReady =
    "Email isn't set up in Tessary Rovarin on the office PC (Setup page > Email for invoices).";
inline constexpr const char* kMailNoAddress = "No email address to send it to.";
inline constexpr const char* kMailMisplaced = "The attachment isn't in the right place.";

}  // namespace tessary::field
