#include "shared/platform/schedtasks.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sstream>

#include "shared/core/hex.h"
#include "shared/platform/fileio.h"
#include "shared/platform/folders.h"
#include "shared/platform/services.h"

namespace tessary::platform {

namespace fs = std::filesystem;

namespace {

bool oneLine(std::string_view s) { return s.find_first_of("\r\n") == std::string_view::npos; }

// Task names hold blanks and quotes, so the file is named by the name's hex form.
fs::path taskFile(std::string_view name) {
  return fs::path(taskTableDir()) / (codec::hexEncode(name) + ".task");
}

}  // namespace

std::string taskTableDir() { return (serviceTableDir().parent_path() / "tasks").string(); }

Status createDailyTask(const DailyTask& t) {
  if (t.name.empty() || t.command.empty()) return failMsg("a task needs a name and a command");
  for (const auto* s : {&t.name, &t.at, &t.account, &t.command}) {
    if (!oneLine(*s)) return failMsg("task settings are one line each");
  }
  if (auto st = makeOwnerDirs(taskTableDir()); !st) return st;
  std::string text = "name=" + t.name + "\nat=" + t.at + "\naccount=" + t.account +
                     "\nhighest=" + (t.highest ? "1" : "0") + "\ncommand=" + t.command + "\n";
  if (auto st = writeFileAtomic(taskFile(t.name), text); !st) return st;
  journal({"task", t.name, "daily " + t.at, t.command});
  return ok();
}

Status deleteTask(std::string_view name) {
  fs::path f = taskFile(name);
  if (::unlink(f.c_str()) != 0) {
    if (errno == ENOENT) return failMsg("the task \"" + std::string(name) + "\" doesn't exist");
    return fail(errnoError("remove", f.string(), errno));
  }
  journal({"task-delete", std::string(name)});
  return ok();
}

std::vector<DailyTask> listTasks() {
  std::vector<DailyTask> out;
  std::error_code ec;
  for (fs::directory_iterator it(taskTableDir(), ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".task") continue;
    auto text = readWholeFile(it->path());
    if (!text) continue;
    DailyTask t;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
      auto eq = line.find('=');
      if (eq == std::string::npos) continue;
      std::string key = line.substr(0, eq), value = line.substr(eq + 1);
      if (key == "name") t.name = value;
      if (key == "at") t.at = value;
      if (key == "account") t.account = value;
      if (key == "highest") t.highest = value == "1";
      if (key == "command") t.command = value;
    }
    out.push_back(std::move(t));
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return out;
}

}  // namespace tessary::platform
