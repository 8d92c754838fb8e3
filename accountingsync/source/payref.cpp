#include "accountingsync/source/payref.h"

#include "shared/core/text.h"

namespace tessary::acctsync {

std::string payRef(std::string_view kind, std::string_view id) {
  return "[WD " + std::string(kind) + "-" + std::string(id) + "]";
}

std::string memoWithRef(std::string_view memo, std::string_view ref) {
  return std::string(text::trimAscii(std::string(memo) + " " + std::string(ref)));
}

const LinkedPay* paymentWithRef(const std::vector<LinkedPay>& pays, std::string_view ref) {
  if (ref.empty()) return nullptr;
  for (const auto& p : pays) {
    // The closing bracket is part of the reference, so "[WD bill-7]" is never found in "[WD bill-70]".
    if (p.Memo.find(ref) != std::string::npos || p.Ref.find(ref) != std::string::npos) return &p;
  }
  return nullptr;
}

}  // namespace tessary::acctsync
