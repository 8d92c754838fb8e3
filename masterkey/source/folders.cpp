/*
 * Picks the program's local folder and brings the data of the oldest one into it. appDataDir
 * chooses the folder, lets migrateOldFolder rename or copy the old one, and makes the backups
 * subfolder last: made earlier, it would create the target folder and rule out the plain rename.
 * data.json marks a folder as in use, so once the target has it, later starts leave both folders
 * alone.
 */
#include "masterkey/source/folders.h"

#include <filesystem>

#include "shared/deskframe/folders.h"
#include "shared/platform/folders.h"
#include "shared/store/files.h"

namespace tessary::masterkey {
namespace {

namespace fs = std::filesystem;

// An error while looking counts as not there; nothing is thrown.
bool present(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// Every file of from that to doesn't have yet, owner-only; single failures are passed over.
void copyMissing(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(from, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    fs::path target = to / fs::relative(it->path(), from, ec);
    // The loop ends on ec, so it is cleared here, or one bad path would stop the whole copy.
    if (ec) {
      ec.clear();
      continue;
    }
    // A code of its own, so that a file that can't be examined doesn't end the walk.
    std::error_code one;
    if (it->is_directory(one)) {
      (void)platform::makeOwnerDirs(target);
    } else if (it->is_regular_file(one) && !present(target)) {
      if (auto data = store::Read(it->path().string())) {
        (void)store::WriteAtomic(target.string(), *data, "");
      }
    }
  }
}

}  // namespace

std::string appDataBase() { return deskframe::appDataBase(); }

void migrateOldFolder(const std::string& oldDir, const std::string& dir) {
  fs::path old(oldDir), fresh(dir);
  if (!present(old / "data.json") || present(fresh / "data.json")) return;
  std::error_code ec;
  if (!present(fresh)) {
    fs::rename(old, fresh, ec);
    if (!ec) return;
  }
  (void)platform::makeOwnerDirs(fresh);
  copyMissing(old, fresh);
  // The old folder is set aside only once data.json has arrived; otherwise it keeps its name and
  // the next start tries again. The new name reads like "BitwellMasterkeying (moved to
  // TessaryBitwell)".
  if (present(fresh / "data.json")) {
    fs::path moved =
        old.parent_path() / (old.filename().string() + " (moved to " + fresh.filename().string() + ")");
    fs::rename(old, moved, ec);
  }
}

std::string appDataDir() {
  fs::path base(appDataBase());
  fs::path dir = base / "TessaryBitwell";
  if (!present(dir) && present(base / "WendlesMasterkeying")) dir = base / "WendlesMasterkeying";
  migrateOldFolder((base / "BitwellMasterkeying").string(), dir.string());
  (void)platform::makeOwnerDirs(dir / "backups");
  return dir.string();
}

}  // namespace tessary::masterkey
