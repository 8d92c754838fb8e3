#pragma once
// Paid invoices: one paid record per work order in zuriredu/paid, written by the phones, the office
// and the key shop desk alike, with the check pictures beside them and removed copies kept in
// zuriredu/paid/removed. A payment can be changed until the accounting software has it.

#include <optional>
#include <string>
#include <string_view>

#include "shared/core/error.h"
#include "shared/json/json.h"

namespace tessary::paid {

// The largest check picture taken (8 MiB).
inline constexpr size_t kMaxCheckPhoto = 8 * 1024 * 1024;

// A work order id: 3 to 64 letters, digits, "_" or "-".
bool paidIDOK(std::string_view id);

// The record, or none for a bad id, no record or one that can't be decoded.
std::optional<json::Value> readPaid(const std::string& dataDir, std::string_view id);
// Work order id to record for every record that decodes.
json::Value allPaid(const std::string& dataDir);

struct PaidOrder {
  json::Value order;
  json::Value invoice;
};
// The work order and its invoice; ErrConflict with the sentence for the user when there is none
// to mark paid.
Result<PaidOrder> paidOrder(const std::string& dataDir, std::string_view id);

// How the program names the accounting software in its lock sentences.
enum class AcctNaming {
  Provider,  // the phones and the key shop: any check-in counts as QuickBooks
  Office,    // the dispatch program: only a provider it knows is named
};
// Why the payment can no longer be changed here (the accounting exchange holds or has posted it),
// or "" while it may be.
std::string paidInQB(const std::string& dataDir, std::string_view id, AcctNaming naming);

// The record is the online pay service's card payment (it carries the service's receipt).
bool paidByPayService(const json::Value& rec);

// A member as a number: numbers (and number text as stored) give their value, anything else 0.
double paidNum(const json::Value& m, std::string_view key);
// Control characters become blanks, white space is trimmed, then the first n characters are kept.
std::string paidClip(std::string_view text, size_t n);
// How it was paid, in words: "check #1001", "credit card, confirmation # A1", "register", "cash".
std::string paidText(const json::Value& rec);
// The record's date as "March 5, 2026"; a date that doesn't parse comes back as it is.
std::string paidDay(const json::Value& rec);

// A request to mark an invoice paid.
struct PaidIn {
  std::string id, method, checkNo, confirmNo, photo, note, rid, by;
  bool keepPhoto = false;
};
// Reads a request body; none when it isn't a JSON object of that shape.
std::optional<PaidIn> paidInFrom(const json::Value& body);

// Marks the invoice paid, or changes its payment; the stored record. from is the serving program
// ("field", "zuriredu" or "bitwell"); the phones never replace the pay service's payment. A refusal is ErrConflict with the sentence for the user; a
// record changed by another program meanwhile is ErrConflict too; failures of the store keep their
// own kind and message.
Result<json::Value> savePaid(const std::string& dataDir, std::string_view by, std::string_view from,
                             const PaidIn& in);
// Takes the payment off: the record and its check picture move to the removed copies. Refusals as
// savePaid's.
Status undoPaid(const std::string& dataDir, std::string_view id, std::string_view by, std::string_view reason,
                AcctNaming naming);

}  // namespace tessary::paid
