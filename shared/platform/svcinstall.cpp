/*
 * Installs and removes a program as a service of the table, and gives the installed program its
 * side of the bargain. Installing stops an old instance, copies the program and the user's data
 * folders into the machine-wide folder, writes settings and recovery actions, and starts the
 * service. Once started that way, the program uses the service's own data folders and turns
 * SIGTERM into an orderly end through a pipe and a waiting thread. Firewall rules and the ending
 * of other copies are only recorded in the journal.
 */
#include "shared/platform/svcinstall.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "shared/platform/folders.h"
#include "shared/platform/runvalue.h"
#include "shared/platform/services.h"

namespace tessary::platform {

namespace fs = std::filesystem;

namespace {

// Makes two spellings of a path comparable: "/A/./b/../C" becomes "/a/c". It works on the text
// alone, so links aren't resolved.
std::string lowerClean(const std::string& p) {
  std::string out = fs::path(p).lexically_normal().string();
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Creates dir and its missing parents with the mode; an existing folder keeps its own.
Status makeDirs(const fs::path& dir, unsigned mode) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return ok();
  // Parents are made first. The root is its own parent, which ends the recursion there.
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    if (auto st = makeDirs(dir.parent_path(), mode); !st) return st;
  }
  // EEXIST is no failure, as another process may have made the folder since the check.
  if (::mkdir(dir.c_str(), mode) != 0 && errno != EEXIST)
    return fail(errnoError("mkdir", dir.string(), errno));
  return ok();
}

void stopService(ServiceManager& scm, const std::string& name) {
  if (scm.state(name) == ServiceState::Stopped) return;
  scm.stop(name);
}

// The handler writes to [1] and the thread of startService() reads from [0]. The -1 marks a pipe
// not made yet.
int gStopPipe[2] = {-1, -1};

// Only writes a byte, which a signal handler may do; journaling allocates memory and is left to
// the thread.
void onStopSignal(int) {
  char c = 's';
  (void)!::write(gStopPipe[1], &c, 1);
}

}  // namespace

// Leading dashes and slashes are stripped in any mix, so "-/-install-service" matches
// "install-service". The search begins at 1, behind the program's name.
bool svcHasFlag(const std::vector<std::string>& args, std::string_view word) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string_view a = args[i];
    while (!a.empty() && (a.front() == '-' || a.front() == '/')) a.remove_prefix(1);
    if (a == word) return true;
  }
  return false;
}

// Sends the program to the profile that installService() filled. It belongs at the start of the
// program, before anything reads these variables and before other threads run, as setenv isn't
// thread-safe.
bool serviceSetup(const std::vector<std::string>& args) {
  if (!svcHasFlag(args, "service")) return false;
  fs::path roaming = serviceProfileDir() / "Roaming";
  fs::path local = serviceProfileDir() / "Local";
  (void)makeOwnerDirs(roaming);
  (void)makeOwnerDirs(local);
  ::setenv("TESSARY_APPDATA", roaming.c_str(), 1);
  ::setenv("APPDATA", roaming.c_str(), 1);
  ::setenv("LOCALAPPDATA", local.c_str(), 1);
  return true;
}

// Builds the copy in a ".new" file beside the target and renames it when complete, so a failed
// read or write leaves the old target in place.
Status svcCopyFile(const std::string& source, const std::string& target, unsigned mode) {
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return fail(errnoError("open", source, errno));
  std::string tmp = target + ".new";
  // O_NOFOLLOW makes the open fail if a link lies at that name, instead of writing to where it
  // points.
  int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (out < 0) {
    int e = errno;
    ::close(in);
    return fail(errnoError("open", tmp, e));
  }
  // The error number is passed in as a value, as close and unlink may change errno before it is
  // used.
  auto failed = [&](const char* op, int e) {
    ::close(in);
    ::close(out);
    ::unlink(tmp.c_str());
    return fail(errnoError(op, e == 0 ? tmp : tmp, e == 0 ? EIO : e));
  };
  // An older .new may have had looser rights: the copy gets exactly the mode asked for.
  if (::fchmod(out, mode) != 0) return failed("chmod", errno);
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed("read", errno);
    if (n == 0) break;
    // A write may take less than was offered: if 40000 of 65536 bytes went out, the next one
    // starts at 40000 with 25536 left.
    for (ssize_t put = 0; put < n;) {
      ssize_t w = ::write(out, buf + put, static_cast<std::size_t>(n - put));
      if (w < 0 && errno == EINTR) continue;
      // A write of 0 bytes is treated as an error, since the loop would otherwise not advance.
      if (w <= 0) return failed("write", w < 0 ? errno : EIO);
      put += w;
    }
  }
  ::close(in);
  // Some file systems report a failed write only at close, so the target isn't touched before this
  // has succeeded.
  if (::close(out) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return fail(errnoError("close", tmp, e));
  }
  ::unlink(target.c_str());
  if (::rename(tmp.c_str(), target.c_str()) != 0) return fail(errnoError("rename", target, errno));
  return ok();
}

// Copies what it can: an entry that fails is passed over and nothing is reported. With
// onlyMissing, files the target already has are kept, at every depth.
void svcCopyDirMissing(const std::string& source, const std::string& target, bool onlyMissing) {
  std::error_code ec;
  if (::mkdir(target.c_str(), 0700) != 0 && errno != EEXIST) return;
  for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
    // Looks at the entry itself and not at a link's target, so links, like pipes and sockets, fit
    // neither branch below and are left out.
    auto st = it->symlink_status(ec);
    if (ec) {
      // Cleared because the loop's condition would take the error for the end of the folder.
      ec.clear();
      continue;
    }
    std::string to = (fs::path(target) / it->path().filename()).string();
    if (fs::is_directory(st)) {
      svcCopyDirMissing(it->path().string(), to, onlyMissing);
    } else if (fs::is_regular_file(st)) {
      struct stat have;
      // lstat also counts a dangling link at the target as present.
      if (!onlyMissing || ::lstat(to.c_str(), &have) != 0) (void)svcCopyFile(it->path().string(), to, 0600);
    }
  }
}

// The delete comes before the add, so commands carried out in this order leave one rule after
// repeated installs.
void serviceFirewall(const std::string& display, const std::string& program, bool on) {
  std::string rule = display + " (Tessary service)";
  recordTool({"netsh", "advfirewall", "firewall", "delete", "rule", "name=" + rule});
  if (!on) return;
  recordTool({"netsh", "advfirewall", "firewall", "add", "rule", "name=" + rule, "dir=in", "action=allow",
              "program=" + program, "remoteip=localsubnet,100.64.0.0/10,fd7a:115c:a1e0::/48", "profile=any"});
}

// The order matters: the old instance is stopped before its program and data are replaced, and the
// start comes last, when settings and recovery actions are written.
Status installService(const ServiceSpec& spec, const std::string& userAppData) {
  if (!spec.managed || !spec.managed()) {
    return failMsg(
        "background services run on the shop's database server - set this computer up as the server with "
        "Tessary Setup first");
  }
  auto scm = ServiceManager::connect();
  if (!scm)
    return failMsg("Windows' services can't be changed (run as an administrator): " + scm.error().message());
  if (scm->exists(spec.name)) stopService(*scm, spec.name);

  auto exe = exePath();
  if (!exe) return fail(exe.error());
  fs::path programs = serviceProgramsDir();
  // The program folder and copy are readable by all but writable only by their owner.
  if (auto st = makeDirs(programs, 0755); !st) return st;
  std::string target = (programs / spec.exeName).string();
  // An install run from the service's own copy has nothing to copy.
  if (lowerClean(*exe) != lowerClean(target)) {
    if (auto st = svcCopyFile(*exe, target, 0755); !st) {
      return failMsg("copying the program to " + programs.string() + ": " + st.error().message());
    }
  }

  fs::path roaming = serviceProfileDir() / "Roaming";
  (void)makeOwnerDirs(roaming);
  for (const auto& [fresh, old] : spec.folders) {
    for (const std::string& name : {fresh, old}) {
      // An entry may leave one of its two folder names empty; joined to the user's folder, that
      // would name the whole folder.
      if (name.empty()) continue;
      std::error_code ec;
      fs::path from = fs::path(userAppData) / name;
      if (!fs::is_directory(fs::symlink_status(from, ec))) continue;
      fs::path to = roaming / name;
      // The last argument is true when the service already has this folder, so a later install
      // adds missing files but doesn't overwrite the service's own data.
      svcCopyDirMissing(from.string(), to.string(), fs::exists(to, ec));
    }
  }
  if (spec.before) spec.before();
  for (const std::string& name : spec.kill) {
    recordTool({"taskkill", "/F", "/IM", name, "/FI", "PID ne " + std::to_string(::getpid())});
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));

  ServiceConfig cfg{.name = spec.name,
                    .display = spec.display,
                    .description = spec.desc,
                    .command = {target, "-service"},
                    .autoStart = true,
                    .delayedStart = true,
                    .errorControl = 0};
  if (!scm->exists(spec.name)) {
    if (auto st = scm->create(cfg); !st) return failMsg("making the service: " + st.error().message());
  } else {
    // Starts from the stored settings, so what isn't set below, such as errorControl, survives a
    // reinstall.
    auto have = scm->config(spec.name);
    if (!have) return fail(have.error());
    have->command = cfg.command;
    have->display = cfg.display;
    have->description = cfg.description;
    have->autoStart = true;
    have->delayedStart = true;
    if (auto st = scm->update(*have); !st) return st;
  }
  (void)scm->setRecovery(
      spec.name,
      Recovery{.restartAfter = {std::chrono::seconds(5), std::chrono::seconds(30), std::chrono::seconds(120)},
               .resetAfter = std::chrono::seconds(86400)});
  serviceFirewall(spec.display, target, true);
  // A failed start doesn't undo the install: the service stays in the table and can be started
  // later.
  if (auto st = scm->start(spec.name); !st) {
    return failMsg("the service was made but didn't start: " + st.error().message());
  }
  return ok();
}

// Removing a service that isn't there succeeds, so the call can be repeated.
Status removeService(const ServiceSpec& spec) {
  auto scm = ServiceManager::connect();
  if (!scm)
    return failMsg("Windows' services can't be changed (run as an administrator): " + scm.error().message());
  if (!scm->exists(spec.name)) return ok();
  stopService(*scm, spec.name);
  // The rule's name is built from the stored display name, which may differ from the one in spec.
  // It has to be read before remove() deletes the settings.
  if (auto cfg = scm->config(spec.name)) serviceFirewall(cfg->display, "", false);
  return scm->remove(spec.name);
}

bool serviceInstalled(std::string_view name) {
  // A question only: the table folder is not made for it.
  std::error_code ec;
  return fs::exists(serviceTableDir() / (std::string(name) + ".conf"), ec);
}

// False means that neither word was given and the program should go on as usual. A failure ends
// the process with status 1, so true means that the work succeeded. If both words are given,
// installing wins.
bool serviceCommand(const std::vector<std::string>& args, const ServiceSpec& spec,
                    const std::string& userAppData) {
  Status st;
  std::string done;
  if (svcHasFlag(args, "install-service")) {
    st = installService(spec, userAppData);
    done = "installed and started: ";
  } else if (svcHasFlag(args, "remove-service")) {
    st = removeService(spec);
    done = "removed: ";
  } else {
    return false;
  }
  if (!st) {
    std::printf("error: %s\n", st.error().message().c_str());
    std::fflush(stdout);
    std::exit(1);
  }
  std::printf("%s%s\n", done.c_str(), spec.display.c_str());
  std::fflush(stdout);
  return true;
}

// The supervisor sets the variable to the service's name, so a program started by hand normally
// doesn't match.
bool startedAsService(const std::string& name) {
  const char* v = std::getenv(kServiceEnv);
  return v != nullptr && name == v;
}

// Does nothing outside the service or on a second call. The pipe is made before the handler is
// set, so the handler always has somewhere to write.
void startService(const std::string& name) {
  if (!startedAsService(name) || gStopPipe[0] >= 0) return;
  if (::pipe2(gStopPipe, O_CLOEXEC) != 0) return;
  struct sigaction sa = {};
  sa.sa_handler = onStopSignal;
  sigemptyset(&sa.sa_mask);
  // System calls of the program that the signal interrupts are resumed where possible, so the rest
  // of the code needn't expect EINTR from a stop.
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, nullptr);
  reportServiceState(name, "RUNNING");
  // Sleeps in read until the handler's byte arrives, then ends the whole process. _Exit skips
  // destructors and exit handlers, so open streams are flushed by hand, and status 0 tells the
  // supervisor that this was a clean end.
  std::thread([name] {
    char c;
    while (::read(gStopPipe[0], &c, 1) < 0 && errno == EINTR) {
    }
    reportServiceState(name, "STOP_PENDING");
    std::fflush(nullptr);
    std::_Exit(0);
  }).detach();
}

}  // namespace tessary::platform
