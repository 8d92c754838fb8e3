/*
 * Encodes small pictures in memory and runs command-line PDF tools on PDF bytes. The picture
 * makers compute their pixels from the coordinates, so equal arguments give the same picture. The
 * tool helpers all go through runOn, which puts the bytes in a temporary file, runs the command
 * and returns its exit code and joined output. qpdfRewrite also names a second temporary file for
 * the tool to write, reads it back and removes it.
 */
#include "shared/pdf/testsupport.h"

#include <jpeglib.h>
#include <png.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "shared/platform/process.h"

namespace tessary::pdf::testing {

std::string makePng(int w, int h, bool alpha) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(w);
  img.height = static_cast<png_uint_32>(h);
  img.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  int comps = alpha ? 4 : 3;
  std::vector<unsigned char> px(static_cast<std::size_t>(w * h * comps));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      unsigned char* p = &px[static_cast<std::size_t>((y * w + x) * comps)];
      // Red grows downwards and green to the right: with h = 4 the rows get red 0, 63, 127 and
      // 191.
      p[0] = static_cast<unsigned char>(y * 255 / h);
      p[1] = static_cast<unsigned char>(x * 255 / w);
      p[2] = 128;
      if (alpha) p[3] = x < w / 2 ? 0 : 255;
    }
  }
  png_alloc_size_t size = 0;
  // With no buffer this call only measures; the next one writes into a string of that size.
  png_image_write_to_memory(&img, nullptr, &size, 0, px.data(), 0, nullptr);
  std::string out(size, '\0');
  png_image_write_to_memory(&img, out.data(), &size, 0, px.data(), 0, nullptr);
  out.resize(size);
  return out;
}

std::string makeJpeg(int w, int h) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  // libjpeg's standard handler ends the process on a fatal error, so the calls below have no
  // failure path.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  // With a null buffer the library allocates one itself and may replace it as the data grows; it
  // belongs to the caller, hence the free at the end.
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 85, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(static_cast<std::size_t>(w * 3));
  while (c.next_scanline < c.image_height) {
    // Smooth shading with some fine texture, which compresses about as well as a photo.
    unsigned y = c.next_scanline;
    for (int x = 0; x < w; ++x) {
      // tex is at most 22 and the shading at most 199, so a sample reaches 221 at most and never
      // wraps round in its byte.
      unsigned ux = static_cast<unsigned>(x), tex = ((ux * 7919u) ^ (y * 104729u)) % 23u;
      row[static_cast<std::size_t>(x * 3)] =
          static_cast<unsigned char>(ux * 200u / static_cast<unsigned>(w) + tex);
      row[static_cast<std::size_t>(x * 3 + 1)] =
          static_cast<unsigned char>(y * 200u / static_cast<unsigned>(h) + tex);
      row[static_cast<std::size_t>(x * 3 + 2)] = static_cast<unsigned char>(((ux + y) & 127u) + tex);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  // buf and size describe the whole picture only after this call, so the copy into the string must
  // come later.
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string out(reinterpret_cast<char*>(buf), size);
  std::free(buf);
  return out;
}

std::string makeGif(int w, int h, bool transparent) {
  std::string g = "GIF89a";
  // GIF numbers have the low byte first: 300 becomes 44, 1.
  auto u16 = [&](int v) {
    g += static_cast<char>(v & 255);
    g += static_cast<char>(v >> 8);
  };
  u16(w);
  u16(h);
  g += static_cast<char>(0x81);  // global palette of 4 colours
  g += '\0';
  g += '\0';
  const unsigned char pal[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  g.append(reinterpret_cast<const char*>(pal), 12);
  if (transparent) {
    g += "\x21\xF9\x04\x01";
    // The length is given because a plain literal would end at its first zero byte.
    g += std::string("\0\0\x03\0", 4);
  }
  g += ',';
  u16(0);
  u16(0);
  u16(w);
  u16(h);
  g += '\0';
  // Codes of 3 bits (minimum size 2): each pixel code followed by a clear code keeps the
  // table from growing, which is valid LZW for any decoder.
  std::string data;
  uint32_t acc = 0;
  int bits = 0;
  // Packs codes from the low bit up: 4, 1, 4 make 4 + 8 + 256 = 0x10C, so byte 0x0C goes out and
  // one bit waits in acc.
  auto put = [&](int code) {
    acc |= static_cast<uint32_t>(code) << bits;
    bits += 3;
    while (bits >= 8) {
      data += static_cast<char>(acc & 255);
      acc >>= 8;
      bits -= 8;
    }
  };
  put(4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      put((x / 4 + y / 4) % 4);
      put(4);
    }
  }
  // With minimum size 2 the clear code is 4 and the end code is 5.
  put(5);
  if (bits > 0) data += static_cast<char>(acc & 255);
  g += '\x02';
  // GIF data comes in blocks of at most 255 bytes, each after its length: 600 bytes go out as 255,
  // 255 and 90. The zero byte after the loop ends the list.
  for (std::size_t i = 0; i < data.size(); i += 255) {
    std::size_t n = std::min<std::size_t>(255, data.size() - i);
    g += static_cast<char>(n);
    g += data.substr(i, n);
  }
  g += '\0';
  g += ';';
  return g;
}

ToolRun runOn(std::string_view pdf, std::vector<std::string> before, std::vector<std::string> after) {
  std::string path = (std::filesystem::temp_directory_path() / ("tessary-pdf-" + std::to_string(::getpid()) +
                                                                "-" + std::to_string(std::rand()) + ".pdf"))
                         .string();
  {
    // The inner scope closes the file, so that all bytes are on disk before the tool opens it.
    std::ofstream f(path, std::ios::binary);
    f.write(pdf.data(), static_cast<std::streamsize>(pdf.size()));
  }
  before.push_back(path);
  for (auto& a : after) before.push_back(a);
  ToolRun r;
  auto res = platform::run(before);
  // Removed before the result is looked at, so that a failed start leaves no file behind either.
  std::filesystem::remove(path);
  if (!res) {
    // exitCode stays -1 here, which keeps a tool that could not be run from passing as a success.
    r.out = res.error().message();
    return r;
  }
  r.exitCode = res->exitCode;
  r.out = res->out + res->err;
  return r;
}

bool qpdfClean(std::string_view pdf, std::string* report) {
  auto r = runOn(pdf, {"qpdf", "--check"});
  if (report) *report = r.out;
  // The exit code alone does not decide: the tool's success sentence must be in the output too.
  return r.exitCode == 0 && r.out.find("No syntax or stream encoding errors found") != std::string::npos;
}

std::string qpdfRewrite(std::string_view pdf, const std::vector<std::string>& options) {
  std::string out =
      (std::filesystem::temp_directory_path() /
       ("tessary-pdf-out-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand()) + ".pdf"))
          .string();
  std::vector<std::string> before = {"qpdf"};
  before.insert(before.end(), options.begin(), options.end());
  // The run's own result is dropped; if no output file appears, the read below gives an empty
  // string.
  runOn(pdf, before, {out});
  std::ifstream f(out, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::filesystem::remove(out);
  return bytes;
}

std::string pdftotext(std::string_view pdf) { return runOn(pdf, {"pdftotext", "-layout"}, {"-"}).out; }

std::string pdfWords(std::string_view pdf, int page) {
  std::vector<std::string> args{"pdftotext", "-layout"};
  if (page > 0) args.insert(args.end(), {"-f", std::to_string(page), "-l", std::to_string(page)});
  std::string out;
  for (char c : runOn(pdf, args, {"-"}).out) {
    if (c == '\n' || c == '\f') c = ' ';
    // Looks at the last character kept, so "a\n\n b" becomes "a b"; a single blank at either end
    // stays.
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

int countOf(const std::string& hay, const std::string& needle) {
  int n = 0;
  // Stepping by one character counts overlapping matches: "aa" occurs twice in "aaa".
  for (std::size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

}  // namespace tessary::pdf::testing
