// The time a wrong password takes at the dispatch program's sign-in, for a user name that exists
// and for one that doesn't: medians of BENCH_ROUNDS (50) each, taken in turns, through the
// program's own sign-in route in process (the pause after a refusal left out, the lock-out
// window moved on between tries). The ratio should be 1 within noise: a sign-in's time must not
// tell which names exist (target: between 0.8 and 1.25; a miss says MISSED and the bench exits
// non-zero).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/common/bench.h"
#include "shared/core/clock.h"
#include "shared/operators/opstore.h"
#include "shared/web/recorder.h"
#include "tests/support/tempdir.h"
#include "zuriredu/source/access/access.h"

using namespace tessary;
using namespace std::chrono_literals;

int main() {
  int rounds = std::getenv("BENCH_ROUNDS") ? std::atoi(std::getenv("BENCH_ROUNDS")) : 50;
  testing::TempDir tmp;
  std::string data = (tmp.path() / "data").string();
  std::filesystem::create_directories(data);
  operators::OpFile f;
  operators::Operator op;
  op.id = "ann";
  op.name = "Ann";
  op.user = "ann";
  op.pwSalt = operators::opRandHex(16);
  op.pwHash = operators::opHash("right-password", op.pwSalt);
  f.users.push_back(op);
  if (!operators::opsWrite(data, f)) return std::fprintf(stderr, "the operators file couldn't be written\n"), 1;

  FakeClock clock(tessary::now());
  ScopedClock scoped(clock);
  zuriredu::access::Config cfg;
  cfg.dataDir = [data] { return data; };
  cfg.localDir = (tmp.path() / "local").string();
  cfg.wrongPasswordDelay = 0ms;
  auto acc = zuriredu::access::makeAccess(cfg);
  web::Router router;
  zuriredu::access::addAccessRoutes(router, acc);

  auto once = [&](const char* user) {
    clock.advance(10min);  // past the lock-out window, so every try is checked
    std::string body = std::string(R"({"user":")") + user + R"(","pw":"wrong-password"})";
    auto r = web::Request::make("POST", "/api/login", body);
    r.peer = web::IPAddr::parse("127.0.0.1");
    auto t0 = std::chrono::steady_clock::now();
    auto rec = web::serveInProcess(router.handler(), r);
    auto took = std::chrono::steady_clock::now() - t0;
    if (rec.status() != 401) std::fprintf(stderr, "unexpected answer %d\n", rec.status());
    return std::chrono::duration<double, std::milli>(took).count();
  };
  std::vector<double> known, unknown;
  for (int i = 0; i < rounds; ++i) {
    known.push_back(once("ann"));
    unknown.push_back(once("nobody"));
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  double k = median(known), u = median(unknown);
  std::printf("wrong password, median of %d: known name %.2f ms, unknown name %.2f ms, ratio %.3f\n", rounds, k, u,
              u / k);
  bench::verdict("wrong password: unknown name / known name", u / k, 1.25);
  bench::verdict("wrong password: unknown name / known name", u / k, 0.8, "x", true);
  return bench::exitCode();
}
