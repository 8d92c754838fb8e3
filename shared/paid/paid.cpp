/*
 * Decides whether a work order's invoice may be marked paid, builds and stores its payment record,
 * and takes a payment off again while keeping a copy. Saving and taking off both run under one
 * process-wide mutex and ask the accounting exchange first, since a payment it holds or has posted
 * is closed to changes here. Writers in other programs are caught by comparing the record's
 * revision just before it is replaced or removed. The check picture lives apart from the record
 * under a name made from the work order id, so the order of picture and record writes matters. The
 * remaining functions read records or turn them into text.
 */
#include "shared/paid/paid.h"

#include <mutex>

#include "shared/core/base64.h"
#include "shared/core/clock.h"
#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/core/utf8.h"
#include "shared/exchange/exchange.h"
#include "shared/records/recordfile.h"
#include "shared/store/files.h"
#include "shared/store/blobs.h"
#include "shared/store/coll.h"
#include "shared/store/records.h"

namespace tessary::paid {

namespace {

// Saving and taking off payments in this program, each a whole read-test-write.
std::mutex paidMu;

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

// One fixed name per work order: a new picture takes the place of the earlier one.
std::string photoName(std::string_view id) { return std::string(id) + "-check.jpg"; }

// Refusals share the kind ErrConflict, whose message is a sentence for the user; store failures
// are passed on with their own kind instead.
std::unexpected<Error> refuse(std::string sentence) { return fail(ErrConflict, std::move(sentence)); }

// The number may be stored as text or as a number: "1001" and 1001 both give 1001. Anything else
// gives an empty text.
std::string invoiceNoText(const json::Value& invoice) {
  const json::Value& no = invoice["no"];
  if (no.isString()) return no.str();
  if (no.isNumber()) return no.numberText();
  return "";
}

// The removal stamp: local time as "20250304-150607".
std::string removalStamp() {
  auto t = timefmt::civil(tessary::now(), timefmt::Zone::local());
  char buf[32];
  // Zero padding keeps every part at a fixed width, so the copies of one work order sort by time.
  std::snprintf(buf, sizeof buf, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return buf;
}

// A new check picture from the request: none when no picture was sent.
Result<std::optional<std::string>> decodePhoto(const std::string& photo) {
  // No picture is a success holding nothing; a picture that can't be used is an error. savePaid
  // relies on that difference.
  if (photo.empty()) return std::optional<std::string>();
  // Accepts a data URL as well as bare base64: in "data:image/jpeg;base64,/9j/..." everything up
  // to the first comma is dropped.
  size_t comma = photo.find(',');
  std::string_view b64 = comma == std::string::npos ? std::string_view(photo) : std::string_view(photo).substr(comma + 1);
  auto bytes = codec::base64Decode(b64);
  // The size test comes before the two byte tests, so a short result is never indexed. FF D8 is
  // how a JPEG begins.
  if (!bytes || bytes->size() < 100 || static_cast<unsigned char>((*bytes)[0]) != 0xFF ||
      static_cast<unsigned char>((*bytes)[1]) != 0xD8)
    return refuse("The picture of the check couldn't be read - take it again.");
  // The limit counts decoded bytes, not the longer base64 text; exactly kMaxCheckPhoto still
  // passes.
  if (bytes->size() > kMaxCheckPhoto) return refuse("The picture of the check is too big.");
  return std::optional<std::string>(std::move(*bytes));
}

}  // namespace

bool paidIDOK(std::string_view id) { return text::recordIDOK(id); }

std::optional<json::Value> readPaid(const std::string& dataDir, std::string_view id) {
  if (!paidIDOK(id)) return std::nullopt;
  auto rec = store::GetMap(dataDir, store::Paid, std::string(id));
  if (!rec) return std::nullopt;
  return std::move(*rec);
}

json::Value allPaid(const std::string& dataDir) {
  json::Value all = json::Value::newObject();
  auto recs = store::List(dataDir, store::Paid);
  // A listing that fails gives the same empty object as a folder without payments; callers can't
  // tell the two apart.
  if (!recs) return all;
  for (const auto& r : *recs) {
    if (!paidIDOK(r.ID)) continue;
    auto v = json::parse(r.Data);
    if (v && v->isObject()) all.set(r.ID, std::move(*v));
  }
  return all;
}

Result<PaidOrder> paidOrder(const std::string& dataDir, std::string_view id) {
  auto bytes = store::Get(dataDir, store::Orders, std::string(id));
  if (!bytes) return refuse("This work order isn't in the office data folder.");
  auto order = json::parse(*bytes);
  if (!order || !order->isObject()) return refuse("This work order couldn't be read.");
  const json::Value& invoice = (*order)["invoice"];
  if (!invoice.isObject()) return refuse("This work order has no invoice yet - complete it first.");
  // A missing or null "void" leaves the invoice open; any other value counts as cancelled.
  if (const json::Value* v = invoice.find("void"); v != nullptr && !v->isNull())
    return refuse("This invoice was cancelled by the office.");
  // The order is moved first and the invoice then copied out of its new place. The reference
  // "invoice" above belongs to the moved-from value and must not be used from here on.
  PaidOrder po{std::move(*order), json::Value()};
  po.invoice = po.order["invoice"];
  return po;
}

// Looks at jobs still waiting in the outbox first, then at the results. The first hit decides the
// sentence, and the program's name is looked up only when a sentence needs it.
std::string paidInQB(const std::string& dataDir, std::string_view id, AcctNaming naming) {
  exchange::store ex{exchange::folderOf(dataDir)};
  std::string sid(id);
  auto name = [&] {
    return naming == AcctNaming::Office ? exchange::officeAcctName(dataDir)
                                        : exchange::acctDisplayName(exchange::acctProvider(dataDir));
  };
  if (ex.exists("outbox/payment-" + sid + ".json")) {
    std::string n = name();
    return "Its payment is being sent to " + n + " - change it in " + n + " once it's there.";
  }
  // A waiting invoice job blocks changes only when its raw text contains "payment" in quotes; an
  // invoice going out unpaid leaves the payment open.
  if (auto job = store::Read(ex.path("outbox/invoice-" + sid + ".json"));
      job && job->find("\"payment\"") != std::string::npos) {
    std::string n = name();
    return "It's being sent to " + n + " as paid - change it in " + n + " once it's there.";
  }
  for (const char* kind : {"payment", "invoice"}) {
    json::Value res;
    if (!ex.read("results/" + std::string(kind) + "-" + sid + ".json", res)) continue;
    // Either result can report a posted payment inside its "payment" member. The top-level status
    // counts for the payment result alone: a posted invoice says nothing about its payment.
    bool posted = res["payment"]["status"].str() == "posted" ||
                  (std::string_view(kind) == "payment" && res["status"].str() == "posted");
    if (posted) {
      std::string n = name();
      return "Its payment is already in " + n + " - make changes in " + n + ".";
    }
  }
  return "";
}

double paidNum(const json::Value& m, std::string_view key) {
  const json::Value& v = m[key];
  if (!v.isNumber()) return 0;
  return v.asDouble().value_or(0);
}

// Blanking comes before trimming, so line breaks at the ends go too: "\n A1\t" becomes "A1", while
// "A\tB" becomes "A B". The cut counts characters, not bytes, and comes last.
std::string paidClip(std::string_view textIn, size_t n) {
  std::string s(textIn);
  // The cast matters where char is signed: bytes of 0x80 and up would be negative there, and every
  // non-ASCII letter would be blanked.
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return std::string(text::cutRunes(text::trimSpace(s), n));
}

// A method that is missing or unknown reads as "cash". A check or card without its number gets the
// bare word.
std::string paidText(const json::Value& rec) {
  const std::string& method = rec["method"].str();
  if (method == "check") {
    const json::Value& no = rec["checkNo"];
    return no.isString() && !no.str().empty() ? "check #" + no.str() : "check";
  }
  if (method == "card") {
    const json::Value& no = rec["confirmNo"];
    return no.isString() && !no.str().empty() ? "credit card, confirmation # " + no.str() : "credit card";
  }
  if (method == "register") return "register";
  return "cash";
}

std::string paidDay(const json::Value& rec) {
  const json::Value& date = rec["date"];
  if (!date.isString()) return "";
  auto d = timefmt::parseDay(date.str());
  if (!d) return date.str();
  // Months count from 1 and the table from 0, hence the minus one.
  return std::string(kMonths[d->month - 1]) + " " + std::to_string(d->day) + ", " + std::to_string(d->year);
}

// One member of the wrong type rejects the whole request, rather than saving a payment with a part
// silently dropped.
std::optional<PaidIn> paidInFrom(const json::Value& body) {
  if (!body.isObject()) return std::nullopt;
  PaidIn in;
  struct Text {
    const char* key;
    std::string* to;
  } texts[] = {{"id", &in.id},       {"method", &in.method}, {"checkNo", &in.checkNo}, {"confirmNo", &in.confirmNo},
               {"photo", &in.photo}, {"note", &in.note},     {"rid", &in.rid},         {"by", &in.by}};
  for (const Text& t : texts) {
    const json::Value& v = body[t.key];
    // A null member leaves the field empty; whether an empty field is acceptable is for savePaid
    // to decide.
    if (v.isNull()) continue;
    if (!v.isString()) return std::nullopt;
    *t.to = v.str();
  }
  const json::Value& keep = body["keepPhoto"];
  // Only a real boolean will do: the text "true" or the number 1 rejects the body.
  if (!keep.isNull() && !keep.isBool()) return std::nullopt;
  in.keepPhoto = keep.asBool();
  return in;
}

bool paidByPayService(const json::Value& rec) { return rec["stripe"].isObject(); }

// The record's "by" and "from" come from the parameters; in.by isn't read here. Tests that need
// only the request come first, and the picture is decoded before the mutex is taken, so other
// saves don't wait for it.
Result<json::Value> savePaid(const std::string& dataDir, std::string_view by, std::string_view from,
                             const PaidIn& in) {
  if (!paidIDOK(in.id)) return refuse("bad id");
  const std::string& method = in.method;
  if (method != "check" && method != "card" && method != "cash" && method != "register")
    return refuse("Pick how it was paid: check, credit card or cash.");
  if (method == "register" && from == "field")
    return refuse("Register is for payments taken at the key shop's cash register - pick check, credit card or cash.");
  std::string checkNo = paidClip(in.checkNo, 20);
  std::string confirmNo = paidClip(in.confirmNo, 40);
  auto photo = decodePhoto(in.photo);
  if (!photo) return std::unexpected(photo.error());

  std::lock_guard lock(paidMu);
  auto po = paidOrder(dataDir, in.id);
  if (!po) return std::unexpected(po.error());

  // The earlier record with the revision it was read at: the save replaces exactly that one.
  std::optional<json::Value> earlier;
  // Stays empty when there is no record yet, and goes to qPutIf in that form.
  std::string earlierRev;
  if (auto got = store::GetRev(dataDir, store::Paid, in.id)) {
    auto v = json::parse(got->first);
    if (!v || !v->isObject())
      return refuse("The payment stored for this invoice can't be read, so nothing was changed.");
    earlier = std::move(*v);
    earlierRev = got->second;
  } else if (!got.error().is(ErrNotFound)) {
    return std::unexpected(got.error());
  }
  // Must stay ahead of the accounting check: a repeated request then still gets its stored record,
  // even if the payment has been handed over since, and adds no second history entry.
  if (earlier && !in.rid.empty() && (*earlier)["rid"].isString() && (*earlier)["rid"].str() == in.rid)
    return std::move(*earlier);  // the phone sent its queued request again
  if (earlier && from == "field" && paidByPayService(*earlier))
    return refuse("This invoice was paid online by card - only the office can change that payment.");

  AcctNaming naming = from == "zuriredu" ? AcctNaming::Office : AcctNaming::Provider;
  if (std::string lock = paidInQB(dataDir, in.id, naming); !lock.empty())
    return refuse("Invoice " + invoiceNoText(po->invoice) + " can't be changed: " + lock);

  // keepPhoto counts only when there is an earlier record and its picture is really stored; the
  // request's word alone isn't enough.
  bool hasPhoto = photo->has_value() ||
                  (in.keepPhoto && earlier && store::HasBlob(dataDir, store::CheckPhotos, photoName(in.id)));
  if (method == "card" && confirmNo.empty()) return refuse("Type the credit card confirmation #.");
  if (method == "check" && checkNo.empty()) return refuse("Type the check #.");
  // Only the phones must supply a picture; other programs can save a check with just its number.
  if (method == "check" && !hasPhoto && from == "field") return refuse("Take a picture of the check.");
  // The picture is written before the record, so a failed picture write ends the save before any
  // record names it.
  if (photo->has_value()) {
    if (auto put = store::PutBlob(dataDir, store::CheckPhotos, photoName(in.id), **photo); !put)
      return std::unexpected(put.error());
  }

  TimePoint now = tessary::now();
  // Built from nothing rather than from the earlier record, so members that no longer apply, such
  // as checkNo after a change to cash, don't linger.
  json::Value rec = json::Value::newObject();
  rec.set("id", in.id);
  const json::Value* invNo = po->invoice.find("no");
  rec.set("invoiceNo", invNo ? *invNo : json::Value());
  const json::Value* orderNo = po->order.find("no");
  rec.set("orderNo", orderNo ? *orderNo : json::Value());
  rec.set("method", method);
  // The amount is the invoice total, never a figure from the request.
  rec.set("amount", paidNum(po->invoice, "total"));
  // The day is Chicago's while "at" is UTC: a payment at 03:00 UTC on March 5 is dated March 4.
  rec.set("date", timefmt::formatDay(now, timefmt::Zone::chicago()));
  rec.set("at", timefmt::formatUtc(now));
  rec.set("by", paidClip(by, 80));
  rec.set("from", std::string(from));
  if (method == "check") {
    rec.set("checkNo", checkNo);
    if (hasPhoto) rec.set("photo", photoName(in.id));
  }
  if (method == "card") rec.set("confirmNo", confirmNo);
  if (std::string note = paidClip(in.note, 300); !note.empty()) rec.set("note", note);
  if (!in.rid.empty()) rec.set("rid", paidClip(in.rid, 40));

  json::Value history = json::Value::newArray();
  // Reads method, checkNo and confirmNo back out of the record, so it has to follow their being
  // set.
  std::string words = paidText(rec);
  if (earlier) {
    // A change keeps the first payment's date, while "at" moves to the time of the change.
    rec.set("date", (*earlier)["date"]);
    // The first change takes the earlier "at" as firstAt and later ones pass it on: saved at T1,
    // then changed at T2 and T3, the record still says T1.
    const json::Value* first = earlier->find("firstAt");
    rec.set("firstAt", first ? *first : (*earlier)["at"]);
    if ((*earlier)["history"].isArray()) history = (*earlier)["history"];
    words = "Changed to: " + words;
  } else {
    words = "Marked paid: " + words;
  }
  json::Value entry = json::Value::newObject();
  entry.set("at", rec["at"]);
  entry.set("by", rec["by"]);
  entry.set("note", words);
  history.push(std::move(entry));
  rec.set("history", std::move(history));

  // The mutex covers this process only; the revision read above is what catches a save by another
  // program.
  auto put = records::qPutIf(dataDir, store::Paid, in.id, rec, earlierRev);
  if (!put) {
    if (put.error().is(ErrConflict))
      return refuse("This payment was changed on another computer just now - look at it again and save once more.");
    return std::unexpected(put.error());
  }
  return rec;
}

// The copy is written before the record is deleted, so an interruption in between leaves both
// rather than neither. Unlike savePaid this doesn't ask paidOrder, so a payment on a cancelled
// invoice can still be taken off.
Status undoPaid(const std::string& dataDir, std::string_view id, std::string_view by, std::string_view reason,
                AcctNaming naming) {
  if (!paidIDOK(id)) return refuse("This invoice isn't marked paid.");
  std::lock_guard lock(paidMu);
  std::string sid(id);
  // The record's store lock keeps the other programs' saves out from the read to the removal.
  auto held = store::Lock(dataDir, store::Paid, sid);
  if (!held) return std::unexpected(held.error());
  auto got = store::GetRev(dataDir, store::Paid, sid);
  if (!got) {
    if (got.error().is(ErrNotFound)) return refuse("This invoice isn't marked paid.");
    return std::unexpected(got.error());
  }
  const std::string rev = got->second;
  auto rec = json::parse(got->first);
  if (!rec || !rec->isObject())
    return refuse("The payment stored for this invoice can't be read, so nothing was changed.");
  if (std::string text = paidInQB(dataDir, id, naming); !text.empty()) return refuse(text);
  json::Value removed = json::Value::newObject();
  removed.set("at", timefmt::formatUtc(tessary::now()));
  removed.set("by", paidClip(by, 80));
  removed.set("reason", paidClip(reason, 300));
  rec->set("removed", std::move(removed));

  // The copy is created under a name nobody has yet: a second take-off within the same second
  // gets "-2", "-3", ... rather than replacing the first one's copy.
  std::string copyID = sid + "-" + removalStamp();
  const std::string stamped = copyID;
  std::string bytes = records::qEncode(*rec);
  for (int n = 2;; ++n) {
    auto made = store::Insert(dataDir, store::PaidRemoved, copyID, bytes);
    if (made) break;
    // Only a taken name is worth another try. The plain stamp and "-2" to "-100" are tried; after
    // that the error goes to the caller.
    if (!made.error().is(ErrExists) || n > 100) return std::unexpected(made.error());
    copyID = stamped + "-" + std::to_string(n);
  }
  auto dropCopy = [&] { (void)store::Delete(dataDir, store::PaidRemoved, copyID); };
  // Checked again just before the removal: a save that came in meanwhile is never taken off unseen.
  if (store::RevOf(dataDir, store::Paid, sid) != rev) {
    dropCopy();
    return refuse("This payment was changed on another computer just now - look at it again before taking it off.");
  }
  // Built from the final copyID, suffix included, so the picture and its record copy stay matched
  // by name.
  const std::string picture = copyID + "-check.jpg";
  // True only when a picture existed and its move succeeded, which tells the failure path below
  // whether there is one to move back.
  bool moved = store::HasBlob(dataDir, store::CheckPhotos, photoName(id)) &&
               store::MoveBlob(dataDir, store::CheckPhotos, photoName(id), store::CheckRemoved, picture).has_value();
  // (a picture that can't be moved stays beside the records: no loss)
  if (auto del = store::Delete(dataDir, store::Paid, sid); !del) {
    // The record is still in place, so its picture goes back beside it and the copy is dropped;
    // the caller gets the delete's own error.
    if (moved) (void)store::MoveBlob(dataDir, store::CheckRemoved, picture, store::CheckPhotos, photoName(id));
    dropCopy();
    return del;
  }
  return {};
}

}  // namespace tessary::paid
