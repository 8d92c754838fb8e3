/*
 * Turns the bytes of a picture into an ImageData ready to be written as a PDF image object.
 * loadImage picks the loader, either from the given type or from the leading bytes. Each loader
 * puts the claimed width and height through checkSize and reports bad input as a failed Result.
 * JPEG bytes are copied as they are, while the other two kinds are compressed again with
 * zlibCompress.
 */
#include "shared/pdf/images.h"

#include <jpeglib.h>
#include <png.h>
#include <stdio.h>  // jpeglib.h needs FILE

#include <csetjmp>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "shared/pdf/zlib.h"
#include "shared/picture/gif.h"

namespace tessary::pdf {
namespace {

Status checkSize(long long w, long long h) {
  if (w <= 0 || h <= 0) return failMsg("The picture has no pixels.");
  // The side checks come first, so the product is at most 20000 x 20000 and can't overflow. 20000
  // x 2000 is exactly 40,000,000 pixels and passes; 20000 x 2001 is refused.
  if (w > kMaxImageSide || h > kMaxImageSide || w * h > kMaxImagePixels) {
    return failMsg(fmt::format("The picture is too large ({} x {} pixels).", w, h));
  }
  return ok();
}

// ---- JPEG: only the header is read; the file's bytes go into the PDF unchanged.

struct JpegErr {
  // Must stay the first member: jpegErrorExit casts libjpeg's pointer to it back to the whole
  // JpegErr.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// libjpeg requires error_exit not to return, and its default handler ends the process, so control
// jumps back into readJpegHeader.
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
  // Gives 0 on the first pass and 1 when jpegErrorExit jumps back, so every libjpeg call that can
  // fail has to come after this line.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, p, static_cast<unsigned long>(n));
  // TRUE makes a file with tables but no picture an error, so the fields read below are set once
  // this returns.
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
    // Two components, for instance, end here, since no colour space above fits them.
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
  // libpng's simplified API needs a zeroed structure with the version set before reading begins.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    png_image_free(&image);
    return failMsg("The picture is not a readable PNG.");
  }
  // Only the header has been parsed so far, so an oversized claim is refused before px is
  // allocated.
  if (auto s = checkSize(image.width, image.height); !s) {
    png_image_free(&image);
    return std::unexpected(s.error());
  }
  bool color = (image.format & PNG_FORMAT_FLAG_COLOR) != 0;
  bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  // Setting the format asks libpng to convert, so palette and 16-bit pictures arrive in one of
  // these four plain layouts.
  image.format =
      color ? (alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB) : (alpha ? PNG_FORMAT_GA : PNG_FORMAT_GRAY);
  std::vector<unsigned char> px(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means tightly packed rows, which the split below relies on. No background
  // colour is passed because the chosen format keeps any alpha channel.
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
    // With RGBA, pixel 2 starts at px[8]: bytes 8 to 10 go to colour[6] to colour[8], and byte 11
    // goes to mask[2].
    const unsigned char* p = &px[i * (comps + 1)];
    std::memcpy(&colour[i * comps], p, comps);
    mask[i] = static_cast<char>(p[comps]);
  }
  img.data = zlibCompress(colour);
  img.alpha = zlibCompress(mask);
  return img;
}

// ---- GIF: the first picture of the file, its palette kept as an indexed colour space.

Result<ImageData> loadGif(std::string_view bytes) {
  // Handing checkSize to the decoder puts a GIF under the same limits as the other kinds.
  auto pic = picture::decodeGif(bytes, [](int64_t w, int64_t h) { return checkSize(w, h); });
  if (!pic) return std::unexpected(pic.error());
  int colours = static_cast<int>(pic->palette.size() / 3);
  ImageData img;
  img.width = pic->w;
  img.height = pic->h;
  std::string hex;
  for (unsigned char c : pic->palette) hex += fmt::format("{:02X}", c);
  // /Indexed takes the highest index, not the number of colours: a palette of 4 gives 3 and 24 hex
  // digits.
  img.colorSpace = fmt::format("[/Indexed /DeviceRGB {} <{}>]", colours - 1, hex);
  img.filter = "/FlateDecode";
  // A negative index means no transparent colour. /Mask takes a range, so the same index twice
  // hides just that one entry.
  if (pic->transparent >= 0) img.extra = fmt::format("/Mask [{} {}]", pic->transparent, pic->transparent);
  img.data = zlibCompress(pic->indices);
  return img;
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
  // The bytes are sniffed only when no type is given. A wrong type is not corrected; its loader
  // fails on the bytes instead.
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
