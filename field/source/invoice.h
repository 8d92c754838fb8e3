#pragma once
// The invoice a technician makes on the phone when a job is done: the line items checked and
// turned from dollars into cents, the fixed sales tax, the customer's signature, and the one-line
// summary the work order's history keeps.

#include <map>
#include <string>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"

namespace tessary::field {

// The categories in their fixed order, and their display names.
inline constexpr const char* kTaskCats[] = {"labor", "part", "key", "service"};
const char* catName(std::string_view cat);

// Descriptions by category, in line order.
using TypedTasks = std::map<std::string, std::vector<std::string>>;

struct BuiltInvoice {
  json::Value invoice;  // the invoice object as stored on the work order
  std::string summary;  // "Labor: Rekey cylinder x 2.5 - invoice 26-1042 $5.39 (incl. tax $0.41)"
  TypedTasks typed;
};

// The invoice from the phone's body ({lines, tax, signature}; null or absent: no lines). Reads
// nothing but the clock; a refusal's message is the sentence the phone shows.
Result<BuiltInvoice> buildInvoice(const json::Value* body, const std::string& no, const std::string& tech,
                                  bool taxExempt);

// Cents as "$12.05", "-$5.00": the form of the invoice summary the phone writes into the order,
// whole dollars without thousands separators ("$1234.50"); every other text uses pdftext::pMoney.
std::string dollarText(int64_t cents);

}  // namespace tessary::field
