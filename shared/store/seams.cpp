#include "shared/store/seams.h"

#include <unistd.h>

#include <mutex>

#include "shared/core/clock.h"

namespace tessary::store {
namespace {

std::mutex productMu;
std::string product;  // guarded by productMu

}  // namespace

Time now() { return std::chrono::time_point_cast<std::chrono::nanoseconds>(tessary::now()); }

const std::string& hostName() {
  static const std::string host = [] {
    char buf[256] = {};
    if (gethostname(buf, sizeof buf - 1) != 0) return std::string();
    std::string h;
    for (const char* p = buf; *p != 0; ++p) {
      // Every space character goes, so the name is one token inside a file name.
      if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != '\v' && *p != '\f') h += *p;
    }
    return h;
  }();
  return host;
}

std::string Product() {
  std::lock_guard lock(productMu);
  return product;
}

void SetProduct(std::string name) {
  std::lock_guard lock(productMu);
  product = std::move(name);
}

}  // namespace tessary::store
