#include "zuriredu/source/feeds.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <vector>

#include "shared/json/json.h"
#include "shared/staff/staff.h"
#include "shared/store/files.h"
#include "shared/store/mount.h"
#include "shared/store/records.h"
#include "zuriredu/source/answer.h"
#include "zuriredu/source/appstate.h"
#include "zuriredu/source/datadir.h"
#include "zuriredu/source/droutes.h"
#include "zuriredu/source/settings.h"

namespace tessary::zuriredu {
namespace {

using IdRevs = std::vector<std::pair<std::string, std::string>>;

template <class Pairs>
void writeRevMap(json::Writer& out, const Pairs& revs) {
  out.beginObject();
  for (const auto& [id, rev] : revs) out.member(id, rev);
  out.endObject();
}

// The records of a collection in file-name order, and their size as stored.
struct Listed {
  std::vector<store::Rec> recs;
  size_t bytes = 0;
};

Listed listed(const std::string& dataDir, const store::Coll& c) {
  Listed l;
  if (auto recs = store::List(dataDir, c)) l.recs = std::move(*recs);
  for (const auto& rec : l.recs) l.bytes += rec.Data.size() + rec.ID.size() * 2 + rec.Rev.size() + 8;
  return l;
}

// A collection as its stored records, spliced unchanged, then their revisions by id.
void recsOut(json::Writer& out, const Listed& l, std::string_view listKey, std::string_view revsKey) {
  std::vector<std::pair<std::string_view, std::string_view>> revs;
  revs.reserve(l.recs.size());
  out.key(listKey).beginArray();
  for (const auto& rec : l.recs) {
    out.raw(rec.Data);
    revs.emplace_back(rec.ID, rec.Rev);
  }
  out.endArray();
  // File-name order is not id order ("a-b.json" < "a.json"); the map is by id.
  std::sort(revs.begin(), revs.end());
  out.key(revsKey);
  writeRevMap(out, revs);
}

// A whole JSON file and its revision, or nothing when it can't be read or isn't JSON.
bool rawFile(const std::string& path, std::string& data) {
  auto text = store::Read(path);
  if (!text || !json::valid(*text)) return false;
  data = std::move(*text);
  return true;
}

// The revisions of a collection's records by id. On the plain disk each file is looked up
// relative to the open folder, sparing the whole path's look-up for every record.
IdRevs folderRevs(const std::string& dataDir, const store::Coll& c) {
  store::noteRoot(dataDir);
  std::string folder = store::FolderOf(dataDir, c);
  IdRevs out;
  if (!store::route(folder).onDisk()) {
    auto revs = store::Revs(dataDir, c);
    out.assign(std::make_move_iterator(revs.begin()), std::make_move_iterator(revs.end()));
    return out;
  }
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return out;
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    ::close(fd);
    return out;
  }
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (!name.ends_with(".json")) continue;
    struct stat st {};
    if (::fstatat(fd, e->d_name, &st, 0) != 0) continue;
    store::FileInfo info;
    info.size = st.st_size;
    info.mtime = store::fromUnixNanos(int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec);
    out.emplace_back(std::string(name.substr(0, name.size() - 5)), store::FileRev(info));
  }
  ::closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

// A finished document and its newline, written in one piece with no copy.
void answerDoc(web::ResponseWriter& w, std::string&& doc) {
  doc += '\n';
  w.header().set("Content-Type", "application/json");
  w.writeHeader(200);
  (void)w.write(doc);
}

}  // namespace

std::string allFeed(const std::string& dataDir) {
  std::string specs, ds;
  bool hasSpecs = rawFile(dataDir + "/specs.json", specs);
  Listed systems = listed(dataDir, store::Systems);
  Listed orders = listed(dataDir, store::Orders);
  std::string file = dsettingsFile(dataDir);
  std::string rev = store::Rev(file);
  bool hasDs = rawFile(file, ds);

  json::Writer out;
  // Sized up front (the newline included), so the answer is built once and never moved.
  out.reserve(systems.bytes + orders.bytes + specs.size() + ds.size() + dataDir.size() * 2 + 4096);
  out.beginObject()
      .member("dataDir", dataDir)
      .member("shopDir", shopDataDir())
      .member("custom", !loadSettings().dataDir.empty())
      .member("database", managedNote());
  if (hasSpecs) out.key("specs").raw(specs);
  recsOut(out, systems, "systems", "revs");
  recsOut(out, orders, "orders", "orderRevs");
  if (hasDs) out.key("dsettings").raw(ds).member("dsettingsRev", rev);
  addRouteData(out, dataDir);
  out.endObject();
  return out.take();
}

std::string revsFeed(const std::string& dataDir) {
  json::Writer out;
  out.beginObject().key("revs");
  writeRevMap(out, folderRevs(dataDir, store::Systems));
  out.key("orderRevs");
  writeRevMap(out, folderRevs(dataDir, store::Orders));
  out.member("specsRev", store::Rev(dataDir + "/specs.json"))
      .member("dsettingsRev", store::Rev(dsettingsFile(dataDir)))
      .member("quotesRev", store::Stamp(dataDir, store::Quotes))
      .member("droutesRev", store::Rev(dataDir + "/zuriredu/routes.json"))
      .member("proutesRev", phoneRoutesRev(dataDir))
      // The accounting exchange and purchase orders come with their own features; until then
      // their members keep the empty form.
      .member("qbRev", "")
      .member("paidRev", store::Stamp(dataDir, store::Paid))
      .member("staffRev", staff::staffRevAll(dataDir))
      .member("posRev", "")
      .endObject();
  return out.take();
}

void handleAll(web::ResponseWriter& w, web::Request&) {
  std::shared_lock lock(storeMu());
  std::string dir = dataDir();
  if (!dirReachable(dir)) {
    json::Writer out;
    out.beginObject()
        .member("error", "data folder not reachable")
        .member("dataDir", dir)
        .member("database", managedNote())
        .member("moved", store::MovedNote(dir))
        .endObject();
    return jsonOutText(w, 503, out.str());
  }
  std::string doc = allFeed(dir);
  lock.unlock();  // the data is read; a slow receiver must not hold up the program's changes
  answerDoc(w, std::move(doc));
}

void handleRevs(web::ResponseWriter& w, web::Request&) {
  std::shared_lock lock(storeMu());
  std::string dir = dataDir();
  if (!dirReachable(dir)) return answerUnreachable(w);
  std::string doc = revsFeed(dir);
  lock.unlock();
  answerDoc(w, std::move(doc));
}

}  // namespace tessary::zuriredu
