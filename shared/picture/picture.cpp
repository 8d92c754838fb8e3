#include "shared/picture/picture.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

#include "shared/picture/gif.h"
#include "shared/sniff/sniff.h"

namespace tessary::picture {
namespace {

Result<Image> decodePNG(std::string_view bytes, int64_t maxPixels) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) {
    return failMsg(std::string("the picture could not be read: ") + img.message);
  }
  if (img.width == 0 || img.height == 0 ||
      static_cast<int64_t>(img.width) * static_cast<int64_t>(img.height) > maxPixels) {
    png_image_free(&img);
    return failMsg("the picture is too large");
  }
  img.format = PNG_FORMAT_RGBA;
  Image out{static_cast<int>(img.width), static_cast<int>(img.height), {}};
  out.rgba.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, out.rgba.data(), 0, nullptr)) {
    png_image_free(&img);
    return failMsg(std::string("the picture could not be read: ") + img.message);
  }
  return out;
}

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void jpegFail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }
void jpegQuiet(j_common_ptr, int) {}

Result<Image> decodeJPEG(std::string_view bytes, int64_t maxPixels) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegFail;
  err.mgr.emit_message = jpegQuiet;
  // Kept outside the jump's reach: only plain data lives across setjmp.
  Image* out = new Image();
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    delete out;
    return failMsg("the picture could not be read");
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&cinfo, TRUE);
  if (static_cast<int64_t>(cinfo.image_width) * cinfo.image_height > maxPixels ||
      cinfo.image_width == 0 || cinfo.image_height == 0) {
    jpeg_destroy_decompress(&cinfo);
    delete out;
    return failMsg("the picture is too large");
  }
  cinfo.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&cinfo);
  out->w = static_cast<int>(cinfo.output_width);
  out->h = static_cast<int>(cinfo.output_height);
  out->rgba.resize(static_cast<size_t>(out->w) * out->h * 4);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out->rgba.data() + static_cast<size_t>(cinfo.output_scanline) * out->w * 4;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  Image result = std::move(*out);
  delete out;
  return result;
}

Result<Image> decodeGIF(std::string_view bytes, int64_t maxPixels) {
  auto pic = decodeGif(bytes, [maxPixels](int64_t w, int64_t h) -> Status {
    if (w <= 0 || h <= 0 || w * h > maxPixels) return failMsg("the picture is too large");
    return ok();
  });
  if (!pic) return std::unexpected(pic.error());
  Image out{pic->w, pic->h, std::vector<uint8_t>(static_cast<size_t>(pic->w) * pic->h * 4)};
  for (size_t i = 0; i < pic->indices.size(); ++i) {
    auto idx = static_cast<unsigned char>(pic->indices[i]);
    uint8_t* q = out.rgba.data() + i * 4;
    std::memcpy(q, pic->palette.data() + static_cast<size_t>(idx) * 3, 3);
    q[3] = idx == pic->transparent ? 0 : 255;
  }
  return out;
}

struct JpegOut {
  unsigned char* buf = nullptr;
  unsigned long size = 0;
};

// Kept free of C++ objects with destructors: a longjmp out of libjpeg skips them.
bool compressJPEG(const Image& img, int quality, JpegOut* out) {
  jpeg_compress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegFail;
  err.mgr.emit_message = jpegQuiet;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &out->buf, &out->size);
  cinfo.image_width = static_cast<JDIMENSION>(img.w);
  cinfo.image_height = static_cast<JDIMENSION>(img.h);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_RGBA;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg takes rows as non-const pointers but only reads them.
    JSAMPROW row = const_cast<uint8_t*>(img.rgba.data()) + static_cast<size_t>(cinfo.next_scanline) * img.w * 4;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

Result<Image> decodeImage(std::string_view bytes, int64_t maxPixels, Kinds kinds) {
  auto type = sniff::imageType(bytes);
  if (type == "image/png") return decodePNG(bytes, maxPixels);
  if (type == "image/jpeg") return decodeJPEG(bytes, maxPixels);
  if (type == "image/gif" && kinds == Kinds::JpegPngGif) return decodeGIF(bytes, maxPixels);
  return failMsg("the picture is neither PNG nor JPEG");
}

Image scale(const Image& src, int w, int h) {
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  Image out{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
  for (int y = 0; y < h; ++y) {
    int y0 = static_cast<int>(static_cast<int64_t>(src.h) * y / h);
    int y1 = static_cast<int>(static_cast<int64_t>(src.h) * (y + 1) / h);
    if (y1 <= y0) y1 = y0 + 1;
    for (int x = 0; x < w; ++x) {
      int x0 = static_cast<int>(static_cast<int64_t>(src.w) * x / w);
      int x1 = static_cast<int>(static_cast<int64_t>(src.w) * (x + 1) / w);
      if (x1 <= x0) x1 = x0 + 1;
      uint64_t r = 0, g = 0, b = 0, a = 0, n = 0;
      for (int sy = y0; sy < y1 && sy < src.h; ++sy) {
        const uint8_t* p = src.rgba.data() + (static_cast<size_t>(sy) * src.w + x0) * 4;
        for (int sx = x0; sx < x1 && sx < src.w; ++sx, p += 4) {
          // 16-bit premultiplied colour.
          uint32_t a16 = p[3] * 257u;
          r += p[0] * 257u * a16 / 65535u;
          g += p[1] * 257u * a16 / 65535u;
          b += p[2] * 257u * a16 / 65535u;
          a += a16;
          ++n;
        }
      }
      uint8_t* q = out.rgba.data() + (static_cast<size_t>(y) * w + x) * 4;
      if (n == 0 || a == 0) {
        q[0] = q[1] = q[2] = q[3] = 0;
        continue;
      }
      uint64_t ma = a / n;
      // Back to straight 8-bit colour.
      q[0] = static_cast<uint8_t>(std::min<uint64_t>(255, (r / n) * 65535 / ma / 257));
      q[1] = static_cast<uint8_t>(std::min<uint64_t>(255, (g / n) * 65535 / ma / 257));
      q[2] = static_cast<uint8_t>(std::min<uint64_t>(255, (b / n) * 65535 / ma / 257));
      q[3] = static_cast<uint8_t>(ma / 257);
    }
  }
  return out;
}

Image whiteCanvas(int size) {
  return Image{size, size, std::vector<uint8_t>(static_cast<size_t>(size) * size * 4, 255)};
}

void drawOver(Image& dst, const Image& src, int x, int y) {
  for (int sy = 0; sy < src.h; ++sy) {
    int dy = y + sy;
    if (dy < 0 || dy >= dst.h) continue;
    for (int sx = 0; sx < src.w; ++sx) {
      int dx = x + sx;
      if (dx < 0 || dx >= dst.w) continue;
      const uint8_t* s = src.rgba.data() + (static_cast<size_t>(sy) * src.w + sx) * 4;
      uint8_t* d = dst.rgba.data() + (static_cast<size_t>(dy) * dst.w + dx) * 4;
      unsigned a = s[3];
      for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((s[c] * a + d[c] * (255 - a) + 127) / 255);
      d[3] = static_cast<uint8_t>(a + (d[3] * (255 - a) + 127) / 255);
    }
  }
}

Result<std::string> encodePNG(const Image& img) {
  png_image p;
  std::memset(&p, 0, sizeof p);
  p.version = PNG_IMAGE_VERSION;
  p.width = static_cast<png_uint_32>(img.w);
  p.height = static_cast<png_uint_32>(img.h);
  p.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&p, nullptr, &size, 0, img.rgba.data(), 0, nullptr)) {
    return failMsg(std::string("the picture could not be made: ") + p.message);
  }
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&p, out.data(), &size, 0, img.rgba.data(), 0, nullptr)) {
    return failMsg(std::string("the picture could not be made: ") + p.message);
  }
  out.resize(size);
  return out;
}

}  // namespace tessary::picture

namespace tessary::picture {

Result<std::string> encodeJPEG(const Image& img, int quality) {
  if (img.w <= 0 || img.h <= 0 || img.rgba.size() != static_cast<size_t>(img.w) * img.h * 4) {
    return failMsg("empty image");
  }
  JpegOut out;
  bool done = compressJPEG(img, quality, &out);
  std::string bytes;
  if (done) bytes.assign(reinterpret_cast<const char*>(out.buf), out.size);
  std::free(out.buf);
  if (!done) return failMsg("the picture could not be made");
  return bytes;
}

int exifOrientation(std::string_view b) {
  auto u8 = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(b[i])); };
  if (b.size() < 4 || u8(0) != 0xFF || u8(1) != 0xD8) return 1;
  std::size_t p = 2;
  while (p + 4 <= b.size() && u8(p) == 0xFF) {
    unsigned marker = u8(p + 1);
    std::size_t len = (u8(p + 2) << 8) | u8(p + 3);
    if (marker == 0xDA || len < 2 || p + 2 + len > b.size()) return 1;
    if (marker == 0xE1 && len >= 8 && b.substr(p + 4, 6) == std::string_view("Exif\0\0", 6)) {
      std::string_view t = b.substr(p + 10, len - 8);
      if (t.size() < 8) return 1;
      bool le = t[0] == 'I';
      auto rd = [&](std::size_t i, int n) -> unsigned {
        if (i + n > t.size()) return 0;
        unsigned v = 0;
        for (int k = 0; k < n; ++k) {
          unsigned c = static_cast<unsigned char>(t[i + (le ? n - 1 - k : k)]);
          v = (v << 8) | c;
        }
        return v;
      };
      std::size_t ifd = rd(4, 4);
      unsigned count = rd(ifd, 2);
      for (unsigned e = 0; e < count; ++e) {
        std::size_t at = ifd + 2 + 12 * static_cast<std::size_t>(e);
        if (at + 12 > t.size()) return 1;
        if (rd(at, 2) == 0x0112) {
          unsigned v = rd(at + 8, 2);
          return v >= 1 && v <= 8 ? static_cast<int>(v) : 1;
        }
      }
      return 1;
    }
    p += 2 + len;
  }
  return 1;
}

Image orient(const Image& img, int o) {
  if (o < 2 || o > 8) return img;
  const int w = img.w, h = img.h;
  const bool swap = o >= 5;
  Image out{swap ? h : w, swap ? w : h, std::vector<uint8_t>(img.rgba.size())};
  for (int y = 0; y < out.h; ++y) {
    for (int x = 0; x < out.w; ++x) {
      int sx = x, sy = y;
      switch (o) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y; sy = x; break;
        case 6: sx = y; sy = h - 1 - x; break;
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;
        case 8: sx = w - 1 - y; sy = x; break;
      }
      std::copy_n(&img.rgba[(static_cast<std::size_t>(sy) * w + sx) * 4], 4,
                  &out.rgba[(static_cast<std::size_t>(y) * out.w + x) * 4]);
    }
  }
  return out;
}

}  // namespace tessary::picture
