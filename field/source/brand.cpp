#include "field/source/brand.h"

#include <algorithm>
#include <vector>

#include "field/source/datadir.h"
#include "field/source/requestguard.h"
#include "shared/company/company.h"
#include "shared/core/utf8.h"
#include "shared/store/blobs.h"
#include "shared/store/coll.h"
#include "shared/store/files.h"

namespace tessary::field {
namespace {

json::Value profile(const std::string& dataDir) {
  auto text = store::Read(dataDir + "/company/company.json");
  if (!text) return json::Value::newObject();
  auto v = json::parse(*text);
  return v && v->isObject() ? *v : json::Value::newObject();
}

}  // namespace

ShopInfo shopInfo(const std::string& dataDir) {
  json::Value p = profile(dataDir);
  return {p.memberTrimmed("name"), p.memberTrimmed("phone"), p.memberTrimmed("email")};
}

void serveBrand(web::ResponseWriter& w, const std::string& dataDir) {
  ShopInfo s = shopInfo(dataDir);
  auto logo = store::GetBlob(dataDir, store::Company, "logo.png");
  json::Value out = json::Value::newObject();
  out.set("company", s.name);
  out.set("phone", s.phone);
  out.set("email", s.email);
  out.set("suite", "Tessary");
  out.set("publisher", "Tessary");
  out.set("logo", logo && !logo->empty());
  w.header().set("Cache-Control", "no-cache");
  jsonOut(w, 200, out);
}

void serveShopLogo(web::ResponseWriter& w, const web::Request& r, const std::string& dataDir,
                   const std::string& builtIn) {
  bool print = r.path.ends_with(".jpg");
  auto blob = store::GetBlob(dataDir, store::Company, print ? "logo_print.jpg" : "logo.png");
  const std::string& body = blob && !blob->empty() ? *blob : builtIn;
  auto& h = w.header();
  h.set("Content-Type", print ? "image/jpeg" : "image/png");
  h.set("Cache-Control", "no-cache");
  w.writeHeader(200);
  (void)w.write(body);
}

std::string rvCompanyDir() { return dataDir() + "/company"; }

json::Value companyInfo() { return profile(dataDir()); }

std::optional<std::string> companyPrintLogo() {
  auto blob = store::GetBlob(dataDir(), store::Company, "logo_print.jpg");
  if (!blob || blob->empty()) return std::nullopt;
  return std::move(*blob);
}

void handleBrand(web::ResponseWriter& w, web::Request&) { serveBrand(w, dataDir()); }

void handleShopLogo(web::ResponseWriter& w, web::Request& r) {
  const web::EmbeddedFile* f =
      company::builtinLogos().find(r.path.ends_with(".jpg") ? "/logo_print.jpg" : "/logo.png");
  serveShopLogo(w, r, dataDir(), f != nullptr ? std::string(f->data) : std::string());
}

const web::EmbeddedSet& withBuiltinLogos(const web::EmbeddedSet& own) {
  static const std::vector<web::EmbeddedFile> files = [&] {
    const web::EmbeddedSet& logos = company::builtinLogos();
    std::vector<web::EmbeddedFile> all(own.files, own.files + own.count);
    for (size_t i = 0; i < logos.count; ++i)
      if (own.find(logos.files[i].path) == nullptr) all.push_back(logos.files[i]);
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    return all;
  }();
  static const web::EmbeddedSet set{files.data(), files.size()};
  return set;
}

}  // namespace tessary::field
