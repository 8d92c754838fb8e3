/*
 * Gzips a whole buffer in a single deflate call, writing into a string sized beforehand from
 * deflateBound.
 */
#include "shared/web/deflate.h"

#include <zlib.h>

namespace tessary::web {

std::string gzipBytes(std::string_view data, int level) {
  z_stream z{};
  // Adding 16 to the window size of 15 asks zlib for a gzip wrapper.
  if (deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out(deflateBound(&z, data.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return rc == Z_STREAM_END ? out : std::string{};
}

}  // namespace tessary::web
