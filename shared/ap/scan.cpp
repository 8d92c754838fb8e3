/*
 * Takes an uploaded invoice, works out its kind from the bytes, stores it and answers with the
 * fields read from it. Uploads live in BillScans under a random token; invoices of bills live in
 * BillFiles under the bill id and kind, and apAttachScan carries a blob from the first to the
 * second. The kind travels as the name's extension, so later steps take it from there and don't
 * look at the bytes again. The upload is stored before it is read, so the token comes back even
 * when reading fails. Both viewing routes answer through serve.
 */
#include "shared/ap/scan.h"

#include "shared/ap/bill.h"
#include "shared/ap/fields.h"
#include "shared/ap/ocr.h"
#include "shared/core/clock.h"
#include "shared/core/random.h"
#include "shared/core/text.h"
#include "shared/json/json.h"
#include "shared/store/blobs.h"
#include "shared/store/coll.h"
#include "shared/store/ops.h"
#include "shared/web/jsonio.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::ap {
namespace {

constexpr const char* kUnreachable = "The data folder can't be reached right now.";
constexpr const char* kNotOnFile = "That invoice isn't on file.";
constexpr const char* kBadKind = "That isn't a PDF or a picture (JPEG / PNG).";
constexpr const char* kTooBig = "That file is too big (25 MB at most).";
constexpr const char* kGone = "The invoice that was read isn't there anymore - read it again, then save.";
const web::JsonForm kForm{.escapeHtml = true};

// The data folder when it is a reachable folder; else answers 503.
bool okDir(web::ResponseWriter& w, const std::string& dir) {
  auto info = store::fsStat(dir);
  if (!dir.empty() && info && info->isDir) return true;
  // The answer is already written when this returns false, so a handler must return at once and
  // write nothing more.
  web::jsonError(w, 503, kUnreachable, kForm);
  return false;
}

void badRequest(web::ResponseWriter& w) { web::error(w, "bad request", 400); }

// A list member: null when empty.
json::Value listOrNull(const std::vector<std::string>& list) {
  if (list.empty()) return nullptr;
  json::Value v = json::Value::newArray();
  for (const auto& s : list) v.push(s);
  return v;
}

// downloadName goes into a quoted header unescaped. Both callers pass names that can't hold a
// quote or a line break: apFileName drops them, and the other name is "invoice." and a checked
// kind.
void serve(web::ResponseWriter& w, const std::string& dir, const store::Coll& c, const std::string& name,
           std::string_view kind, const std::string& downloadName) {
  auto bytes = store::GetBlob(dir, c, name);
  if (!bytes) return web::error(w, kNotOnFile, 404);
  w.header().set("Content-Type", apExtType(kind));
  w.header().set("Cache-Control", "no-store");
  // Uploaded bytes are shown inline, so the browser is told to keep to the declared type and not
  // guess another from the content.
  w.header().set("X-Content-Type-Options", "nosniff");
  w.header().set("Content-Disposition", "inline; filename=\"" + downloadName + "\"");
  w.writeHeader(200);
  (void)w.write(*bytes);
}

void handleScan(web::ResponseWriter& w, web::Request& r, const std::string& dir) {
  // An HTML form on another site can't send a custom header, so such a post is refused here before
  // the body is read.
  if (r.method != "POST" || r.headers.get("X-WDL") != "1") return badRequest(w);
  if (!okDir(w, dir)) return;
  auto body = web::readBody(r, kScanMax);
  if (!body) return web::jsonError(w, 400, kTooBig, kForm);
  const std::string kind = apKind(*body);
  if (kind.empty()) return web::jsonError(w, 400, kBadKind, kForm);
  apScanCleanup(dir);
  const std::string token = apNewScanToken(kind);
  if (auto st = store::PutBlob(dir, store::BillScans, token, *body); !st) {
    return web::jsonError(w, 500, "The invoice couldn't be saved in the data folder: " + st.error().message(), kForm);
  }
  json::Value out = json::Value::newObject();
  out.set("scan", token);
  out.set("ext", kind);
  auto pages = apOCRBytes(*body, kind);
  if (!pages) {
    // A failed read is still a 200 with the token, as the scan is stored and can be attached to a
    // bill typed by hand. Only the error member tells this answer from a good one.
    out.set("fields", json::Value::newObject());
    out.set("found", json::Value::newArray());
    out.set("error", pages.error().message());
    return web::writeJson(w, 200, out, kForm);
  }
  ApFields f = apParse(*pages, apKnownVendors(dir), apTodayStr());
  // The guess takes the parsed fields, so it has to follow apParse and come before toJson.
  f.category = apGuessCategory(dir, f);
  out.set("fields", f.toJson());
  out.set("found", listOrNull(f.found));
  out.set("guessed", listOrNull(f.guessed));
  out.set("lines", listOrNull(f.lines));
  web::writeJson(w, 200, out, kForm);
}

void handleFile(web::ResponseWriter& w, web::Request& r, const std::string& dir) {
  if (!okDir(w, dir)) return;
  const std::string id = r.query("id");
  auto bill = apRead(dir, id);
  if (!bill && bill.error().is(ErrUnreadable)) return web::error(w, bill.error().message(), 409);
  if (!bill && bill.error().is(ErrApRead)) return web::error(w, bill.error().message(), 503);
  // bill->file holds just the kind. It is empty or unknown when there is no invoice to show, and
  // then the blob name below couldn't be built.
  if (!bill || apExtType(bill->file).empty()) return web::error(w, "That bill has no invoice saved with it.", 404);
  serve(w, dir, store::BillFiles, id + "." + bill->file, bill->file, apFileName(bill->vendor, bill->billNo, bill->file));
}

void handleScanFile(web::ResponseWriter& w, web::Request& r, const std::string& dir) {
  if (!okDir(w, dir)) return;
  const std::string token = r.query("t");
  // The token becomes a blob name, so its form is checked first. That also makes sure the rfind
  // below finds the dot before the kind.
  if (!apScanTokOK(token)) return badRequest(w);
  const std::string kind = token.substr(token.rfind('.') + 1);
  serve(w, dir, store::BillScans, token, kind, "invoice." + kind);
}

}  // namespace

std::string apKind(std::string_view b) {
  if (b.size() >= 4 && b.starts_with("%PDF")) return "pdf";
  // The JPEG mark is three bytes, but a fourth must follow, so a body of the bare mark is no
  // picture.
  if (b.size() >= 4 && b.starts_with("\xFF\xD8\xFF")) return "jpg";
  if (b.size() >= 8 && b.starts_with(std::string_view("\x89PNG\r\n\x1A\n", 8))) return "png";
  return "";
}

std::string apExtType(std::string_view kind) {
  if (kind == "pdf") return "application/pdf";
  if (kind == "jpg") return "image/jpeg";
  if (kind == "png") return "image/png";
  return "";
}

bool apScanTokOK(std::string_view token) {
  // 20 characters, a dot and a three-letter kind make 24. The length is tested first so that
  // token[20] exists; a kind of another length would need this line changed too.
  if (token.size() != 24 || token[20] != '.') return false;
  std::string_view kind = token.substr(21);
  return text::lowerIdOK(token.substr(0, 20), 20, 20) && (kind == "pdf" || kind == "jpg" || kind == "png");
}

std::string apNewScanToken(std::string_view kind) {
  static const char* const chars = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string t;
  // 24 bytes are drawn for 20 characters, so one round is enough unless more than four are
  // rejected; then another round fills the rest.
  while (t.size() < 20) {
    // Bytes from 252 up are drawn again, so each character is equally likely.
    for (unsigned char c : crypto::randomBytes(24)) {
      // 252 is 7 x 36. Without the cut-off, 252 to 255 would fall on a to d and give those four an
      // eighth chance.
      if (c < 252 && t.size() < 20) t += chars[c % 36];
    }
  }
  return t + "." + std::string(kind);
}

void apScanCleanup(const std::string& dataDir) {
  auto list = store::ListBlobs(dataDir, store::BillScans);
  // A failed listing just skips the cleanup, so the upload that called it goes on.
  if (!list) return;
  const auto cutoff = std::chrono::time_point_cast<std::chrono::nanoseconds>(now() - std::chrono::hours(24));
  for (const auto& b : *list) {
    if (b.Changed < cutoff) (void)store::DeleteBlob(dataDir, store::BillScans, b.Name);
  }
}

Result<std::string> apAttachScan(const std::string& dataDir, const std::string& billId, const std::string& token) {
  if (token.empty()) return std::string();
  // Both parts end up in the blob name, so both are checked before the store is touched.
  if (!apScanTokOK(token) || !apIDOK(billId)) return failMsg("bad scan");
  if (!store::HasBlob(dataDir, store::BillScans, token)) return failMsg(kGone);
  const std::string kind = token.substr(token.rfind('.') + 1);
  const std::string target = billId + "." + kind;
  // The new file is in place (over one of its kind) before the bill's other kinds go, so a move
  // that fails leaves the bill's earlier invoice as it was.
  if (auto moved = store::MoveBlob(dataDir, store::BillScans, token, store::BillFiles, target); !moved) {
    // When the move fails, the scan is copied instead and then deleted. If it can't be read
    // either, the move's error is reported, being the first cause. A scan that the delete leaves
    // behind goes with a later cleanup.
    auto bytes = store::GetBlob(dataDir, store::BillScans, token);
    if (!bytes) return fail(moved.error());
    if (auto put = store::PutBlob(dataDir, store::BillFiles, target, *bytes); !put) return fail(put.error());
    (void)store::DeleteBlob(dataDir, store::BillScans, token);
  }
  for (const char* k : {"pdf", "jpg", "png"}) {
    // kind is a std::string, so this compares the text and not the pointers. Most bills have no
    // file of the other kinds, so the result of the delete is ignored.
    if (k != kind) (void)store::DeleteBlob(dataDir, store::BillFiles, billId + "." + k);
  }
  return kind;
}

// Drops characters one byte at a time, so accented letters in UTF-8 vanish whole. "A/B Supply,
// Inc." with number 12"3 and kind pdf gives "AB Supply Inc. 123.pdf"; an empty vendor and number
// give ".pdf".
std::string apFileName(std::string_view vendor, std::string_view billNo, std::string_view kind) {
  std::string name;
  for (char c : std::string(vendor) + " " + std::string(billNo)) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '#' ||
                c == '.' || c == '_' || c == '-';
    if (keep) name += c;
  }
  auto a = name.find_first_not_of(' ');
  // With only spaces left there is no first character, and substr from npos would throw.
  name = a == std::string::npos ? std::string() : name.substr(a, name.find_last_not_of(' ') - a + 1);
  return name + "." + std::string(kind);
}

void apScanRoutes(web::Router& router, const web::Host& host) {
  auto mount = [&](const std::string& path, void (*h)(web::ResponseWriter&, web::Request&, const std::string&)) {
    // host is captured by value, so the route doesn't depend on the caller's reference. The data
    // folder is asked for on each request, not once at registration.
    host.add(router, path, "ap", [host, h](web::ResponseWriter& w, web::Request& r) { h(w, r, host.dir(r)); });
  };
  mount("/api/ap/scan", handleScan);
  mount("/api/ap/file", handleFile);
  mount("/api/ap/scanfile", handleScanFile);
}

}  // namespace tessary::ap
