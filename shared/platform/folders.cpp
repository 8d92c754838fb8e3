#include "shared/platform/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace tessary::platform {

namespace {

// A set, non-empty environment value, or empty.
std::string envValue(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? std::string() : std::string(v);
}

Result<std::filesystem::path> homeDir() {
  std::string home = envValue("HOME");
  if (!home.empty()) return std::filesystem::path(home);
  // No HOME (a service started with an empty environment): ask the password database.
  struct passwd pw;
  struct passwd* found = nullptr;
  std::string buf(16384, '\0');
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
    return std::filesystem::path(found->pw_dir);
  }
  return failMsg("the home folder is unknown (HOME is not set)");
}

}  // namespace

Result<std::filesystem::path> appDataDir() {
  if (std::string v = envValue("TESSARY_APPDATA"); !v.empty()) return std::filesystem::path(v);
  // Relative values are invalid for XDG and ignored, as the base directory rules say.
  if (std::string v = envValue("XDG_CONFIG_HOME"); !v.empty() && v.front() == '/') {
    return std::filesystem::path(v);
  }
  auto home = homeDir();
  if (!home) return fail(home.error());
  return *home / ".config";
}

std::filesystem::path programDataDir() {
  if (std::string v = envValue("TESSARY_PROGRAMDATA"); !v.empty()) return std::filesystem::path(v);
  return "/var/lib/tessary";
}

Status makeOwnerDirs(const std::filesystem::path& dir) {
  if (dir.empty()) return failMsg("mkdir: empty folder name");
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return ok();
    return fail(Error::path("mkdir", dir.string(), Error(ErrExists, "not a folder")));
  }
  if (errno != ENOENT) return fail(errnoError("stat", dir.string(), errno));
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    if (auto st2 = makeOwnerDirs(dir.parent_path()); !st2) return st2;
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail(errnoError("mkdir", dir.string(), errno));
  }
  return ok();
}

Result<std::filesystem::path> programDir(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    return failMsg("bad program folder name \"" + std::string(name) + "\"");
  }
  auto base = appDataDir();
  if (!base) return fail(base.error());
  std::filesystem::path dir = *base / std::string(name);
  if (auto st = makeOwnerDirs(dir); !st) return fail(st.error());
  return dir;
}

}  // namespace tessary::platform
