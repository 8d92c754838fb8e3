/*
 * Unpacks PDF stream data in two independent steps: inflateZlib undoes the compression, and
 * unpredictPng undoes the PNG row prediction used in cross-reference streams. Both report bad
 * input as a failed Result. The inflate budget belongs to the caller and shrinks with each call,
 * so one limit can span many streams.
 */
#include "pagegraft/filters.h"

#include <zlib.h>

#include <cstdlib>

#include <fmt/format.h>

namespace tessary::pagegraft {

Result<std::string> inflateZlib(std::string_view in, bool keepPartial, std::size_t& budget) {
  if (in.size() < 2) return failMsg("zlib.NewReader error: the data is too short");
  auto cmf = static_cast<unsigned char>(in[0]), flg = static_cast<unsigned char>(in[1]);
  // The low four bits must be 8 (deflate) and the two bytes, read as one number, a multiple of 31:
  // 0x78 0x9C gives 30876 = 31 * 996.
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
    // Checked before the append, so out never grows past the budget, however small the input that
    // expands.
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
  // Damaged data and input that ends early both arrive here; with keepPartial, the bytes unpacked
  // so far are returned as a success.
  if (rc != Z_STREAM_END && !keepPartial)
    return failMsg("ioutil.ReadAll error: the data is damaged or cut short");
  return out;
}

Result<std::string> unpredictPng(std::string_view data, std::size_t columns) {
  // A row is one filter byte plus its columns: with 4 columns, 10 bytes are two rows and give 8
  // bytes.
  std::size_t rowLen = columns + 1;
  if (columns == 0 || data.size() % rowLen != 0)
    return failMsg("io.ReadFull error: the last row of the cross-reference stream is cut short");
  std::string out;
  out.reserve(data.size() / rowLen * columns);
  std::size_t rowStart = 0;  // where the row above starts in out
  for (std::size_t at = 0; at < data.size(); at += rowLen) {
    auto filter = static_cast<unsigned char>(data[at]);
    std::size_t start = out.size();
    bool first = at == 0;
    for (std::size_t c = 0; c < columns; ++c) {
      int x = static_cast<unsigned char>(data[at + 1 + c]);
      // Neighbours come from out, not data, because prediction works on decoded bytes; those
      // outside the table count as 0.
      int left = c > 0 ? static_cast<unsigned char>(out[start + c - 1]) : 0;
      int up = first ? 0 : static_cast<unsigned char>(out[rowStart + c]);
      int upLeft = first || c == 0 ? 0 : static_cast<unsigned char>(out[rowStart + c - 1]);
      int pred = 0;
      switch (filter) {
        case 0:
          break;
        case 1:
          pred = left;
          break;
        case 2:
          pred = up;
          break;
        case 3:
          pred = (left + up) / 2;
          break;
        case 4: {
          int p = left + up - upLeft, pa = std::abs(p - left), pb = std::abs(p - up),
              pc = std::abs(p - upLeft);
          // Ties go to left, then up. With left 10, up 20, upLeft 12, p is 18 and the distances 8,
          // 2, 6, so up is taken.
          pred = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
          break;
        }
        default:
          return failMsg(fmt::format("Unknown PNG row filter {} in a cross-reference stream", filter));
      }
      out += static_cast<char>((x + pred) & 255);
    }
    rowStart = start;
  }
  return out;
}

}  // namespace tessary::pagegraft
