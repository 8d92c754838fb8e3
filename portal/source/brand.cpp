/*
 * Answers the brand paths of the customers' app from the shop's data folder and falls back to the
 * embedded web files when the folder can't be reached or holds no usable logo. serveBrandFile
 * chooses the answer by exact path and has shopIcon draw the icons, which are kept as PNG bytes in
 * a process-wide cache behind one mutex. Contact data is read anew from company.json for each
 * answer that shows it, and the manifest is the embedded one with the shop's name set over it. The
 * answers carry no-cache, so a browser revalidates before it reuses one.
 */
#include "portal/source/brand.h"

#include <map>
#include <mutex>

#include "embedded/portal_web.h"
#include "portal/source/appstate.h"
#include "portal/source/imaging.h"
#include "shared/core/text.h"
#include "shared/json/json.h"
#include "shared/store/blobs.h"
#include "shared/store/files.h"

namespace tessary::portal {
namespace {

std::mutex gIconMu;
// The key is the icon path, a bar and the logo's revision, so a changed logo misses the old
// entries and is drawn anew. Guarded by gIconMu.
std::map<std::string, std::string> gIconCache;

// The logo is read whole before decoding; larger files are not the shop's logo.
constexpr int64_t kMaxLogoBytes = 20 << 20;

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): "é" is two bytes but one
// character.
size_t charCount(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// Cuts at the first byte of character n + 1, so a character of several bytes is never split.
std::string firstChars(std::string_view s, size_t n) {
  size_t chars = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (chars == n) return std::string(s.substr(0, i));
      ++chars;
    }
  }
  return std::string(s);
}

void serveLogo(web::ResponseWriter& w, const std::string& dataDir, const std::string& name,
               const char* type) {
  w.header().set("Cache-Control", "no-cache");
  if (reachable(dataDir)) {
    auto b = store::GetBlob(dataDir, store::Company, name);
    // An empty blob counts as no logo and falls through to the embedded file.
    if (b && !b->empty()) {
      w.header().set("Content-Type", type);
      (void)w.write(*b);
      return;
    }
  }
  w.header().set("Content-Type", type);
  (void)w.write(webFile("/" + name));
}

}  // namespace

std::string_view webFile(std::string_view path) {
  const auto* f = web::embedded::portal_web.find(path);
  return f ? f->data : std::string_view();
}

ShopInfo shopInfo(const std::string& dataDir) {
  auto b = store::Read(dataDir + "/company/company.json");
  if (!b) return {};
  auto v = json::parse(*b);
  if (!v || !v->isObject()) return {};
  return {std::string(text::trimAscii(v->memberText("name"))), std::string(text::trimAscii(v->memberText("phone"))),
          std::string(text::trimAscii(v->memberText("email")))};
}

// Tries the whole name, the part before a separator, the first word, and at last the first 12
// characters. "Ann's Deli and Bakery" has 21 characters and becomes "Ann's Deli", cut at " and ".
std::string shortName(std::string_view name) {
  if (charCount(name) <= 12) return std::string(name);
  // The order here decides, not the position in the name, and a part that is still too long moves
  // on to the next separator. Searching from index 1 keeps a separator at the very start from
  // giving an empty part.
  for (std::string_view sep : {",", " Inc", " LLC", " and ", " & "}) {
    auto at = name.find(sep, 1);
    if (at == std::string_view::npos) continue;
    std::string_view before = name.substr(0, at);
    if (charCount(before) <= 12) return std::string(text::trimAscii(before));
  }
  // For a name of blanks alone find_first_not_of gives npos; min turns it into the name's length,
  // so substr gives an empty view instead of throwing.
  std::string_view trimmed = name.substr(std::min(name.size(), name.find_first_not_of(" \t")));
  std::string_view word = trimmed.substr(0, trimmed.find_first_of(" \t"));
  if (charCount(word) <= 12 && !word.empty()) return std::string(word);
  return firstChars(name, 12);
}

std::string shopIcon(const std::string& dataDir, std::string_view path) {
  std::string fallback(webFile(path));
  if (!reachable(dataDir)) return fallback;
  std::string rev = store::BlobRev(dataDir, store::Company, "logo.png");
  if (rev.empty()) return fallback;
  // Held through reading, decoding and drawing, so a second request for the same icon waits and
  // can then take the first one's result from the cache.
  std::lock_guard lock(gIconMu);
  std::string cacheKey = std::string(path) + "|" + rev;
  if (auto it = gIconCache.find(cacheKey); it != gIconCache.end()) return it->second;
  auto info = store::StatBlob(dataDir, store::Company, "logo.png");
  if (!info || info->Size > kMaxLogoBytes) return fallback;
  auto bytes = store::GetBlob(dataDir, store::Company, "logo.png");
  if (!bytes) return fallback;
  auto logo = decodeImage(*bytes);
  if (!logo) return fallback;
  int size = path.find("512") != std::string_view::npos ? 512 : 192;
  double margin = path.find("maskable") != std::string_view::npos ? 0.22 : 0.12;
  // The margin is taken on both sides: a plain 192 icon leaves 145 pixels for the logo (192 ×
  // 0.76), a maskable 512 one leaves 286 (512 × 0.56).
  int inner = static_cast<int>(size * (1 - 2 * margin));
  Image canvas = whiteCanvas(size);
  // The divisions below need both sides to be more than zero.
  if (logo->w == 0 || logo->h == 0) return fallback;
  int w = inner;
  int h = static_cast<int>(static_cast<int64_t>(logo->h) * inner / logo->w);
  // The width was filled first; a tall logo is fitted by its height instead. With 145 pixels
  // inside, a 300 × 600 logo first gets a height of 290, then becomes 72 × 145.
  if (h > inner) {
    h = inner;
    w = static_cast<int>(static_cast<int64_t>(logo->w) * inner / logo->h);
  }
  Image scaled = scale(*logo, w, h);
  drawOver(canvas, scaled, (size - scaled.w) / 2, (size - scaled.h) / 2);
  auto png = encodePNG(canvas);
  if (!png) return fallback;
  // Only a finished icon is kept, so after a failure the next request tries again.
  gIconCache[cacheKey] = *png;
  return *png;
}

// A false return leaves w untouched, so the caller can still answer the path in another way.
bool serveBrandFile(web::ResponseWriter& w, web::Request& r, const std::string& path) {
  (void)r;
  if (path == "/logo.png") {
    serveLogo(w, dataDir(), "logo.png", "image/png");
    return true;
  }
  if (path == "/logo_print.jpg") {
    serveLogo(w, dataDir(), "logo_print.jpg", "image/jpeg");
    return true;
  }
  if (path == "/api/brand") {
    std::string dir = dataDir();
    ShopInfo shop = reachable(dir) ? shopInfo(dir) : ShopInfo{};
    bool logo = false;
    if (reachable(dir)) {
      auto st = store::StatBlob(dir, store::Company, "logo.png");
      logo = st && st->Size > 0;
    }
    json::Writer jw;
    jw.beginObject()
        .member("company", shop.name)
        .member("phone", shop.phone)
        .member("email", shop.email)
        .member("suite", "Tessary")
        .member("publisher", "Tessary")
        .member("logo", logo)
        .endObject();
    // Checked again on each load rather than never kept: the shop's name changes seldom.
    web::JsonForm cachedForm = kJsonForm;
    cachedForm.noStore = false;
    w.header().set("Cache-Control", "no-cache");
    web::writeJsonText(w, 200, jw.str(), cachedForm);
    return true;
  }
  if (path == "/icon-192.png" || path == "/icon-512.png" || path == "/icon-maskable-512.png") {
    std::string png = shopIcon(dataDir(), path);
    w.header().set("Content-Type", "image/png");
    w.header().set("Cache-Control", "no-cache");
    (void)w.write(png);
    return true;
  }
  if (path == "/manifest.webmanifest") {
    std::string_view raw = webFile("/manifest.webmanifest");
    w.header().set("Content-Type", "application/manifest+json");
    w.header().set("Cache-Control", "no-cache");
    auto v = json::parse(raw);
    // An embedded manifest that isn't a JSON object goes out as it stands, without the shop's
    // name.
    if (!v || !v->isObject()) {
      (void)w.write(raw);
      return true;
    }
    std::string dir = dataDir();
    if (reachable(dir)) {
      ShopInfo shop = shopInfo(dir);
      if (!shop.name.empty()) {
        v->set("name", shop.name);
        v->set("short_name", shortName(shop.name));
      }
    }
    (void)w.write(json::encode(*v));
    return true;
  }
  return false;
}

}  // namespace tessary::portal
