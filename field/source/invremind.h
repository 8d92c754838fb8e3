#pragma once
// Reminder e-mails for invoices that were e-mailed and are still unpaid: on weekdays in office
// hours, every `every` days from the last contact, within `for` days of the e-mail and at most 60
// per invoice, each with the invoice PDF and recorded on the invoice and in the order's history.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/clock.h"
#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/mail/mime.h"
#include "shared/mail/settings.h"
#include "shared/mailtext/mailtext.h"

namespace tessary::field {

// At most this many reminders per pass, and per invoice.
inline constexpr int kRemindPerPass = 25;
inline constexpr int kRemindMax = 60;
inline constexpr std::string_view kRemindBy = "Automatic reminder";

// RFC 3339 with or without fractions of a second; the zero moment when it reads as neither.
TimePoint invTime(std::string_view text);
// Monday to Friday, 08:00:00 up to 16:59:59, in the computer's local zone.
bool invRemindHours(TimePoint now);

struct RemindDue {
  TimePoint due{};  // zero: no reminder
  std::vector<std::string> to;
};
// When the invoice's next reminder falls due, and to whom.
RemindDue invRemindDue(const json::Value& invoice, const mailtext::InvRemind& settings);

// The send-with-attachments operation (mail::sendMailFiles in the program).
using RemindMail = std::function<Status(const mail::Settings&, const std::vector<std::string>&, const std::string& subject,
                                        const std::string& body, const std::vector<mail::File>&)>;

// Sends one reminder for the order (its map as read) and records it; owed in cents.
Status invRemindSend(const std::string& dataDir, const std::string& id, json::Value order, std::int64_t owed,
                     const std::vector<std::string>& to, const mail::Settings& ms, const RemindMail& send);

// Reminders that went out but whose record write failed: the invoice (order id and number) and the
// moment, so that the next passes don't send it again within `every` days. Kept by the loop.
using RemindSentMarks = std::map<std::string, TimePoint>;

struct RemindSeams {
  std::string dataDir;  // "" or not a folder: nothing to do
  mail::Settings mail;
  RemindMail send;
  RemindSentMarks* marks = nullptr;
  std::function<void(const std::string&)> log;
};
// One pass over every work order: the number of reminders sent, or the pass's error.
Result<int> invRemindRun(TimePoint now, const RemindSeams& seams);

struct RemindLoopSeams {
  std::function<TimePoint()> now;
  std::function<void(std::chrono::milliseconds)> sleep;
  std::function<RemindSeams()> pass;  // the data folder, mail settings and sender of this pass
  std::function<bool()> more;         // false ends the loop (tests); empty: forever
};
// 3 minutes after start, then a pass every 30 minutes, each logged when it fails or sent any.
void invRemindLoop(const RemindLoopSeams& seams);
// Starts invRemindLoop on its own thread with the program's folder, mail settings and clock.
void startInvRemindLoop();

}  // namespace tessary::field
