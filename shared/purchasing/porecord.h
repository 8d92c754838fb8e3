#pragma once
// Purchase orders: the record's tables and limits, numbering, listing order and revision, the
// price list's parts and key types they are matched against, the key line text, and the vendors
// file. The office, the phones' program and the key shop run the same code on one collection.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"

namespace tessary::purchasing {

// ^PO-([0-9]{2}-)?[0-9]{1,7}$
bool poID(std::string_view id);
// ^\d{4}-\d{2}-\d{2}$ (the needed-by day)
bool poDate(std::string_view day);
// The statuses with their labels ("" for an unknown status).
std::string_view poStatusLabel(std::string_view status);
inline constexpr const char* kPOConflict =
    "This purchase order was changed on another computer or phone while you had it open. The newest copy is "
    "shown - make your change again.";
inline constexpr std::size_t kMaxPOLines = 150;
// Completed work orders whose parts arrived before the local midnight that begins this day are never
// late by the purchase-order rule. The office page's board rules carry the same day under the same
// name; their test reads it from this line, so the two can't drift apart.
inline constexpr std::string_view PO_LATE_SINCE = "2026-11-14";

// The lock of every read-change-write of a PO record and of the vendors file in this process.
std::mutex& poMu();

// A new number of the kind "po" with its record reserved as "{}": (id, number).
Result<std::pair<std::string, std::string>> poNewID(const std::string& dataDir);
// A stored PO decoded, with its revision, for a change or to show it: ErrNotFound "Purchase order
// <id> was not found."; ErrUnreadable "... can't be read, so nothing was changed." for one there
// that doesn't decode; a read that failed says so with no kind (answered 5xx).
Result<std::pair<json::Value, std::string>> poReadRev(const std::string& dataDir, const std::string& id);
// Every PO record whose id is a PO id, as stored, highest document number first.
std::vector<std::string> listPOs(const std::string& dataDir);
// Changes whenever a PO or the vendors file changes: "<POs stamp>|<size>.<mtime ns of vendors>".
std::string posRev(const std::string& dataDir);

// The price list's parts and key types as purchase orders read them.
struct POPart {
  std::string id, name, no, hot;
};
struct POKey {
  std::string id, name;
};
std::vector<POPart> poParts(const std::string& dataDir);
std::vector<POKey> poKeys(const std::string& dataDir);
// The matched part's id: by part number (ignoring case) when one is asked for, else by name.
std::string poMatch(const std::vector<POPart>& parts, std::string_view text, std::string_view no);
// The first key type with an id whose name equals text, ignoring case.
std::string poKeyMatch(const std::vector<POKey>& keys, std::string_view text);
// "Cut key - <blank> - key # <no> - code / reg # <code>" or "Key blanks - <blank> - box of <n>".
std::string poKeyText(std::string_view cut, std::string_view blank, std::string_view keyNo, std::string_view code,
                      double perBox, std::string_view unit);
// "3", "2.5", "0.25".
std::string pQtyTxt(double q);

// The vendors file (zuriredu/vendors.json).
std::string vendorsFileOf(const std::string& dataDir);
struct Vendor {
  std::string id, name, contact, phone, email, account, notes, terms, payUrl;
};
struct VendorFile {
  std::vector<Vendor> vendors;
  std::map<std::string, std::string, std::less<>> part, key;  // price-list id to vendor id
  const Vendor* find(std::string_view id) const;
};
// The file's document decoded; an error when a member has the wrong type.
Result<VendorFile> decodeVendors(const json::Value& doc);
// The file decoded; missing or unreadable gives an empty one.
VendorFile poVendorsLoad(const std::string& dataDir);

}  // namespace tessary::purchasing
