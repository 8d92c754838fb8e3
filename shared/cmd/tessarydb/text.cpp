#include "shared/cmd/tessarydb/text.h"

#include <cstdio>

namespace tessary::tessarydb {

std::string megabytes(int64_t bytes) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return buf;
}

std::string duration(std::chrono::nanoseconds d) {
  int64_t ns = d.count();
  bool negative = ns < 0;
  if (negative) ns = -ns;
  int64_t ms = (ns + 500000) / 1000000;  // halves away from zero
  if (ms == 0) return "0s";
  std::string sign = negative ? "-" : "";
  if (ms < 1000) return sign + std::to_string(ms) + "ms";
  int64_t h = ms / 3600000;
  int64_t m = ms / 60000 % 60;
  int64_t s = ms / 1000 % 60;
  int64_t frac = ms % 1000;
  std::string out = sign;
  if (h > 0) out += std::to_string(h) + "h";
  if (h > 0 || m > 0) out += std::to_string(m) + "m";
  out += std::to_string(s);
  if (frac != 0) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%03lld", static_cast<long long>(frac));
    std::string f = buf;
    while (f.back() == '0') f.pop_back();
    out += "." + f;
  }
  return out + "s";
}

}  // namespace tessary::tessarydb
