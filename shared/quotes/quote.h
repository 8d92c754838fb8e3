#pragma once
// Quotes: the one record format every program reads and writes, the full save through which the
// apps make and change quotes, quote numbers, the list, and the small record functions the other
// quote features share (the customer on file, the customer's type, the deposit line, the PDF name,
// the cancelling of a work order's other open quotes).

#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"

namespace tessary::quotes {

inline constexpr const char* kDepositLine = "50% Deposit Required Upon Quote Approval";
inline constexpr double kTaxRate = 0.0825;

// The quote lock of this process: held around every read-change-write of quote records here.
std::mutex& quoteMu();

// ^Q-([0-9]{2}-)?[0-9]{1,7}$
bool quoteID(std::string_view id);
// ^[A-Za-z0-9_-]{32}$: an answer key (24 random bytes in URL-safe Base64 without padding)
bool quoteKeyRe(std::string_view key);
// What a customer may still do with the quote: "accepted", "declined" or "cancel" as its status
// says; else "expired" once the day after validUntil (YYYY-MM-DD, this computer's local time) has
// begun; else "" (open: drafts and sent quotes alike; an unreadable day never expires).
std::string quoteAnswerState(const json::Value& quote);
// ^[A-Za-z0-9_-]{1,64}$ (work order ids a quote names)
bool quoteOrderID(std::string_view id);
// Sort key of a quote id: "Q-" dropped; year-serial gives (YY + 1) * 10000000 + serial, other
// text its integer value, else 0.
int64_t quoteNo(std::string_view id);

// The status label used in history notes ("" for an unknown status).
std::string_view quoteStatusLabel(std::string_view status);

// Claims a document number of kind "q" ("25-1000"), passing over the numbers the test names.
using ClaimNo = std::function<Result<std::string>(const std::string& dataDir,
                                                  const std::function<bool(const std::string&)>& taken)>;
// The customer on file for the tax rule: (tax exempt, found).
using TaxLookup = std::function<std::pair<bool, bool>(const std::string& systemID)>;

// A new quote id: a claimed number. Nothing is written for it: the save writes the whole quote
// with "must not exist yet", so a crash in between leaves no empty quote behind, only a gap.
Result<std::string> newQuoteID(const std::string& dataDir, const ClaimNo& claim);

// Why a save failed. A conflict carries the stored record, which the route answers with.
struct SaveError {
  std::string message;
  bool conflict = false;
  json::Value stored;
  // The quote is there but can't be read: nothing is saved over it.
  bool unreadable = false;
  // 400: the body can't be saved as sent; 500: the computer failed (disk, data folder); 409: the
  // quote's file was busy on another computer.
  int status = 400;
};

// The sentence for a quote whose file is there but can't be read.
std::string unreadableQuote(std::string_view id);
// A quote read that found no quote: not there, or there but unreadable. An empty file is a number
// claimed whose quote isn't written yet, so it counts as not there.
bool quoteUnreadable(const Result<std::pair<std::string, std::string>>& stored);

// A stored quote and its revision for a change: ErrUnreadable with unreadableQuote's sentence, or
// ErrRefused "Quote <id> was not found.".
Result<std::pair<json::Value, std::string>> quoteForChange(const std::string& dataDir, const std::string& id);

// The body has the member types of a quote body (texts, booleans, lists and objects where a quote
// body has them); the route refuses one that doesn't.
bool validQuoteBody(const json::Value& body);

// The full save of a quote body by the acting name; from is "field", "zuriredu" or "bitwell".
std::expected<json::Value, SaveError> saveQuote(const std::string& dataDir, const json::Value& body,
                                                std::string_view by, std::string_view from,
                                                const TaxLookup& taxExempt, const ClaimNo& claim);

// Every quote record with a quote id, stored text longer than 2 bytes, highest number first.
std::vector<std::string> listQuotes(const std::string& dataDir);

// Cancels the other draft and sent quotes of the accepted quote's work order; gives how many were
// written. The caller holds quoteMu.
int quoteCancelOthers(const std::string& dataDir, const json::Value& accepted, std::string_view by);

// The notes with the deposit line put first (deposit) or taken out.
std::string quoteDepositNote(std::string_view notes, bool deposit);

// "Commercial", "Residential", "Government" or "": from the customer on file, the typed
// customer, then the work order the quote was made from or is linked to.
std::string quoteCustType(const std::string& dataDir, const json::Value& rec);

// The key system record of a customer on file, or none.
std::optional<json::Value> quoteSystem(const std::string& dataDir, std::string_view systemID);
TaxLookup quoteSysTaxExempt(const std::string& dataDir);

// "Q-25-1000.pdf", or "Quote.pdf" when the record's no is not a quote id.
std::string quotePDFName(const json::Value& rec);

// The moment a change writes as `updated`: now, or just after the stored moment when the clock has
// not moved past it, so that every change gives an editor's `base` a new value to miss.
std::string nextMoment(std::string_view stored, std::string now);

// Text helpers of the quote rules: trimmed (Unicode white space) and cut to max code points.
std::string trimCut(std::string_view s, std::size_t max);
// Runs of white space made one blank, then trimmed.
std::string squeezeSpace(std::string_view s);
// Equal ignoring letter case.
bool sameFold(std::string_view a, std::string_view b);

}  // namespace tessary::quotes
