#include "shared/core/random.h"

#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "shared/core/hex.h"

namespace tessary::crypto {
namespace {

SystemRandom gSystemRandom;
std::atomic<RandomSource*> gSource{nullptr};

}  // namespace

// The kernel's generator, as the crypto library's own is seeded from: that one's first use sets up
// its generators and the library's algorithm tables, which alone keeps 2 MB of its code resident
// in a program that otherwise only uses the library for sign-in and TLS.
void SystemRandom::fill(unsigned char* buf, std::size_t n) {
  while (n > 0) {
    ssize_t got = ::getrandom(buf, n, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      std::fputs("fatal: the system's random number generator failed\n", stderr);
      std::abort();
    }
    buf += got;
    n -= static_cast<std::size_t>(got);
  }
}

void FakeRandom::fill(unsigned char* buf, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) buf[i] = next_++;
}

RandomSource& randomSource() {
  RandomSource* src = gSource.load(std::memory_order_acquire);
  return src != nullptr ? *src : gSystemRandom;
}

RandomSource* setRandomSource(RandomSource* src) { return gSource.exchange(src, std::memory_order_acq_rel); }

std::string randomBytes(std::size_t n) {
  std::string out(n, '\0');
  if (n > 0) randomSource().fill(reinterpret_cast<unsigned char*>(out.data()), n);
  return out;
}

std::string randomHex(std::size_t nBytes) { return codec::hexEncode(randomBytes(nBytes)); }

}  // namespace tessary::crypto
