#include "masterkey/source/scanlayouts.h"

#include <cstddef>
#include <string>

#include "masterkey/source/answer.h"
#include "masterkey/source/appstate.h"
#include "masterkey/source/datadir.h"
#include "shared/json/json.h"
#include "shared/store/files.h"
#include "shared/store/records.h"

namespace tessary::masterkey {
namespace {

constexpr std::size_t kBodyMax = std::size_t{2} << 20;
constexpr std::size_t kMaxLayouts = 200;

std::string layoutsFile() { return dataDir() + "/scanlayouts.json"; }

// A list that is there but can't be read is neither shown as none nor saved over: 409 with the
// sentence, the file kept.
bool refuseUnreadable(web::ResponseWriter& w, const store::Found& cur) {
  if (cur.state != store::Found::Unreadable) return false;
  answerUnreadable(w, 409, cur.rev, store::UnreadableSentence("The taught key sheet layouts", "scanlayouts.json"));
  return true;
}

void getLayouts(web::ResponseWriter& w) {
  store::Found cur = store::FindFile(layoutsFile());
  if (refuseUnreadable(w, cur)) return;
  jsonOutBare(w, 200, cur.state == store::Found::Readable ? std::string_view(cur.bytes) : std::string_view("[]"));
}

void putLayouts(web::ResponseWriter& w, web::Request& r) {
  // One byte past the cap tells a too-long body from one that just fits; it is refused whole
  // rather than cut and stored.
  auto body = readUpTo(r, kBodyMax + 1);
  if (!body) return web::error(w, body.error().message(), 500);
  if (body->size() > kBodyMax) return web::error(w, "invalid layouts", 400);
  auto list = json::parse(*body);
  if (!list || !(list->isArray() || list->isNull()) || list->size() > kMaxLayouts) {
    return web::error(w, "invalid layouts", 400);
  }
  std::string dir = dataDir();
  if (!dirReachable(dir)) return web::error(w, "The data folder can't be reached right now.", 503);
  std::string out;
  if (list->isNull()) {
    out = "null";
  } else {
    out = "[";
    for (std::size_t i = 0; i < list->size(); ++i) {
      if (i) out += ',';
      json::encodeTo(out, list->at(i));
    }
    out += ']';
  }
  if (refuseUnreadable(w, store::FindFile(layoutsFile()))) return;
  if (auto saved = store::WriteAtomic(layoutsFile(), out, ""); !saved) {
    return web::error(w, saved.error().message(), 500);
  }
  jsonOutBare(w, 200, "{\"ok\":true}");
}

}  // namespace

void handleScanLayouts(web::ResponseWriter& w, web::Request& r) {
  if (r.method == "GET") return getLayouts(w);
  if (r.method == "PUT") return putLayouts(w, r);
  web::error(w, "method not allowed", 405);
}

}  // namespace tessary::masterkey
