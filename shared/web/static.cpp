/*
 * Answers requests from bytes already in memory, either a sorted table of files or data a handler
 * has just made. fileServer turns the request path into a table entry, a redirect or a 404, then
 * settles If-None-Match before Range, and Range before gzip. Both ways of serving share
 * applyRange, which either narrows the body view or sends the 416 itself, so its status must be
 * looked at before anything more is written. FileSet builds the same kind of table at run time,
 * working out tag and gzip copy once per add rather than per request.
 */
#include "shared/web/static.h"

#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "shared/web/deflate.h"
#include "shared/web/gzip.h"
#include "shared/web/mimetypes.h"

namespace tessary::web {

namespace {

// A single "bytes=" range resolved against size; nullopt when unsatisfiable, {0,size} for "no range".
struct Range {
  int64_t start = 0, length = 0;
  // applyRange tests bad first, then whole; start and length describe a slice only when both are
  // false.
  bool whole = true;
  bool bad = false;
};

// Takes the whole text or nothing: "12x", an empty string, a negative number and one too large for
// int64_t all give nullopt.
std::optional<int64_t> toInt(std::string_view s) {
  int64_t v = 0;
  if (s.empty()) return std::nullopt;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v < 0) return std::nullopt;
  return v;
}

// With size 10, "bytes=7-99" has its end cut to 9 and gives start 7, length 3. A start at or past
// size, or an end before the start, is bad.
Range parseRange(std::string_view h, int64_t size) {
  Range r{0, size, true, false};
  if (!h.starts_with("bytes=")) return r;  // unknown units are ignored
  std::string_view ranges = h.substr(6);
  if (ranges.find(',') != std::string_view::npos) return r;  // several ranges: the whole file
  while (!ranges.empty() && ranges.front() == ' ') ranges.remove_prefix(1);
  while (!ranges.empty() && ranges.back() == ' ') ranges.remove_suffix(1);
  size_t dash = ranges.find('-');
  if (dash == std::string_view::npos) return {0, 0, false, true};
  std::string_view a = ranges.substr(0, dash), b = ranges.substr(dash + 1);
  if (a.empty()) {  // the last n bytes
    auto n = toInt(b);
    if (!n || *n == 0) return {0, 0, false, true};
    // A suffix longer than the file is cut to it: "bytes=-99" on 10 bytes gives start 0, length
    // 10, still answered as a 206.
    int64_t len = std::min(*n, size);
    return {size - len, len, false, false};
  }
  auto start = toInt(a);
  if (!start || *start >= size) return {0, 0, false, true};
  int64_t end = size - 1;
  if (!b.empty()) {
    auto e = toInt(b);
    if (!e || *e < *start) return {0, 0, false, true};
    end = std::min(*e, size - 1);
  }
  return {*start, end - *start + 1, false, false};
}

// Narrows body to the request's single byte range: 206 with Content-Range, 200 for the whole,
// or 416 already answered.
int applyRange(ResponseWriter& w, const Request& r, std::string_view rangeHeader, std::string_view& body) {
  // HEAD is let through so that it gets the status and length a GET with the same range would get.
  if (rangeHeader.empty() || (r.method != "GET" && r.method != "HEAD")) return 200;
  Headers& h = w.header();
  int64_t size = static_cast<int64_t>(body.size());
  Range rg = parseRange(rangeHeader, size);
  if (rg.bad) {
    h.set("Content-Range", "bytes */" + std::to_string(size));
    error(w, "invalid range: failed to overlap", 416);
    return 416;
  }
  if (rg.whole) return 200;
  // The last position is inclusive, hence the - 1: start 2 and length 3 of 10 bytes read "bytes
  // 2-4/10". The total is the full size, taken before body is cut.
  h.set("Content-Range", "bytes " + std::to_string(rg.start) + "-" + std::to_string(rg.start + rg.length - 1) + "/" +
                             std::to_string(size));
  body = body.substr(static_cast<size_t>(rg.start), static_cast<size_t>(rg.length));
  return 206;
}

}  // namespace

void serveContent(ResponseWriter& w, const Request& r, std::string_view data) {
  w.header().set("Accept-Ranges", "bytes");
  // Content made for this request has no validator an If-Range could match: then it goes whole.
  int status = applyRange(w, r, r.headers.has("If-Range") ? "" : r.headers.get("Range"), data);
  if (status == 416) return;
  w.header().set("Content-Length", std::to_string(data.size()));
  w.writeHeader(status);
  if (r.method != "HEAD") (void)w.write(data);
}

// A binary search, so files must be sorted by path in byte order. The result points into that
// array and is null when no path is equal.
const EmbeddedFile* EmbeddedSet::find(std::string_view path) const {
  const EmbeddedFile* end = files + count;
  auto it = std::lower_bound(files, end, path,
                             [](const EmbeddedFile& f, std::string_view p) { return f.path < p; });
  return it != end && it->path == path ? it : nullptr;
}

bool EmbeddedSet::isFolder(std::string_view path) const {
  std::string prefix(path);
  // The slash keeps "/sub" from matching a neighbour such as "/subway.js".
  if (!prefix.ends_with('/')) prefix.push_back('/');
  const EmbeddedFile* end = files + count;
  // The first path not less than "/sub/" is under that folder if any path is, so one look is
  // enough.
  auto it = std::lower_bound(files, end, prefix,
                             [](const EmbeddedFile& f, const std::string& p) { return f.path < p; });
  return it != end && it->path.starts_with(prefix);
}

std::string_view contentTypeFor(std::string_view path) { return typeForExtension(extensionOf(path)); }

std::string_view sniffContentType(std::string_view data) {
  std::string_view head = data.substr(0, 512);
  // strchr also finds the terminating NUL, so a zero byte is ruled out first or it would count as
  // white space.
  size_t i = 0;
  while (i < head.size() && head[i] != 0 && std::strchr(" \t\r\n", head[i])) ++i;
  // The longest prefix tested below has 14 characters, so 16 are enough.
  std::string lower(head.substr(i, 16));
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower.starts_with("<!doctype html") || lower.starts_with("<html")) return "text/html; charset=utf-8";
  // The signatures must come before the control byte scan: the 0x1a in PNG's would end there as
  // application/octet-stream. They are matched at the very first byte, with no white space
  // skipped.
  if (head.starts_with("%PDF-")) return "application/pdf";
  if (head.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
  if (head.starts_with("\xff\xd8\xff")) return "image/jpeg";
  // Tab, line feed, carriage return, form feed and escape pass as text. Bytes from 0x80 up pass
  // too, so UTF-8 text is not taken for binary.
  for (unsigned char c : head)
    if ((c < 0x20 && (c == 0 || !std::strchr("\t\n\r\f\x1b", c))) || c == 0x7f)
      return "application/octet-stream";
  return "text/plain; charset=utf-8";
}

std::string strongETag(std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string tag = "\"";
  // Eight digest bytes give 16 hex digits, 18 characters with the quotes; a byte 0xa7 is written
  // "a7".
  for (unsigned int i = 0; i < 8 && i < len; ++i) {
    tag.push_back(kHex[md[i] >> 4]);
    tag.push_back(kHex[md[i] & 15]);
  }
  tag.push_back('"');
  return tag;
}

// A path added twice keeps the later file. The tag, the type guess and the gzip copy all read
// data, so they come before it is moved away.
void FileSet::add(std::string path, std::string data, bool gzip) {
  auto f = std::make_unique<Owned>();
  f->etag = strongETag(data);
  std::string_view ct = contentTypeFor(path);
  if (ct.empty()) ct = sniffContentType(data);
  if (gzip && compressible(ct) && data.size() > 512) {
    std::string gz = gzipBytes(data, 9);
    if (!gz.empty() && gz.size() < data.size()) f->gz = std::move(gz);
  }
  f->path = path;
  f->data = std::move(data);
  owned_[path] = std::move(f);
  // Replacing an entry frees the strings its old views pointed at, and growing files_ can move the
  // array, so the views and set_ are made anew on each add. The map's order by path is the sorted
  // order find needs.
  files_.clear();
  for (auto& [p, o] : owned_) files_.push_back({o->path, o->data, o->gz, o->etag});
  set_ = {files_.data(), files_.size()};
}

// For the list "x", W/"ab" and the tag "ab", the first part fails, and the second matches once its
// space and W/ are gone. Empty parts are passed over.
bool etagMatches(std::string_view inm, std::string_view etag) {
  auto strip = [](std::string_view t) { return t.starts_with("W/") ? t.substr(2) : t; };
  std::string_view want = strip(etag);
  while (!inm.empty()) {
    size_t comma = inm.find(',');
    std::string_view part = inm.substr(0, comma);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    if (part == "*" || (!part.empty() && strip(part) == want)) return true;
    if (comma == std::string_view::npos) break;
    inm.remove_prefix(comma + 1);
  }
  return false;
}

Handler fileServer(const EmbeddedSet& files, FileServerOptions opts) {
  return [&files, opts](ResponseWriter& w, Request& r) {
    std::string path = r.path.empty() ? "/" : r.path;
    if (!path.starts_with('/')) path.insert(0, "/");
    // ".../index.html" is answered at its folder, as browsers should address it.
    if (path.ends_with("/index.html")) {
      // Relative to the request's own folder: "/sub/index.html" leads to "/sub/", with the query
      // carried along.
      std::string to = "./";
      if (!r.rawQuery.empty()) to += "?" + r.rawQuery;
      redirect(w, r, to, 301);
      return;
    }
    const EmbeddedFile* f = nullptr;
    if (path.ends_with('/')) {
      f = files.find(path + "index.html");
    } else {
      f = files.find(path);
      // "/sub" is sent to "sub/", which resolves to "/sub/". Without that last slash, relative
      // links in the folder's page would resolve one level too high.
      if (!f && files.isFolder(path)) {
        size_t slash = path.rfind('/');
        std::string to = path.substr(slash + 1) + "/";
        if (!r.rawQuery.empty()) to += "?" + r.rawQuery;
        redirect(w, r, to, 301);
        return;
      }
    }
    if (!f) return notFound(w, r);
    Headers& h = w.header();
    if (!h.has("Content-Type")) {
      std::string_view ct = contentTypeFor(f->path);
      h.set("Content-Type", ct.empty() ? sniffContentType(f->data) : ct);
    }
    h.set("ETag", f->etag);
    // Set even when this client gets the plain bytes, and before the 304, so that caches learn the
    // answer depends on Accept-Encoding.
    if (opts.gzip && !f->gz.empty()) h.addToken("Vary", "Accept-Encoding");
    if (auto v = r.headers.find("If-None-Match");
        v && (r.method == "GET" || r.method == "HEAD") && etagMatches(*v, f->etag)) {
      // A 304 carries no body, so the headers describing one go; ETag and Vary stay.
      h.del("Content-Type");
      h.del("Content-Length");
      h.del("Content-Encoding");
      w.writeHeader(304);
      return;
    }
    std::string_view body = f->data;
    int status = 200;
    if (opts.ranges) h.set("Accept-Ranges", "bytes");
    std::string rangeHeader = r.headers.get("Range");
    // Compared whole, without stripping W/. A different tag means the client's partial copy is of
    // other bytes, so it gets the full file.
    if (auto ir = r.headers.find("If-Range"); ir && *ir != f->etag) rangeHeader.clear();
    if (opts.ranges) {
      status = applyRange(w, r, rangeHeader, body);
      if (status == 416) return;
    }
    // Range positions count plain bytes, so a 206 stays uncompressed even for a client that
    // accepts gzip.
    if (status == 200 && opts.gzip && !f->gz.empty() && acceptsGzip(r)) {
      h.set("Content-Encoding", "gzip");
      body = f->gz;
    }
    h.set("Content-Length", std::to_string(body.size()));
    w.writeHeader(status);
    if (r.method != "HEAD") (void)w.write(body);
  };
}

}  // namespace tessary::web
