/*
 * Names the media type of some data from its leading bytes, trying fixed signatures in order and
 * taking the first that fits. contentType tries markup, then documents and text marks, then
 * pictures through imageType, then other containers, and last tells text from binary by looking
 * for control bytes. The yes/no questions at the end are asked of its answer. The names returned
 * are literals, so they stay valid after the data is gone.
 */
#include "shared/sniff/sniff.h"

#include <cstddef>

namespace tessary::sniff {
namespace {

// Bytes past this point have no say: a control byte at offset 600 leaves the answer as plain text.
constexpr size_t kSniffLen = 512;

bool ws(unsigned char c) { return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20; }

// The standard's pattern matching: pattern and mask of equal length; with skipWS, leading
// whitespace bytes of the data are passed over first.
bool match(std::string_view data, std::string_view pattern, std::string_view mask, bool skipWS = false) {
  size_t s = 0;
  if (skipWS) {
    while (s < data.size() && ws(static_cast<unsigned char>(data[s]))) ++s;
  }
  if (data.size() - s < pattern.size()) return false;
  for (size_t p = 0; p < pattern.size(); ++p) {
    // Only the data byte is masked, so a pattern must hold zero bits wherever its mask does, or it
    // can never match.
    if ((static_cast<unsigned char>(data[s + p]) & static_cast<unsigned char>(mask[p])) !=
        static_cast<unsigned char>(pattern[p]))
      return false;
  }
  return true;
}

bool exact(std::string_view data, std::string_view pattern) {
  // Data shorter than the pattern gives a shorter piece, which compares unequal, so no length test
  // is needed.
  return data.substr(0, pattern.size()) == pattern;
}

// An HTML tag name: "<NAME" (letters compared without case) followed by a blank or ">".
bool htmlTag(std::string_view data, std::string_view upperName) {
  size_t s = 0;
  while (s < data.size() && ws(static_cast<unsigned char>(data[s]))) ++s;
  data.remove_prefix(s);
  if (data.size() < upperName.size() + 2 || data[0] != '<') return false;
  for (size_t i = 0; i < upperName.size(); ++i) {
    char c = data[i + 1];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != upperName[i]) return false;
  }
  // The end byte keeps short names from matching longer ones: "<BR>" isn't taken for "B", because
  // an R follows.
  char end = data[upperName.size() + 1];
  return end == ' ' || end == '>';
}

bool binaryByte(unsigned char c) {
  // Tab, line feed, form feed, carriage return and escape (0x1B) are left out and count as text.
  return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F);
}

using namespace std::string_view_literals;

}  // namespace

std::string_view imageType(std::string_view d) {
  // The sv suffix keeps the zero bytes; a plain literal would end at the first one, leaving an
  // empty pattern that matches everything.
  if (exact(d, "\x00\x00\x01\x00"sv)) return "image/x-icon";
  if (exact(d, "\x00\x00\x02\x00"sv)) return "image/x-icon";
  if (exact(d, "BM")) return "image/bmp";
  if (exact(d, "GIF87a") || exact(d, "GIF89a")) return "image/gif";
  // Bytes 4 to 7 vary from file to file and are passed over.
  if (d.size() >= 14 && exact(d, "RIFF") && d.substr(8, 6) == "WEBPVP") return "image/webp";
  if (exact(d, "\x89PNG\r\n\x1A\n"sv)) return "image/png";
  if (exact(d, "\xFF\xD8\xFF"sv)) return "image/jpeg";
  return "";
}

std::string_view contentType(std::string_view data) {
  std::string_view d = data.substr(0, kSniffLen);
  static constexpr std::string_view kTags[] = {
      "!DOCTYPE HTML", "HTML", "HEAD",  "SCRIPT", "IFRAME", "H1",   "DIV", "FONT",
      "TABLE",         "A",    "STYLE", "TITLE",  "B",      "BODY", "BR",  "P"};
  for (auto tag : kTags) {
    if (htmlTag(d, tag)) return "text/html; charset=utf-8";
  }
  if (htmlTag(d, "!--")) return "text/html; charset=utf-8";
  if (match(d, "<?xml", "\xFF\xFF\xFF\xFF\xFF", true)) return "text/xml; charset=utf-8";
  if (exact(d, "%PDF-")) return "application/pdf";
  if (exact(d, "%!PS-Adobe-")) return "application/postscript";
  if (exact(d, "\xFE\xFF"sv) || exact(d, "\xFF\xFE"sv)) return "text/plain; charset=utf-16";
  if (exact(d, "\xEF\xBB\xBF"sv)) return "text/plain; charset=utf-8";
  if (auto img = imageType(d); !img.empty()) return img;
  if (exact(d, "OggS\x00"sv)) return "application/ogg";
  if (d.size() >= 12 && exact(d, "RIFF") && d.substr(8, 4) == "WAVE") return "audio/wave";
  if (exact(d, "\x1A\x45\xDF\xA3"sv)) return "video/webm";
  if (exact(d, "\x1F\x8B\x08"sv)) return "application/x-gzip";
  if (exact(d, "PK\x03\x04"sv)) return "application/zip";
  if (exact(d, "Rar!\x1A\x07\x00"sv)) return "application/x-rar-compressed";
  // Reached only when no signature fits. Empty data has no byte to object to and comes out as
  // plain text.
  for (unsigned char c : d) {
    if (binaryByte(c)) return "application/octet-stream";
  }
  return "text/plain; charset=utf-8";
}

bool isMarkup(std::string_view data) {
  auto t = contentType(data);
  return t.starts_with("text/html") || t.starts_with("text/xml");
}

bool isJpegOrPng(std::string_view data) {
  auto t = contentType(data);
  return t == "image/jpeg" || t == "image/png";
}

// The signature must stand at the very first byte, so a PDF after a blank line is not one here,
// though stampPDF accepts it.
bool isPdf(std::string_view data) { return contentType(data) == "application/pdf"; }

}  // namespace tessary::sniff
