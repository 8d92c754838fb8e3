#pragma once
// What the accounting sync's benches share: invoice jobs queued as the office programs queue them,
// and the file system's own part of a job as the bare work the program's cost is set against.

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "shared/exchange/exchange.h"
#include "shared/json/json.h"

namespace tessary::bench {

// Queues n invoice jobs of one customer (listID c1, "Acme Ltd"), numbered after round so that no
// two rounds share a number; false when one couldn't be queued.
inline bool queueInvoices(const exchange::store& x, int n, long round) {
  for (int i = 0; i < n; ++i) {
    std::string ref = std::to_string(round * 100000 + i);
    auto job = json::parse(R"({"refNumber":")" + ref +
                           R"(","txnDate":"2026-03-10","subtotal":100,"total":107.25,"memo":"Rekey front door",)"
                           R"("lines":[{"item":{"listID":"i1","fullName":"Rekey"},"qty":2,"rate":50,"amount":100,)"
                           R"("taxable":false}],"customer":{"listID":"c1","fullName":"Acme Ltd"}})");
    if (!job || !exchange::queueJob(x, exchange::kInvoice, "r" + ref, *job)) return false;
  }
  return true;
}

// The file system's own part of a job: the job file read and decoded, a result written beside
// the others as a save writes (a new file synced and renamed in), the job file removed. i keeps
// the temporary names apart.
inline bool bareJob(const std::string& dir, const std::string& name, long i) {
  const std::string job = dir + "/outbox/" + name;
  int fd = ::open(job.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string text;
  char buf[8192];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  ::close(fd);
  auto v = json::parse(text);
  if (!v) return false;
  json::Value r = json::Value::newObject();
  r.set("status", "posted");
  r.set("refNumber", v->memberText("refNumber"));
  const std::string bytes = json::encode(r, {.indent = 2});
  const std::string res = dir + "/results/" + name, tmp = res + "." + std::to_string(i) + ".tmp";
  fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && ::fdatasync(fd) == 0;
  ::close(fd);
  return ok && ::rename(tmp.c_str(), res.c_str()) == 0 && ::unlink(job.c_str()) == 0;
}

}  // namespace tessary::bench
