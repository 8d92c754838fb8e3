#include "shared/platform/runvalue.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "shared/core/text.h"
#include "shared/platform/autostart.h"

namespace tessary::platform {

namespace {

constexpr std::string_view kValueKey = "X-Tessary-Run=";

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// A path cleaned of doubled separators, "." and ".." steps and a trailing separator.
std::string cleaned(std::string_view path) {
  if (path.empty()) return ".";
  std::string out = std::filesystem::path(std::string(path)).lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

bool sep(char c) { return c == '/' || c == '\\'; }

// A folder "temp<digits>_<name>" between two separators: where Windows unpacks a zipped program.
bool hasZipTempSegment(std::string_view p) {
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (!sep(p[i]) || p.substr(i + 1, 4) != "temp") continue;
    std::size_t j = i + 5;
    std::size_t digits = j;
    while (j < p.size() && std::isdigit(static_cast<unsigned char>(p[j]))) ++j;
    if (j == digits || j >= p.size() || p[j] != '_') continue;
    ++j;
    while (j < p.size() && p[j] != '\\' && p[j] != '/') ++j;
    if (j < p.size()) return true;
  }
  return false;
}

std::string entryText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return {};
  return std::string(std::istreambuf_iterator<char>(f), {});
}

bool sameProgram(std::string_view a, std::string_view b) { return lower(cleaned(a)) == lower(cleaned(b)); }

// The arguments written after the program path.
std::vector<std::string> valueArgs(std::string_view text) {
  std::string_view t = text::trimAscii(text);
  std::string exe = valueExe(t);
  std::string_view rest;
  if (t.starts_with('"') && t.find('"', 1) != std::string_view::npos) {
    rest = t.substr(t.find('"', 1) + 1);
  } else {
    rest = t.substr(std::min(t.size(), exe.size()));
  }
  std::vector<std::string> out;
  std::istringstream words{std::string(rest)};
  for (std::string w; words >> w;) out.push_back(w);
  return out;
}

}  // namespace

Result<std::string> exePath() {
  if (const char* v = std::getenv("TESSARY_EXE_PATH"); v != nullptr && *v != '\0') return std::string(v);
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(errnoError("readlink", "/proc/self/exe", ec.value()));
  auto resolved = std::filesystem::weakly_canonical(p, ec);
  return std::filesystem::absolute(ec ? p : resolved).string();
}

bool runningFromZip(std::string_view path) {
  std::string p = lower(path);
  return p.find(".zip\\") != std::string::npos || p.find(".zip/") != std::string::npos ||
         p.find("\\7zo") != std::string::npos || p.find("/7zo") != std::string::npos || hasZipTempSegment(p);
}

std::string valueExe(std::string_view text) {
  std::string_view t = text::trimAscii(text);
  if (t.starts_with('"')) {
    std::size_t close = t.find('"', 1);
    if (close != std::string_view::npos) return std::string(t.substr(1, close - 1));
  }
  std::string l = lower(t);
  if (std::size_t exe = l.find(".exe"); exe != std::string::npos) return std::string(t.substr(0, exe + 4));
  // Programs here carry no ".exe": an unquoted path ends where the first option begins.
  if (std::size_t opt = t.find(" -"); opt != std::string_view::npos)
    return std::string(text::trimAscii(t.substr(0, opt)));
  return std::string(t);
}

std::string runValueText(const RunSpec& spec, const std::string& exe) {
  std::string out = spec.quoted ? "\"" + exe + "\"" : exe;
  if (!spec.arg.empty()) out += " " + spec.arg;
  return out;
}

std::optional<std::string> readRunValue(std::string_view name) {
  auto dir = autostartDir();
  if (!dir) return std::nullopt;
  std::string text = entryText((*dir / (std::string(name) + ".desktop")).string());
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with(kValueKey)) continue;
    std::string value = line.substr(kValueKey.size());
    if (value.empty()) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

Status writeRunValue(std::string_view name, std::string_view text) {
  if (text.find('\n') != std::string_view::npos || text.find('\r') != std::string_view::npos) {
    return failMsg("a start-up value is one line");
  }
  std::vector<std::string> argv{valueExe(text)};
  for (auto& a : valueArgs(text)) argv.push_back(std::move(a));
  auto exec = desktopExec(argv);
  if (!exec) return fail(exec.error());
  return writeAutostartEntry(name, *exec, std::string(kValueKey) + std::string(text));
}

Status deleteRunValue(std::string_view name) { return setAutostart(name, {}, false); }

bool autostartEnabled(const RunSpec& spec) {
  auto value = readRunValue(spec.name);
  auto exe = exePath();
  if (!value || !exe) return false;
  if (spec.enabledByContains) return lower(*value).find(lower(*exe)) != std::string::npos;
  return sameProgram(valueExe(*value), *exe);
}

Status setAutostart(const RunSpec& spec, bool on) {
  if (!on) {
    (void)deleteRunValue(spec.name);
    if (readRunValue(spec.name)) return failMsg("Windows did not let this program remove its startup entry.");
    return ok();
  }
  auto exe = exePath();
  if (!exe) return fail(exe.error());
  if (runningFromZip(*exe)) return failMsg(spec.zipRefusal);
  if (auto dir = autostartDir(); !dir) {
    return failMsg("Windows would not open the startup settings: " + dir.error().message());
  }
  if (auto st = writeRunValue(spec.name, runValueText(spec, *exe)); !st) {
    return failMsg("Windows would not save the startup setting: " + st.error().message());
  }
  if (!autostartEnabled(spec)) {
    return failMsg(
        "Windows did not keep the startup setting. Security software may be blocking programs from starting "
        "with Windows - see the README for another way.");
  }
  return ok();
}

void refreshAutostart(const RunSpec& spec) {
  auto value = readRunValue(spec.name);
  if (!value) return;
  auto exe = exePath();
  if (!exe || runningFromZip(*exe)) return;
  if (!sameProgram(valueExe(*value), *exe)) (void)setAutostart(spec, true);
}

void takeOverOldAutostart(const RunSpec& spec) {
  // The earlier program's entry counts by its presence, whatever it holds.
  auto old = spec.oldName.empty() ? Result<bool>(false) : autostartEnabled(std::string_view(spec.oldName));
  if (!old || !*old) return;
  (void)deleteRunValue(spec.oldName);
  (void)setAutostart(spec, true);
}

}  // namespace tessary::platform
