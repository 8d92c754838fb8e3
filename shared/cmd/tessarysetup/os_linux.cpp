/*
 * Writes and removes the desktop entries for the installed programs, and records the registry and
 * restart steps through the platform's journal functions instead of carrying them out here.
 * Shortcuts go to the Start menu folder first and then, if asked for, to the public desktop; both
 * paths are worked out afresh on each call. Removing the setup program takes two calls:
 * removeSelfLater stores the folder, and finishRemoveSelf acts on it at the end.
 */
#include "shared/cmd/tessarysetup/os_linux.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "shared/cmd/tessarysetup/programs.h"
#include "shared/cmd/tessarysetup/util.h"
#include "shared/platform/autostart.h"
#include "shared/platform/fileio.h"
#include "shared/platform/folders.h"
#include "shared/platform/services.h"

namespace tessary::setup {

namespace fs = std::filesystem;

namespace {

// Shared by adding and deleting, so that the delete takes away every value recorded under it.
constexpr const char* kUninstallKey = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tessary";

// Guards gSelfFolder, which is empty as long as no removal has been asked for.
std::mutex gSelfMu;
std::string gSelfFolder;

// A folder that already exists is no error. The mode is set separately because the umask may have
// narrowed it, and other users must be able to open the folder.
Status makeDir(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail(errnoError("mkdir", dir.string(), ec.value()));
  ::chmod(dir.c_str(), 0755);
  return ok();
}

Status writeShortcut(const fs::path& file, const std::string& name, const std::string& target) {
  // The command is built before anything is written, so a target it refuses leaves no file behind.
  auto exec = platform::desktopExec({target});
  if (!exec) return fail(exec.error());
  std::string text = "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + *exec +
                     "\nPath=" + fs::path(target).parent_path().string() + "\nIcon=" + target + "\nTerminal=false\n";
  if (auto st = platform::writeFileAtomic(file, text); !st) return st;
  // Shortcuts are for everyone on the computer to read.
  if (::chmod(file.c_str(), 0644) != 0) return fail(errnoError("chmod", file.string(), errno));
  return ok();
}

}  // namespace

std::string startMenuDir() {
  return (platform::programDataDir() / "Start Menu" / "Programs" / "Tessary").string();
}

// An empty PUBLIC counts as unset.
std::string publicDesktop() {
  if (const char* p = std::getenv("PUBLIC"); p != nullptr && *p != '\0') return (fs::path(p) / "Desktop").string();
  return (platform::programDataDir() / "Public" / "Desktop").string();
}

// Stops at the first failure without undoing: if the desktop entry fails, the one in the Start
// menu stays.
Status makeShortcuts(const std::string& name, const std::string& target, bool desktop) {
  if (auto st = makeDir(startMenuDir()); !st) return st;
  if (auto st = writeShortcut(fs::path(startMenuDir()) / (name + ".desktop"), name, target); !st) return st;
  if (!desktop) return ok();
  if (auto st = makeDir(publicDesktop()); !st) return st;
  return writeShortcut(fs::path(publicDesktop()) / (name + ".desktop"), name, target);
}

void removeShortcuts(const std::string& name) {
  std::error_code ec;
  fs::remove(fs::path(startMenuDir()) / (name + ".desktop"), ec);
  fs::remove(fs::path(publicDesktop()) / (name + ".desktop"), ec);
  // If the folder is missing, is_empty sets ec and the removal is skipped.
  if (fs::is_empty(startMenuDir(), ec) && !ec) fs::remove(startMenuDir(), ec);
}

Status registerUninstall(const std::string& folder, const std::map<std::string, std::string>& versions) {
  std::string setup = (fs::path(folder) / kSetupExe).string();
  auto z = versions.find("zuriredu");
  // The version shown is that of "zuriredu"; when it is missing or empty, Setup's own kVersion
  // stands in.
  std::string version = z != versions.end() && !z->second.empty() ? z->second : kVersion;
  const std::pair<const char*, std::pair<const char*, std::string>> values[] = {
      {"DisplayName", {"REG_SZ", "Tessary"}},
      {"DisplayVersion", {"REG_SZ", version}},
      {"Publisher", {"REG_SZ", "Tessary"}},
      {"DisplayIcon", {"REG_SZ", setup + ",0"}},
      {"InstallLocation", {"REG_SZ", folder}},
      {"UninstallString", {"REG_SZ", "\"" + setup + "\" -uninstall"}},
      {"NoModify", {"REG_DWORD", "1"}},
      {"NoRepair", {"REG_DWORD", "1"}},
  };
  for (const auto& [name, td] : values) {
    platform::recordTool({"reg", "add", kUninstallKey, "/v", name, "/t", td.first, "/d", td.second, "/f"});
  }
  return ok();
}

void unregisterUninstall() { platform::recordTool({"reg", "delete", kUninstallKey, "/f"}); }

void removeAtRestart(const std::string& path) { platform::journal({"remove-at-restart", path}); }

// Only remembers the folder; a later call replaces an earlier one.
void removeSelfLater(const std::string& folder) {
  std::lock_guard<std::mutex> hold(gSelfMu);
  gSelfFolder = folder;
}

void finishRemoveSelf() {
  std::string folder;
  {
    // Copied under the lock, which is released before the file system is touched.
    std::lock_guard<std::mutex> hold(gSelfMu);
    folder = gSelfFolder;
  }
  if (folder.empty()) return;
  // Linux lets a running program's file go; nothing else is removed, and only an empty folder.
  ::unlink((fs::path(folder) / kSetupExe).c_str());
  ::rmdir(folder.c_str());
}

}  // namespace tessary::setup
