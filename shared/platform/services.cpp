/*
 * Keeps a table of services as small files in one folder, and runs each service under a forked
 * supervisor process. A service's settings, recovery actions, process ids and last exit status lie
 * in separate files named after it, and those files are all that the manager and the supervisor
 * share once the supervisor runs. start() gathers everything in memory, forks twice and waits for
 * a ready byte. The supervisor then loops over fork, wait and delay until a stop, a clean end or
 * the lack of recovery actions ends it. Changes to services add a line to a journal that other
 * code can write to as well.
 */
#include "shared/platform/services.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "shared/platform/fileio.h"
#include "shared/platform/folders.h"

extern char** environ;

namespace tessary::platform {

namespace {

// An unset variable and an empty one both come back as the empty string.
std::string envValue(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? std::string() : std::string(v);
}

// The settings file holds one key=value per line, so a line break inside a value would be read
// back as a further setting.
bool oneLine(std::string_view s) { return s.find_first_of("\r\n") == std::string_view::npos; }


// No separator is added while the result is still empty, so leading empty words leave no trace:
// {"", "a"} gives "a". The result is journal text and is not split again.
std::string join(const std::vector<std::string>& words, char sep) {
  std::string out;
  for (const auto& w : words) {
    if (!out.empty()) out += sep;
    out += w;
  }
  return out;
}

// The arg lines keep the order of the command, and config() rebuilds it by appending them one by
// one. The service's name isn't written, as the file name carries it.
std::string encodeConfig(const ServiceConfig& c) {
  std::string out = "display=" + c.display + "\ndescription=" + c.description + "\n";
  for (const auto& a : c.command) out += "arg=" + a + "\n";
  out += std::string("start=") + (c.autoStart ? "auto" : "demand") + "\n";
  out += std::string("delayed=") + (c.delayedStart ? "1" : "0") + "\n";
  out += "errorcontrol=" + std::to_string(c.errorControl) + "\n";
  return out;
}

// Delays of 5 and 30 with a reset of 86400 give the lines restart=5, restart=30 and reset=86400.
// The order of the restart lines is the order in which the delays are used.
std::string encodeRecovery(const Recovery& r) {
  std::string out;
  for (auto d : r.restartAfter) out += "restart=" + std::to_string(d.count()) + "\n";
  out += "reset=" + std::to_string(r.resetAfter.count()) + "\n";
  return out;
}

std::vector<std::string> recoveryWords(std::string_view name, const Recovery& r) {
  std::vector<std::string> w{"recovery", std::string(name)};
  for (auto d : r.restartAfter) w.push_back("restart/" + std::to_string(d.count()));
  w.push_back("reset/" + std::to_string(r.resetAfter.count()));
  return w;
}

// Process ids from "<supervisor> <program>".
std::pair<pid_t, pid_t> readPids(const std::filesystem::path& path) {
  // A missing file or text without numbers gives 0, which alive() and programPid() take as no
  // process.
  auto text = readWholeFile(path);
  if (!text) return {0, 0};
  std::istringstream in(*text);
  long sup = 0, prog = 0;
  in >> sup >> prog;
  return {static_cast<pid_t>(sup), static_cast<pid_t>(prog)};
}

// Signal 0 delivers nothing and only asks whether the process exists. EPERM still means yes: it
// exists but belongs to another user.
bool alive(pid_t pid) {
  // For kill, 0 and negative numbers mean process groups, so they must not get that far.
  if (pid <= 0) return false;
  if (::kill(pid, 0) != 0 && errno != EPERM) return false;
  // A supervisor that ended but wasn't reaped yet still answers kill.
  auto stat = readWholeFile("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  // The state letter comes two characters after the program name's closing bracket. The name may
  // hold brackets and spaces itself, so the last ')' counts: in "42 (a) b) Z 1" the letter found
  // is Z.
  auto close = stat->rfind(')');
  return close == std::string::npos || close + 2 >= stat->size() || (*stat)[close + 2] != 'Z';
}

// ---- the supervisor: runs in a forked child, so only async-signal-safe calls below ----

volatile sig_atomic_t gStop = 0;
// The running program's process id, or 0 between runs. supervise() sets it and onStop() reads it
// to pass the signal on.
volatile pid_t gChild = 0;

// The id is copied once, so that the test and the kill see the same value. With 0, kill would
// signal the supervisor's whole process group.
void onStop(int) {
  gStop = 1;
  pid_t child = gChild;
  if (child > 0) ::kill(child, SIGTERM);
}

// Decimal text of n into buf; the length.
int putNumber(char* buf, long n) {
  char tmp[24];
  int len = 0;
  bool neg = n < 0;
  unsigned long u = neg ? static_cast<unsigned long>(-n) : static_cast<unsigned long>(n);
  // The digits come out last first: 305 is stored as 5, 0, 3 and copied back in reverse. The body
  // runs at least once, so that 0 gives one digit.
  do {
    tmp[len++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  int out = 0;
  if (neg) buf[out++] = '-';
  while (len > 0) buf[out++] = tmp[--len];
  return out;
}

// The text goes to a temporary file that is renamed over path, so a process reading path meanwhile
// finds the old file or the new one. If the temporary file can't be opened, path stays as it was.
void writeSmall(const char* tmp, const char* path, const char* text, int len) {
  int fd = ::open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  (void)!::write(fd, text, static_cast<size_t>(len));
  ::close(fd);
  ::rename(tmp, path);
}

// Writes the line that readPids() parses. A prog of 0 says that the supervisor lives but has no
// program running.
void writePids(const char* tmp, const char* path, pid_t sup, pid_t prog) {
  char buf[64];
  int n = putNumber(buf, sup);
  buf[n++] = ' ';
  n += putNumber(buf + n, prog);
  buf[n++] = '\n';
  writeSmall(tmp, path, buf, n);
}

// The monotonic clock doesn't jump when the system time is set, so the span between two failures
// stays true.
long monoSeconds() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec;
}

// Plain pointers into strings and vectors that start() owns. They stay valid in the supervisor
// because fork copies the memory and start() is never returned from there.
struct SuperviseArgs {
  char** argv;
  char** envp;
  const char* pidPath;
  const char* pidTmp;
  const char* exitPath;
  const char* exitTmp;
  const char* logPath;
  const long* delays;
  int delayCount;
  long resetAfter;
  int readyFd;
};

// Leaves through _exit, so the exit handlers and unflushed streams copied from the caller are not
// run or written a second time.
[[noreturn]] void supervise(const SuperviseArgs& a) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  // The flags stay 0, without SA_RESTART, so a stop interrupts waitpid and nanosleep and the loops
  // around them get to run.
  sa.sa_handler = onStop;
  ::sigemptyset(&sa.sa_mask);
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
  // The signal mask is inherited through fork. Were the caller blocking SIGTERM, a stop would
  // never arrive here.
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  pid_t self = ::getpid();
  // The pid file comes before the ready byte, so when start() returns, state() and stop() already
  // find the supervisor.
  writePids(a.pidTmp, a.pidPath, self, 0);
  (void)!::write(a.readyFd, "1", 1);
  ::close(a.readyFd);
  int failures = 0;
  long firstFailure = 0;
  // A stop is held back across the fork: the child would otherwise take one sent to it before it
  // drops the inherited handler, swallow it, and run on.
  sigset_t stops;
  ::sigemptyset(&stops);
  ::sigaddset(&stops, SIGTERM);
  ::sigaddset(&stops, SIGINT);
  for (;;) {
    ::sigprocmask(SIG_BLOCK, &stops, nullptr);
    pid_t child = ::fork();
    // A program that can't be executed ends its child with 127, which the loop treats like any
    // other failed run.
    if (child == 0) {
      struct sigaction dfl;
      std::memset(&dfl, 0, sizeof dfl);
      dfl.sa_handler = SIG_DFL;
      ::sigaction(SIGTERM, &dfl, nullptr);
      ::sigaction(SIGINT, &dfl, nullptr);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::execve(a.argv[0], a.argv, a.envp);
      ::_exit(127);
    }
    // Set while stops are still blocked: one that was held back is delivered when the mask is
    // lifted, and onStop() then finds the new id.
    if (child > 0) gChild = child;
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (child < 0) break;
    writePids(a.pidTmp, a.pidPath, self, child);
    // A stop that landed before the fork found gChild at 0 and only set the flag, so the program
    // gets its signal here.
    if (gStop) ::kill(child, SIGTERM);
    int status = 0;
    // onStop() interrupts this wait. It is taken up again, so the supervisor outlasts its program
    // however long that takes to end.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Once reaped, the number may be given to an unrelated process.
    gChild = 0;
    // A program that exits with 3 gives 3; one killed by SIGTERM, signal 15, gives 143.
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    char buf[24];
    int n = putNumber(buf, code);
    buf[n++] = '\n';
    writeSmall(a.exitTmp, a.exitPath, buf, n);
    if (gStop || code == 0 || a.delayCount == 0) break;
    // Died without being asked to: the recovery actions decide when it comes back.
    long now = monoSeconds();
    // The window runs from the first failure of a series, not from the latest. With a reset of
    // 86400, a failure 86400 seconds or more after that first one opens a new series and takes the
    // first delay again.
    if (failures == 0 || now - firstFailure >= a.resetAfter) {
      failures = 0;
      firstFailure = now;
    }
    // With delays of 5, 30 and 120, the first three failures wait 5, 30 and 120 seconds, and the
    // fourth and later ones 120 again.
    long delay = a.delays[failures < a.delayCount ? failures : a.delayCount - 1];
    ++failures;
    // Clears the program's id for the length of the delay, so programPid() doesn't hand out a dead
    // process.
    writePids(a.pidTmp, a.pidPath, self, 0);
    struct timespec left = {static_cast<time_t>(delay), 0};
    // nanosleep puts the time still to go into left, so after an interruption only the rest is
    // slept.
    while (!gStop && ::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    if (gStop) break;
  }
  ::unlink(a.pidPath);
  ::_exit(0);
}

}  // namespace

std::filesystem::path tessaryProgramData() { return programDataDir() / "Tessary"; }
std::filesystem::path serviceProfileDir() { return tessaryProgramData() / "service"; }
std::filesystem::path serviceProgramsDir() { return tessaryProgramData() / "programs"; }

// The variable is read at each call and an empty value counts as unset. A ServiceManager keeps the
// folder it connected with, while journal() and readJournal() ask again.
std::filesystem::path serviceTableDir() {
  if (std::string v = envValue("TESSARY_SERVICES"); !v.empty()) return v;
  return programDataDir() / "services";
}

Result<ServiceManager> ServiceManager::connect() {
  auto dir = serviceTableDir();
  if (auto st = makeOwnerDirs(dir); !st) return fail(st.error());
  // Finds a folder that exists but isn't writable for this user before any change is begun.
  if (::access(dir.c_str(), W_OK) != 0) return fail(errnoError("open", dir.string(), errno));
  return ServiceManager(dir);
}

// The .conf file alone decides whether a service exists; its other files don't count.
bool ServiceManager::exists(std::string_view name) const {
  struct stat st;
  return plainFileName(name) && ::stat((dir_ / (std::string(name) + ".conf")).c_str(), &st) == 0;
}

// Unknown keys and lines without '=' are skipped, and a missing key leaves the default of
// ServiceConfig.
Result<ServiceConfig> ServiceManager::config(std::string_view name) const {
  if (!plainFileName(name)) return failMsg("bad service name \"" + std::string(name) + "\"");
  auto text = readWholeFile(dir_ / (std::string(name) + ".conf"));
  if (!text) return fail(text.error());
  ServiceConfig c;
  c.name = name;
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    // Only the first '=' splits the line, so "arg=--port=80" gives the value "--port=80".
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "display") c.display = value;
    if (key == "description") c.description = value;
    if (key == "arg") c.command.push_back(value);
    if (key == "start") c.autoStart = value == "auto";
    if (key == "delayed") c.delayedStart = value == "1";
    if (key == "errorcontrol") c.errorControl = std::atoi(value.c_str());
  }
  return c;
}

// update() checks and writes the settings. As the service doesn't exist yet, it journals nothing
// itself, and the only line is "create".
Status ServiceManager::create(const ServiceConfig& cfg) {
  if (!plainFileName(cfg.name)) return failMsg("bad service name \"" + cfg.name + "\"");
  if (exists(cfg.name)) return failMsg("the service " + cfg.name + " already exists");
  if (auto st = update(cfg); !st) return st;
  journal({"create", cfg.name, join(cfg.command, ' ')});
  return ok();
}

Status ServiceManager::update(const ServiceConfig& cfg) {
  if (!plainFileName(cfg.name)) return failMsg("bad service name \"" + cfg.name + "\"");
  if (cfg.command.empty()) return failMsg("a service needs a program");
  for (const auto* s : {&cfg.display, &cfg.description}) {
    if (!oneLine(*s)) return failMsg("service settings are one line each");
  }
  for (const auto& a : cfg.command) {
    if (!oneLine(a)) return failMsg("service settings are one line each");
  }
  // Must be asked before the write, which makes the file exist in either case.
  bool existed = exists(cfg.name);
  if (auto st = writeFileAtomic(dir_ / (cfg.name + ".conf"), encodeConfig(cfg)); !st) return st;
  if (existed) journal({"config", cfg.name, join(cfg.command, ' ')});
  return ok();
}

// A running supervisor keeps the delays it was started with; new ones count from the next start().
Status ServiceManager::setRecovery(std::string_view name, const Recovery& r) {
  if (!exists(name)) return failMsg("no service " + std::string(name));
  if (auto st = writeFileAtomic(dir_ / (std::string(name) + ".recovery"), encodeRecovery(r)); !st) return st;
  journal(recoveryWords(name, r));
  return ok();
}

// A service without a recovery file gets an empty list, which means no restarts. Other read errors
// are passed on.
Result<Recovery> ServiceManager::recovery(std::string_view name) const {
  Recovery r;
  r.restartAfter.clear();
  auto text = readWholeFile(dir_ / (std::string(name) + ".recovery"));
  if (!text) return text.error().is(ErrNotFound) ? Result<Recovery>(r) : fail(text.error());
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    // The 8 and the 6 below skip the lengths of "restart=" and "reset=".
    if (line.starts_with("restart=")) r.restartAfter.emplace_back(std::atol(line.c_str() + 8));
    if (line.starts_with("reset=")) r.resetAfter = std::chrono::seconds(std::atol(line.c_str() + 6));
  }
  return r;
}

// The .conf file goes last: if the removal breaks off before it, the service still exists and can
// be removed again. A running supervisor isn't stopped here, so the caller does that first.
Status ServiceManager::remove(std::string_view name) {
  if (!exists(name)) return failMsg("no service " + std::string(name));
  std::string base = (dir_ / std::string(name)).string();
  for (const char* ext : {".recovery", ".exit", ".log"}) ::unlink((base + ext).c_str());
  if (::unlink((base + ".conf").c_str()) != 0) return fail(errnoError("remove", base + ".conf", errno));
  journal({"delete", std::string(name)});
  return ok();
}

// Running speaks of the supervisor, so it also holds while a dead program waits for its restart.
ServiceState ServiceManager::state(std::string_view name) const {
  auto [sup, prog] = readPids(dir_ / (std::string(name) + ".pid"));
  return alive(sup) ? ServiceState::Running : ServiceState::Stopped;
}

std::optional<pid_t> ServiceManager::programPid(std::string_view name) const {
  auto [sup, prog] = readPids(dir_ / (std::string(name) + ".pid"));
  // A supervisor that was killed leaves its pid file behind, so the program's id counts only while
  // the supervisor lives.
  if (!alive(sup) || prog <= 0) return std::nullopt;
  return prog;
}

// start() deletes the file, so there is no value until the first run after it has ended.
std::optional<int> ServiceManager::lastExit(std::string_view name) const {
  auto text = readWholeFile(dir_ / (std::string(name) + ".exit"));
  if (!text || text->empty()) return std::nullopt;
  return std::atoi(text->c_str());
}

// Forks twice: the middle process opens a new session and ends at once, so the supervisor is no
// child of the caller and needn't be reaped by it. Success means that the supervisor is ready, not
// that the program already runs or could be executed.
Status ServiceManager::start(std::string_view name) {
  auto cfg = config(name);
  if (!cfg) return fail(cfg.error());
  auto rec = recovery(name);
  if (!rec) return fail(rec.error());
  if (state(name) == ServiceState::Running) return failMsg("the service is already running");
  // execve doesn't search PATH, and a relative path would depend on the caller's working folder.
  if (cfg->command.empty() || cfg->command[0].empty() || cfg->command[0].front() != '/') {
    return failMsg("the service's program is not a full path");
  }
  if (::access(cfg->command[0].c_str(), X_OK) != 0) return fail(errnoError("start", cfg->command[0], errno));

  // Everything the forked supervisor needs is made here, before the fork.
  std::vector<std::string> args = cfg->command;
  // An inherited entry for the same variable is left out below, so a service started from within
  // another one learns its own name.
  std::vector<std::string> env{std::string(kServiceEnv) + "=" + std::string(name)};
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (!std::string_view(*e).starts_with(std::string(kServiceEnv) + "=")) env.emplace_back(*e);
  }
  // The pointers are taken only after args and env are complete, as a growing vector moves its
  // strings.
  std::vector<char*> argv, envp;
  for (auto& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string base = (dir_ / std::string(name)).string();
  std::string pidPath = base + ".pid", pidTmp = base + ".pid.tmp", exitPath = base + ".exit",
              exitTmp = base + ".exit.tmp", logPath = base + ".log";
  std::vector<long> delays;
  for (auto d : rec->restartAfter) delays.push_back(static_cast<long>(d.count()));
  ::unlink(exitPath.c_str());

  // The read end gets one byte when the supervisor is ready, or end of file when all the write
  // ends have closed without it.
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return fail(errnoError("pipe", base, errno));
  SuperviseArgs sa{argv.data(),
                   envp.data(),
                   pidPath.c_str(),
                   pidTmp.c_str(),
                   exitPath.c_str(),
                   exitTmp.c_str(),
                   logPath.c_str(),
                   delays.data(),
                   static_cast<int>(delays.size()),
                   static_cast<long>(rec->resetAfter.count()),
                   ready[1]};
  pid_t mid = ::fork();
  if (mid < 0) {
    // Saved first, as close may change errno.
    int e = errno;
    ::close(ready[0]);
    ::close(ready[1]);
    return fail(errnoError("fork", base, e));
  }
  if (mid == 0) {
    ::setsid();
    // The supervisor's output goes to the service's log; nothing of the caller stays open.
    int null = ::open("/dev/null", O_RDONLY);
    int log = ::open(sa.logPath, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (null >= 0) ::dup2(null, 0);
    if (log >= 0) {
      ::dup2(log, 1);
      ::dup2(log, 2);
    }
    // The write end moves to descriptor 3, so that everything from 4 up can be closed in one call.
    // The supervisor closes 3 before it forks the program.
    if (ready[1] != 3) ::dup2(ready[1], 3);
    ::close_range(4, ~0U, 0);
    sa.readyFd = 3;
    pid_t sup = ::fork();
    if (sup != 0) ::_exit(sup < 0 ? 1 : 0);
    supervise(sa);
  }
  ::close(ready[1]);
  int status = 0;
  while (::waitpid(mid, &status, 0) < 0 && errno == EINTR) {
  }
  char c = 0;
  // The caller's own write end is closed by now; otherwise a supervisor that died early would
  // leave this read waiting forever.
  ssize_t n;
  while ((n = ::read(ready[0], &c, 1)) < 0 && errno == EINTR) {
  }
  ::close(ready[0]);
  if (n != 1) return failMsg("the service's supervisor did not start");
  journal({"start", std::string(name)});
  return ok();
}

// Journals before it signals, so the "stop" line precedes what the program reports while ending.
// It may return with the supervisor still alive, which state() then shows.
void ServiceManager::stop(std::string_view name) {
  auto [sup, prog] = readPids(dir_ / (std::string(name) + ".pid"));
  if (!alive(sup)) return;
  journal({"stop", std::string(name)});
  ::kill(sup, SIGTERM);
  for (int i = 0; i < 2000 && alive(sup); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));  // 20 s
}

// Failures are dropped, so a journal that can't be written doesn't fail the change being recorded.
// O_APPEND puts each line at the end even when several processes write.
void journal(const std::vector<std::string>& words) {
  auto dir = serviceTableDir();
  if (!makeOwnerDirs(dir)) return;
  std::string line;
  for (const auto& w : words) {
    if (!line.empty()) line += '\t';
    // Tabs and line breaks inside a word become spaces, as readJournal() would otherwise split
    // there.
    for (char c : w) line += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
  }
  line += '\n';
  int fd = ::open((dir / "journal.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  (void)!::write(fd, line.data(), line.size());
  ::close(fd);
}

std::vector<std::vector<std::string>> readJournal() {
  std::vector<std::vector<std::string>> out;
  auto text = readWholeFile(serviceTableDir() / "journal.log");
  if (!text) return out;
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> words;
    std::size_t at = 0;
    for (;;) {
      std::size_t tab = line.find('\t', at);
      // Without a further tab, the length is far larger than the rest of the line and substr stops
      // at its end. "stop\tSteady" gives "stop" up to position 4, then "Steady" from 5.
      words.push_back(line.substr(at, tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    out.push_back(std::move(words));
  }
  return out;
}

void recordTool(const std::vector<std::string>& argv) {
  std::vector<std::string> words{"run"};
  words.insert(words.end(), argv.begin(), argv.end());
  journal(words);
}

void reportServiceState(std::string_view name, std::string_view state) {
  journal({"status", std::string(name), std::string(state)});
}

}  // namespace tessary::platform
