#pragma once
// Test pictures: PNG and JPEG headers of a given pixel size, all the logo routes read of a picture.

#include <string>

namespace tessary::company::testing {

inline std::string png(int w, int h) {
  std::string b("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (int v : {w, h})
    for (int s = 24; s >= 0; s -= 8) b += char((v >> s) & 0xff);
  return b + std::string("\x08\x06\0\0\0", 5);
}

inline std::string jpeg(int w, int h) {
  std::string b("\xff\xd8\xff\xe0\x00\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0\xff\xc0\x00\x11\x08", 25);
  b += char(h >> 8), b += char(h & 0xff), b += char(w >> 8), b += char(w & 0xff);
  return b + std::string(10, '\0') + "\xff\xd9";
}

}  // namespace tessary::company::testing
