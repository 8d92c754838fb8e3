/*
 * Reads and saves promises with optimistic locking: a save reads the record and its revision,
 * builds a whole new record with the old history plus one entry, and writes it only if the
 * revision still holds. The checks on id, date, order and payment come first and run once; only
 * the read, build and write are repeated after a conflict. A mutex lines up the savers within this
 * process, while the revision guards against other programs.
 */
#include "shared/receivables/promise.h"

#include <mutex>

#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/core/utf8.h"
#include "shared/paid/paid.h"
#include "shared/records/recordfile.h"
#include "shared/store/coll.h"
#include "shared/store/records.h"

namespace tessary::receivables {
namespace {

std::mutex promiseMu;

constexpr int kTries = 4;

// With no record both members stay empty, so a first promise takes the same path as a later one
// and hands "" to qPutIf as the revision it saw.
struct Previous {
  json::Value rec;  // null when there is none
  std::string rev;  // "" when there is no record at all
};

Result<Previous> readPrevious(const std::string& dataDir, const std::string& id) {
  auto got = store::GetRev(dataDir, store::Promises, id);
  if (!got) {
    if (got.error().is(ErrNotFound)) return Previous{};
    return std::unexpected(got.error());
  }
  Previous p;
  p.rev = got->second;
  auto v = json::parse(got->first);
  // A record that is there but can't be read is never written over.
  if (!v || !v->isObject())
    return std::unexpected(Error(ErrConflict, "The promise on file couldn't be read - nothing was changed."));
  p.rec = std::move(*v);
  return p;
}

// Expects at least one of the two dates to be set; savePromise returns earlier when both are
// empty. Taking a promise off leaves the note out of the line.
std::string historyNote(const std::string& date, const std::string& oldDate, const std::string& note) {
  std::string h;
  if (date.empty()) return "Promise date taken off (was " + oldDate + ")";
  if (oldDate.empty()) {
    h = "Customer promised payment by " + date;
  } else if (date != oldDate) {
    h = "Promise date moved from " + oldDate + " to " + date;
  } else {
    h = "Promise note changed";
  }
  if (!note.empty()) h += " - " + note;
  return h;
}

}  // namespace

// Folds every failure into none, a store error included, so a caller can't tell them apart;
// savePromise uses readPrevious, which can.
std::optional<json::Value> readPromise(const std::string& dataDir, std::string_view id) {
  if (!text::recordIDOK(id)) return std::nullopt;
  auto got = store::GetRev(dataDir, store::Promises, std::string(id));
  if (!got) return std::nullopt;
  auto v = json::parse(got->first);
  if (!v || !v->isObject()) return std::nullopt;
  return std::move(*v);
}

Result<json::Value> savePromise(const std::string& dataDir, std::string_view idIn, std::string_view dateIn,
                                std::string_view noteIn, std::string_view byIn) {
  std::string id(idIn);
  if (!text::recordIDOK(id)) return std::unexpected(Error(ErrConflict, "bad id"));
  std::string date(text::trimSpace(dateIn));
  if (!date.empty() && !timefmt::parseDay(date))
    return std::unexpected(Error(ErrConflict, "Pick the date the customer said to expect payment."));
  std::lock_guard lock(promiseMu);
  auto order = paid::paidOrder(dataDir, id);
  if (!order) return std::unexpected(order.error());
  // Only setting or moving is refused on a paid invoice; an empty date passes, so an old promise
  // can still be taken off.
  if (!date.empty() && !store::RevOf(dataDir, store::Paid, id).empty())
    return std::unexpected(Error(ErrConflict, "This invoice is already marked paid."));
  std::string note = paid::paidClip(noteIn, 200);
  std::string by = paid::paidClip(byIn, 80);

  // Another program may write between our read and our write: the write goes only while the
  // record is as read, else it is read and the change made again.
  for (int attempt = 0; attempt < kTries; ++attempt) {
    auto prev = readPrevious(dataDir, id);
    if (!prev) return std::unexpected(prev.error());
    std::string oldDate = prev->rec["date"].isString() ? prev->rec["date"].str() : "";
    // Nothing to take off: returns before the write, so no history entry is made.
    if (date.empty() && oldDate.empty()) return prev->rec;
    std::string at = timefmt::formatUtc(tessary::now());

    json::Writer w;
    w.beginObject().member("id", id).key("invoiceNo").value(order->invoice["no"]);
    w.member("date", date).member("at", at).member("by", by);
    if (!note.empty()) w.member("note", note);
    w.key("history").beginArray();
    // Earlier entries are copied as they are and the new one goes last, so the history runs from
    // oldest to newest.
    for (const json::Value& h : prev->rec["history"].array()) w.value(h);
    w.beginObject().member("at", at).member("by", by).member("note", historyNote(date, oldDate, note)).endObject();
    w.endArray().endObject();
    json::Value rec = json::Value::raw(w.take());

    if (testing::beforePromiseWrite) testing::beforePromiseWrite();
    auto put = records::qPutIf(dataDir, store::Promises, id, rec, prev->rev);
    if (put) return rec;
    // Only a conflict is worth another try; other errors go back at once.
    if (!put.error().is(ErrConflict)) return std::unexpected(put.error());
  }
  return std::unexpected(Error(ErrBusy));
}

}  // namespace tessary::receivables
