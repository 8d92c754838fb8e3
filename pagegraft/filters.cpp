#include "pagegraft/filters.h"

#include <zlib.h>

#include <fmt/format.h>

namespace tessary::pagegraft {

Result<std::string> inflateZlib(std::string_view in, bool keepPartial, std::size_t& budget) {
  if (in.size() < 2) return failMsg("zlib.NewReader error: the data is too short");
  auto cmf = static_cast<unsigned char>(in[0]), flg = static_cast<unsigned char>(in[1]);
  if ((cmf & 0x0F) != 8 || (cmf * 256 + flg) % 31 != 0) {
    return failMsg("zlib.NewReader error: the data is not zlib data");
  }
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return failMsg("zlib.NewReader error");
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  std::string out;
  char buf[65536];
  int rc = Z_OK;
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    std::size_t got = sizeof buf - zs.avail_out;
    if (got > budget) {
      inflateEnd(&zs);
      return failMsg(fmt::format("Inflated data of this PDF passes {} MiB", kMaxInflatedPerSource >> 20));
    }
    budget -= got;
    out.append(buf, got);
    if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;  // input ended without the stream's end
    if (rc == Z_BUF_ERROR && got > 0) rc = Z_OK;
  }
  inflateEnd(&zs);
  if (rc != Z_STREAM_END && !keepPartial)
    return failMsg("ioutil.ReadAll error: the data is damaged or cut short");
  return out;
}

void unpredictRows(std::string& data, std::size_t rowLen) {
  if (rowLen == 0) return;
  for (std::size_t i = rowLen; i < data.size(); ++i) {
    data[i] =
        static_cast<char>(static_cast<unsigned char>(data[i]) + static_cast<unsigned char>(data[i - rowLen]));
  }
}

}  // namespace tessary::pagegraft
