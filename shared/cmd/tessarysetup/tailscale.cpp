/*
 * Asks the Tailscale program for its state, installs it through winget and starts its sign-in.
 * startTailscaleLogin runs "up" as a child process and waits a short while for a link; two
 * detached threads go on after the request, one reading the child's output and one ending it at
 * its time limit. The first link found is also remembered under loginMu, and tailscaleState shows
 * it for ten minutes when Tailscale's own status has none. LoginWait carries the link from the
 * reading thread to the waiting request.
 */
#include "shared/cmd/tessarysetup/tailscale.h"

#include <fcntl.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

#include "shared/cmd/tessarysetup/handoff.h"
#include "shared/cmd/tessarysetup/util.h"
#include "shared/core/clock.h"
#include "shared/core/text.h"
#include "shared/platform/process.h"
#include "shared/platform/tailscale.h"

namespace tessary::setup {
namespace {

constexpr auto kLinkKept = std::chrono::minutes(10);
constexpr auto kLinkWait = std::chrono::seconds(20);
constexpr auto kUpLimit = std::chrono::minutes(10);
constexpr auto kWingetLimit = std::chrono::minutes(15);
constexpr const char* kDownloadPage = "https://tailscale.com/download/windows";

// Guards loginLink and loginSeen, which the reader threads write and the state route reads.
std::mutex loginMu;
std::string loginLink;
TimePoint loginSeen;

// Handing out a reference to the function's static lets setPauseForTests replace the pause that
// installTailscale calls.
std::function<void(std::chrono::milliseconds)>& pause() {
  static std::function<void(std::chrono::milliseconds)> p = [](std::chrono::milliseconds d) {
    std::this_thread::sleep_for(d);
  };
  return p;
}

std::string rememberedLink() {
  std::lock_guard<std::mutex> g(loginMu);
  // A link is dropped at exactly ten minutes: one seen at 12:00 is still given at 12:09 and is
  // gone at 12:10.
  if (loginLink.empty() || now() - loginSeen >= kLinkKept) return "";
  return loginLink;
}

// The link in a line: from "https://" up to the next blank.
std::string linkIn(std::string_view line) {
  size_t at = line.find("https://");
  if (at == std::string_view::npos) return "";
  size_t end = line.find_first_of(" \t\r\n", at);
  return std::string(line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
}

// The sign-in child: its output and errors in one pipe, read by a task that outlives the request.
struct LoginWait {
  // Guards done and link. Once done is true neither changes again; an empty link then means the
  // child's output ended without one.
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  std::string link;
};

// Returns as soon as the child is started. The threads share ownership of the LoginWait, so it
// outlives a request that stops waiting.
Result<std::shared_ptr<LoginWait>> startUp(const std::string& exe) {
  int fds[2];
  // The close-on-exec flag keeps both pipe ends out of programs started meanwhile. The copies dup2
  // makes below don't carry the flag, so the child's output still reaches the pipe.
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(errnoError("pipe", exe, errno));
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return fail(errnoError("fork", exe, errno));
  }
  // The child leads a process group of its own, so the kill of -pid below also reaches processes
  // it starts.
  if (pid == 0) {
    ::setpgid(0, 0);
    int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    const char* argv[] = {exe.c_str(), "up", "--timeout=0s", "--unattended", nullptr};
    ::execv(exe.c_str(), const_cast<char* const*>(argv));
    ::_exit(127);
  }
  ::close(fds[1]);
  // The parent's write end is closed by now; left open, it would keep the reader from ever seeing
  // the end of the output.
  auto wait = std::make_shared<LoginWait>();
  // Tailscale's up has no limit of its own; a sign-in nobody finishes is ended after 10 minutes.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::thread([pid, ended] {
    auto until = std::chrono::steady_clock::now() + kUpLimit;
    while (!ended->load() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (!ended->load()) ::kill(-pid, SIGKILL);
  }).detach();
  std::thread([fd = fds[0], pid, wait, ended] {
    FILE* in = ::fdopen(fd, "r");
    std::string line;
    bool found = false;
    // The first call settles the result, so the empty hand-over at the end does nothing when a
    // link was already given.
    auto handOver = [&](const std::string& link) {
      std::lock_guard<std::mutex> g(wait->mu);
      if (wait->done) return;
      wait->done = true;
      wait->link = link;
      wait->cv.notify_all();
    };
    for (int c; in != nullptr && (c = std::fgetc(in)) != EOF;) {
      if (c != '\n') {
        // A longer line is cut at 65536 characters, but reading goes on to its end, so memory
        // stays bounded.
        if (line.size() < 65536) line.push_back(static_cast<char>(c));
        continue;
      }
      // After the first link, later lines are still read and thrown away; otherwise the child
      // could block on a full pipe.
      if (!found) {
        if (std::string link = linkIn(line); !link.empty()) {
          found = true;
          {
            std::lock_guard<std::mutex> g(loginMu);
            loginLink = link;
            loginSeen = now();
          }
          handOver(link);
        }
      }
      line.clear();
    }
    // The output may end without a newline, which leaves the last line unexamined by the loop.
    if (!found && !line.empty()) {
      if (std::string link = linkIn(line); !link.empty()) {
        std::lock_guard<std::mutex> g(loginMu);
        loginLink = link;
        loginSeen = now();
        found = true;
        handOver(link);
      }
    }
    if (in != nullptr) std::fclose(in);
    // The program said all it will: no reason to keep the route waiting for a link.
    handOver("");
    ::waitpid(pid, nullptr, 0);
    ended->store(true);
  }).detach();
  return wait;
}

}  // namespace

json::Value TsState::toJSON() const {
  json::Value v = json::Value::newObject();
  v.set("here", here);
  v.set("running", running);
  v.set("state", state);
  v.set("name", name);
  v.set("ip", ip);
  v.set("loginUrl", loginUrl);
  if (!error.empty()) v.set("error", error);
  return v;
}

bool tailscaleHere() { return !platform::tailscaleExe().empty(); }
// Falls back to the bare name, so callers get a non-empty command; tailscaleHere is the test for
// whether it is installed.
std::string tailscaleExe() {
  std::string exe = platform::tailscaleExe();
  return exe.empty() ? "tailscale" : exe;
}

TsState tailscaleState() {
  TsState s;
  if (!tailscaleHere()) return s;
  s.here = true;
  auto run = platform::runTailscale({"status", "--json"}, std::chrono::seconds(60));
  std::string out = run ? run->out : "";
  // Only a failed run with no output counts as not running. With any output the text is parsed
  // even if the exit status was an error.
  if ((!run || !run->ok) && text::trimAscii(out).empty()) {
    s.state = "NotRunning";
    return s;
  }
  auto v = json::parse(out);
  // Starts from a fresh state, so fields already filled from a half-readable answer don't reach
  // the page beside the error.
  const auto bad = [&] {
    TsState e;
    e.here = true;
    e.error = "Tailscale's answer couldn't be read";
    return e;
  };
  if (!v || !v->isObject()) return bad();
  // A missing or null member is fine and leaves the target as it was; only a value of another type
  // makes the answer unreadable.
  auto text = [](const json::Value& o, std::string_view k, std::string& into) {
    const json::Value* m = o.find(k);
    if (m == nullptr || m->isNull()) return true;
    if (!m->isString()) return false;
    into = m->str();
    return true;
  };
  if (!text(*v, "BackendState", s.state) || !text(*v, "AuthURL", s.loginUrl)) return bad();
  s.running = s.state == "Running";
  if (const json::Value* self = v->find("Self"); self != nullptr && !self->isNull()) {
    if (!self->isObject()) return bad();
    std::string dns, host;
    if (!text(*self, "DNSName", dns) || !text(*self, "HostName", host)) return bad();
    // DNS names come with the root's dot at the end: "srv.tail." becomes "srv.tail". The host name
    // is used only when there is no DNS name.
    if (dns.ends_with('.')) dns.pop_back();
    s.name = dns.empty() ? host : dns;
    if (const json::Value* ips = self->find("TailscaleIPs"); ips != nullptr && !ips->isNull()) {
      if (!ips->isArray()) return bad();
      for (const auto& ip : ips->array()) {
        if (!ip.isString()) return bad();
        // Three dots pick out an IPv4 address; the usual colon form of IPv6 has none. The first
        // match wins, and ip stays empty without one.
        if (std::ranges::count(ip.str(), '.') == 3) {
          s.ip = ip.str();
          break;
        }
      }
    }
  }
  // A running Tailscale needs no sign-in, so a link still in its answer is cleared; otherwise its
  // own link goes before the remembered one.
  if (s.running)
    s.loginUrl.clear();
  else if (s.loginUrl.empty())
    s.loginUrl = rememberedLink();
  return s;
}

Status installTailscale() {
  auto winget = platform::findOnPath("winget");
  if (winget.empty()) {
    openWindow(kDownloadPage);
    return failMsg(
        "Windows' package manager (winget) isn't on this computer, so Tailscale couldn't be installed for "
        "you - the "
        "Tailscale download page was opened instead");
  }
  auto run = platform::run(
      {winget.string(), "install", "-e", "--id", "Tailscale.Tailscale", "--silent", "--scope", "machine",
       "--accept-package-agreements", "--accept-source-agreements", "--disable-interactivity"},
      {.timeout = kWingetLimit});
  std::string output = run ? std::string(text::trimAscii(run->out + run->err)) : "";
  // Whether Tailscale appeared decides the result, not winget's exit status: even a failed or
  // timed-out run counts as success if the program is there.
  for (int i = 0; i < 20; ++i) {
    if (tailscaleHere()) return {};
    pause()(std::chrono::seconds(1));
  }
  if (tailscaleHere()) return {};
  std::string why;
  if (!run)
    why = run.error().message();
  else if (!run->success())
    why = "exit status " + std::to_string(run->exitCode);
  else
    why = "it isn't there afterwards";
  // Keeps the last 300 bytes, the end of the output being where an installer usually names its
  // error.
  if (output.size() > 300) output = output.substr(output.size() - 300);
  return failMsg("Tailscale couldn't be installed (" + why + ") " + output);
}

Result<std::string> startTailscaleLogin() {
  if (!tailscaleHere()) return failMsg("Tailscale isn't installed on this computer");
  auto wait = startUp(tailscaleExe());
  if (!wait) return fail(wait.error());
  {
    std::unique_lock<std::mutex> g((*wait)->mu);
    (*wait)->cv.wait_for(g, kLinkWait, [&] { return (*wait)->done; });
    if (!(*wait)->link.empty()) return (*wait)->link;
  }
  // No link came in time or the output ended without one, so the status decides: running gives an
  // empty string, and a link in the status is used before giving up.
  TsState s = tailscaleState();
  if (s.running) return std::string();
  if (!s.loginUrl.empty()) return s.loginUrl;
  return failMsg(
      "Tailscale didn't give a sign-in address - open Tailscale from the Start menu and sign in there");
}

void setPauseForTests(std::function<void(std::chrono::milliseconds)> p) { pause() = std::move(p); }

void forgetLoginForTests() {
  std::lock_guard<std::mutex> g(loginMu);
  loginLink.clear();
}

}  // namespace tessary::setup
