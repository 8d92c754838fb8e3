/*
 * Serves one document of a work order to the technician's phone and turns the customer's signature
 * into a PDF that takes the document's place on the order. The signing handler checks the request,
 * builds the PDF by stamping marks on the stored file or binding page pictures, and stores it
 * under a new id. Signing::change then edits the order inside the store update, under the write
 * lock, repeating the checks that may have gone stale. The request id (rid) kept in the new entry
 * lets a repeated request get the first one's result instead of signing twice.
 */
#include "field/source/docsign.h"

#include <algorithm>
#include <mutex>

#include "field/source/appstate.h"
#include "field/source/config.h"
#include "field/source/datadir.h"
#include "field/source/jobphotos.h"
#include "field/source/orderrec.h"
#include "field/source/phonereq.h"
#include "field/source/records.h"
#include "field/source/requestguard.h"
#include "field/source/signin.h"
#include "shared/company/files.h"
#include "shared/core/utf8.h"
#include "shared/signpdf/signpdf.h"
#include "shared/store/blobs.h"
#include "shared/store/records.h"
#include "shared/web/jsonio.h"

namespace tessary::field {
namespace {

using json::Value;
using namespace signpdf;

// 120 << 20 is 125,829,120 bytes. Signature and page pictures travel inside the JSON, so this
// bounds them all together.
constexpr std::size_t kBodyMax = 120 << 20;
constexpr std::size_t kMaxMarks = 60;
constexpr std::size_t kMaxPictures = 80;
constexpr const char* kUnreachable =
    "The office data folder can't be reached right now. Check that the office PC is on and can open the shared folder.";
constexpr const char* kGone = "This document is no longer on the work order.";

// True for an empty string too, so orderDocIDOK checks the lengths itself.
bool lowerAlnum(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// A docs entry the customer must sign and hasn't: sign true, signed absent or null.
bool isSignedCopy(const Value& doc) {
  // Absent and null both mean unsigned; any other value counts as a signed copy.
  const Value* s = doc.find("signed");
  return s != nullptr && !s->isNull();
}

// The entry of docs a repeated request made: its signed.rid is rid.
const Value* madeBy(const Value& order, std::string_view rid) {
  const Value* docs = order.find("docs");
  // An empty rid must not match: signings without a usable request id store an empty one, and a
  // new request without an id would pass for a repeat of them.
  if (rid.empty() || docs == nullptr || !docs->isArray()) return nullptr;
  for (const auto& d : docs->array()) {
    if (!d.isObject()) continue;
    const Value* s = d.find("signed");
    if (s != nullptr && s->isObject() && s->memberText("rid") == rid) return &d;
  }
  return nullptr;
}

// Tells a signed document (409) from one merely removed (404): the docsRemoved entry needs a
// non-empty replacedBy, which Signing::change writes.
bool replacedBefore(const Value& order, std::string_view id) {
  const Value* gone = order.find("docsRemoved");
  if (gone == nullptr || !gone->isArray()) return false;
  for (const auto& d : gone->array())
    if (d.isObject() && d.memberText("id") == id && !d.memberText("replacedBy").empty()) return true;
  return false;
}

// orderJSON goes out unparsed, so it must be complete JSON, and rev must belong to that same text.
void answerSigned(web::ResponseWriter& w, bool again, const std::string& orderJSON, const std::string& rev, const Value& doc) {
  json::Writer out;
  out.beginObject().member("ok", true);
  if (again) out.member("again", true);
  out.key("order").raw(orderJSON).member("orderRev", rev).key("doc").raw(json::encode(doc)).endObject();
  jsonOutText(w, 200, out.str());
}

// The repeat answered from the order as stored now; false when it isn't there any more.
bool answerAgain(web::ResponseWriter& w, const std::string& dir, const std::string& id, std::string_view rid) {
  auto got = store::GetRev(dir, store::Orders, id);
  if (!got) return false;
  auto order = json::parse(got->first);
  if (!order) return false;
  const Value* doc = madeBy(*order, rid);
  if (doc == nullptr) return false;
  answerSigned(w, true, got->first, got->second, *doc);
  return true;
}

// All or nothing: one bad mark refuses the request, so no page is stamped with part of the
// signatures. Placement is judged here; the picture text goes to stampPDF as sent.
Result<std::vector<SignMark>> readMarks(const Value& in) {
  std::vector<SignMark> out;
  const Value* marks = in.find("marks");
  if (marks == nullptr || !marks->isArray() || marks->size() < 1 || marks->size() > kMaxMarks)
    return fail(Error::msg("Add the customer's signature to the page first."));
  auto offPage = [] { return fail(Error::msg("A signature is off the page - move it onto the page and try again.")); };
  for (const auto& m : marks->array()) {
    if (!m.isObject()) return offPage();
    auto num = [&](std::string_view k) -> std::optional<double> {
      const Value* v = m.find(k);
      if (v == nullptr || !v->isNumber()) return std::nullopt;
      auto d = v->asDouble();
      return d ? std::optional<double>(*d) : std::nullopt;
    };
    auto page = num("page"), x = num("x"), y = num("y"), w = num("w"), h = num("h");
    if (!page || !x || !y || !w || !h) return offPage();
    if (*page < 1 || *page != static_cast<double>(static_cast<int64_t>(*page)) || *page > 1e6) return offPage();
    // Negated ranges also refuse a NaN, which fails every comparison. A width of 0 is out, 1.5 is
    // in.
    if (!(*w > 0 && *w <= 1.5) || !(*h > 0 && *h <= 1.5)) return offPage();
    // A mark may hang over the edge: x 1.2 with w 1.5 passes, x 1.21 is refused.
    if (!(*x >= -0.5 && *x <= 1.2) || !(*y >= -0.5 && *y <= 1.2)) return offPage();
    out.push_back({static_cast<int>(*page), *x, *y, *w, *h, m.memberText("img")});
  }
  return out;
}

Result<std::string> boundPages(const Value& in) {
  const Value* pages = in.find("pages");
  if (pages == nullptr || !pages->isArray() || pages->size() < 1 || pages->size() > kMaxPictures)
    return fail(Error::msg("No pages were sent."));
  std::vector<std::string> pics;
  // A page that isn't a string becomes an empty one instead of being skipped, so later pictures
  // keep their position beside sizes.
  for (const auto& p : pages->array()) pics.push_back(p.isString() ? p.str() : std::string());
  std::vector<std::pair<double, double>> sizes;
  if (const Value* s = in.find("sizes"); s != nullptr && s->isArray()) {
    for (const auto& pair : s->array()) {
      // A malformed pair is kept as 0 x 0, again to hold the positions.
      double w = 0, h = 0;
      if (pair.isArray() && pair.size() == 2 && pair.array()[0].isNumber() && pair.array()[1].isNumber()) {
        w = pair.array()[0].asDouble().value_or(0);
        h = pair.array()[1].asDouble().value_or(0);
      }
      sizes.emplace_back(w, h);
    }
  }
  auto pdf = pagesPDF(pics, sizes);
  if (!pdf) return fail(Error::msg("The signed pages couldn't be read: " + pdf.error().message()));
  return pdf;
}

// One signing request. The handler fills in the first two lines of members before the update;
// again, wasSigned, oldBlob and lastDoc are what change reports back to it.
struct Signing {
  std::string tech, who, name, rid, docID, newID, now;
  std::size_t size = 0;
  bool again = false;      // a repeat of this rid was found inside the change
  bool wasSigned = false;  // the replaced entry was itself a signed copy
  std::string oldBlob;

  // The handler's own checks ran without the lock, so repeat, technician, status and document are
  // checked again here, all before the first edit: a refusal leaves order untouched. The repeat
  // goes first, because the first request has already replaced docID and the document check would
  // fail.
  Status change(Value& order) {
    again = false;
    if (madeBy(order, rid) != nullptr) {
      again = true;
      return fail(Error::msg("again"));
    }
    if (!ordersByMe(order, tech)) return fail(Error::msg("This work order was just given to another technician."));
    if (order.memberText("status") == "cancel") return fail(Error::msg("Zuriredu just cancelled this work order."));
    FoundDoc found = findOrderDoc(order, docID);
    if (found.doc == nullptr) return fail(Error::msg("This paperwork was just signed or removed - check the work order."));
    // Copied, because the entry found.doc points at is overwritten below while its values are
    // still needed for docsRemoved and the history.
    Value old = *found.doc;
    wasSigned = isSignedCopy(old);
    if (auto blob = orderDocName(old)) oldBlob = blob->name;

    Value signers = Value::newArray();
    // These name the first unsigned document, not the previous copy: a signed entry hands on its
    // own signed.from, so they stay the same after a third signing.
    std::string from = old.memberText("id"), fromName = old.memberText("name");
    if (wasSigned) {
      const Value& s = old["signed"];
      // Without a signers list, the first signer is built from signed. Signing such a copy gives
      // two signers; signing the result finds the list and gives three.
      if (const Value* list = old.find("signers"); list != nullptr && list->isArray()) {
        signers = *list;
      } else {
        auto one = Value::newObject();
        one.set("name", s.memberText("name"));
        one.set("at", s.memberText("at"));
        one.set("tech", s.memberText("tech"));
        signers.push(std::move(one));
      }
      if (!s.memberText("from").empty()) {
        from = s.memberText("from");
        fromName = s.memberText("fromName");
      }
    }
    auto signer = Value::newObject();
    signer.set("name", name);
    signer.set("at", now);
    signer.set("tech", tech);
    signers.push(std::move(signer));

    std::string newName = signedDocName(old.memberText("name"));
    auto entry = Value::newObject();
    entry.set("id", newID);
    entry.set("ext", "pdf");
    entry.set("name", newName);
    entry.set("size", static_cast<int64_t>(size));
    entry.set("type", old.memberText("type"));
    entry.set("desc", old.memberText("desc"));
    entry.set("added", now);
    entry.set("by", tech + " (field)");
    entry.set("sign", true);
    auto sig = Value::newObject();
    sig.set("name", name);
    sig.set("at", now);
    sig.set("tech", tech);
    sig.set("from", from);
    sig.set("fromName", fromName);
    sig.set("rid", rid);
    entry.set("signed", std::move(sig));
    entry.set("signers", std::move(signers));
    // Overwriting keeps the place in the list. docs is an array here, or findOrderDoc would have
    // found nothing. entry is copied, since lastDoc takes it at the end.
    order.find("docs")->array()[found.pos] = entry;

    auto gone = Value::newObject();
    for (const char* k : {"id", "ext", "name", "type", "added", "by"}) gone.set(k, old.memberText(k));
    gone.set("removed", now);
    gone.set("removedBy", tech + " (field)");
    gone.set("why", wasSigned ? "Signed again - replaced by the copy with the new signature" : "Replaced by the signed copy");
    gone.set("replacedBy", newID);
    if (wasSigned) gone.set("signed", old["signed"]);
    Value* removed = order.find("docsRemoved");
    if (removed == nullptr || !removed->isArray()) removed = &order.set("docsRemoved", Value::newArray());
    removed->push(std::move(gone));

    std::string what = old.memberText("type");
    if (what.empty() || what == "Other") what = "Paperwork";
    histNote(order, who,
             wasSigned ? "✍ " + what + " signed again by " + name + " on site - " + newName + " saved with every signature"
                       : "✍ " + what + " signed by " + name + " on site - " + newName + " saved, unsigned copy removed");
    // Relies on histNote having just appended its entry, so that the last one belongs to this
    // signing.
    if (!rid.empty()) {
      if (Value* history = order.find("history"); history != nullptr && history->isArray() && history->size() > 0)
        history->array().back().set("rid", rid);
    }
    order.set("updated", now);
    lastDoc = std::move(entry);
    return {};
  }
  Value lastDoc;
};

}  // namespace

// Compares exactly, so ext must be lower-case without a dot, as orderDocName gives it.
bool signExts(std::string_view ext) {
  return std::find(kSignExts.begin(), kSignExts.end(), ext) != kSignExts.end();
}

bool orderDocIDOK(std::string_view id) {
  // The first "-d" is enough, since neither part may hold a dash: "oa1000-dletter" splits into
  // "oa1000" and "letter", six characters each.
  std::size_t cut = id.find("-d");
  if (cut == std::string_view::npos) return false;
  std::string_view head = id.substr(0, cut), tail = id.substr(cut + 2);
  return head.size() >= 6 && head.size() <= 60 && tail.size() >= 4 && tail.size() <= 40 && lowerAlnum(head) &&
         lowerAlnum(tail);
}

FoundDoc findOrderDoc(const Value& order, std::string_view id) {
  const Value* docs = order.find("docs");
  if (docs == nullptr || !docs->isArray()) return {};
  // Skipped entries are counted as well, because Signing::change uses pos as an index into docs.
  int pos = 0;
  for (const auto& d : docs->array()) {
    if (d.isObject() && d.memberText("id") == id) return {&d, pos};
    ++pos;
  }
  return {};
}

Result<DocBlob> orderDocName(const Value& doc) {
  std::string id = doc.memberText("id");
  std::string_view ext = doc.memberText("ext");
  std::string e(ext.starts_with('.') ? ext.substr(1) : ext);
  // The unsigned char parameter matters: std::tolower is undefined for negative values other than
  // EOF.
  std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (!orderDocIDOK(id) || e.empty() || company::docType(e).empty()) return fail(Error::msg("bad document"));
  return DocBlob{id + "." + e, e};
}

// "PO 4471.pdf" becomes "PO 4471 - signed.pdf". For "Deed - signed.pdf" the extension and then the
// old suffix are cut, leaving "Deed", so the suffix doesn't pile up when a copy is signed again.
std::string signedDocName(std::string_view name) {
  std::string_view n = text::trimSpace(name);
  if (std::size_t dot = n.rfind('.'); dot != std::string_view::npos && dot > 0) n = n.substr(0, dot);
  std::string clean;
  bool run = false;
  for (char c : n) {
    // Control characters and those Windows forbids in file names; a run of them becomes one space,
    // so "A/:B" gives "A B".
    bool bad = static_cast<unsigned char>(c) < 32 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos;
    if (bad) {
      if (!run) clean += ' ';
      run = true;
    } else {
      clean += c;
      run = false;
    }
  }
  std::string_view t = text::trimSpace(clean);
  if (t.ends_with(" - signed")) t = text::trimSpace(t.substr(0, t.size() - 9));
  std::string out(t.empty() ? std::string_view("Paperwork") : text::cutRunes(t, 90));
  return out + " - signed.pdf";
}

// X-Stamp comes from a trial stampPDF call without marks: "0" means that stamping this PDF would
// be refused and page pictures are needed. Other kinds of file get no such header.
void handleWoDoc(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "GET" && r.method != "HEAD") return web::error(w, "method not allowed", 405);
  std::string dir = dataDir();
  if (!reachable(dir)) return refuse(w, 503, kUnreachable);
  auto order = jobOrderForTech(dir, r.query("id"), sessionTech(r));
  if (!order) return refuse(w, 403, order.error().message());
  FoundDoc found = findOrderDoc(*order, r.query("doc"));
  if (found.doc == nullptr) return refuse(w, 404, kGone);
  auto blob = orderDocName(*found.doc);
  if (!blob) return refuse(w, 400, "bad document");
  auto bytes = store::GetBlob(dir, store::Documents, blob->name);
  if (!bytes) return refuse(w, 404, "The file isn't in the office data folder.");
  w.header().set("Content-Type", std::string(company::docType(blob->ext)));
  w.header().set("X-Content-Type-Options", "nosniff");
  w.header().set("Cache-Control", "no-store");
  // The phone signs a PDF the server can copy by sending only the marks.
  if (blob->ext == "pdf") w.header().set("X-Stamp", stampPDF(*bytes, {}) ? "1" : "0");
  w.writeHeader(200);
  if (r.method != "HEAD") (void)w.write(*bytes);
}

// Refusals all come before anything is stored. After that the order of steps is: new blob, order,
// then removal of the old blob.
void handleWoDocSign(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "POST") return web::error(w, "method not allowed", 405);
  std::string dir = dataDir();
  if (!reachable(dir)) return refuse(w, 503, kUnreachable);
  // Read to the cap and one byte more: nothing over it is parsed.
  auto body = web::readBody(r, kBodyMax);
  std::optional<Value> in;
  if (body) {
    if (auto v = json::parse(*body); v && v->isObject()) in = std::move(*v);
  }
  if (!in) return refuse(w, 400, "The signed paperwork didn't arrive in one piece - try again.");
  body.value().clear();

  Signing s;
  s.tech = sessionTech(r);
  s.who = whoLabel(r);
  std::string id = r.query("id");
  auto order = jobOrderForTech(dir, id, s.tech);
  if (!order) return refuse(w, 403, order.error().message());
  s.rid = in->memberText("rid");
  if (!ridOK(s.rid)) s.rid.clear();
  // Must come before the cancel and document checks: a repeat's document is already replaced, and
  // it would get a 409 for a signing that succeeded.
  if (madeBy(*order, s.rid) != nullptr && answerAgain(w, dir, id, s.rid)) return;
  if (order->memberText("status") == "cancel")
    return refuse(w, 409, "Zuriredu cancelled this work order - the signed paperwork was not saved.");
  s.docID = in->memberText("doc");
  FoundDoc found = findOrderDoc(*order, s.docID);
  if (found.doc == nullptr) {
    if (replacedBefore(*order, s.docID))
      return refuse(w, 409, "This paperwork was already signed - the signed copy is on the work order.");
    return refuse(w, 404, kGone);
  }
  s.name = std::string(text::cutRunes(text::trimSpace(in->memberText("name")), 80));
  if (s.name.empty()) return refuse(w, 400, "Enter the name of the person signing.");
  auto blob = orderDocName(*found.doc);
  if (!blob || !signExts(blob->ext)) return refuse(w, 400, "This kind of file can't be signed on the phone.");

  std::string mode = in->memberText("mode");
  Result<std::string> pdf;
  if (mode == "stamp" && blob->ext == "pdf") {
    auto marks = readMarks(*in);
    if (!marks) return refuse(w, 400, marks.error().message());
    auto original = store::GetBlob(dir, store::Documents, blob->name);
    if (!original) return refuse(w, 404, "The original file isn't in the office data folder any more.");
    pdf = stampPDF(*original, *marks);
    if (!pdf) {
      auto v = Value::newObject();
      v.set("error", "This PDF couldn't be signed as it is (" + pdf.error().message() + ").");
      v.set("needPages", true);
      return jsonOut(w, 422, v);
    }
  } else if (mode == "pages") {
    pdf = boundPages(*in);
    if (!pdf) return refuse(w, 400, pdf.error().message());
  } else {
    return refuse(w, 400, "bad request");
  }
  // Releases the request with its pictures before the store calls. Nothing below may read in; what
  // is still needed was copied into s.
  in.reset();

  std::string docID = s.docID;
  // "oa1000-dletter" gives "oa1000-ds" plus random hex, which fits the id pattern, so the copy can
  // itself be signed again.
  s.newID = docID.substr(0, docID.rfind("-d")) + "-ds" + randHex(6);
  s.size = pdf->size();
  std::string newBlob = s.newID + ".pdf";
  if (Status put = store::PutBlob(dir, store::Documents, newBlob, *pdf, kWriterTag); !put)
    return refuse(w, 500, "Could not save the signed copy: " + put.error().message());
  pdf->clear();
  s.now = nowISO();
  Result<store::Written> done;
  {
    std::lock_guard lock(writeMu());
    done = store::Update(dir, store::Orders, id, "This work order is no longer in the office data folder.", kWriterTag,
                         [&](Value& o) { return s.change(o); });
  }
  // The new blob's id is this request's own, so deleting it leaves the copy of a request that won
  // untouched.
  if (!done) {
    (void)store::DeleteBlob(dir, store::Documents, newBlob);
    // The first request with this rid got there meanwhile: the signing happened, answer as it did.
    if (s.again && answerAgain(w, dir, id, s.rid)) return;
    return refuse(w, 409, done.error().message());
  }
  // Done after the order is stored, or a failed update would leave it naming a file that is gone.
  // A replaced signed copy keeps its file.
  if (!s.wasSigned && !s.oldBlob.empty()) (void)store::DeleteBlob(dir, store::Documents, s.oldBlob);
  answerSigned(w, false, done->data, done->rev, s.lastDoc);
}

}  // namespace tessary::field
