#pragma once
// Purchase receipts: a paid slip or a vendor invoice on account, with its picture, waiting on the
// office's review list until it becomes a bill. The office and the phones' program keep them in
// the same collections; this is the record, its checks and its store operations.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"

namespace tessary::receipts {

struct RcptAcct {
  std::string listID, fullName, type, name, number;
};

struct Rcpt {
  std::string id, tech, by, at, kind, date;
  int64_t amount = 0;
  std::string vendor, vendorId;
  bool vendorNew = false;
  std::string category, po, note, file, status, billId, doneAt, doneBy, reason;
  json::Value ocr;  // an object, or null
  bool manual = false;
  std::string orderId, orderNo, job, poId;
  std::optional<RcptAcct> payFrom;
  std::string dueDate, rid;
  bool offline = false;
};

// The body of saving and of resubmitting.
struct RcptIn {
  std::string id, tok, kind, date;
  int64_t amount = 0;
  std::string vendor, vendorId, category, po, note;
  json::Value ocr;
  bool manual = false;
  std::string orderId, job, poId;
  std::optional<RcptAcct> payFrom;
  std::string dueDate, rid;
  bool offline = false;
};
// The body decoded; none when it is not one object of these members' types.
std::optional<RcptIn> decodeRcptIn(const json::Value& v);

struct RcptVendor {
  std::string id, name, terms;
};

// What the check found for setting the fields.
struct RcptFound {
  bool poChosen = false;
  std::string orderNo, job;
};

// ^R[0-9]{12}[0-9a-f]{6}$
bool rcptIDRe(std::string_view id);
// ^[0-9a-f]{24}\.(pdf|jpg|png)$
bool rcptTokRe(std::string_view tok);
// n cryptographic random bytes as 2n lower-case hex digits.
std::string rcptHex(std::size_t n);
// A new receipt id for the moment of now, in local time.
std::string rcptNewID();
// 123456 -> "1,234.56", -1200 -> "-12.00".
std::string rcptMoney(int64_t cents);
// Control characters as blanks, trimmed, cut to n characters.
std::string rcptClip(std::string_view s, std::size_t n);
bool rcptJobCat(std::string_view category);
int rcptTermsDays(std::string_view terms);
std::optional<RcptAcct> rcptCleanAcct(const std::optional<RcptAcct>& a);

// The record in its stored form (two-space indent, fixed member order, empty members left out).
std::string encodeRcpt(const Rcpt& r);
json::Value rcptJson(const Rcpt& r);
std::optional<Rcpt> decodeRcpt(const json::Value& v);

// The receipt and its revision: "bad id", "That receipt isn't on file.", "That receipt couldn't be read."
struct RcptRev {
  Rcpt rcpt;
  std::string rev;
};
Result<RcptRev> rcptReadRev(const std::string& dataDir, const std::string& id);
Result<Rcpt> rcptRead(const std::string& dataDir, const std::string& id);
// Stores the receipt over the revision read ("" for a new one): ErrConflict when another program
// wrote it meanwhile.
Result<std::string> rcptWrite(const std::string& dataDir, const Rcpt& r, std::string_view ifRev);
// Every readable receipt, newest first.
std::vector<Rcpt> rcptList(const std::string& dataDir);
std::vector<RcptVendor> rcptVendors(const std::string& dataDir);

// The user's message ("" when the body passes), with what it found.
std::string rcptCheck(const std::string& dataDir, RcptIn& in, RcptFound& found);
std::string rcptCheckRest(RcptIn& in, RcptFound& found);
void rcptSetFields(const std::string& dataDir, Rcpt& r, const RcptIn& in, const RcptFound& found);

// The lock of every read-change-write of receipts in this process; taken before poMu.
std::mutex& rcptMu();

}  // namespace tessary::receipts
