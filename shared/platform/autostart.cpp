#include "shared/platform/autostart.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "shared/platform/fileio.h"
#include "shared/platform/folders.h"

namespace tessary::platform {

namespace {

Result<std::filesystem::path> entryPath(std::string_view name) {
  if (!plainFileName(name)) return failMsg("bad start-up entry name \"" + std::string(name) + "\"");
  auto dir = autostartDir();
  if (!dir) return fail(dir.error());
  return *dir / (std::string(name) + ".desktop");
}

}  // namespace

Result<std::filesystem::path> autostartDir() {
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x != nullptr && x[0] == '/') {
    return std::filesystem::path(x) / "autostart";
  }
  if (const char* a = std::getenv("TESSARY_APPDATA"); a != nullptr && a[0] != '\0') {
    return std::filesystem::path(a).parent_path() / "autostart";
  }
  auto app = appDataDir();
  if (!app) return fail(app.error());
  return *app / "autostart";
}

Result<std::string> desktopExec(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return failMsg("no program to start");
  std::string out;
  for (const auto& arg : argv) {
    bool quote = arg.empty();
    std::string q;
    for (char c : arg) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
        return failMsg("a start-up argument holds a control character");
      }
      if (std::string_view(" \"'\\><~|&;$*?#()`").find(c) != std::string_view::npos) quote = true;
      // Inside quotes '"', '`', '$' and '\\' take a backslash, and the value's own escaping then
      // doubles every backslash; '%' would start a field code.
      if (c == '"' || c == '`' || c == '$') {
        q += "\\\\";
        q += c;
      } else if (c == '\\') {
        q += "\\\\\\\\";
      } else if (c == '%') {
        q += "%%";
      } else {
        q += c;
      }
    }
    if (!out.empty()) out += ' ';
    out += quote ? "\"" + q + "\"" : q;
  }
  return out;
}

Status setAutostart(std::string_view name, const std::vector<std::string>& argv, bool on) {
  auto path = entryPath(name);
  if (!path) return fail(path.error());
  if (!on) {
    if (::unlink(path->c_str()) != 0 && errno != ENOENT)
      return fail(errnoError("remove", path->string(), errno));
    return ok();
  }
  auto exec = desktopExec(argv);
  if (!exec) return fail(exec.error());
  return writeAutostartEntry(name, *exec, "");
}

Status writeAutostartEntry(std::string_view name, std::string_view exec, std::string_view extraLine) {
  auto path = entryPath(name);
  if (!path) return fail(path.error());
  if (auto st = makeOwnerDirs(path->parent_path()); !st) return st;
  std::string text = "[Desktop Entry]\nType=Application\nName=" + std::string(name) +
                     "\nExec=" + std::string(exec) + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
  if (!extraLine.empty()) text += std::string(extraLine) + "\n";
  return writeFileAtomic(*path, text);
}

Result<bool> autostartEnabled(std::string_view name) {
  auto path = entryPath(name);
  if (!path) return fail(path.error());
  auto text = readWholeFile(*path);
  if (!text) {
    if (text.error().is(ErrNotFound)) return false;
    return fail(text.error());
  }
  std::istringstream lines(*text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return false;
  }
  return true;
}

}  // namespace tessary::platform
