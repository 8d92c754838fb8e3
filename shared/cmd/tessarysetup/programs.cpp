/*
 * Keeps the table of the suite's programs, puts their files in place, records what is installed
 * and runs the programs with a service flag. A file goes in under a temporary name and is then
 * renamed over the old one; if that fails the old one steps aside under a stamped name, and
 * cleanOld removes it in a later call once no process runs from it. The install record takes a
 * similar path, except that a record that doesn't decode is kept aside. The rename function and
 * the time limit for child programs are process-wide and can be swapped by tests.
 */
#include "shared/cmd/tessarysetup/programs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>

#include "shared/cmd/tessarysetup/handoff.h"
#include "shared/cmd/tessarysetup/util.h"
#include "shared/core/clock.h"
#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/platform/fileio.h"
#include "shared/platform/process.h"

namespace tessary::setup {

namespace fs = std::filesystem;

const std::vector<ProgDef>& progDefs() {
  // Built on the first call and never changed or freed, so the pointers progDef hands out stay
  // good until the process ends.
  static const std::vector<ProgDef> defs{
      {"zuriredu", "Tessary Zuriredu", "TessaryZuriredu", "calls, the dispatch board, invoices, accounting", true, {}},
      {"bitwell", "Tessary Bitwell", "TessaryBitwell", "key systems, key records, key orders (and Bitwell Mobile)",
       true, {}},
      {"rovarin", "Tessary Rovarin", "TessaryRovarin", "the technicians' phone app - on the server", false, {}},
      {"portal", "Tessary Customer Portal", "TessaryCustomerPortal", "the customers' app - on the server", false, {}},
      {"accounting",
       "Tessary Accounting Sync",
       "Tessary_Accounting_Sync",
       "posts invoices, payments and bills to QuickBooks, Xero or Sage - on the computer with QuickBooks Desktop or "
       "Sage 50",
       true,
       {"Tessary_Sage50_Helper", "Tessary_Sage50_Helper.config", "Tessary_Accounting_Sync.keys.json"}},
  };
  return defs;
}

const ProgDef* progDef(std::string_view key) {
  for (const auto& d : progDefs()) {
    if (d.key == key) return &d;
  }
  return nullptr;
}

const std::vector<std::string>& toolFiles() {
  static const std::vector<std::string> tools{"tessarydb"};
  return tools;
}

// ---- installed.json ----

std::string installedFile() { return (fs::path(installDir()) / "installed.json").string(); }

namespace {

// Only text that isn't a JSON object counts as unreadable. Missing or mistyped parts are passed
// over, so "{}" decodes to an empty record and saveInstalled won't keep such a file aside.
std::optional<Installed> decodeInstalled(std::string_view text) {
  auto v = json::parse(text);
  if (!v || !v->isObject()) return std::nullopt;
  Installed in;
  in.suite = v->memberText("suite");
  in.at = v->memberText("at");
  if (const auto* p = v->find("programs"); p != nullptr && p->isObject()) {
    // A version that isn't text becomes "", so the program still counts as installed.
    for (const auto& [k, ver] : p->object()) in.programs[k] = ver.isString() ? ver.str() : "";
  }
  if (const auto* o = v->find("office"); o != nullptr && o->isObject()) {
    for (const auto& [k, on] : o->object()) {
      // Office programs are stored as flags: {"zuriredu": true, "bitwell": false} gives a list
      // with zuriredu alone.
      if (on.asBool()) in.office.push_back(k);
    }
  }
  return in;
}

std::string encodeInstalled(const Installed& in) {
  json::Writer w(json::EncodeOptions{.indent = 2});
  w.beginObject();
  // An empty suite and an empty office list are left out and read back as empty; programs and the
  // time are written even when empty.
  if (!in.suite.empty()) w.member("suite", in.suite);
  w.key("programs").beginObject();
  for (const auto& [k, ver] : in.programs) w.member(k, ver);
  w.endObject();
  if (!in.office.empty()) {
    w.key("office").beginObject();
    for (const auto& k : in.office) w.member(k, true);
    w.endObject();
  }
  w.member("at", in.at);
  w.endObject();
  return w.take() + "\n";
}

}  // namespace

std::string localStamp14() {
  auto c = timefmt::civil(now(), timefmt::Zone::local());
  char buf[32];
  // The zero padding gives a fixed length and names that sort by time: 10:05:09 on 18 December
  // 2026 becomes 20261218100509.
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", c.year, c.month, c.day, c.hour, c.minute, c.second);
  return buf;
}

Status writeReadableFile(const std::string& path, const std::string& text,
                         const std::function<bool(std::string_view)>& decodes) {
  auto old = platform::readWholeFile(path);
  // An old file that reads must also decode. If it can't be read, only "not found" lets the write
  // go straight on; any other error moves the file aside too, since its content may still matter.
  if (old ? !decodes(*old) : !old.error().is(ErrNotFound)) {
    std::string bad = path + ".bad-" + localStamp14();
    if (::rename(path.c_str(), bad.c_str()) != 0) return fail(errnoError("rename", path, errno));
  }
  if (auto st = platform::writeFileAtomic(path, text); !st) return st;
  // Sets the mode whatever the temporary file was created with. If this fails the caller gets an
  // error although the new text is already in place.
  if (::chmod(path.c_str(), 0644) != 0) return fail(errnoError("chmod", path, errno));
  return ok();
}

namespace {

std::mutex gRenameMu;
RenameFn& renameFn() {
  static RenameFn fn = [](const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str());
  };
  return fn;
}
}  // namespace

int renamePath(const std::string& from, const std::string& to) {
  RenameFn fn;
  {
    // The function is copied under the lock and called outside it, so a slow rename, or one that
    // swaps the function itself, can't block on this mutex.
    std::lock_guard<std::mutex> hold(gRenameMu);
    fn = renameFn();
  }
  return fn(from, to);
}

namespace {
std::chrono::milliseconds gProgramLimit = std::chrono::minutes(3);
}  // namespace

Installed loadInstalled() {
  auto text = platform::readWholeFile(installedFile());
  // A missing file and a damaged one both give an empty record; the caller can't tell them apart.
  if (!text) return {};
  return decodeInstalled(*text).value_or(Installed{});
}

Status saveInstalled(const Installed& in) {
  return writeReadableFile(installedFile(), encodeInstalled(in),
                           [](std::string_view text) { return decodeInstalled(text).has_value(); });
}

// ---- putting files in place ----

RenameFn setRenameForTest(RenameFn fn) {
  // An empty function is accepted but throws when renamePath calls it, so whoever passes one must
  // put a working one back before files are replaced.
  std::lock_guard<std::mutex> hold(gRenameMu);
  RenameFn prev = renameFn();
  renameFn() = std::move(fn);
  return prev;
}

Status replaceFile(const std::string& dest, std::string_view bytes) {
  std::string tmp = dest + ".new";
  // O_TRUNC reuses a .new file left by an interrupted run, and O_NOFOLLOW refuses a symbolic link
  // under that name instead of writing through it.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0755);
  if (fd < 0) return fail(errnoError("open", tmp, errno));
  // The caller reads errno into e before close and unlink can overwrite it.
  auto failed = [&](const char* op, int e) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return fail(errnoError(op, tmp, e));
  };
  // The mode given to open is cut by the umask and ignored for a file that already exists. With
  // umask 077 a new file would get 0700, and other users couldn't run the program.
  if (::fchmod(fd, 0755) != 0) return failed("chmod", errno);
  for (size_t put = 0; put < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + put, bytes.size() - put);
    if (n < 0 && errno == EINTR) continue;
    // A write may take only part of the bytes, and the loop goes on from there. A return of 0
    // counts as an I/O error, as it would otherwise loop forever.
    if (n <= 0) return failed("write", n < 0 ? errno : EIO);
    put += static_cast<size_t>(n);
  }
  // The data must be on disk before the rename, or a crash could leave the final name on an
  // incomplete program.
  if (::fsync(fd) != 0) return failed("sync", errno);
  // The descriptor is gone even when close fails, so this path doesn't use failed, which would
  // close it a second time.
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return fail(errnoError("close", tmp, e));
  }
  if (renamePath(tmp, dest) != 0) {
    // Kept now because the next rename overwrites errno. If moving aside fails as well, this first
    // error is the one that tells why.
    Error first = errnoError("rename", dest, errno);
    // The destination is in use: move it aside under a stamped name, then try again.
    std::string aside = dest + ".old-" + localStamp14();
    if (renamePath(dest, aside) != 0) {
      ::unlink(tmp.c_str());
      return fail(first);
    }
    if (renamePath(tmp, dest) != 0) {
      Error second = errnoError("rename", dest, errno);
      (void)renamePath(aside, dest);
      ::unlink(tmp.c_str());
      return fail(second);
    }
  }
  // Runs after the new file is in place. The file just moved aside stays if a process still runs
  // from it, and a later call takes it away.
  cleanOld(fs::path(dest).parent_path().string());
  return ok();
}

std::set<std::string> runningPrograms() {
  std::set<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    std::string pid = it->path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code lec;
    // The link follows a file that is renamed while it runs, so a program moved aside shows up
    // under its .old- name. Processes whose link can't be read are left out.
    auto exe = fs::read_symlink(it->path() / "exe", lec);
    if (!lec) out.insert(exe.string());
  }
  return out;
}

void cleanOld(const std::string& folder) {
  std::error_code ec;
  std::set<std::string> running;
  bool looked = false;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.find(".old-") == std::string::npos || it->is_directory(ec)) continue;
    // /proc is walked only when the folder holds an .old- file, and then once for the whole
    // folder.
    if (!looked) {
      running = runningPrograms();
      looked = true;
    }
    if (running.count(it->path().string()) != 0) continue;
    fs::remove(it->path(), ec);
    // The loop ends on a set error code, so without this one file that can't be removed would stop
    // the cleaning of the rest.
    ec.clear();
  }
}

// ---- finding and running the suite's programs ----

bool fileExists(const std::string& path) {
  struct stat st;
  // stat follows symbolic links: a link to a file counts, a dangling one doesn't.
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string findProgram(const std::string& exe) {
  // Only the install folder and the setup program's own folder: a program found anywhere else
  // could be anyone's.
  std::string inDir = (fs::path(installDir()) / exe).string();
  if (fileExists(inDir)) return inDir;
  std::string self = selfPath();
  if (!self.empty()) {
    std::string beside = (fs::path(self).parent_path() / exe).string();
    if (fileExists(beside)) return beside;
  }
  return "";
}

std::chrono::milliseconds setProgramTimeLimit(std::chrono::milliseconds limit) {
  auto prev = gProgramLimit;
  gProgramLimit = limit;
  return prev;
}

std::pair<std::string, Status> runProgram(const std::string& path, const std::string& arg) {
  platform::RunOptions opts;
  opts.timeout = gProgramLimit;
  auto r = platform::run({path, arg}, opts);
  std::string message;
  Status failure = ok();
  if (!r) {
    failure = fail(r.error());
  } else {
    // Standard output comes before error output, whatever order the program wrote them in.
    message = std::string(text::trimAscii(r->out + r->err));
    if (!r->success()) {
      failure = r->signal != 0 ? failMsg("signal " + std::to_string(r->signal))
                               : failMsg("exit status " + std::to_string(r->exitCode));
    }
  }
  if (!failure && message.empty()) message = failure.error().message();
  // The text is trimmed already, so "error: x" becomes "x", while a bare "error: " has shrunk to
  // six characters and stays as "error:".
  if (message.size() >= 7 && message.starts_with("error: ")) message.erase(0, 7);
  return {message, failure};
}

}  // namespace tessary::setup
