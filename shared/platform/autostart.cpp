#include "shared/platform/autostart.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "shared/platform/folders.h"

namespace tessary::platform {

namespace {

Result<std::filesystem::path> entryPath(std::string_view name) {
  bool good = !name.empty() && name.front() != '.';
  for (char c : name) {
    good = good && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == '_');
  }
  if (!good) return failMsg("bad start-up entry name \"" + std::string(name) + "\"");
  auto dir = autostartDir();
  if (!dir) return fail(dir.error());
  return *dir / (std::string(name) + ".desktop");
}

// Written whole under a unique temporary name, then renamed over the entry.
Status writeAtomic(const std::filesystem::path& path, const std::string& text) {
  std::string tmpl = path.string() + ".tmp-XXXXXX";
  int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return fail(errnoError("create", path.string(), errno));
  std::size_t put = 0;
  while (put < text.size()) {
    ssize_t n = ::write(fd, text.data() + put, text.size() - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int e = n < 0 ? errno : EIO;
      ::close(fd);
      ::unlink(tmpl.c_str());
      return fail(errnoError("write", path.string(), e));
    }
    put += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(tmpl.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(tmpl.c_str());
    return fail(errnoError("write", path.string(), e));
  }
  return ok();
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
  return writeAtomic(*path, text);
}

Result<bool> autostartEnabled(std::string_view name) {
  auto path = entryPath(name);
  if (!path) return fail(path.error());
  int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    return fail(errnoError("open", path->string(), errno));
  }
  std::string text;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      ::close(fd);
      return fail(errnoError("read", path->string(), e));
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return false;
  }
  return true;
}

}  // namespace tessary::platform
