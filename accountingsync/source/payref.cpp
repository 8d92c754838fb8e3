/*
 * Builds the bracketed reference that ties a ledger payment to its job, fits it into fields of
 * limited length and finds the payment again by it. payRef makes the whole form, and withRefWithin
 * reads it back out of a memo and falls to shortRef when the field is too small. paymentWithRef
 * derives both forms anew, so changing either one would lose payments already posted under it.
 */
#include "accountingsync/source/payref.h"

#include "shared/core/crypto.h"
#include "shared/core/text.h"
#include "shared/core/utf8.h"

namespace tessary::acctsync {

std::string payRef(std::string_view kind, std::string_view id) {
  return "[WD " + std::string(kind) + "-" + std::string(id) + "]";
}

std::string shortRef(std::string_view ref) {
  std::string_view inner = ref.size() > 5 ? ref.substr(4, ref.size() - 5) : ref;
  std::string_view kind = inner.substr(0, inner.find('-'));
  std::string k = kind == "invoice" ? "i" : kind == "payment" ? "p" : kind == "billpay" ? "bp" : std::string(kind.substr(0, 2));
  return "[WD " + k + "-" + crypto::sha256Hex(ref).substr(0, 12) + "]";
}

std::string memoWithRef(std::string_view memo, std::string_view ref) {
  return std::string(text::trimAscii(std::string(memo) + " " + std::string(ref)));
}

std::string refIn(std::string_view text) {
  // An unclosed "[WD " is skipped for the one before it. Without the test for 0, at - 1 would wrap
  // to npos and start the search from the end again.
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
  std::string whole = refIn(memo);
  std::string ref = whole.empty() || text::runeCount(whole) <= n ? whole : shortRef(whole);
  std::size_t refLen = text::runeCount(ref);
  if (ref.empty() || refLen > n) return std::string(text::cutRunes(text::trimSpace(withRefOf(text, memo)), n));
  std::string rest(text);
  // Neither string is empty here; an empty one would be found at 0 for ever.
  for (const std::string& r : {whole, ref}) {
    for (std::size_t at = rest.find(r); at != std::string::npos; at = rest.find(r)) rest.erase(at, r.size());
  }
  // With n = 25 and a short form of 20, 25 - 20 - 1 leaves 4 characters: "Check 1042" becomes
  // "Chec".
  std::string head(text::trimSpace(text::cutRunes(text::trimSpace(rest), refLen < n ? n - refLen - 1 : 0)));
  return head.empty() ? ref : head + " " + ref;
}

const LinkedPay* paymentWithRef(const std::vector<LinkedPay>& pays, std::string_view ref) {
  // An empty reference would be found in every memo.
  if (ref.empty()) return nullptr;
  // References posted before a field was known to be short kept the whole form where it fit.
  const std::string forms[] = {std::string(ref), shortRef(ref)};
  for (const auto& p : pays) {
    for (const auto& f : forms) {
      // The closing bracket is part of the reference, so "[WD bill-7]" is never found in "[WD bill-70]".
      if (p.Memo.find(f) != std::string::npos || p.Ref.find(f) != std::string::npos) return &p;
    }
  }
  return nullptr;
}

}  // namespace tessary::acctsync
