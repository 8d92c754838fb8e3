/*
 * Reads and saves JSON settings documents by revision, and serves the operating cost worksheet
 * with them. A save carries the revision its page was given; if the file has moved on, it is
 * answered 409 with the document as it is now. opcostMu orders requests within this process, and
 * the record lock covers the other program that writes the same file.
 */
#include "shared/pricedocs/pricedocs.h"

#include <mutex>

#include "shared/core/clock.h"
#include "shared/core/timefmt.h"
#include "shared/json/rawmember.h"
#include "shared/records/recordfile.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/store/records.h"
#include "shared/web/response.h"

namespace tessary::pricedocs {
namespace {

// 4 MiB (4,194,304 bytes) for the whole body, rev included.
constexpr std::size_t kOpcostMax = 4 << 20;
constexpr const char* kInvalid = "invalid data";

std::mutex& opcostMu() {
  static std::mutex mu;
  return mu;
}

void opcostGet(web::ResponseWriter& w, const std::string& dir, web::JsonForm form) {
  // Keeps a save in this process from landing between reading the bytes and taking the revision;
  // old data with a new revision would let the page overwrite that save.
  std::lock_guard hold(opcostMu());
  std::string file = opcostFileOf(dir);
  web::writeJsonText(w, 200, docAnswer(readCurrent(file).stored, store::RevSizeTime(file), "{}"), form);
}

// The worksheet names who saved it and when: the session's person and this program's clock, never
// what the page sent.
void opcostPut(web::ResponseWriter& w, web::Request& r, const std::string& dir, web::JsonForm form, const std::string& by) {
  std::lock_guard hold(opcostMu());
  auto put = readDocPut(r, kOpcostMax);
  if (!put) return web::error(w, kInvalid, 400);
  std::string file = opcostFileOf(dir);
  auto conflict = [&] {
    web::writeJsonText(w, 409, docAnswer(readCurrent(file).stored, store::RevSizeTime(file), "{}"), form);
  };
  // A stale page is turned away before waiting for the file's lock.
  if (store::RevSizeTime(file) != put->rev) return conflict();
  // The field program saves the same worksheet: the test and the write under the file's lock.
  auto lock = store::LockRecordPath(dir, file);
  if (!lock) return web::answerLockFailure(w, lock.error(), form);
  // Asked again because the file may have been saved between the first test and getting the lock.
  if (store::RevSizeTime(file) != put->rev) return conflict();
  // Broken contents are left in place; a missing file isn't unreadable, so a first save passes.
  if (readCurrent(file).unreadable)
    return web::jsonError(w, 500, unreadableSentence("The operating cost worksheet"), form);
  put->data.set("by", json::Value(by));
  put->data.set("updated", json::Value(timefmt::formatUtcMillis(now())));
  if (auto st = records::qWrite(file, put->data); !st) return web::error(w, st.error().message(), 500);
  json::Writer out;
  // Taken while both locks are held, so it is the revision of this very save and the page can save
  // again with it.
  out.beginObject().member("rev", store::RevSizeTime(file)).endObject();
  web::writeJsonText(w, 200, out.str(), form);
}

}  // namespace

std::string partsFile(const std::string& dataDir) { return dataDir + "/zuriredu/parts.json"; }
std::string costsFile(const std::string& dataDir) { return dataDir + "/zuriredu/costs.json"; }
std::string opcostFileOf(const std::string& dataDir) { return dataDir + "/zuriredu/opcost.json"; }
std::string fieldRemovedFile(const std::string& dataDir) { return dataDir + "/zuriredu/fieldremoved.json"; }

Result<DocPut> readDocPut(web::Request& r, std::size_t max) {
  auto body = web::readBody(r, max);
  if (!body) return fail(body.error());
  auto v = json::parse(*body);
  if (!v || !v->isObject()) return failMsg(kInvalid);
  auto rev = json::optString(*v, "rev");
  auto raw = json::rawMember(*body, *v, "data");
  const json::Value* data = json::findCI(*v, "data");
  if (!rev || !raw || data == nullptr || !data->isObject()) return failMsg(kInvalid);
  // A body without rev gives "" here.
  return DocPut{.rev = rev->value_or(""), .raw = std::string(*raw), .data = *data};
}

std::string docAnswer(const std::optional<std::string>& stored, const std::string& rev, std::string_view fallback) {
  json::Writer out;
  out.beginObject().key("data");
  // The stored bytes go in undecoded, so they must be checked first: broken JSON would spoil the
  // whole answer. Stored {"a":1} with rev "r1" gives {"data":{"a":1},"rev":"r1"}.
  out.raw(stored && json::valid(*stored) ? std::string_view(*stored) : fallback);
  out.member("rev", rev).endObject();
  return out.take();
}

Current readCurrent(const std::string& path) {
  Current c;
  auto got = store::Read(path);
  if (!got) {
    // Missing means no bytes and not unreadable; any other read error sets unreadable. Bytes that
    // aren't JSON, below, are kept and marked unreadable too.
    c.unreadable = !got.error().is(ErrNotFound);
    return c;
  }
  c.unreadable = !json::valid(*got);
  c.stored = std::move(*got);
  return c;
}

std::string unreadableSentence(std::string_view what) {
  return std::string(what) + " couldn't be read - nothing was changed.";
}

void opcostRoutes(web::Router& router, const web::Host& host) {
  host.add(router, "/api/opcost", "opcost", [host](web::ResponseWriter& w, web::Request& r) {
    if (r.method == "GET" || r.method == "HEAD") return opcostGet(w, host.dir(r), host.form);
    if (r.method == "PUT") return opcostPut(w, r, host.dir(r), host.form, host.person(r));
    web::error(w, "method not allowed", 405);
  });
}

}  // namespace tessary::pricedocs
