#include "shared/pdf/zlib.h"

#include <zlib.h>

#include <cstdlib>

namespace tessary::pdf {

std::string zlibCompress(std::string_view data) {
  uLongf cap = compressBound(static_cast<uLong>(data.size()));
  std::string out(cap, '\0');
  int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &cap, reinterpret_cast<const Bytef*>(data.data()),
                     static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION);
  // compressBound always suffices; anything else is memory exhaustion, which nothing survives.
  if (rc != Z_OK) std::abort();
  out.resize(cap);
  return out;
}

}  // namespace tessary::pdf
