#pragma once
// The CPU time of a process under measurement, as the scheduler counts it (in nanoseconds, what
// /proc/PID/task/*/schedstat shows for each live thread), its exited threads included: a program
// that makes an answer on several short-lived threads is charged for all of them. Asked of the
// kernel's task statistics for the whole thread group; where those can't be had, the live
// threads' schedstat alone.

#include <dirent.h>
#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <linux/taskstats.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>

namespace tessary::bench {

namespace cpudetail {

struct Message {
  nlmsghdr n;
  genlmsghdr g;
  char buf[2048];
};

inline void putAttr(Message& m, uint16_t type, const void* data, size_t len) {
  auto* a = reinterpret_cast<nlattr*>(reinterpret_cast<char*>(&m) + NLMSG_ALIGN(m.n.nlmsg_len));
  a->nla_type = type;
  a->nla_len = static_cast<uint16_t>(NLA_HDRLEN + len);
  std::memcpy(reinterpret_cast<char*>(a) + NLA_HDRLEN, data, len);
  m.n.nlmsg_len = NLMSG_ALIGN(m.n.nlmsg_len) + NLA_ALIGN(a->nla_len);
}

// One request and its answer on the socket; the answer's attributes walked by each(type, data).
template <class Each>
bool ask(int fd, uint16_t family, uint8_t cmd, uint16_t attr, const void* data, size_t len, Each&& each) {
  Message m{};
  m.n.nlmsg_len = NLMSG_LENGTH(GENL_HDRLEN);
  m.n.nlmsg_type = family;
  m.n.nlmsg_flags = NLM_F_REQUEST;
  m.g.cmd = cmd;
  m.g.version = 1;
  putAttr(m, attr, data, len);
  if (::send(fd, &m, m.n.nlmsg_len, 0) != static_cast<ssize_t>(m.n.nlmsg_len)) return false;
  Message r{};
  ssize_t got = ::recv(fd, &r, sizeof r, 0);
  if (got < static_cast<ssize_t>(NLMSG_LENGTH(GENL_HDRLEN)) || r.n.nlmsg_type == NLMSG_ERROR ||
      !NLMSG_OK(&r.n, static_cast<size_t>(got)))
    return false;
  char* at = reinterpret_cast<char*>(&r) + NLMSG_LENGTH(GENL_HDRLEN);
  char* end = reinterpret_cast<char*>(&r) + r.n.nlmsg_len;
  while (at + NLA_HDRLEN <= end) {
    auto* a = reinterpret_cast<nlattr*>(at);
    if (a->nla_len < NLA_HDRLEN || at + a->nla_len > end) break;
    each(a->nla_type & NLA_TYPE_MASK, at + NLA_HDRLEN, a->nla_len - NLA_HDRLEN);
    at += NLA_ALIGN(a->nla_len);
  }
  return true;
}

// The socket and the task statistics' family, once per thread; fd -1 when there are none.
struct Link {
  int fd = -1;
  uint16_t family = 0;
  Link() {
    fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_GENERIC);
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      close();
      return;
    }
    const char name[] = TASKSTATS_GENL_NAME;
    bool found = ask(fd, GENL_ID_CTRL, CTRL_CMD_GETFAMILY, CTRL_ATTR_FAMILY_NAME, name, sizeof name,
                     [&](uint16_t type, const char* data, size_t len) {
                       if (type == CTRL_ATTR_FAMILY_ID && len >= 2) std::memcpy(&family, data, 2);
                     });
    if (!found || family == 0) close();
  }
  ~Link() { close(); }
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// The thread group's scheduler time in ns, exited threads included.
inline std::optional<uint64_t> groupNs(pid_t pid) {
  thread_local Link link;
  if (link.fd < 0) return std::nullopt;
  uint32_t tgid = static_cast<uint32_t>(pid);
  std::optional<uint64_t> out;
  auto stats = [&](uint16_t type, const char* data, size_t len) {
    if (type == TASKSTATS_TYPE_STATS && len >= offsetof(taskstats, cpu_run_virtual_total) + 8) {
      uint64_t ns = 0;
      std::memcpy(&ns, data + offsetof(taskstats, cpu_run_virtual_total), 8);
      out = ns;
    }
  };
  bool asked = ask(link.fd, link.family, TASKSTATS_CMD_GET, TASKSTATS_CMD_ATTR_TGID, &tgid, sizeof tgid,
                   [&](uint16_t type, const char* data, size_t len) {
                     if (type != TASKSTATS_TYPE_AGGR_TGID) return;
                     for (size_t at = 0; at + NLA_HDRLEN <= len;) {
                       auto* a = reinterpret_cast<const nlattr*>(data + at);
                       if (a->nla_len < NLA_HDRLEN || at + a->nla_len > len) break;
                       stats(a->nla_type & NLA_TYPE_MASK, data + at + NLA_HDRLEN, a->nla_len - NLA_HDRLEN);
                       at += NLA_ALIGN(a->nla_len);
                     }
                   });
  return asked ? out : std::nullopt;
}

// The live threads' scheduler time in ns, from their schedstat.
inline uint64_t liveNs(pid_t pid) {
  std::string dir = "/proc/" + std::to_string(pid) + "/task";
  uint64_t total = 0;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream in(dir + "/" + e->d_name + "/schedstat");
      uint64_t ns = 0;
      if (in >> ns) total += ns;
    }
    ::closedir(d);
  }
  return total;
}

}  // namespace cpudetail

// CPU seconds of a process alone (every thread of it).
inline double cpuOwn(pid_t pid) {
  auto ns = cpudetail::groupNs(pid);
  return static_cast<double>(ns ? *ns : cpudetail::liveNs(pid)) / 1e9;
}

// CPU seconds of a process and of its children (nginx's workers).
inline double procCpu(pid_t pid) {
  double total = cpuOwn(pid);
  std::ifstream kids("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  for (pid_t k; kids >> k;) total += cpuOwn(k);
  return total;
}

// CPU seconds of the calling thread, counted the same way (for a bench's own bare work); asked of
// the clock, which brings the running thread's count up to now (its schedstat lags by up to a tick).
inline double threadCpu() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace tessary::bench
