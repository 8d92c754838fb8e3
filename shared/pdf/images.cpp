#include "shared/pdf/images.h"

#include <jpeglib.h>
#include <png.h>
#include <stdio.h>  // jpeglib.h needs FILE

#include <csetjmp>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "shared/pdf/zlib.h"

namespace tessary::pdf {
namespace {

Status checkSize(long long w, long long h) {
  if (w <= 0 || h <= 0) return failMsg("The picture has no pixels.");
  if (w > kMaxImageSide || h > kMaxImageSide || w * h > kMaxImagePixels) {
    return failMsg(fmt::format("The picture is too large ({} x {} pixels).", w, h));
  }
  return ok();
}

// ---- JPEG: only the header is read; the file's bytes go into the PDF unchanged.

struct JpegErr {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void jpegErrorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegErr*>(cinfo->err)->jump, 1); }

void jpegQuiet(j_common_ptr, int) {}

struct JpegHeader {
  int w = 0, h = 0, comps = 0;
  bool adobe = false;
};

// Kept free of C++ objects with destructors: a longjmp out of libjpeg skips them.
bool readJpegHeader(const unsigned char* p, std::size_t n, JpegHeader* out) {
  jpeg_decompress_struct cinfo;
  JpegErr err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegErrorExit;
  err.mgr.emit_message = jpegQuiet;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, p, static_cast<unsigned long>(n));
  jpeg_read_header(&cinfo, TRUE);
  out->w = static_cast<int>(cinfo.image_width);
  out->h = static_cast<int>(cinfo.image_height);
  out->comps = cinfo.num_components;
  out->adobe = cinfo.saw_Adobe_marker != 0;
  jpeg_destroy_decompress(&cinfo);
  return true;
}

Result<ImageData> loadJpeg(std::string_view bytes) {
  JpegHeader hd;
  if (bytes.size() < 4 ||
      !readJpegHeader(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &hd)) {
    return failMsg("The picture is not a readable JPEG.");
  }
  if (auto s = checkSize(hd.w, hd.h); !s) return std::unexpected(s.error());
  ImageData img;
  img.width = hd.w;
  img.height = hd.h;
  switch (hd.comps) {
    case 1:
      img.colorSpace = "/DeviceGray";
      break;
    case 3:
      img.colorSpace = "/DeviceRGB";
      break;
    case 4:
      img.colorSpace = "/DeviceCMYK";
      // Adobe's CMYK JPEGs store the inks inverted.
      if (hd.adobe) img.extra = "/Decode [1 0 1 0 1 0 1 0]";
      break;
    default:
      return failMsg("The JPEG picture has an unsupported colour layout.");
  }
  img.filter = "/DCTDecode";
  img.data.assign(bytes);
  return img;
}

// ---- PNG: decoded with libpng to 8-bit samples, the alpha channel split off.

Result<ImageData> loadPng(std::string_view bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    png_image_free(&image);
    return failMsg("The picture is not a readable PNG.");
  }
  if (auto s = checkSize(image.width, image.height); !s) {
    png_image_free(&image);
    return std::unexpected(s.error());
  }
  bool color = (image.format & PNG_FORMAT_FLAG_COLOR) != 0;
  bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  image.format =
      color ? (alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB) : (alpha ? PNG_FORMAT_GA : PNG_FORMAT_GRAY);
  std::vector<unsigned char> px(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) {
    png_image_free(&image);
    return failMsg("The PNG picture is damaged.");
  }
  ImageData img;
  img.width = static_cast<int>(image.width);
  img.height = static_cast<int>(image.height);
  img.colorSpace = color ? "/DeviceRGB" : "/DeviceGray";
  img.filter = "/FlateDecode";
  std::size_t comps = color ? 3 : 1;
  std::size_t count = static_cast<std::size_t>(img.width) * img.height;
  if (!alpha) {
    img.data = zlibCompress(std::string_view(reinterpret_cast<const char*>(px.data()), px.size()));
    return img;
  }
  std::string colour(count * comps, '\0'), mask(count, '\0');
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char* p = &px[i * (comps + 1)];
    std::memcpy(&colour[i * comps], p, comps);
    mask[i] = static_cast<char>(p[comps]);
  }
  img.data = zlibCompress(colour);
  img.alpha = zlibCompress(mask);
  return img;
}

// ---- GIF: the first picture of the file, its palette kept as an indexed colour space.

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

Result<ImageData> loadGif(std::string_view bytes) {
  auto bad = [] { return failMsg("The picture is not a readable GIF."); };
  GifIn in{bytes};
  if (!in.has(13) || (bytes.substr(0, 6) != "GIF87a" && bytes.substr(0, 6) != "GIF89a")) return bad();
  in.pos = 6;
  in.u16();
  in.u16();
  int flags = in.u8();
  in.u8();
  in.u8();
  std::string palette;
  if (flags & 0x80) {
    std::size_t n = 3u << ((flags & 7) + 1);
    if (!in.has(n)) return bad();
    palette.assign(bytes.substr(in.pos, n));
    in.pos += n;
  }
  int transparent = -1;
  for (;;) {
    if (!in.has(1)) return bad();
    int tag = in.u8();
    if (tag == 0x21) {
      if (!in.has(1)) return bad();
      int label = in.u8();
      if (label == 0xF9 && in.has(6) && in.b[in.pos] == 4) {
        int pf = static_cast<unsigned char>(in.b[in.pos + 1]);
        if (pf & 1) transparent = static_cast<unsigned char>(in.b[in.pos + 4]);
      }
      if (!gifBlocks(in, nullptr)) return bad();
      continue;
    }
    if (tag != 0x2C) return bad();
    if (!in.has(10)) return bad();
    in.u16();
    in.u16();
    int w = in.u16(), h = in.u16(), lf = in.u8();
    if (auto s = checkSize(w, h); !s) return std::unexpected(s.error());
    if (lf & 0x80) {
      std::size_t n = 3u << ((lf & 7) + 1);
      if (!in.has(n)) return bad();
      palette.assign(bytes.substr(in.pos, n));
      in.pos += n;
    }
    if (palette.empty() || !in.has(1)) return bad();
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
    int colours = static_cast<int>(palette.size() / 3);
    for (char& c : px) {
      if (static_cast<unsigned char>(c) >= colours) c = 0;
    }
    ImageData img;
    img.width = w;
    img.height = h;
    std::string hex;
    for (unsigned char c : palette) hex += fmt::format("{:02X}", c);
    img.colorSpace = fmt::format("[/Indexed /DeviceRGB {} <{}>]", colours - 1, hex);
    img.filter = "/FlateDecode";
    if (transparent >= 0 && transparent < colours) {
      img.extra = fmt::format("/Mask [{} {}]", transparent, transparent);
    }
    img.data = zlibCompress(px);
    return img;
  }
}

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return u;
}

}  // namespace

Result<ImageData> loadImage(std::string_view bytes, std::string_view type) {
  std::string t = upper(type);
  if (t.empty()) {
    if (bytes.starts_with("\xFF\xD8")) {
      t = "JPG";
    } else if (bytes.starts_with("\x89PNG")) {
      t = "PNG";
    } else if (bytes.starts_with("GIF8")) {
      t = "GIF";
    } else {
      return failMsg("The picture's type is not JPEG, PNG or GIF.");
    }
  }
  if (t == "JPG" || t == "JPEG") return loadJpeg(bytes);
  if (t == "PNG") return loadPng(bytes);
  if (t == "GIF") return loadGif(bytes);
  return failMsg(fmt::format("Unsupported picture type \"{}\".", std::string(type)));
}

}  // namespace tessary::pdf
