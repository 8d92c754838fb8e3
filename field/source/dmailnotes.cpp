/*
 * Records a sent email in the history of the purchase order, quote or order that its job names.
 * zurireduMailNotes picks the records by the ids that are filled in, and dmailBy words who sent
 * it. Purchase orders and quotes go through noteRecord, which writes back only over the revision
 * it read; orders go through store::Update. Each kind is changed under its own in-process lock.
 * Callers get no result: a write that fails is only logged.
 */
#include "field/source/dmailnotes.h"

#include <mutex>

#include "field/source/appstate.h"
#include "field/source/orderrec.h"
#include "field/source/records.h"
#include "shared/core/text.h"
#include "shared/core/timetext.h"
#include "shared/core/utf8.h"
#include "shared/purchasing/porecord.h"
#include "shared/quotes/quote.h"
#include "shared/records/recordfile.h"
#include "shared/store/records.h"
#include "shared/webguard/webguard.h"

namespace tessary::field {
namespace {

// Empty unless set. noteRecord calls it between reading and writing, the moment when another
// writer's change leads to a conflict.
std::function<void(const std::string&)>& beforeWrite() {
  static std::function<void(const std::string&)> fn;
  return fn;
}

// Two addresses and a sender give "A, B from C"; without a sender the text ends after the
// addresses.
std::string recipients(const mailout::Job& job, const std::string& from) {
  std::string out;
  for (const auto& a : job.to) out += (out.empty() ? "" : ", ") + a;
  if (!from.empty()) out += " from " + from;
  return out;
}

// Changes only A to Z, so that "Emailed to ..." can follow a status label in the same note.
std::string lowerFirst(std::string s) {
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

// The record changed by note and written back only while it is still as read; on a change made
// meanwhile by another writer, read again and apply again (4 tries). The caller holds the
// record's in-process lock.
void noteRecord(const std::string& dataDir, const store::Coll& c, const std::string& id,
                const std::function<void(json::Value&)>& note) {
  std::string why = "it changed on another computer on every try";
  for (int attempt = 0; attempt < 4; ++attempt) {
    auto got = store::GetRev(dataDir, c, id);
    if (!got) return;  // not there or not readable: nothing to note
    auto rec = store::DecodeMap(got->first);
    if (!rec) return;
    // Runs again on a freshly read record after each conflict, so it must take everything from the
    // record it is given and keep nothing from an earlier try.
    note(*rec);
    if (beforeWrite()) beforeWrite()(id);
    auto put = records::qPutIf(dataDir, c, id, *rec, got->second);
    if (put) return;
    why = put.error().message();
    // Only a conflict is worth another try; any other error ends the loop and is the one logged.
    if (!put.error().is(ErrConflict)) break;
  }
  webguard::logCrash(id + ": the note of an email sent wasn't written: " + why);
}

}  // namespace

void setBeforeMailNoteWrite(std::function<void(const std::string&)> fn) { beforeWrite() = std::move(fn); }

// A job from Rovarin with the name " Dee " gives "Dee (phone)", and with a blank name just
// "phone". An app that matches neither name counts as dispatch.
std::string dmailBy(const mailout::Job& job) {
  std::string by(text::trimSpace(job.by));
  if (job.app.find("Rovarin") != std::string::npos) return by.empty() ? "phone" : by + " (phone)";
  if (job.app.find("Bitwell") != std::string::npos) return by.empty() ? "Key shop" : by + " (key shop)";
  return by.empty() ? "zuriredu" : by + " (dispatch)";
}

void zurireduMailPONote(const std::string& dataDir, const mailout::Job& job, const std::string& from) {
  if (!purchasing::poID(job.po)) return;
  std::string who = dmailBy(job);
  std::lock_guard held(purchasing::poMu());
  noteRecord(dataDir, store::POs, job.po, [&](json::Value& po) {
    std::string now = timefmt::rfc3339Local(tessary::now());
    std::string note = "Emailed to " + recipients(job, from);
    std::string status = po.memberText("status");
    // Sending a draft, or an order without a status, makes it ordered; any later status stays. An
    // orderedAt already there is kept, so a repeated email doesn't move the date.
    if (status.empty() || status == "draft") {
      status = "ordered";
      po.set("status", status);
      const json::Value* at = po.find("orderedAt");
      if (at == nullptr || at->isNull()) po.set("orderedAt", now);
      note = std::string(purchasing::poStatusLabel("ordered")) + " - " + lowerFirst(note);
    }
    histAppend(po, histEntry(now, who, status, note));
    po.set("emailedAt", now);
    po.set("updated", now);
    po.set("updatedBy", who);
  });
}

void zurireduMailQuoteNote(const std::string& dataDir, const mailout::Job& job, const std::string& from) {
  if (!quotes::quoteID(job.quote)) return;
  std::string who = dmailBy(job);
  std::lock_guard held(quotes::quoteMu());
  noteRecord(dataDir, store::Quotes, job.quote, [&](json::Value& q) {
    std::string now = quotes::nextMoment(q.memberText("updated"), records::qNow());
    std::string note = "Emailed to " + recipients(job, from);
    // The buttons are recognized by the accept link in the email's own HTML.
    if (job.html.find("?a=accept") != std::string::npos) note += " - with Accept / Decline buttons";
    std::string status = q.memberText("status");
    // Unlike a purchase order, a quote with an empty status stays as it is; only a draft becomes
    // sent.
    if (status == "draft") {
      status = "sent";
      q.set("status", status);
      note = std::string(quotes::quoteStatusLabel("sent")) + " - " + lowerFirst(note);
    }
    histAppend(q, histEntry(now, who, status, note));
    q.set("emailedAt", now);
    q.set("updated", now);
    q.set("updatedBy", who);
  });
}

void zurireduMailOrderNote(const std::string& dataDir, const mailout::Job& job, const std::string& from) {
  // An order that isn't stored has no revision and is passed over without a log line, before the
  // lock is taken.
  if (!text::recordIDOK(job.order) || store::RevOf(dataDir, store::Orders, job.order).empty()) return;
  std::string label(text::trimSpace(job.note));
  // A job note of "Invoice" gives "Invoice emailed to ..."; a blank one gives "Email emailed to
  // ...".
  std::string note = (label.empty() ? "Email" : label) + " emailed to " + recipients(job, from);
  std::string who = dmailBy(job);
  std::lock_guard held(writeMu());
  auto w = store::Update(dataDir, store::Orders, job.order, "", kWriterTag, [&](json::Value& order) {
    std::string at = nowISO();  // one moment for the sent mark and the record's change
    histNote(order, who, note);
    if (job.invoice) invSetSent(order, who, "email", job.to, at);
    order.set("updated", at);
    return ok();
  });
  if (!w) webguard::logCrash(job.order + ": the note of an email sent wasn't written: " + w.error().message());
}

// The three checks are independent: a job that names both a quote and an order notes both, and a
// failure in one doesn't stop the next. Each lock is released before the next is taken.
void zurireduMailNotes(const std::string& dataDir, const mailout::Job& job, const std::string& from) {
  if (!job.po.empty()) zurireduMailPONote(dataDir, job, from);
  if (!job.quote.empty()) zurireduMailQuoteNote(dataDir, job, from);
  if (!job.order.empty()) zurireduMailOrderNote(dataDir, job, from);
}

}  // namespace tessary::field
