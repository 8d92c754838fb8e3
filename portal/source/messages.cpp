/*
 * Takes pictures and messages from a signed-in phone and gives them back from the account's
 * thread. An upload is checked and put in the device's staging collection; a send moves the
 * pictures it names into the account's collection and then writes a message listing those that
 * moved. Pictures are served from the account's collection alone, so a staged one can't be
 * fetched. The send holds writeMu from its duplicate check to its write. The unread count depends
 * on the marker that a GET with read=1 leaves in the thread's folder.
 */
#include "portal/source/messages.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "portal/source/appstate.h"
#include "shared/core/clock.h"
#include "shared/core/random.h"
#include "shared/json/json.h"
#include "shared/portalfolder/portalfolder.h"
#include "shared/sniff/sniff.h"
#include "shared/store/blobs.h"
#include "shared/store/ops.h"

namespace tessary::portal {
namespace {

constexpr size_t kMsgBody = 65536;
constexpr size_t kTextMax = 2000;
constexpr size_t kThreadFull = 5000;  // entries; a message is still written at exactly this many
constexpr size_t kShown = 300;
constexpr auto kStagedFor = std::chrono::hours(24);

// The name ends in .jpg for a PNG too; the real type is read from the bytes when the picture is
// served.
std::string jpg(std::string_view id) { return std::string(id) + ".jpg"; }
std::string thumb(std::string_view id) { return std::string(id) + "_t.jpg"; }

void okAnswer(web::ResponseWriter& w) {
  auto v = json::Value::newObject();
  v.set("ok", true);
  jsonOut(w, 200, v);
}

void plain404(web::ResponseWriter& w) {
  w.header().set("Content-Type", "text/plain; charset=utf-8");
  w.writeHeader(404);
  (void)w.write("404 page not found\n");
}

struct Outgoing {
  std::string id;
  std::string text;
  std::vector<std::string> photos;
};

// Gives nothing when the body isn't an object or a field has the wrong type, so the caller has one
// refusal for all of these. The id's form is left to the caller.
std::optional<Outgoing> readOutgoing(const Result<std::string>& body) {
  auto v = bodyObject(body);
  Outgoing out;
  if (!v || !readTexts(*v, {{"id", &out.id}, {"text", &out.text}}) || !readPhotoIDs(*v, out.photos)) return std::nullopt;
  return out;
}

}  // namespace

// One lock for the whole process, created on first use. It isn't recursive: takePhotos and
// noteFromPhone don't take it, so they can be called while it is held, but handleMsgs can't.
std::mutex& writeMu() {
  static std::mutex mu;
  return mu;
}

store::Coll stagingOf(std::string_view device) { return portalfolder::PortalUploads.Sub(device); }
// Pictures go in a folder "p" inside the thread's own, apart from the message files.
store::Coll threadPicsOf(std::string_view account) {
  return store::PortalMsgPics.Sub(account).Sub("p");
}

void handlePhotoUp(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s) {
  std::string id = r.query("p");
  if (!portalfolder::okPhotoID(id)) {
    jsonError(w, 400, "bad picture");
    return;
  }
  // Lets one byte more than the limit through, so the size check below decides: 12582912 bytes are
  // taken, 12582913 are not. A failed read gets the same answer.
  r.limitBody(kPictureMax + 1);
  auto body = r.readAll();
  if (!body || body->empty() || static_cast<std::int64_t>(body->size()) > kPictureMax) {
    jsonError(w, 400, "The picture is empty or larger than 12 MB.");
    return;
  }
  if (!sniff::isJpegOrPng(*body)) {
    jsonError(w, 400, "Only pictures (JPEG or PNG).");
    return;
  }
  store::Coll staging = stagingOf(s.device.id);
  // Counted before the new file is stored: with 80 waiting the 81st is taken, with 81 the next is
  // refused. Thumbnails count as files of their own.
  if (auto staged = store::ListBlobs(dir, staging); staged && staged->size() > kStagedMax) {
    jsonError(w, 429, "Too many pictures waiting - send the request first.");
    return;
  }
  std::string name = r.query("t") == "1" ? thumb(id) : jpg(id);
  if (!store::PutBlob(dir, staging, name, *body, kTag)) {
    jsonError(w, 503, "The picture couldn't be saved. Try again.");
    return;
  }
  okAnswer(w);
}

std::vector<std::string> takePhotos(const std::string& dir, std::string_view device,
                                    const std::vector<std::string>& ids, const store::Coll& to) {
  std::vector<std::string> moved;
  store::Coll staging = stagingOf(device);
  std::set<std::string> seen;
  for (const auto& id : ids) {
    // The limit counts pictures moved, not ids named, so an id with nothing staged uses up no
    // place: of 13 ids with the first one missing, the other 12 all move.
    if (!portalfolder::okPhotoID(id) || moved.size() >= kMovedMax || !seen.insert(id).second) continue;
    if (!store::HasBlob(dir, staging, jpg(id))) continue;
    if (!store::MoveBlob(dir, staging, jpg(id), to, jpg(id))) continue;
    // The thumbnail follows its picture, and a failure here is passed over because handleMsgPhoto
    // falls back to the full picture.
    if (store::HasBlob(dir, staging, thumb(id))) (void)store::MoveBlob(dir, staging, thumb(id), to, thumb(id));
    moved.push_back(id);
  }
  return moved;
}

void sweepUploads(const std::string& dir) {
  auto devices = store::ReadDir(store::FolderOf(dir, portalfolder::PortalUploads));
  if (!devices) return;
  auto cutoff = std::chrono::time_point_cast<store::Time::duration>(tessary::now() - kStagedFor);
  for (const auto& d : *devices) {
    // The folder's name becomes part of a collection path, so only names in the form of an id go
    // on.
    if (!d.isDir || !portalfolder::okID(d.name)) continue;
    store::Coll staging = stagingOf(d.name);
    auto staged = store::ListBlobs(dir, staging);
    if (!staged) continue;
    for (const auto& b : *staged) {
      // Strictly earlier than the cutoff: a picture staged exactly 24 hours ago stays. Picture and
      // thumbnail are each judged by their own time.
      if (b.Changed < cutoff) (void)store::DeleteBlob(dir, staging, b.Name);
    }
  }
}

void noteFromPhone(const std::string& dir, const Session& s, std::string_view prefix, const std::string& text) {
  // Read once, so the id and the stamp name the same moment; the random digits keep apart notes
  // made at the same time.
  TimePoint at = now();
  portalfolder::Message m{.id = std::string(prefix) + portalfolder::localID12(at) + crypto::randomHex(3),
                          .at = portalfolder::stamp(at),
                          .from = "customer",
                          .by = s.device.name,
                          .text = text};
  (void)writeJSON(portalfolder::msgsDir(dir, s.account.id) + "/" + m.id + ".json", portalfolder::messageJSON(m));
}

int unreadFor(const std::string& dir, std::string_view account) {
  std::string mark = portalfolder::readMarker(dir, account, "customer.read");
  int n = 0;
  for (const auto& m : portalfolder::readThread(dir, account)) {
    // Stamps of one fixed form sort as text in order of time. A message at the marker's own moment
    // counts as read, which lets handleMsgs use the last message's stamp as the marker.
    if (m.from == "office" && m.at > mark) ++n;
  }
  return n;
}

void handleMsgs(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s) {
  std::string thread = portalfolder::msgsDir(dir, s.account.id);
  if (r.method == "GET") {
    auto msgs = portalfolder::readThread(dir, s.account.id);
    // Drops from the front: with 301 messages one goes and the last 300 stay.
    if (msgs.size() > kShown) msgs.erase(msgs.begin(), msgs.end() - kShown);
    if (r.query("read") == "1" && !msgs.empty()) (void)writeAtomic(thread + "/customer.read", msgs.back().at);
    auto list = json::Value::newArray();
    for (const auto& m : msgs) list.push(portalfolder::messageJSON(m));
    auto v = json::Value::newObject();
    v.set("msgs", std::move(list));
    jsonOut(w, 200, v);
    return;
  }
  r.limitBody(kMsgBody);
  auto in = readOutgoing(r.readAll());
  if (!in || !portalfolder::okPhotoID(in->id)) {
    jsonError(w, 400, "bad request");
    return;
  }
  std::string text = clip(in->text, kTextMax);
  // Taken only after the body has been read, so a slow phone doesn't hold up the others.
  std::lock_guard lock(writeMu());
  std::string file = thread + "/" + in->id + ".json";
  // Comes before the other checks, so a repeated send gets its ok even when the thread has since
  // filled up, and no more pictures are moved.
  if (store::Exists(file)) {
    okAnswer(w);  // the same send again
    return;
  }
  // Checked before any picture moves, so a refused message leaves its pictures staged.
  if (auto entries = store::ReadDir(thread); entries && entries->size() > kThreadFull) {
    jsonError(w, 429, "This conversation is full - please call the office.");
    return;
  }
  auto moved = takePhotos(dir, s.device.id, in->photos, threadPicsOf(s.account.id));
  // Looks at what moved, not at what was named: a blank text whose pictures are all gone is
  // refused.
  if (text.empty() && moved.empty()) {
    jsonError(w, 400, "Type a message.");
    return;
  }
  portalfolder::Message m{.id = in->id,
                          .at = portalfolder::stampNow(),
                          .from = "customer",
                          .by = s.device.name,
                          .text = text,
                          .photos = moved};
  if (!writeJSON(file, portalfolder::messageJSON(m))) {
    jsonError(w, 503, "The message couldn't be sent. Try again.");
    return;
  }
  okAnswer(w);
}

void handleMsgPhoto(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s) {
  std::string id = r.query("p");
  if (!portalfolder::okPhotoID(id)) {
    plain404(w);
    return;
  }
  store::Coll pics = threadPicsOf(s.account.id);
  std::string name = jpg(id);
  if (r.query("t") == "1" && store::HasBlob(dir, pics, thumb(id))) name = thumb(id);
  auto bytes = store::GetBlob(dir, pics, name);
  // Only what really is a JPEG or PNG goes out: the origin is public, so nothing a browser could
  // run is served from it.
  if (!bytes || !sniff::isJpegOrPng(*bytes)) {
    plain404(w);
    return;
  }
  w.header().set("Content-Type", std::string(sniff::imageType(*bytes)));
  w.header().set("Cache-Control", "private, max-age=86400");
  (void)w.write(*bytes);
}

}  // namespace tessary::portal
