#include "accountingsync/source/payref.h"

#include "shared/core/text.h"
#include "shared/core/utf8.h"

namespace tessary::acctsync {

std::string payRef(std::string_view kind, std::string_view id) {
  return "[WD " + std::string(kind) + "-" + std::string(id) + "]";
}

std::string memoWithRef(std::string_view memo, std::string_view ref) {
  return std::string(text::trimAscii(std::string(memo) + " " + std::string(ref)));
}

std::string refIn(std::string_view text) {
  for (size_t at = text.rfind("[WD "); at != std::string_view::npos; at = at == 0 ? std::string_view::npos : text.rfind("[WD ", at - 1)) {
    size_t end = text.find(']', at);
    if (end != std::string_view::npos) return std::string(text.substr(at, end - at + 1));
  }
  return "";
}

std::string withRefOf(std::string_view text, std::string_view memo) {
  std::string ref = refIn(memo);
  if (ref.empty() || text.find(ref) != std::string_view::npos) return std::string(text::trimAscii(text));
  return memoWithRef(text, ref);
}

std::string withRefWithin(std::string_view text, std::string_view memo, std::size_t n) {
  std::string ref = refIn(memo);
  std::size_t refLen = text::runeCount(ref);
  if (ref.empty() || refLen > n) return std::string(text::cutRunes(text::trimSpace(withRefOf(text, memo)), n));
  std::string rest(text);
  for (std::size_t at = rest.find(ref); at != std::string::npos; at = rest.find(ref)) rest.erase(at, ref.size());
  std::string head(text::trimSpace(text::cutRunes(text::trimSpace(rest), refLen < n ? n - refLen - 1 : 0)));
  return head.empty() ? ref : head + " " + ref;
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
