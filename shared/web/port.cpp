/*
 * Shifts a base port by an offset read from the environment on each call: "100" turns 8080 into
 * 8180, "100x" or "-1" leaves it.
 */
#include "shared/web/port.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace tessary::web {

int portOffset() {
  const char* v = std::getenv("TESSARY_PORT_OFFSET");
  if (!v || !*v) return 0;
  int n = 0;
  auto [end, ec] = std::from_chars(v, v + std::strlen(v), n);
  if (ec != std::errc() || *end != '\0' || n < 0 || n > 60000) return 0;
  return n;
}

int port(int base) { return base + portOffset(); }

}  // namespace tessary::web
