#include "field/source/phonefiles.h"

#include "field/source/appstate.h"
#include "field/source/brand.h"
#include "shared/core/crypto.h"
#include "shared/core/hex.h"
#include "shared/web/deflate.h"
#include "shared/web/gzip.h"

#ifdef FIELD_EMBEDDED
#include "embedded/field_admin.h"
#include "embedded/field_web.h"
#endif

namespace tessary::field {
namespace {

std::map<std::string, StaticFile, std::less<>>& table() {
  static std::map<std::string, StaticFile, std::less<>> t;
  return t;
}

std::string_view extensionType(std::string_view name) {
  static const std::pair<std::string_view, std::string_view> types[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".webmanifest", "application/manifest+json"},
      {".txt", "text/plain; charset=utf-8"},
  };
  for (const auto& [ext, type] : types) {
    if (name.ends_with(ext)) return type;
  }
  return {};
}

bool plainName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '.' || c == '-';
    if (!ok) return false;
  }
  for (std::string_view ext : {".js", ".css", ".png", ".webmanifest"}) {
    if (name.ends_with(ext)) return true;
  }
  return false;
}

std::string versionQuery() { return std::string("?v=") + kVersion; }

}  // namespace

std::string phoneFileType(std::string_view name, std::string_view body) {
  std::string_view t = extensionType(name);
  if (t.empty()) t = web::sniffContentType(body);
  return std::string(t);
}

namespace {

std::string versionTag(std::string_view hex12) {
  return "\"" + std::string(kVersion) + "-" + std::string(hex12) + "\"";
}

// A file as built into the program, served from its own bytes: the build made its gzip copy (by
// the same rule) and its tag (the first bytes of its SHA-256, in hex, quoted).
void addBuiltIn(const web::EmbeddedFile& f) {
  StaticFile s;
  s.ctype = phoneFileType(f.path, f.data);
  s.etag = versionTag(f.etag.substr(1, 12));
  s.body = f.data;
  if (!f.gz.empty() && web::compressible(s.ctype)) s.gz = f.gz;
  table()[std::string(f.path)] = std::move(s);
}

}  // namespace

void addStatic(const std::string& path, std::string body, std::string ctype) {
  StaticFile f;
  f.ctype = ctype.empty() ? phoneFileType(path, body) : std::move(ctype);
  f.etag = versionTag(codec::hexEncode(crypto::sha256(body).substr(0, 6)));
  if (web::compressible(f.ctype) && body.size() > 512) {
    std::string gz = web::gzipBytes(body, 9);
    if (!gz.empty() && gz.size() < body.size()) {
      f.madeGz = std::make_shared<const std::string>(std::move(gz));
      f.gz = *f.madeGz;
    }
  }
  f.made = std::make_shared<const std::string>(std::move(body));
  f.body = *f.made;
  table()[path] = std::move(f);
}

std::string versionRefs(std::string_view html) {
  std::string out;
  size_t i = 0;
  while (i < html.size()) {
    size_t next = std::string_view::npos;
    size_t attrLen = 0;
    for (std::string_view attr : {"src=\"", "href=\""}) {
      size_t at = html.find(attr, i);
      if (at < next) {
        next = at;
        attrLen = attr.size();
      }
    }
    if (next == std::string_view::npos) break;
    size_t start = next + attrLen;
    size_t end = html.find('"', start);
    if (end == std::string_view::npos) break;
    out.append(html.substr(i, end - i));
    if (plainName(html.substr(start, end - start))) out += versionQuery();
    i = end;
  }
  out.append(html.substr(i));
  return out;
}

std::string serviceWorker(const std::vector<std::string>& names) {
  std::string files = "[\"./\",\"index.html\"";
  for (const auto& n : names) {
    if (n == "icon-192.png" || n == "icon-512.png") files += ",\"" + n + "\"";
    files += ",\"" + n + versionQuery() + "\"";
  }
  files += "]";
  std::string v = std::string("\"") + kVersion + "\"";
  return "// Tessary Rovarin service worker: keeps the app on the phone so that it opens at once, also with "
         "no signal.\n"
         "// Office data under /api/ always comes from the office; what the phone keeps of it is the app's "
         "business.\n"
         "const V = " +
         v +
         ";\n"
         "const CACHE = \"wrv-app-\" + V;\n"
         "const B = new URL(self.registration.scope).pathname.replace(/\\/$/, \"\");\n"
         "const FILES = " +
         files +
         ";\n"
         "self.addEventListener(\"install\", (e) => {\n"
         "  self.skipWaiting();\n"
         "  e.waitUntil(caches.open(CACHE).then((c) => c.addAll(FILES.map((f) => new Request(f, { cache: "
         "\"reload\" })))));\n"
         "});\n"
         "self.addEventListener(\"activate\", (e) => {\n"
         "  e.waitUntil(caches.keys().then((keys) => Promise.all(keys\n"
         "    .filter((k) => k.startsWith(\"wrv-app-\") && k !== CACHE)\n"
         "    .map((k) => caches.delete(k)))).then(() => self.clients.claim()));\n"
         "});\n"
         "self.addEventListener(\"fetch\", (e) => {\n"
         "  const req = e.request;\n"
         "  if (req.method !== \"GET\") return;\n"
         "  const url = new URL(req.url);\n"
         "  if (url.origin !== self.location.origin) return;\n"
         "  const p = url.pathname;\n"
         "  if (p.startsWith(B + \"/api/\") || p.startsWith(B + \"/admin\") || p === B + \"/bw\") return;\n"
         "  if (req.mode === \"navigate\") {\n"
         "    e.respondWith(caches.match(\"index.html\").then((hit) => hit || fetch(req)));\n"
         "    return;\n"
         "  }\n"
         "  e.respondWith(caches.match(req).then((hit) => hit || fetch(req).then((res) => {\n"
         "    if (res.ok && url.searchParams.get(\"v\") === V) {\n"
         "      const copy = res.clone();\n"
         "      caches.open(CACHE).then((c) => c.put(req, copy));\n"
         "    }\n"
         "    return res;\n"
         "  })));\n"
         "});\n";
}

void loadStatic(const web::EmbeddedSet& files) {
  std::vector<std::string> cacheList;
  for (size_t i = 0; i < files.count; ++i) {
    const web::EmbeddedFile& f = files.files[i];
    std::string_view name = f.path.substr(1);
    if (name.empty() || name.find('/') != std::string_view::npos) continue;  // the folder is flat
    if (name.ends_with(".test.js")) continue;                                // node tests of the app's logic
    if (name == "index.html") addStatic(std::string(f.path), versionRefs(f.data));
    else addBuiltIn(f);
    if (name != "logo_print.jpg" && name != "index.html") cacheList.emplace_back(name);
  }
  std::sort(cacheList.begin(), cacheList.end());
  addStatic("/sw.js", serviceWorker(cacheList), "text/javascript; charset=utf-8");
}

const StaticFile* staticFile(const std::string& path) {
  auto it = table().find(path);
  return it == table().end() ? nullptr : &it->second;
}

void staticHandler(web::ResponseWriter& w, web::Request& r) {
  if (r.method != "GET" && r.method != "HEAD") return web::error(w, "method not allowed", 405);
  std::string path = r.path == "/" ? "/index.html" : r.path;
  const StaticFile* f = staticFile(path);
  if (f == nullptr) return web::error(w, "404 page not found", 404);
  auto& h = w.header();
  h.set("Content-Type", f->ctype);
  h.set("ETag", f->etag);
  h.addToken("Vary", "Accept-Encoding");
  bool versioned = path != "/index.html" && path != "/sw.js" && r.query("v") == kVersion;
  h.set("Cache-Control", versioned ? "public, max-age=31536000, immutable" : "no-cache");
  if (auto inm = r.headers.find("If-None-Match"); inm && inm->find(f->etag) != std::string::npos) {
    w.writeHeader(304);
    return;
  }
  std::string_view body = f->body;
  if (f->gz && web::acceptsGzip(r)) {
    body = *f->gz;
    h.set("Content-Encoding", "gzip");
  }
  h.set("Content-Length", std::to_string(body.size()));
  w.writeHeader(200);
  if (r.method == "GET") (void)w.write(body);
}

const web::EmbeddedSet& phoneAppFiles() {
#ifdef FIELD_EMBEDDED
  return withBuiltinLogos(web::embedded::field_web);
#else
  static const web::FileSet files = [] {
    web::FileSet set;
    set.add("/index.html",
            "<!doctype html><title>Tessary Rovarin</title><p>Tessary Rovarin is running.</p>\n");
    return set;
  }();
  return files.set();
#endif
}

const web::EmbeddedSet& setupPageFiles() {
#ifdef FIELD_EMBEDDED
  return web::embedded::field_admin;
#else
  static const web::FileSet files = [] {
    web::FileSet set;
    set.add("/index.html", "<!doctype html><title>Tessary Rovarin setup</title>\n");
    return set;
  }();
  return files.set();
#endif
}

web::Handler setupPageHandler() {
  return web::stripPrefix("/admin", web::fileServer(setupPageFiles(), {.gzip = false}));
}

}  // namespace tessary::field
