#include "shared/picture/gif.h"

#include <cstring>
#include <vector>

namespace tessary::picture {
namespace {

// ---- GIF: the first picture of the file.

struct GifIn {
  std::string_view b;
  std::size_t pos = 0;
  bool has(std::size_t n) const { return pos + n <= b.size(); }
  int u8() { return static_cast<unsigned char>(b[pos++]); }
  int u16() {
    int v = u8();
    return v | (u8() << 8);
  }
};

// The bytes of a run of data sub-blocks, up to the empty block.
bool gifBlocks(GifIn& in, std::string* out) {
  for (;;) {
    if (!in.has(1)) return false;
    int n = in.u8();
    if (n == 0) return true;
    if (!in.has(static_cast<std::size_t>(n))) return false;
    if (out) out->append(in.b.substr(in.pos, static_cast<std::size_t>(n)));
    in.pos += static_cast<std::size_t>(n);
  }
}

// Variable-width LZW as GIF uses it; fills exactly `want` pixels or fails.
bool gifLzw(std::string_view data, int minSize, std::size_t want, std::string* out) {
  if (minSize < 2 || minSize > 8) return false;
  const int clear = 1 << minSize, end = clear + 1;
  std::vector<uint16_t> prefix(4096);
  std::vector<uint8_t> suffix(4096), stack(4097);
  int size = minSize + 1, next = clear + 2, prev = -1;
  uint8_t first = 0;
  uint32_t acc = 0;
  int bits = 0;
  std::size_t pos = 0;
  out->clear();
  out->reserve(want);
  for (int k = 0; k < clear; ++k) suffix[static_cast<std::size_t>(k)] = static_cast<uint8_t>(k);
  while (out->size() < want) {
    while (bits < size) {
      if (pos >= data.size()) return false;
      acc |= static_cast<uint32_t>(static_cast<unsigned char>(data[pos++])) << bits;
      bits += 8;
    }
    int code = static_cast<int>(acc & ((1u << size) - 1));
    acc >>= size;
    bits -= size;
    if (code == clear) {
      size = minSize + 1;
      next = clear + 2;
      prev = -1;
      continue;
    }
    if (code == end) break;
    int c = code;
    std::size_t sp = 0;
    if (prev < 0) {
      if (code >= clear) return false;
      out->push_back(static_cast<char>(code));
      first = static_cast<uint8_t>(code);
      prev = code;
      continue;
    }
    if (code > next || (code == next && next >= 4096)) return false;
    if (code == next) {
      stack[sp++] = first;
      c = prev;
    }
    while (c >= clear) {
      if (sp >= 4096) return false;
      stack[sp++] = suffix[static_cast<std::size_t>(c)];
      c = prefix[static_cast<std::size_t>(c)];
    }
    stack[sp++] = static_cast<uint8_t>(c);
    first = static_cast<uint8_t>(c);
    while (sp > 0 && out->size() < want) out->push_back(static_cast<char>(stack[--sp]));
    if (next < 4096) {
      prefix[static_cast<std::size_t>(next)] = static_cast<uint16_t>(prev);
      suffix[static_cast<std::size_t>(next)] = first;
      ++next;
      if (next == (1 << size) && size < 12) ++size;
    }
    prev = code;
  }
  return out->size() == want;
}

}  // namespace

Result<GifPicture> decodeGif(std::string_view bytes, const std::function<Status(int64_t w, int64_t h)>& fits) {
  auto bad = [] { return failMsg("The picture is not a readable GIF."); };
  GifIn in{bytes};
  if (!in.has(13) || (bytes.substr(0, 6) != "GIF87a" && bytes.substr(0, 6) != "GIF89a")) return bad();
  in.pos = 6;
  in.u16();
  in.u16();
  int flags = in.u8();
  in.u8();
  in.u8();
  GifPicture pic;
  if (flags & 0x80) {
    std::size_t n = 3u << ((flags & 7) + 1);
    if (!in.has(n)) return bad();
    pic.palette.assign(bytes.substr(in.pos, n));
    in.pos += n;
  }
  for (;;) {
    if (!in.has(1)) return bad();
    int tag = in.u8();
    if (tag == 0x21) {
      if (!in.has(1)) return bad();
      int label = in.u8();
      if (label == 0xF9 && in.has(6) && in.b[in.pos] == 4) {
        int pf = static_cast<unsigned char>(in.b[in.pos + 1]);
        if (pf & 1) pic.transparent = static_cast<unsigned char>(in.b[in.pos + 4]);
      }
      if (!gifBlocks(in, nullptr)) return bad();
      continue;
    }
    if (tag != 0x2C) return bad();
    if (!in.has(10)) return bad();
    in.u16();
    in.u16();
    int w = in.u16(), h = in.u16(), lf = in.u8();
    if (auto s = fits(w, h); !s) return std::unexpected(s.error());
    if (lf & 0x80) {
      std::size_t n = 3u << ((lf & 7) + 1);
      if (!in.has(n)) return bad();
      pic.palette.assign(bytes.substr(in.pos, n));
      in.pos += n;
    }
    if (pic.palette.empty() || !in.has(1)) return bad();
    int minSize = in.u8();
    std::string lzw, px;
    if (!gifBlocks(in, &lzw)) return bad();
    std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    if (!gifLzw(lzw, minSize, count, &px)) return bad();
    if (lf & 0x40) {
      // Interlaced rows come in four passes.
      std::string rows(px.size(), '\0');
      std::size_t src = 0;
      const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      for (int p = 0; p < 4; ++p) {
        for (int y = start[p]; y < h; y += step[p]) {
          std::memcpy(&rows[static_cast<std::size_t>(y) * w], &px[src], static_cast<std::size_t>(w));
          src += static_cast<std::size_t>(w);
        }
      }
      px.swap(rows);
    }
    int colours = static_cast<int>(pic.palette.size() / 3);
    for (char& c : px) {
      if (static_cast<unsigned char>(c) >= colours) c = 0;
    }
    if (pic.transparent >= colours) pic.transparent = -1;
    pic.w = w;
    pic.h = h;
    pic.indices = std::move(px);
    return pic;
  }
}

}  // namespace tessary::picture
