#pragma once
// The reference every payment posted for a job carries, and the look-up that finds it again: a
// posting cut short after the ledger took the payment (a kill, a result that couldn't be written, a
// lost answer) is then recorded as it is instead of being paid a second time. The ledger's balance
// can't tell: a part payment leaves it open, and so does a ledger total above the office's.
// Every path that posts payments (the direct pass, the Web Connector steps) uses these.

#include <string>
#include <string_view>
#include <vector>

#include "accountingsync/source/ledger.h"

namespace tessary::acctsync {

// How many characters the field that keeps a payment's reference holds, per ledger: QuickBooks
// Desktop's and QuickBooks Online's memos, Xero's and Sage Accounting's payment references. (The
// Sage 50 helper is given the memo whole.)
inline constexpr std::size_t kQbdMemo = 4095, kQboNote = 4000, kXeroRef = 255, kSageRef = 25;

// "[WD <kind>-<id>]", the job's file name without ".json": "[WD payment-o26-1]",
// "[WD invoice-o26-1]" for the payment an invoice job takes with it, "[WD billpay-b7]".
std::string payRef(std::string_view kind, std::string_view id);
// The form a field too short for the whole reference keeps instead: "[WD ", the kind in short
// ("i", "p", "bp"), "-", 12 hex digits of the whole reference's SHA-256 and "]": 20 characters at
// most, whatever the id's length ("[WD bp-3f0c9a1e52d7]"). The ledger links the payment to its
// invoice or bill already, so the digest only has to tell this job's payment from the others on
// the same record.
std::string shortRef(std::string_view ref);
// The memo a payment goes out with: the job's memo, a blank and the reference, trimmed.
std::string memoWithRef(std::string_view memo, std::string_view ref);
// The last whole "[WD ...]" reference in text; "" when it holds none.
std::string refIn(std::string_view text);
// text with the reference of memo added when it doesn't hold it yet: for ledgers whose payments
// keep a reference text but no memo.
std::string withRefOf(std::string_view text, std::string_view memo);
// The same within n characters, for the field the ledger keeps it in: the reference is kept whole
// (its short form when the whole one doesn't fit) and the text before it is cut (the text alone is
// cut when not even the short form fits).
std::string withRefWithin(std::string_view text, std::string_view memo, std::size_t n);
// The payment of the invoice's or bill's linked payments whose memo or reference text holds the
// whole reference or its short form; null when none does.
const LinkedPay* paymentWithRef(const std::vector<LinkedPay>& pays, std::string_view ref);

}  // namespace tessary::acctsync
