/*
 * Turns stored bill records into ApBill values and back, and holds the rules on ids, days, terms,
 * money and categories that bills share. A bill comes in through apReadRev, which checks the id,
 * finds the record, decodes it strictly and hands it over with its revision; encodeBill and
 * apPutIf take it out again with that revision. A member of the wrong type makes the whole bill
 * unreadable, so a damaged record is reported and not saved back half read. The categories have
 * their own file, mutex and file lock. The side the program runs on is one value for the whole
 * process and changes the wording of messages.
 */
#include "shared/ap/bill.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <unordered_set>

#include "shared/core/clock.h"
#include "shared/core/random.h"
#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/core/utf8.h"
#include "shared/json/rawmember.h"
#include "shared/records/recordfile.h"
#include "shared/store/coll.h"
#include "shared/store/ops.h"
#include "shared/store/path.h"
#include "shared/store/records.h"

namespace tessary::ap {
namespace {

// 36 characters; the 252 and the 36 in apNewID depend on that number.
const char* const kIdChars = "abcdefghijklmnopqrstuvwxyz0123456789";

// Reads one optional text member; a member of another type is an error.
Status textMember(const json::Value& v, std::string_view key, std::string& out) {
  const json::Value* m = v.find(key);
  // Missing or null leaves `out` as it was, so the field keeps its default.
  if (m == nullptr || m->isNull()) return ok();
  if (!m->isString()) return failMsg("bill: " + std::string(key) + " is not text");
  out = m->str();
  return ok();
}

Status boolMember(const json::Value& v, std::string_view key, bool& out) {
  const json::Value* m = v.find(key);
  if (m == nullptr || m->isNull()) return ok();
  // Strict: 1 or "true" is an error, not a yes.
  if (!m->isBool()) return failMsg("bill: " + std::string(key) + " is not true or false");
  out = m->asBool();
  return ok();
}

// Leaves the enclosing function on an error. fail() fits both Status and Result, so the macro
// works in either kind, and the do/while makes it one statement, also after an if without braces.
#define AP_TRY(x)                        \
  do {                                   \
    if (auto st_ = (x); !st_) return fail(st_.error()); \
  } while (0)

Result<ApPaid> decodePaid(const json::Value& v) {
  if (!v.isObject()) return failMsg("bill: paid is not an object");
  ApPaid p;
  for (auto [k, f] : {std::pair{"date", &p.date}, {"method", &p.method}, {"ref", &p.ref}, {"note", &p.note},
                      {"by", &p.by}, {"at", &p.at}}) {
    AP_TRY(textMember(v, k, *f));
  }
  return p;
}

// The account a stored payFrom reads as: its text members; none for a value that isn't an object.
std::optional<ApPayAcct> payAcctOf(const json::Value& v) {
  if (!v.isObject()) return std::nullopt;
  ApPayAcct a;
  for (auto [k, f] : {std::pair{"listID", &a.listID}, {"fullName", &a.fullName}, {"type", &a.type}, {"name", &a.name}}) {
    // Unlike the other members of a bill, one of the wrong type is skipped here and is no error.
    // Nothing is lost by it, since the bill also keeps the stored text of payFrom.
    if (const json::Value* m = v.find(k); m != nullptr && m->isString()) *f = m->str();
  }
  return a;
}

// Compact, with the stored records' numbers: the text the file holds, laid out again.
std::string compactJSON(std::string text) {
  return json::encode(json::Value::raw(std::move(text)), {.indent = 0, .escapeHtml = true, .shortestNumbers = true});
}

// A missing member reads back as empty, so leaving out empty ones loses nothing.
void opt(json::Writer& w, std::string_view key, const std::string& s) {
  if (!s.empty()) w.member(key, s);
}
void optTrue(json::Writer& w, std::string_view key, bool b) {
  if (b) w.member(key, true);
}

std::string catsPath(const std::string& dataDir) { return store::joinPath(dataDir, "zuriredu", "apcategories.json"); }

// The stored list (normalised) or none when the file is missing, unreadable or not a list of names.
struct StoredCats {
  // Tells a missing file from a damaged one: apCatAdd may create the first and must not write over
  // the second.
  store::Found::State state = store::Found::Missing;
  std::optional<std::vector<std::string>> list;
};
StoredCats readCats(const std::string& dataDir) {
  StoredCats out;
  auto found = store::FindFile(catsPath(dataDir));
  out.state = found.state;
  if (found.state != store::Found::Readable) return out;
  auto doc = json::parse(found.bytes);
  if (!doc || !doc->isObject() || !(*doc)["categories"].isArray()) {
    out.state = store::Found::Unreadable;
    return out;
  }
  std::vector<std::string> names;
  for (const auto& e : (*doc)["categories"].array()) {
    // One entry that isn't text makes the whole list unreadable; a list kept in part would lose
    // that entry at the next save.
    if (!e.isString()) {
      out.state = store::Found::Unreadable;
      return out;
    }
    names.push_back(e.str());
  }
  // Only the list in memory is normalised. The file keeps the old names until a category is added.
  out.list = apCatNorm(names);
  return out;
}

}  // namespace

// Changes A to Z only and leaves other bytes alone, so UTF-8 text stays valid, but "É" and "é"
// don't match in eqFold.
std::string lowerASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool eqFold(std::string_view a, std::string_view b) { return lowerASCII(a) == lowerASCII(b); }

namespace {
// Atomic, so it can be set while other threads read it. Office holds until apSetSide is called.
std::atomic<ApSide> gSide{ApSide::Office};
}  // namespace

void apSetSide(ApSide side) { gSide.store(side); }
ApSide apSide() { return gSide.load(); }
std::string_view apSettingsPlace() {
  return apField() ? "Zuriredu > Settings > Accounting > Bills" : "Zuriredu > Settings > Integration > Bills";
}

// Counts characters and not bytes, so the cut doesn't split a UTF-8 character.
std::string cutChars(std::string_view s, std::size_t n) { return std::string(text::cutRunes(s, n)); }

Result<ApBill> decodeBill(const json::Value& v) {
  ApBill b;
  if (auto st = decodeBillInto(v, b); !st) return fail(st.error());
  return b;
}

// Fills `b` in place and expects a fresh one: missing members keep what it held, and history
// entries are added to those already there. After an error `b` is only partly filled and has to be
// dropped, as decodeBill does.
Status decodeBillInto(const json::Value& v, ApBill& b) {
  if (!v.isObject()) return failMsg("bill: not an object");
  for (auto [k, f] :
       {std::pair{"id", &b.id}, {"vendorId", &b.vendorId}, {"vendor", &b.vendor}, {"billNo", &b.billNo},
        {"date", &b.date}, {"terms", &b.terms}, {"dueDate", &b.dueDate}, {"file", &b.file}, {"po", &b.po},
        {"category", &b.category}, {"memo", &b.memo}, {"repeat", &b.repeat}, {"series", &b.series},
        {"payUrl", &b.payUrl}, {"voidReason", &b.voidReason}, {"orderId", &b.orderId}, {"orderNo", &b.orderNo},
        {"job", &b.job}, {"receipt", &b.receipt}, {"created", &b.created}, {"by", &b.by}}) {
    AP_TRY(textMember(v, k, *f));
  }
  if (const json::Value* a = v.find("amount"); a != nullptr && !a->isNull()) {
    // Amounts are whole cents: 10825 is $108.25. A fraction such as 108.25 is refused, since
    // cutting it to 108 would turn the bill into $1.08.
    auto n = a->isNumber() ? a->asInt() : failMsg("bill: amount is not a number");
    if (!n) return failMsg("bill: amount is not a whole number of cents");
    b.amount = *n;
  }
  AP_TRY(boolMember(v, "autoDraft", b.autoDraft));
  AP_TRY(boolMember(v, "auto", b.auto_));
  AP_TRY(boolMember(v, "void", b.void_));
  // Null is how an unpaid bill is stored, so it counts the same as a missing member.
  if (const json::Value* p = v.find("paid"); p != nullptr && !p->isNull()) {
    auto paid = decodePaid(*p);
    if (!paid) return fail(paid.error());
    b.paid = *paid;
  }
  if (const json::Value* p = v.find("payFrom"); p != nullptr && !p->isNull()) {
    // payFromRead remembers what the stored text read as. writeBillMembers compares the two to see
    // whether the account was changed since.
    b.payFrom = b.payFromRead = payAcctOf(*p);
    b.payFromJSON = json::encode(*p);
  }
  if (const json::Value* h = v.find("history"); h != nullptr && !h->isNull()) {
    if (!h->isArray()) return failMsg("bill: history is not a list");
    for (const auto& e : h->array()) {
      if (!e.isObject()) return failMsg("bill: a history entry is not an object");
      ApHist entry;
      AP_TRY(textMember(e, "at", entry.at));
      AP_TRY(textMember(e, "by", entry.by));
      AP_TRY(textMember(e, "note", entry.note));
      b.history.push_back(std::move(entry));
    }
  }
  return ok();
}

Result<ApBill> decodeBillText(std::string_view bytes) {
  ApBill b;
  if (auto st = decodeBillTextInto(bytes, b); !st) return fail(st.error());
  return b;
}

// Decodes from the file's own bytes, which decodeBillInto never sees, so that payFrom can be
// written back with its members in their stored order.
Status decodeBillTextInto(std::string_view bytes, ApBill& b) {
  auto v = json::parse(bytes);
  if (!v) return fail(v.error());
  if (auto st = decodeBillInto(*v, b); !st) return st;
  // The parsed value has its members in key order; the file's own text keeps theirs.
  if (!b.payFromJSON.empty()) {
    // If the member's text can't be found, the one encoded from the parsed value stays.
    if (auto raw = json::rawMember(bytes, *v, "payFrom")) b.payFromJSON = compactJSON(std::string(*raw));
  }
  return ok();
}

std::string encodeBill(const ApBill& b) {
  json::Writer w;
  w.beginObject();
  writeBillMembers(w, b, true);
  w.endObject();
  return w.take();
}

// Writes into an object the caller has opened and will close. id, vendor, date, amount and paid
// are written even when empty; the other members only when they hold something.
void writeBillMembers(json::Writer& w, const ApBill& b, bool history) {
  w.member("id", b.id);
  opt(w, "vendorId", b.vendorId);
  w.member("vendor", b.vendor);
  opt(w, "billNo", b.billNo);
  w.member("date", b.date);
  opt(w, "terms", b.terms);
  opt(w, "dueDate", b.dueDate);
  opt(w, "file", b.file);
  w.member("amount", b.amount);
  for (auto [k, s] : {std::pair{"po", &b.po}, {"category", &b.category}, {"memo", &b.memo}, {"repeat", &b.repeat},
                      {"series", &b.series}, {"payUrl", &b.payUrl}}) {
    opt(w, k, *s);
  }
  optTrue(w, "autoDraft", b.autoDraft);
  optTrue(w, "auto", b.auto_);
  optTrue(w, "void", b.void_);
  opt(w, "voidReason", b.voidReason);
  // Present on unpaid bills too, as null.
  w.key("paid");
  if (b.paid) {
    const ApPaid& p = *b.paid;
    w.beginObject().member("date", p.date).member("method", p.method);
    opt(w, "ref", p.ref);
    opt(w, "note", p.note);
    opt(w, "by", p.by);
    opt(w, "at", p.at);
    w.endObject();
  } else {
    w.null();
  }
  // An account nobody changed goes back as its stored text, including members ApPayAcct doesn't
  // have. That also covers a stored value that isn't an object: both sides are none, so they are
  // equal. A changed account is written from its fields, and one that was taken off isn't written.
  if (!b.payFromJSON.empty() && b.payFrom == b.payFromRead) {
    w.key("payFrom").raw(b.payFromJSON);
  } else if (b.payFrom) {
    const ApPayAcct& a = *b.payFrom;
    w.key("payFrom").beginObject();
    opt(w, "listID", a.listID);
    opt(w, "fullName", a.fullName);
    opt(w, "type", a.type);
    opt(w, "name", a.name);
    w.endObject();
  }
  for (auto [k, s] : {std::pair{"orderId", &b.orderId}, {"orderNo", &b.orderNo}, {"job", &b.job},
                      {"receipt", &b.receipt}, {"created", &b.created}, {"by", &b.by}}) {
    opt(w, k, *s);
  }
  if (history && !b.history.empty()) {
    w.key("history").beginArray();
    for (const auto& h : b.history) w.beginObject().member("at", h.at).member("by", h.by).member("note", h.note).endObject();
    w.endArray();
  }
}

// The days are what apDueOf adds to the bill's date. The first entry is also the fallback of
// termOf, so it has to stay first.
const std::vector<Term>& termsList() {
  static const std::vector<Term> t{{"due", "Due on Receipt", 0},
                                   {"net10", "Net 10", 10},
                                   {"net15", "Net 15", 15},
                                   {"net30", "Net 30", 30},
                                   {"net45", "Net 45", 45}};
  return t;
}

const Term& termOf(std::string_view key) {
  for (const auto& t : termsList()) {
    if (t.key == key) return t;
  }
  // Empty or unknown terms count as due on receipt, with 0 days.
  return termsList().front();
}

// The keys are what bills and the posting settings store, so changing one cuts off the data saved
// under it; the labels are only shown.
const std::vector<Choice>& apMethods() {
  static const std::vector<Choice> m{{"check", "Check"},        {"card", "Credit card"}, {"cash", "Cash"},
                                     {"ach", "Bank transfer"}, {"online", "Paid online"}, {"auto", "Auto draft"}};
  return m;
}

const std::vector<Choice>& apRepeats() {
  static const std::vector<Choice> r{{"weekly", "Every week"}, {"monthly", "Every month"}, {"yearly", "Every year"}};
  return r;
}

bool apIDOK(std::string_view id) {
  // A repeat's copy carries its day after the bill's own id: "-yyyy-mm-dd".
  std::size_t dash = id.find('-');
  if (dash == std::string_view::npos) return text::lowerIdOK(id, 4, 40);
  std::string_view day = id.substr(dash);
  // The day with its leading dash is 11 characters, as in "b250304101112aaaaaa-2025-04-04", with
  // dashes at 0, 5 and 8. Only the form is checked: "-2025-99-99" passes.
  if (day.size() != 11) return false;
  for (std::size_t i = 0; i < day.size(); ++i) {
    bool sep = i == 0 || i == 5 || i == 8;
    if (sep ? day[i] != '-' : (day[i] < '0' || day[i] > '9')) return false;
  }
  return text::lowerIdOK(id.substr(0, dash), 4, 40);
}

// Gives the id without a repeat's day: "b250304101112aaaaaa-2025-04-04" becomes
// "b250304101112aaaaaa", and an id without a dash comes back whole. The search starts at 1, so the
// result isn't empty for an id that begins with a dash.
std::string apIdSeries(std::string_view id) { return std::string(id.substr(0, id.find('-', 1))); }

// "b", twelve digits of local time and six random characters make 19. Two ids made in the same
// second are equal about once in 2.2 billion (36 to the 6th).
std::string apNewID() {
  std::time_t t = nowSeconds();
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%y%m%d%H%M%S", &tm);
  std::string id = "b";
  id += buf;
  while (id.size() < 19) {
    // Bytes from 252 up are drawn again, so each character is equally likely.
    auto c = static_cast<unsigned char>(crypto::randomBytes(1)[0]);
    // 252 is 7 times 36, so below it each remainder comes up exactly seven times.
    if (c < 252) id += kIdChars[c % 36];
  }
  return id;
}

std::chrono::sys_days apToday() {
  // The day in Chicago, whatever the server's time zone: at 03:00 UTC on 5 March it is still 4
  // March there.
  const timefmt::CivilTime c = timefmt::chicagoTime(now());
  return std::chrono::sys_days(std::chrono::year(c.year) / c.month / c.day);
}

// For a read that failed and may work on another try. A record whose content is bad gets
// ErrUnreadable, so callers can tell the two apart.
const ErrorKind ErrApRead{"The bills can't be read right now - try again in a moment."};

std::string apUnreadable(std::string_view id) { return "Bill " + std::string(id) + " can't be read, so nothing was changed."; }

std::string apTornJSON(const std::vector<ApTorn>& torn) {
  json::Writer out;
  out.beginArray();
  for (const auto& t : torn) out.beginObject().member("id", t.id).member("error", t.error).endObject();
  out.endArray();
  return out.take();
}

std::vector<ApBill> apLoadAll(const std::string& dataDir) {
  auto all = apListBills(dataDir);
  // A listing that fails looks the same as no bills at all; a caller that must know the difference
  // uses apListBills.
  return all ? (*all)->bills : std::vector<ApBill>{};
}

// Drops the revision, so it suits callers that only look. To change a bill, use apReadRev and pass
// its revision on to apPutIf.
Result<ApBill> apRead(const std::string& dataDir, const std::string& id) {
  auto got = apReadRev(dataDir, id);
  if (!got) return fail(got.error());
  return std::move(got->bill);
}

std::optional<ApPayAcct> apCleanPayAcct(const ApPayAcct& a) {
  ApPayAcct c;
  c.listID = cutChars(text::trimSpace(a.listID), 60);
  c.fullName = cutChars(text::trimSpace(a.fullName), 160);
  c.name = cutChars(text::trimSpace(a.name), 60);
  // A type is kept only if it is one of the two known ones and there is an account for it to
  // describe. With just a name and "CreditCard", the name stays and the type goes.
  if ((a.type == "Bank" || a.type == "CreditCard") && (!c.listID.empty() || !c.fullName.empty())) c.type = a.type;
  if (c.listID.empty() && c.fullName.empty() && c.name.empty()) return std::nullopt;
  return c;
}

// "Other" stands last, and apCatAdd puts new names in front of it.
const std::vector<std::string>& apCatDefaults() {
  static const std::vector<std::string> d{"Parts",     "Keys & key blanks", "Tools & equipment", "Utilities",
                                          "Phone & internet", "Rent",  "Fuel",  "Vehicle & repairs",
                                          "Food",      "Travel expense",    "Insurance",         "Office supplies",
                                          "Advertising", "Professional services", "Taxes & licenses", "Other"};
  return d;
}

// Replaces the old name "parts for a job": {"Fuel", "Parts for a job"} becomes {"Fuel", "Parts"},
// while a list that already has "Parts" simply loses the old name.
std::vector<std::string> apCatNorm(const std::vector<std::string>& list) {
  auto isPFJ = [](const std::string& s) { return eqFold(text::trimSpace(s), "parts for a job"); };
  bool hasParts = false;
  // The whole list is searched first, since "Parts" may come after the old name.
  for (const auto& s : list) hasParts = hasParts || eqFold(text::trimSpace(s), "parts");
  std::vector<std::string> out;
  bool renamed = false;
  for (const auto& s : list) {
    if (!isPFJ(s)) {
      out.push_back(s);
    } else if (!hasParts && !renamed) {
      out.emplace_back("Parts");
      renamed = true;
    }
  }
  return out;
}

std::vector<std::string> apCatList(const std::string& dataDir) {
  auto stored = readCats(dataDir);
  // A missing, unreadable or empty list gives the defaults, so there are names to pick from in
  // each case.
  if (stored.list && !stored.list->empty()) return *stored.list;
  return apCatDefaults();
}

Result<std::vector<std::string>> apCatAdd(const std::string& dataDir, std::string_view name) {
  std::string n;
  // Turns each run of blanks into one space: "Shop \t rags" becomes "Shop rags". `prev` only tells
  // blank from not blank; the 'x' stands for any other character.
  for (char32_t prev = ' '; auto c : std::string(text::trimSpace(name))) {
    bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (blank && prev == ' ') continue;
    n += blank ? ' ' : c;
    prev = blank ? ' ' : 'x';
  }
  n = cutChars(text::trimSpace(n), 60);
  // Trimmed again, because the cut at 60 can leave a space at the end.
  n = std::string(text::trimSpace(n));
  if (n.empty()) return failMsg("Type the category's name.");

  // The mutex covers this program's threads and the file lock other programs. The list is read
  // only once both are held, so two additions at the same time don't lose one another.
  std::lock_guard hold(apCatMu());
  const std::string path = catsPath(dataDir);
  auto lock = store::LockRecordPath(dataDir, path);
  if (!lock) return fail(lock.error());
  auto stored = readCats(dataDir);
  if (stored.state == store::Found::Unreadable) {
    return failMsg("The bill categories file couldn't be read - nothing was changed.");
  }
  // The first addition writes the defaults out together with the new name.
  std::vector<std::string> list = stored.list && !stored.list->empty() ? *stored.list : apCatDefaults();
  for (const auto& s : list) {
    // A known name is a success and writes nothing. This comes before the limit, so it also works
    // when the list is full.
    if (eqFold(s, n)) return list;
  }
  if (list.size() >= kMaxCategories) return failMsg("That's a lot of categories already - use one of them.");
  // "Tolls" goes in front of a closing "Other"; if the list ends in something else, it goes last.
  if (!list.empty() && eqFold(list.back(), "other")) {
    list.insert(list.end() - 1, n);
  } else {
    list.push_back(n);
  }
  if (auto st = store::MkdirAll(store::joinPath(dataDir, "zuriredu")); !st) return fail(st.error());
  json::Value arr = json::Value::newArray();
  for (const auto& s : list) arr.push(s);
  json::Value doc = json::Value::newObject();
  doc.set("categories", std::move(arr));
  if (auto st = records::qWrite(path, doc); !st) return fail(st.error());
  return list;
}

std::vector<std::string> apCatsFor(const std::string& dataDir, const std::vector<ApBill>& bills) {
  std::vector<std::string> out = apCatList(dataDir);
  auto known = [&](std::string_view c) {
    for (const auto& s : out) {
      if (eqFold(s, c)) return true;
    }
    return false;
  };
  // Bills share a few categories: a text looked at once is passed over after that (the one just
  // looked at without a look-up: bills of one category often follow one another).
  std::unordered_set<std::string_view> seen;
  const std::string* last = nullptr;
  for (const auto& b : bills) {
    // Compares the stored text before trimming, which is enough to pass over a run of equal
    // categories.
    if (last != nullptr && b.category == *last) continue;
    last = &b.category;
    std::string_view c = text::trimSpace(b.category);
    // `seen` tells "Fuel" from "fuel", so known() still has to compare without case. The views
    // point into `bills`, which must stay unchanged while the loop runs.
    if (!seen.insert(c).second || c.empty() || eqFold(c, "parts for a job") || known(c)) continue;
    out.emplace_back(c);
  }
  return out;
}

// Where both are needed, this one is taken before apQBMu. A static inside the function is built on
// first use, so it is ready even during the start-up of other files.
std::mutex& apMu() {
  static std::mutex m;
  return m;
}

std::mutex& apCatMu() {
  static std::mutex m;
  return m;
}

}  // namespace tessary::ap

namespace tessary::ap {

// Keeps three failures apart: no such bill, a read that may work later, and a record that is
// damaged. The id is checked before it is used to find a record.
Result<ApBillRev> apReadRev(const std::string& dataDir, const std::string& id) {
  if (!apIDOK(id)) return failMsg("bad id");
  store::Found f = store::FindRec(dataDir, store::Bills, id);
  if (f.state == store::Found::Missing) return fail(ErrNotFound, "That bill isn't on file anymore.");
  if (f.readError) {
    std::fprintf(stderr, "bill %s: can't be read: %s\n", id.c_str(), f.readError->message().c_str());
    return fail(ErrApRead, "Bill " + id + " couldn't be read right now, so nothing was changed. Try again in a moment.");
  }
  // Torn or not a bill: the decoder's words are for the log, the person gets a sentence.
  auto b = f.state == store::Found::Readable ? decodeBillText(f.bytes) : Result<ApBill>(failMsg("not JSON"));
  // A record of "{}" decodes without error because its members are optional; the empty id is what
  // gives it away.
  if (!b || b->id.empty()) return fail(ErrUnreadable, apUnreadable(id));
  return ApBillRev{std::move(*b), std::move(f.rev)};
}

// Stores the bill under its own id. Pass the revision apReadRev gave with it; a new bill goes with
// an empty one.
Result<std::string> apPutIf(const std::string& dataDir, const ApBill& b, std::string_view rev) {
  return records::qPutIf(dataDir, store::Bills, b.id, json::Value::raw(encodeBill(b)), rev);
}

std::string apNowUTC() { return timefmt::formatUtc(now()); }

std::optional<std::chrono::sys_days> apDay(std::string_view s) {
  if (s.size() != 10) return std::nullopt;  // no day (most often none given): no error made to say so
  auto d = timefmt::parseDay(s);
  if (!d) return std::nullopt;
  return std::chrono::sys_days(std::chrono::year(d->year) / d->month / d->day);
}

std::string apDayText(std::chrono::sys_days d) {
  std::chrono::year_month_day ymd(d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return buf;
}

std::optional<std::chrono::sys_days> apDueOf(const ApBill& b) {
  // A due date on the bill wins over its terms and needs no bill date. Otherwise 2025-03-04 with
  // net30 gives 2025-04-03, and without a readable date there is no due day.
  if (auto own = apDay(b.dueDate)) return own;
  auto date = apDay(b.date);
  if (!date) return std::nullopt;
  return *date + std::chrono::days(termOf(b.terms).days);
}

std::string apMoney(int64_t cents) {
  // Negated as an unsigned number, because the lowest int64_t has no positive counterpart. 10825
  // gives "$108.25" and -5 gives "-$0.05".
  uint64_t a = cents < 0 ? 0 - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s$%llu.%02llu", cents < 0 ? "-" : "", static_cast<unsigned long long>(a / 100),
                static_cast<unsigned long long>(a % 100));
  return buf;
}

// An unknown key is shown as it is. The result points into the table or at the caller's key, so it
// must not outlive them.
std::string_view apLabel(const std::vector<Choice>& table, std::string_view key) {
  for (const auto& c : table) {
    if (c.key == key) return c.label;
  }
  return key;
}

}  // namespace tessary::ap
