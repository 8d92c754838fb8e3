#include "shared/core/random.h"

#include <openssl/rand.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "shared/core/hex.h"

namespace tessary::crypto {
namespace {

SystemRandom gSystemRandom;
std::atomic<RandomSource*> gSource{nullptr};

}  // namespace

void SystemRandom::fill(unsigned char* buf, std::size_t n) {
  while (n > 0) {
    const int chunk = n > INT_MAX ? INT_MAX : static_cast<int>(n);
    if (RAND_bytes(buf, chunk) != 1) {
      std::fputs("fatal: the system's random number generator failed\n", stderr);
      std::abort();
    }
    buf += chunk;
    n -= static_cast<std::size_t>(chunk);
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
