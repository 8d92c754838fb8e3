#pragma once
// Vendor bills: the record and its parts, the ids, the terms, payment-method and repeat tables,
// the bill categories file, "today" for bills and the two locks. The dispatch program and the
// field program carry the same code.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/boxed.h"
#include "shared/core/error.h"
#include "shared/json/json.h"

namespace tessary::ap {

struct ApPaid {
  std::string date, method, ref, note, by, at;
};

struct ApPayAcct {
  std::string listID, fullName, type, name;
  // fullName, else name.
  std::string label() const { return fullName.empty() ? name : fullName; }
  bool operator==(const ApPayAcct&) const = default;
};

struct ApHist {
  std::string at, by, note;
};

struct ApBill {
  std::string id, vendorId, vendor, billNo, date, terms, dueDate, file;
  int64_t amount = 0;
  std::string po, category, memo, repeat, series, payUrl;
  bool autoDraft = false, auto_ = false, void_ = false;
  std::string voidReason;
  // Most bills kept at once are open, with no account chosen: these two and payFromRead are
  // boxed, so such a bill is a third smaller.
  Boxed<ApPaid> paid;
  Boxed<ApPayAcct> payFrom;
  std::string orderId, orderNo, job, receipt, created, by;
  std::vector<ApHist> history;
  // The stored payFrom as read (its JSON text, compact) and the account it read as: while payFrom
  // is still that account the text is written back as it was, members nothing here knows and a
  // value that is no account included.
  std::string payFromJSON;
  Boxed<ApPayAcct> payFromRead;
};

// The record from its JSON object; a member of the wrong type is an error, except in `payFrom`,
// which is read as far as it is an account and otherwise kept as it is.
Result<ApBill> decodeBill(const json::Value& v);
Result<ApBill> decodeBillText(std::string_view bytes);
// The same into b, a bill as default-made (a list's next place); on an error b is part read.
Status decodeBillInto(const json::Value& v, ApBill& b);
Status decodeBillTextInto(std::string_view bytes, ApBill& b);
// The record in its field order: empty members left out, `paid` always written (null when unpaid).
std::string encodeBill(const ApBill& b);
// The members of encodeBill into an object w has begun; without `history` unless asked (the list's
// rows leave it out).
void writeBillMembers(json::Writer& w, const ApBill& b, bool history);

struct Term {
  std::string_view key, label;
  int days;
};
// "due", "net10", "net15", "net30", "net45".
const std::vector<Term>& termsList();
// The row of key; an empty or unknown key gives the first row (Due on Receipt, 0 days).
const Term& termOf(std::string_view key);

struct Choice {
  std::string_view key, label;
};
const std::vector<Choice>& apMethods();
const std::vector<Choice>& apRepeats();

// 4 to 40 lower-case letters and digits, then "-yyyy-mm-dd" for a repeat's copy.
bool apIDOK(std::string_view id);
// The series an id belongs to: the id cut before a hyphen after its first character.
std::string apIdSeries(std::string_view id);
// "b", the local time as yymmddHHMMSS, then 6 random characters of [a-z0-9].
std::string apNewID();
// Today in America/Chicago as that date at midnight UTC.
std::chrono::sys_days apToday();

// A bill on file that can't be read or decoded: listed as such and never written over.
struct ApTorn {
  std::string id, error;
};
struct ApAll {
  std::vector<ApBill> bills;      // those that decode and have an id
  std::vector<ApTorn> unreadable;  // by id
  // Per bill, the number of the read it is from: each read of a file takes a new one, so an equal
  // number is the very bill read before (a revision can stay the same across a change).
  std::vector<uint64_t> reads;
};
// Every bill of the folder, in the order of their file names. Kept between calls by each file's
// revision: only a file whose revision moved (or that is new) is read again, and while the
// folder's listing is unchanged the same list is given again (where the folder tells which
// names changed, only those files are read; a list nobody holds any more is brought up to date
// where it stands). A listing that fails is an error (ErrApRead): on the database an outage must
// never read as a shop without bills.
Result<std::shared_ptr<const ApAll>> apListBills(const std::string& dataDir);
// [{id, error}] per torn bill: the `unreadable` member of the answers that list bills.
std::string apTornJSON(const std::vector<ApTorn>& torn);
// The bills of apListBills alone, none when the folder can't be listed: for the lists of names
// (categories, vendors) that only add what the bills use.
std::vector<ApBill> apLoadAll(const std::string& dataDir);
// One bill: "bad id"; ErrNotFound "That bill isn't on file anymore."; ErrUnreadable (there but it
// doesn't decode, apUnreadable's sentence); ErrApRead when the store couldn't read it just now.
Result<ApBill> apRead(const std::string& dataDir, const std::string& id);
// "Bill <id> can't be read, so nothing was changed."
std::string apUnreadable(std::string_view id);
// The store failed to list or read bills (not a refusal, not a torn bill): answered 503.
extern const ErrorKind ErrApRead;

// The account cleaned (texts trimmed and cut, `type` only with an accounting-side account), or
// none when it names nothing.
std::optional<ApPayAcct> apCleanPayAcct(const ApPayAcct& a);

// The 16 categories of a shop without a list of its own.
const std::vector<std::string>& apCatDefaults();
// "parts for a job" folded into "Parts": dropped when "Parts" is there, else the first becomes it.
std::vector<std::string> apCatNorm(const std::vector<std::string>& list);
// The shop's list (zuriredu/apcategories.json); the defaults when it is missing, unreadable or empty.
std::vector<std::string> apCatList(const std::string& dataDir);
// Adds a category (blanks folded, cut to 60 characters) before a last "Other"; the new list.
Result<std::vector<std::string>> apCatAdd(const std::string& dataDir, std::string_view name);
// The list, then every other category the bills use (once, ignoring case), without "parts for a job".
std::vector<std::string> apCatsFor(const std::string& dataDir, const std::vector<ApBill>& bills);
inline constexpr std::size_t kMaxCategories = 200;

// Around every read-modify-write of bills in this process; taken before the bill-posting lock.
std::mutex& apMu();
// Around the categories file, from reading it to writing it.
std::mutex& apCatMu();

// Text cut to n characters (not bytes).
std::string cutChars(std::string_view s, std::size_t n);
// ASCII lower case; other bytes unchanged, so byte offsets stay valid.
std::string lowerASCII(std::string_view s);
// Equal ignoring ASCII letter case.
bool eqFold(std::string_view a, std::string_view b);

// Which program's bill code runs. The field program's phones never set a bill's pay-from account
// or its work-order and receipt links, pay from the settings' accounts alone, keep the office's
// pay-from list in the posting settings, name the accounting software by its provider and send
// people to the office program's "Accounting" settings. The program sets it once at start-up.
enum class ApSide { Office, Field };
void apSetSide(ApSide side);
ApSide apSide();
inline bool apField() { return apSide() == ApSide::Field; }
// Where the bill posting settings are in the office program, for messages.
std::string_view apSettingsPlace();

}  // namespace tessary::ap

namespace tessary::ap {

// One bill with the store's revision of it, for a write that must not pass over another's.
struct ApBillRev {
  ApBill bill;
  std::string rev;
};
Result<ApBillRev> apReadRev(const std::string& dataDir, const std::string& id);
// Writes the bill while its stored revision is still rev (ErrConflict otherwise); the new revision.
Result<std::string> apPutIf(const std::string& dataDir, const ApBill& b, std::string_view rev);
// The current moment in UTC, RFC 3339 to the second: the bills' time stamps.
std::string apNowUTC();
// A day text as a calendar day; none when it isn't one.
std::optional<std::chrono::sys_days> apDay(std::string_view s);
std::string apDayText(std::chrono::sys_days d);
// The bill's due day: its own due date when that is a day, else the bill date plus its terms.
std::optional<std::chrono::sys_days> apDueOf(const ApBill& b);
// "$" and dollars with two decimals, no thousands separator.
std::string apMoney(int64_t cents);
std::string_view apLabel(const std::vector<Choice>& table, std::string_view key);

}  // namespace tessary::ap
