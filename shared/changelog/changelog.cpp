// Writing entries into month folders and reading them back.

#include "shared/changelog/changelog.h"

#include <algorithm>
#include <chrono>
#include <string>

#include <fmt/format.h>

#include "shared/core/clock.h"
#include "shared/core/random.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/store/path.h"
#include "shared/store/seams.h"

namespace tessary::changelog {

namespace chr = std::chrono;

namespace {

constexpr std::string_view kFolder = "changelog";

// YYYY-MM of the moment's wall-clock date in its own offset.
std::string monthOf(const Moment& m) {
  // Adding the offset before cutting to days gives the local date: 2024-05-31T23:30-05:00 is
  // already June 1 in UTC but lands in 2024-05.
  chr::year_month_day ymd(chr::floor<chr::days>(m.time + chr::seconds(m.offsetSeconds)));
  return fmt::format("{:04}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()));
}

// The last element of a month name given from outside; "" when nothing usable is left.
std::string lastElement(std::string_view month) {
  while (!month.empty() && (month.back() == '/' || month.back() == '\\')) month.remove_suffix(1);
  auto pos = month.find_last_of("/\\");
  if (pos != std::string_view::npos) month.remove_prefix(pos + 1);
  // Neither name is a month: "." would be the log folder itself and ".." the data folder.
  if (month == "." || month == "..") return {};
  return std::string(month);
}

}  // namespace

Status Write(const std::string& dataDir, const Entry& entry) {
  if (dataDir.empty()) return failMsg("no data folder");
  Entry e = entry;
  // The moment has to be settled first, since both the id and the month folder are made from it.
  if (e.at.zero()) e.at = localMoment(chr::time_point_cast<chr::nanoseconds>(tessary::now()));
  // An id set by the caller is replaced. The random part keeps entries of the same nanosecond
  // apart.
  e.id = fmt::format("{}-{}", e.at.time.time_since_epoch().count(), crypto::randomHex(4));
  if (e.computer.empty()) e.computer = store::hostName();
  if (e.changes.size() > kMaxChanges) {
    // Adds to a count the caller may have set: 85 changes with more at 2 are stored as 80 changes
    // and more at 7.
    e.more += static_cast<int64_t>(e.changes.size() - kMaxChanges);
    e.changes.resize(kMaxChanges);
  }

  std::string dir = store::joinPath(dataDir, kFolder, monthOf(e.at));
  if (auto st = store::MkdirAll(dir); !st) return st;
  return store::WriteAtomic(store::joinPath(dir, e.id + ".json"), encodeEntry(e), "");
}

std::vector<std::string> Months(const std::string& dataDir) {
  std::vector<std::string> out;
  if (dataDir.empty()) return out;
  auto items = store::ReadDir(store::joinPath(dataDir, kFolder));
  if (!items) return out;
  for (const store::DirEntry& it : *items) {
    if (it.isDir && it.name.size() == 7) out.push_back(it.name);
  }
  // For names of the form YYYY-MM text order is date order, so descending puts the newest first.
  std::sort(out.begin(), out.end(), std::greater<>());
  return out;
}

Result<std::vector<Entry>> List(const std::string& dataDir, std::string_view month) {
  std::vector<Entry> out;
  std::string name;
  if (month.empty()) {
    auto months = Months(dataDir);
    if (months.empty()) return out;
    name = months.front();
  } else {
    name = lastElement(month);
    if (name.empty()) return out;
  }
  if (dataDir.empty()) return out;

  std::string dir = store::joinPath(dataDir, kFolder, name);
  // One bulk read in the database; folders are left out by the store.
  auto files = store::fsReadDirFiles(dir, ".json");
  if (!files) {
    // A month without a folder counts as empty; other read errors reach the caller.
    if (files.error().is(ErrNotFound)) return out;
    return std::unexpected(files.error());
  }
  for (const store::FileData& f : *files) {
    auto e = decodeEntry(f.Data);
    if (e) out.push_back(std::move(*e));
  }
  // Instants are compared, not wall-clock times, so differing offsets don't matter. Ids written
  // for the same instant differ in their random part, which gives a repeatable order but not the
  // order of writing.
  std::stable_sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
    if (a.at.time != b.at.time) return a.at.time > b.at.time;
    return a.id > b.id;
  });
  return out;
}

}  // namespace tessary::changelog
