/*
 * Maps a path to its extension and an extension to a content type through a fixed table scanned in
 * order.
 */
#include "shared/web/mimetypes.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace tessary::web {

namespace {

struct TypeRow {
  std::string_view ext, type;
};

// Extensions here must be lower case with their dot, because the lookup lowers only its argument.
constexpr TypeRow kTypes[] = {
    {".html", "text/html; charset=utf-8"},
    {".htm", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".webmanifest", "application/manifest+json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".ico", "image/x-icon"},
    {".webp", "image/webp"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".wasm", "application/wasm"},
    {".pdf", "application/pdf"},
    {".txt", "text/plain; charset=utf-8"},
    {".xml", "text/xml; charset=utf-8"},
    {".csv", "text/csv; charset=utf-8"},
    {".map", "application/json"},
    {".avif", "image/avif"},
    {".zip", "application/zip"},
    {".gz", "application/gzip"},
    {".traineddata", "application/octet-stream"},
};

}  // namespace

// Cutting to the last segment first keeps a dot in a directory name out: "/v1.2/readme" gives "",
// while "a.tar.gz" gives ".gz". The result points into path, so it is valid only as long as path's
// characters are.
std::string_view extensionOf(std::string_view path) {
  size_t slash = path.rfind('/');
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = base.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : base.substr(dot);
}

std::string_view typeForExtension(std::string_view ext) {
  std::string lower(ext);
  // Taking unsigned char matters: tolower is undefined for negative values other than EOF, which
  // bytes above 127 could become.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const TypeRow& row : kTypes)
    if (row.ext == lower) return row.type;
  return {};
}

}  // namespace tessary::web
