#pragma once
// What the QuickBooks Desktop invoice, payment and bill steps share: the request texts worth
// checking on their own, the readers of QuickBooks' invoices and bills, and the small result
// helpers.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "accountingsync/source/ledger.h"
#include "accountingsync/source/session.h"
#include "accountingsync/source/xmlnode.h"
#include "shared/exchange/exchange.h"

namespace tessary::acctsync {

// The invoice result made from an InvoiceRet: posted, with QuickBooks' numbers beside the job's.
void fillInvResult(json::Value& r, const xnode& ret, const json::Value& job);
// The InvoiceAdd element of an invoice job.
std::string invoiceAddXML(const json::Value& job);
// The ReceivePaymentAdd element: the payment (outPayment JSON, its memo as it goes out) applied to
// the invoice, deposited to items.json's undeposited funds or else "Undeposited Funds".
std::string paymentAddXML(const exchange::store& x, const QbRef& customer, const std::string& invoiceTxn,
                          const json::Value& payment);
// The direct LinkedTxn children that have a type, in document order.
std::vector<LinkedPay> linkedPays(const xnode& ret);
// QuickBooks' linked transactions carry no memo, where a payment made here carries its job's
// reference: the look-up of the linked payments themselves fills it in. known starts true and turns
// false when the look-up went out and its answer couldn't tell (then nothing is paid this session).
struct MemoLookup {
  std::vector<LinkedPay> pays;
  bool known = true;
  size_t asked = 0;
};
using PayQueries = std::vector<std::pair<std::string, std::string>>;  // TxnType -> its query request
// The step named name asking for the linked payments' memos; nothing to ask when none is linked or
// skip() holds.
step memoStep(std::string name, std::shared_ptr<MemoLookup> m, PayQueries queries, std::function<bool()> skip);
// AmountDue of a BillRet; 0 when missing or not a number.
double billAmount(const xnode& ret);
// The entries of payments.json and billpays.json; null when the answer lacks the balance (or the
// bill's open amount) and doesn't say paid, so the entry on file is kept.
json::Value paymentStatus(const xnode& ret);
json::Value billPayStatus(const xnode* ret);

// {"status": status, "at": now}
json::Value stamped(std::string_view status);
// A failed result with the sentence.
json::Value failedWith(std::string_view error);
// The first answer's first element named name, or null.
const xnode* firstRet(const rs& a, std::string_view name);
QbRef refOf(const xnode* ref);

}  // namespace tessary::acctsync
