/*
 * Answers the receipt requests of the phones' program and the office. A picture goes up first and
 * waits under a token; saving moves it beside the new record, which starts as new and is later
 * marked done or returned, and a returned one comes back to new by a resubmit. The handlers that
 * change a record hold rcptMu over the read and the write, and update the purchase order's entry
 * after the write went through. Resubmit and review pass on the revision they read and start over
 * when another program wrote in between.
 */
#include "shared/receipts/routes.h"

#include <chrono>

#include "shared/ap/fields.h"
#include "shared/ap/ocr.h"
#include "shared/ap/routeio.h"
#include "shared/ap/scan.h"
#include "shared/core/clock.h"
#include "shared/core/timetext.h"
#include "shared/core/utf8.h"
#include "shared/receipts/polink.h"
#include "shared/receipts/rcptlist.h"
#include "shared/receipts/record.h"
#include "shared/store/blobs.h"
#include "shared/store/coll.h"
#include "shared/store/records.h"
#include "shared/web/jsonio.h"

namespace tessary::receipts {
namespace {

constexpr std::size_t kBodyMax = 65536;
// Attempts in all: a conflict at the sixth write is answered as an error.
constexpr int kTries = 6;

// host is a reference, so the Host given to rcptRoutes has to outlive the router's handlers.
struct Ctx {
  const web::Host& host;
  bool office() const { return host.program == web::Program::Dispatch; }
  // The technician the request acts for (none in the office).
  std::string tech(const web::Request& r) const { return office() ? std::string() : host.person(r); }
  std::string who(const web::Request& r) const { return office() ? host.person(r) : host.labelOf(r); }
};

void err(const web::Host& h, web::ResponseWriter& w, int status, const std::string& text) {
  web::jsonError(w, status, text, h.form);
}

// again tells the sender that the receipt was there already and this request changed nothing in
// it.
void answerRcpt(const web::Host& h, web::ResponseWriter& w, const Rcpt& r, bool again = false) {
  json::Writer out;
  out.beginObject().key("receipt").raw(encodeRcpt(r));
  if (again) out.member("again", true);
  out.endObject();
  web::writeJsonText(w, 200, out.take(), h.form);
}

// A browser doesn't send a custom header to another site without asking that server first, so a
// plain form elsewhere can't post here. On false the answer is already written and the caller just
// returns.
bool postOK(web::ResponseWriter& w, const web::Request& r) {
  if (r.method == "POST" && r.headers.get("X-WDL") == "1") return true;
  ap::plainBad(w);
  return false;
}

std::optional<json::Value> jsonBody(web::Request& r) { return ap::readJsonBody(r, kBodyMax); }

// The POST check, the data folder check and the body of saving and of resubmitting; or answered.
std::optional<RcptIn> rcptBody(const Ctx& c, web::ResponseWriter& w, web::Request& r, std::string& dir) {
  if (!postOK(w, r)) return std::nullopt;
  dir = c.host.dir(r);
  if (!ap::dirOK(w, c.host, dir)) return std::nullopt;
  auto body = jsonBody(r);
  std::optional<RcptIn> in;
  if (body) in = decodeRcptIn(*body);
  if (!in) err(c.host, w, 400, "Bad request.");
  return in;
}

std::string kindOf(const std::string& tok) { return tok.substr(tok.rfind('.') + 1); }

// Reads the whole list to find the send's rid. rid must not be empty: receipts saved without one
// would match it.
std::optional<Rcpt> byRid(const std::string& dir, const std::string& rid) {
  for (auto& r : rcptList(dir))
    if (r.rid == rid) return std::move(r);
  return std::nullopt;
}

// Drops uploads that no save took within 24 hours. It runs at each accepted upload, and what fails
// to go is tried again at a later one.
void cleanUploads(const std::string& dir) {
  auto list = store::ListBlobs(dir, store::ReceiptUploads);
  if (!list) return;
  const auto cutoff = std::chrono::time_point_cast<std::chrono::nanoseconds>(now() - std::chrono::hours(24));
  for (const auto& b : *list)
    if (b.Changed < cutoff) (void)store::DeleteBlob(dir, store::ReceiptUploads, b.Name);
}

void handleUpload(const Ctx& c, web::ResponseWriter& w, web::Request& r) {
  if (!postOK(w, r)) return;
  const std::string dir = c.host.dir(r);
  if (!ap::dirOK(w, c.host, dir)) return;
  auto body = web::readBody(r, ap::kScanMax);
  if (!body) return err(c.host, w, 400, "That file is too big (25 MB at most).");
  // The kind comes from the bytes and not from a name sent along, and becomes the token's ending.
  const std::string kind = ap::apKind(*body);
  if (kind.empty()) return err(c.host, w, 400, "That isn't a picture (JPEG / PNG) or a PDF.");
  cleanUploads(dir);
  const std::string tok = rcptHex(12) + "." + kind;
  if (auto st = store::PutBlob(dir, store::ReceiptUploads, tok, *body); !st)
    return err(c.host, w, 500, "The picture couldn't be saved at the office: " + st.error().message());
  json::Writer out;
  out.beginObject().member("tok", tok).member("ext", kind);
  auto pages = ap::apOCRBytes(*body, kind);
  // A picture that can't be read is still kept: the answer has the token, empty fields and the
  // reason, so the values can be typed by hand.
  if (!pages) {
    out.key("fields").beginObject().endObject().member("readError", pages.error().message());
  } else {
    ap::ApFields f = ap::apParse(*pages, ap::apKnownVendors(dir), ap::apTodayStr());
    out.key("fields").beginObject().member("amount", f.amount).member("date", f.date).member("vendor", f.vendor);
    out.member("po", f.po).member("billNo", f.billNo).endObject();
  }
  out.endObject();
  web::writeJsonText(w, 200, out.take(), c.host.form);
}

void handleSave(const Ctx& c, web::ResponseWriter& w, web::Request& r) {
  std::string dir;
  auto in = rcptBody(c, w, r, dir);
  if (!in) return;
  in->rid = std::string(text::trimSpace(in->rid));
  // A rid over 60 characters is dropped and not cut, since two cut ones could look alike and one
  // receipt would pass for the other. Without a rid, repeats aren't looked for.
  if (text::cutRunes(in->rid, 60).size() != in->rid.size()) in->rid.clear();
  const bool tokOK = rcptTokRe(in->tok);
  // This has to come before the picture check: on a repeated send the first one has already moved
  // the upload, and the check would ask for the picture again.
  if (!in->rid.empty()) {
    std::optional<Rcpt> first;
    {
      // Held just for the search: the lock further down takes the same mutex, which one thread
      // can't lock twice.
      std::lock_guard hold(rcptMu());
      first = byRid(dir, in->rid);
    }
    if (first) {
      if (tokOK) (void)store::DeleteBlob(dir, store::ReceiptUploads, in->tok);
      return answerRcpt(c.host, w, *first, true);
    }
  }
  // A typed receipt has no picture, so a token or a reading sent along is ignored.
  if (in->manual) {
    in->tok.clear();
    in->ocr = json::Value();
    if (text::trimSpace(in->vendor).empty()) return err(c.host, w, 400, "Pick or type the vendor / store.");
    if (in->amount < 1) return err(c.host, w, 400, "Type the amount.");
  } else if (!tokOK || !store::HasBlob(dir, store::ReceiptUploads, in->tok)) {
    return err(c.host, w, 400, "The picture didn't reach the office - take it again.");
  }
  RcptFound found;
  if (std::string msg = rcptCheck(dir, *in, found); !msg.empty()) return err(c.host, w, 400, msg);

  std::lock_guard hold(rcptMu());
  // The other program may save the same send at the same moment: the search and the write are
  // one step under the store's lock across programs.
  std::optional<store::Unlock> across;
  if (!in->rid.empty()) {
    auto l = store::Lock(dir, store::Receipts, "saving");
    if (!l) return err(c.host, w, 500, l.error().message());
    across = std::move(*l);
    // Searched again because the same send may have been saved since the first search let go of
    // its lock.
    if (auto again = byRid(dir, in->rid)) return answerRcpt(c.host, w, *again, true);
  }
  Rcpt rec;
  rec.id = rcptNewID();
  rec.tech = c.tech(r);
  rec.by = rcptClip(c.who(r), 120);
  rec.at = timefmt::rfc3339Local(now());
  rec.note = rcptClip(in->note, 500);
  rec.file = in->manual ? "" : kindOf(in->tok);
  rec.status = "new";
  rec.ocr = in->ocr.isObject() ? in->ocr : json::Value();
  rec.manual = in->manual;
  rec.rid = in->rid;
  rec.offline = in->offline;
  rcptSetFields(dir, rec, *in, found);
  // The office has no technician to name, so the person who saved stands in.
  if (rec.tech.empty()) rec.tech = rec.by;
  // The picture moves before the record is written, so a receipt on file doesn't name a picture
  // that failed to move.
  if (!rec.file.empty()) {
    if (auto st = store::MoveBlob(dir, store::ReceiptUploads, in->tok, store::ReceiptFiles, rec.id + "." + rec.file);
        !st)
      return err(c.host, w, 500, "The picture couldn't be kept: " + st.error().message());
  }
  if (auto st = rcptWrite(dir, rec, ""); !st) return err(c.host, w, 500, st.error().message());
  // The record is on file by now, so the other program needn't wait for the purchase order. rcptMu
  // stays held, which fits the order of rcptMu before poMu.
  across.reset();
  rcptPOLink(dir, rec, true);
  answerRcpt(c.host, w, rec);
}

void handleList(const Ctx& c, web::ResponseWriter& w, web::Request& r) {
  const std::string dir = c.host.dir(r);
  if (!ap::dirOK(w, c.host, dir)) return;
  if (c.office()) return web::writeJsonDoc(w, 200, *rcptListAnswer(dir, c.host.form.newline), c.host.form);
  // Written in the same form as at, because rcptListOf compares the two as text.
  const std::string since = timefmt::rfc3339Local(now() - std::chrono::hours(24 * 120));
  web::writeJsonText(w, 200, rcptListOf(dir, c.tech(r), since), c.host.form);
}

void handleFile(const Ctx& c, web::ResponseWriter& w, web::Request& r) {
  const std::string dir = c.host.dir(r);
  if (!ap::dirOK(w, c.host, dir)) return;
  auto rc = rcptRead(dir, r.query("id"));
  // A technician asking for someone else's receipt gets the same answer as for a missing one.
  if (!rc || ap::apExtType(rc->file).empty() || (!c.office() && rc->tech != c.tech(r)))
    return web::error(w, "That receipt isn't on file.", 404);
  auto bytes = store::GetBlob(dir, store::ReceiptFiles, rc->id + "." + rc->file);
  if (!bytes) return web::error(w, "The picture isn't on file.", 404);
  w.header().set("Content-Type", ap::apExtType(rc->file));
  // A resubmit can put another picture behind the same id, so the browser is told to keep none.
  w.header().set("Cache-Control", "no-store");
  w.header().set("X-Content-Type-Options", "nosniff");
  w.header().set("Content-Disposition", "inline; filename=\"receipt-" + rc->id + "." + rc->file + "\"");
  w.writeHeader(200);
  (void)w.write(*bytes);
}

// The picture of a fixed receipt: beside the old one first, so a failed move leaves that one.
Status takeNewPicture(const std::string& dir, const Rcpt& old, const std::string& tok) {
  const std::string kind = kindOf(tok);
  // With a pdf on file and a jpg sent, the upload goes to id.jpg.new, id.pdf is deleted and the
  // last move names it id.jpg. When the kinds match, nothing is deleted and the last move goes
  // onto the old name.
  const std::string staged = old.id + "." + kind + ".new";
  if (auto st = store::MoveBlob(dir, store::ReceiptUploads, tok, store::ReceiptFiles, staged); !st) return st;
  if (!old.file.empty() && old.file != kind) (void)store::DeleteBlob(dir, store::ReceiptFiles, old.id + "." + old.file);
  return store::MoveBlob(dir, store::ReceiptFiles, staged, store::ReceiptFiles, old.id + "." + kind);
}

void handleResubmit(const Ctx& c, web::ResponseWriter& w, web::Request& r) {
  std::string dir;
  auto in = rcptBody(c, w, r, dir);
  if (!in) return;
  if (!in->tok.empty() && (!rcptTokRe(in->tok) || !store::HasBlob(dir, store::ReceiptUploads, in->tok)))
    return err(c.host, w, 400, "The new picture didn't reach the office - take it again.");
  RcptFound found;
  if (std::string msg = rcptCheck(dir, *in, found); !msg.empty()) return err(c.host, w, 400, msg);
  std::lock_guard hold(rcptMu());
  // Outside the loop because the upload is gone after the first move; a retry that moved it again
  // would fail.
  bool pictureTaken = false;
  for (int i = 0;; ++i) {
    auto got = rcptReadRev(dir, in->id);
    if (!got || (!c.office() && got->rcpt.tech != c.tech(r)))
      return err(c.host, w, 404, "That receipt isn't on file any more.");
    Rcpt rc = got->rcpt;
    if (rc.status == "done") return err(c.host, w, 400, "The office already entered it as a bill.");
    // The receipt is already back on the office's list, as after a repeated send, so it is
    // answered as it stands.
    if (rc.status == "new") return answerRcpt(c.host, w, rc, true);
    if (rc.manual && in->tok.empty()) {
      if (text::trimSpace(in->vendor).empty()) return err(c.host, w, 400, "Pick or type the vendor / store.");
      if (in->amount < 1) return err(c.host, w, 400, "Type the amount.");
    }
    // Kept before rcptSetFields overwrites poId, to take the entry off the old order once the
    // write went through.
    const std::string oldPO = rc.poId;
    if (!in->tok.empty()) {
      if (!pictureTaken) {
        if (auto st = takeNewPicture(dir, rc, in->tok); !st)
          return err(c.host, w, 500, "The picture couldn't be kept: " + st.error().message());
        pictureTaken = true;
      }
      rc.file = kindOf(in->tok);
      // With a picture the receipt no longer counts as typed in; without a new one, manual and ocr
      // keep their stored values.
      rc.manual = false;
      rc.ocr = in->ocr.isObject() ? in->ocr : json::Value();
    }
    rc.note = rcptClip(in->note, 500);
    rcptSetFields(dir, rc, *in, found);
    if (rc.tech.empty()) rc.tech = rc.by;
    rc.status = "new";
    rc.reason.clear();
    rc.billId.clear();
    // doneAt and doneBy tell who acted last: here the resubmit, in handleReview the reviewer.
    rc.doneAt = timefmt::rfc3339Local(now());
    rc.doneBy = rcptClip(c.who(r), 80);
    auto put = rcptWrite(dir, rc, got->rev);
    if (!put) {
      // The office changed it meanwhile: decided again on what it holds now.
      if (put.error().is(ErrConflict) && i + 1 < kTries) continue;
      return err(c.host, w, 500, put.error().message());
    }
    if (!oldPO.empty() && oldPO != rc.poId) rcptPOUnlink(dir, oldPO, rc.id);
    rcptPOLink(dir, rc, true);
    return answerRcpt(c.host, w, rc);
  }
}

void handleScan(const Ctx& c, web::ResponseWriter& w, web::Request& r) {
  if (!postOK(w, r)) return;
  const std::string dir = c.host.dir(r);
  if (!ap::dirOK(w, c.host, dir)) return;
  auto body = jsonBody(r);
  if (!body || !body->isObject() || ((*body)["id"].type() != json::Type::String && !(*body)["id"].isNull()))
    return err(c.host, w, 400, "Bad request.");
  auto rc = rcptRead(dir, body->memberText("id"));
  if (!rc) return err(c.host, w, 404, rc.error().message());
  // A receipt without a picture fails here as a missing blob does, so one test below answers both.
  auto bytes = rc->file.empty() ? Result<std::string>(failMsg("none"))
                                : store::GetBlob(dir, store::ReceiptFiles, rc->id + "." + rc->file);
  if (!bytes) return err(c.host, w, 404, "The receipt's picture isn't on file.");
  ap::apScanCleanup(dir);
  const std::string scan = ap::apNewScanToken(rc->file);
  if (auto st = store::PutBlob(dir, store::BillScans, scan, *bytes); !st)
    return err(c.host, w, 500, st.error().message());
  json::Value out = json::Value::newObject();
  out.set("scan", scan);
  out.set("ext", rc->file);
  auto pages = ap::apOCRBytes(*bytes, rc->file);
  // The scan can be used without a reading: the answer is still 200, with empty fields and the
  // reason in error.
  if (!pages) {
    out.set("fields", json::Value::newObject());
    out.set("found", json::Value::newArray());
    out.set("error", pages.error().message());
    return web::writeJson(w, 200, out, c.host.form);
  }
  ap::ApFields f = ap::apParse(*pages, ap::apKnownVendors(dir), ap::apTodayStr());
  f.category = ap::apGuessCategory(dir, f);
  json::Value found = json::Value::newArray(), guessed = json::Value::newArray();
  for (const auto& s : f.found) found.push(s);
  for (const auto& s : f.guessed) guessed.push(s);
  out.set("fields", f.toJson());
  out.set("found", std::move(found));
  out.set("guessed", std::move(guessed));
  web::writeJson(w, 200, out, c.host.form);
}

enum class Act { Done, Return, Reopen };

// The action is settled at compile time, so each of the three is a plain function that mount can
// take.
template <Act A>
void handleReview(const Ctx& c, web::ResponseWriter& w, web::Request& r) {
  if (!postOK(w, r)) return;
  const std::string dir = c.host.dir(r);
  if (!ap::dirOK(w, c.host, dir)) return;
  auto body = jsonBody(r);
  bool texts = body && body->isObject();
  // Every member must be text, so a null reason is refused as well.
  if (texts)
    for (const auto& [k, v] : body->object()) texts = texts && v.isString();
  if (!texts) return err(c.host, w, 400, "Bad request.");
  // Who acts comes from the session; a sent name only stands in where nobody is signed in.
  std::string who = c.who(r);
  if (who == c.host.id() && !body->memberText("by").empty()) who = body->memberText("by");
  std::lock_guard hold(rcptMu());
  for (int i = 0;; ++i) {
    auto got = rcptReadRev(dir, body->memberText("id"));
    if (!got) return err(c.host, w, 404, got.error().message());
    Rcpt rc = got->rcpt;
    if constexpr (A == Act::Done) {
      std::string bill = rcptClip(body->memberText("billId"), 60);
      if (bill.empty()) return err(c.host, w, 400, "Which bill?");
      rc.status = "done";
      rc.billId = bill;
      rc.reason.clear();
    } else if constexpr (A == Act::Return) {
      // A bill stands behind a done receipt, so it can't be returned. Reopen has no such test and
      // lets go of the bill id.
      if (rc.status == "done") return err(c.host, w, 400, "It's already entered as a bill - void the bill instead.");
      rc.status = "returned";
      rc.reason = rcptClip(body->memberText("reason"), 300);
    } else {
      rc.status = "new";
      rc.billId.clear();
      rc.reason.clear();
    }
    rc.doneAt = timefmt::rfc3339Local(now());
    rc.doneBy = rcptClip(who, 80);
    auto put = rcptWrite(dir, rc, got->rev);
    if (!put) {
      if (put.error().is(ErrConflict) && i + 1 < kTries) continue;
      return err(c.host, w, 500, put.error().message());
    }
    // With add off a review updates an entry that is there and doesn't put one on the order.
    rcptPOLink(dir, rc, false);
    return answerRcpt(c.host, w, rc);
  }
}

}  // namespace

void rcptRoutes(web::Router& router, const web::Host& host) {
  // The mounted handlers share this one Ctx, and their copies of the pointer keep it alive after
  // this function returns.
  auto ctx = std::make_shared<Ctx>(Ctx{host});
  auto mount = [&](const std::string& path, void (*h)(const Ctx&, web::ResponseWriter&, web::Request&)) {
    host.add(router, path, "receipt", [ctx, h](web::ResponseWriter& w, web::Request& r) { h(*ctx, w, r); });
  };
  mount("/api/receipt/upload", handleUpload);
  mount("/api/receipt", handleSave);
  host.add(router, "/api/receipt/lists", "receipt", handleRcptLists);
  mount("/api/receipts", handleList);
  mount("/api/receipt/file", handleFile);
  mount("/api/receipt/resubmit", handleResubmit);
  // The handlers below act on any technician's receipt without asking whose it is, so they are
  // mounted in the office's program alone.
  if (!ctx->office()) return;
  mount("/api/receipt/scan", handleScan);
  mount("/api/receipt/done", handleReview<Act::Done>);
  mount("/api/receipt/return", handleReview<Act::Return>);
  mount("/api/receipt/reopen", handleReview<Act::Reopen>);
}

}  // namespace tessary::receipts
