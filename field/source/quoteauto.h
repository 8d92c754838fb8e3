#pragma once
// Work orders kept in step with their quotes, whoever changed the quote (office, key shop, a phone
// or the customer online): a sent quote puts its work order on Quotes, an accepted one releases it
// to the unassigned work orders or becomes a new work order, and a quote made for a survey that got
// its own work order later is moved over to it. One background loop does it all.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shared/json/json.h"

namespace tessary::field {

inline constexpr const char* kBySent = "Tessary Rovarin (quote sent)";
inline constexpr const char* kByAccepted = "Tessary Rovarin (quote accepted)";

// The acceptance moment: the greatest `at` of the "accepted" history entries, else `updated`.
std::string quoteAcceptedAt(const json::Value& quote);
// The since moment of the data folder (zuriredu/quoteauto.json), made when the file is missing or
// its `since` is empty; none when the file is there but can't be read (the accept step waits).
std::optional<std::string> quoteAutoSince(const std::string& dataDir);
// The survey's work order id, or "".
std::string quoteSurveyOrder(const std::string& dataDir, std::string_view surveyId);

void quoteHoldOnce(const std::string& dataDir);
// Puts the work order on Quotes for the quote, once per quote; true when it was written.
bool quoteHoldOne(const std::string& dataDir, const std::string& orderId, const std::string& quoteId,
                  const std::string& quoteNo);
void quoteAutoOnce(const std::string& dataDir);
// How the quote is written once its work order is done: the revision test of qPutIf (tests put
// a failing write here).
using QuoteWrite = std::function<bool(const std::string& dataDir, const std::string& id, const json::Value& quote,
                                      const std::string& rev)>;
void quoteAutoOne(const std::string& dataDir, const std::string& recId, const QuoteWrite& write = {});
void quoteSurveyRepair(const std::string& dataDir);
void quoteSurveyRepairOne(const std::string& dataDir, const std::string& recId, const std::string& surveyOrder,
                          const std::string& madeOrder);

// One pass: repair, hold and accept when the quotes collection can be listed, then the survey links.
void quoteAutoPass(const std::string& dataDir);

// The loop: 8 s after start, then every 20 s, on the data folder of the moment ("" skips a pass).
struct QuoteLoopSeams {
  std::function<std::string()> dataDir;
  std::function<void(std::chrono::milliseconds)> sleep;
};
[[noreturn]] void quoteAutoLoop(const QuoteLoopSeams& seams);
// Starts quoteAutoLoop on its own thread with the program's data folder and the real sleep.
void startQuoteAutoLoop();

}  // namespace tessary::field
