/*
 * Keeps the shop's profile and logo pictures in the data folder, serves and changes them over
 * HTTP, and turns the profile into lines and logo sizes for printing. The profile is one JSON
 * record with a revision: a page gets the revision with the data and must send it back to save,
 * and a stale one is answered with 409 and the current state. Logo changes write the pictures
 * first and then stamp the profile through changeProfile, while a profile save carries the stored
 * logo members over untouched. A stored profile that doesn't decode blocks both kinds of change.
 */
#include "shared/company/company.h"

#include <algorithm>

#include "embedded/company_builtin.h"
#include "embedded/company_web.h"
#include "shared/core/base64.h"
#include "shared/core/utf8.h"
#include "shared/pdftext/pdftext.h"
#include "shared/sniff/sniff.h"
#include "shared/store/blobs.h"
#include "shared/store/coll.h"
#include "shared/store/files.h"
#include "shared/store/records.h"
#include "shared/web/jsonio.h"

namespace tessary::company {
namespace {

constexpr int kKeepDays = 30;
constexpr int64_t kProfileMax = 1 << 20;
// One upload carries two pictures as base64 inside JSON. Base64 takes 4 characters for 3 bytes, so
// 30 MiB of body holds at most about 22.5 MiB of picture data for both together.
constexpr int64_t kLogoMax = 30 << 20;
constexpr size_t kFieldMax = 300;
constexpr const char* kUnreadable =
    "The company profile (company/company.json in the data folder) can't be read. The file is kept as it "
    "is and nothing was saved over it.";

constexpr std::string_view kFields[] = {"name", "addr1", "addr2", "city",   "state",
                                        "zip",  "phone", "email", "license"};
// Only the logo route changes these; a profile save copies them from the stored record and ignores
// what the page sent.
constexpr std::string_view kLogoKeys[] = {"logo",      "logoBy",      "logoAt",
                                          "printLogo", "printLogoBy", "printLogoAt"};
// logo.png and logo_app.jpg belong to the app logo, logo_print.jpg and logo_print.png to the print
// logo. When just one logo was uploaded, it also fills the other's main picture, logo_print.jpg or
// logo.png.
constexpr const char* kBlobs[] = {"logo.png", "logo_print.jpg", "logo_app.jpg", "logo_print.png"};

std::string trimmed(const json::Value& p, std::string_view key) {
  return std::string(text::trimSpace(p.memberText(key)));
}
bool hasStamp(const json::Value& p, std::string_view key) { return !p.memberText(key).empty(); }

// A missing picture and a failed read both come back as an empty string.
std::string blob(const std::string& dir, const char* name) {
  auto b = store::GetBlob(dir, store::Company, name);
  return b ? *b : "";
}

// Serves both as the GET answer and as the body of a 409, so a page that lost the race gets the
// current data and revision in the same reply.
json::Value outOf(const web::Host& s, const std::string& dir) {
  json::Value out = json::Value::newObject();
  auto got = store::GetRev(dir, store::Company, "company");
  json::Value data = json::Value::newObject();
  std::string rev;
  bool unreadable = false;
  if (got) {
    rev = got->second;
    auto v = json::parse(got->first);
    unreadable = !v || !v->isObject();
    if (!unreadable) data = *v;
  }
  out.set("data", data);
  out.set("rev", rev);
  if (unreadable) {
    // There but not readable: the page shows the sentence and saves nothing over it.
    out.set("unreadable", true);
    out.set("error", kUnreadable);
  }
  // Goes by the picture and not the stamp, so a print logo standing in for the app logo counts
  // too.
  out.set("hasLogo", store::HasBlob(dir, store::Company, "logo.png"));
  out.set("defaultName", kDefaultName);
  // The key shop's page names this computer's own sender: that of a request without a session,
  // never the signed-in person's.
  if (s.program == web::Program::KeyShop) out.set("fromEmail", s.from(web::Request::make("GET", "/")));
  return out;
}

std::string encodeProfile(const json::Value& v) {
  return json::encode(v, {.indent = 2, .escapeHtml = false});
}

// The body, read to max + 1 bytes so that a longer one is known; nothing when it is too long.
std::optional<std::string> body(web::Request& r, int64_t max) {
  r.limitBody(max);
  auto b = r.readAll();
  if (!b) return std::nullopt;
  return *b;
}

// Re-reads and retries when another writer came between (the profile has a revision).
Status changeProfile(const std::string& dir, const std::function<void(json::Value&)>& change, bool create,
                     std::string* rev) {
  // Each round applies `change` to a freshly read record, so another writer's members survive. The
  // callback can run up to 20 times and must not rely on running once.
  for (int attempt = 0; attempt < 20; ++attempt) {
    auto got = store::GetRev(dir, store::Company, "company");
    json::Value p = json::Value::newObject();
    std::string was;
    if (got) {
      was = got->second;
      auto v = json::parse(got->first);
      if (!v || !v->isObject()) return failMsg(kUnreadable);
      p = *v;
    } else if (!got.error().is(ErrNotFound) || !create) {
      // Without `create`, a missing profile means there is nothing to change: that is success, and
      // `rev` is left as it was.
      if (got.error().is(ErrNotFound)) return {};
      return fail(got.error());
    }
    change(p);
    if (!was.empty()) store::BackupRec(dir, store::Company, "company", kKeepDays);
    // Passing the revision that was read turns a write by someone else in between into
    // ErrConflict, the one error that leads to another round.
    auto put = store::Put(dir, store::Company, "company", encodeProfile(p), was);
    if (put) {
      if (rev) *rev = *put;
      return {};
    }
    if (!put.error().is(ErrConflict)) return fail(put.error());
  }
  return fail(ErrConflict, "the company profile kept changing");
}

void plain500(web::ResponseWriter& w, const Error& e) { web::error(w, e.message(), 500); }

// A picture that is already gone counts as removed, so a delete can be repeated.
Status removeBlob(const std::string& dir, const char* name) {
  auto st = store::DeleteBlob(dir, store::Company, name);
  if (!st && !st.error().is(ErrNotFound)) return st;
  return {};
}

}  // namespace

const web::EmbeddedSet& builtinLogos() { return web::embedded::company_builtin; }

const web::EmbeddedSet& webScripts() { return web::embedded::company_web; }

std::string companyFile(const std::string& dataDir) { return dataDir + "/company/company.json"; }

// Missing, unreadable and broken files all give an empty object. Code that is about to write must
// use GetRev and check the parse itself, or it would take a broken profile for an empty one.
json::Value companyInfo(const std::string& dataDir) {
  auto bytes = store::Read(companyFile(dataDir));
  if (!bytes) return json::Value::newObject();
  auto v = json::parse(*bytes);
  return v && v->isObject() ? *v : json::Value::newObject();
}

std::string companyName(const json::Value& p) {
  std::string n = trimmed(p, "name");
  return n.empty() ? std::string(kDefaultName) : n;
}

std::vector<std::string> companyLinesAs(const json::Value& p, std::string_view email) {
  std::vector<std::string> out;
  auto add = [&](std::string s) {
    s = std::string(text::trimSpace(s));
    if (!s.empty()) out.push_back(std::move(s));
  };
  add(trimmed(p, "addr1"));
  add(trimmed(p, "addr2"));
  std::string city = trimmed(p, "city");
  // The outer trim drops the blank left over when state or zip is missing. Salem, OR and 97301
  // become "Salem, OR 97301"; without a city the line is "OR 97301".
  std::string sz(text::trimSpace(trimmed(p, "state") + " " + trimmed(p, "zip")));
  add(sz.empty() ? city : (city.empty() ? sz : city + ", " + sz));
  std::string phone = trimmed(p, "phone");
  std::string mail(text::trimSpace(email));
  if (mail.empty()) mail = trimmed(p, "email");
  // With one of the two empty, joining them gives just the other without the dash; with both
  // empty, `add` drops the line.
  add(phone.empty() || mail.empty() ? phone + mail : phone + "  -  " + mail);
  if (std::string lic = trimmed(p, "license"); !lic.empty()) out.push_back("License # " + lic);
  return out;
}

std::vector<std::string> companyLinesFor(const json::Value& p, const json::Value& record) {
  return companyLinesAs(p, pdftext::pStr(&record, "_fromEmail"));
}

std::string companyPrintLogo(const std::string& dataDir) { return blob(dataDir, "logo_print.jpg"); }

// Reads width and height from the header bytes alone, without decoding the picture. Gives nothing
// for other formats or a JPEG that ends before its frame header.
std::optional<std::pair<int, int>> pictureSize(std::string_view b) {
  auto u = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
  // A PNG's first chunk is IHDR, with the big-endian width at byte 16 and the height at byte 20:
  // 00 00 02 58 is 600.
  if (b.size() >= 24 && b.starts_with("\x89PNG\r\n\x1a\n") && b.substr(12, 4) == "IHDR") {
    int w = (u(16) << 24) | (u(17) << 16) | (u(18) << 8) | u(19);
    int h = (u(20) << 24) | (u(21) << 16) | (u(22) << 8) | u(23);
    return std::pair{w, h};
  }
  if (b.size() < 4 || u(0) != 0xFF || u(1) != 0xD8) return std::nullopt;
  size_t i = 2;
  while (i + 4 <= b.size()) {
    if (u(i) != 0xFF) return std::nullopt;
    int marker = u(i + 1);
    // Extra FF bytes may pad the space before a marker; step over one at a time.
    if (marker == 0xFF) {
      ++i;
      continue;
    }
    // These markers stand alone, with no length after them, so the next bytes must not be read as
    // one.
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      i += 2;
      continue;
    }
    // The length counts its own two bytes but not the marker's two, hence the step of 2 + len
    // below.
    size_t len = (u(i + 2) << 8) | u(i + 3);
    // C4, C8 and CC lie in the same range but aren't frame headers, so they carry no picture size.
    bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) {
      if (i + 9 > b.size()) return std::nullopt;
      // One precision byte follows the length, then height before width: FF C0 00 11 08 00 C8 02
      // 58 is 600 wide and 200 high.
      int h = (u(i + 5) << 8) | u(i + 6);
      int w = (u(i + 7) << 8) | u(i + 8);
      return std::pair{w, h};
    }
    i += 2 + len;
  }
  return std::nullopt;
}

// The height is 22 unless that would make the logo wider than 100. 600 by 200 would be 66 wide and
// gives {0, 22}, with the width left open; 1000 by 100 would be 220 wide and gives {100, 10}. An
// unknown size or a zero height, which can't be divided by, also gives {0, 22}.
std::pair<double, double> pdfLogoSize(std::string_view jpeg) {
  auto size = pictureSize(jpeg);
  if (!size || size->second == 0) return {0, 22};
  double ratio = double(size->first) / size->second;
  if (22 * ratio > 100) return {100, 100 / ratio};
  return {0, 22};
}

// Takes a data URL or bare base64. Text that doesn't decode gives an empty string, which then
// fails the upload's picture type check.
std::string decodeDataURL(std::string_view text) {
  if (text.starts_with("data:"))
    if (auto comma = text.find(','); comma != std::string_view::npos) text.remove_prefix(comma + 1);
  auto b = codec::base64Decode(text);
  return b ? *b : "";
}

void handleCompany(const web::Host& s, web::ResponseWriter& w, web::Request& r) {
  auto held = s.held(true);
  std::string dir = s.dir(r);
  if (!s.unreachableText(dir).empty()) return web::jsonError(w, 503, "data folder not reachable");
  if (r.method == "GET") return web::writeJson(w, 200, outOf(s, dir));
  if (r.method != "PUT") return web::error(w, "method not allowed", 405);
  auto b = body(r, kProfileMax);
  if (!b) return web::error(w, "invalid data", 400);
  auto v = json::parse(*b);
  if (!v || !v->isObject() || !(*v)["data"].isObject()) return web::error(w, "invalid data", 400);
  const json::Value& data = (*v)["data"];
  std::string want = (*v)["rev"].str();
  auto got = store::GetRev(dir, store::Company, "company");
  std::string rev = got ? got->second : store::RevOf(dir, store::Company, "company");
  // A read error other than a missing record is refused as well, so a profile that can't be read
  // at the moment isn't replaced.
  if (want != rev || (!got && !got.error().is(ErrNotFound))) return web::writeJson(w, 409, outOf(s, dir));
  json::Value old = json::Value::newObject();
  if (got) {
    // A profile that is there but doesn't decode is kept: the page saw {} and would save over it.
    auto p = json::parse(got->first);
    if (!p || !p->isObject()) return web::writeJson(w, 409, outOf(s, dir));
    old = *p;
  }
  json::Value doc = json::Value::newObject();
  // The record is built anew, so a field the page leaves out is dropped. Cutting to 300 bytes
  // comes before trimming, which also removes a blank the cut left at the end.
  for (auto key : kFields)
    if (data[key].isString())
      doc.set(key, std::string(text::trimSpace(text::cutBytes(data[key].str(), kFieldMax))));
  for (auto key : kLogoKeys)
    if (const json::Value* x = old.find(key)) doc.set(key, *x);
  if (data["updated"].isString()) doc.set("updated", data["updated"].str());
  // The host's name for the person wins over the one the page sent.
  std::string by = s.person ? s.person(r) : "";
  if (!by.empty()) {
    doc.set("by", by);
  } else if (data["by"].isString()) {
    doc.set("by", data["by"].str());
  }
  if (!rev.empty()) store::BackupRec(dir, store::Company, "company", kKeepDays);
  // The revision goes along again to catch a writer that came after the comparison above.
  auto put = store::Put(dir, store::Company, "company", encodeProfile(doc), rev);
  if (!put) {
    if (put.error().is(ErrConflict)) return web::writeJson(w, 409, outOf(s, dir));
    return plain500(w, put.error());
  }
  web::writeJson(w, 200, json::Value(json::Object{{"rev", *put}}));
}

void handleCompanyLogo(const web::Host& s, web::ResponseWriter& w, web::Request& r) {
  auto held = s.held(true);
  std::string dir = s.dir(r);
  if (!s.unreachableText(dir).empty()) return web::jsonError(w, 503, "data folder not reachable");
  // Which pictures stand for which logo is read from the profile: with a profile that is there but
  // doesn't decode, no picture is touched and the profile is kept.
  if (auto got = store::GetRev(dir, store::Company, "company"))
    if (auto p = json::parse(got->first); !p || !p->isObject()) return web::writeJson(w, 409, outOf(s, dir));
  std::string kind = r.query("kind");
  for (const char* name : kBlobs)
    if (store::HasBlob(dir, store::Company, name)) store::BackupBlob(dir, store::Company, name, kKeepDays);
  json::Value profile = companyInfo(dir);
  // While there is no print logo, logo_print.jpg is a copy of the app logo. It is saved as
  // logo_app.jpg before a print upload can overwrite it, because deleting the print logo later
  // restores the app logo's JPEG from there.
  if (hasStamp(profile, "logo") && blob(dir, "logo_app.jpg").empty() && !hasStamp(profile, "printLogo")) {
    if (std::string jpg = blob(dir, "logo_print.jpg"); !jpg.empty())
      (void)store::PutBlob(dir, store::Company, "logo_app.jpg", jpg);
  }
  if (r.method == "POST") {
    auto b = body(r, kLogoMax);
    if (!b) return web::error(w, "invalid data", 400);
    auto v = json::parse(*b);
    if (!v || !v->isObject()) return web::error(w, "invalid data", 400);
    auto member = [&](std::string_view key) {
      const json::Value* x = json::findCI(*v, key);
      return x && x->isString() ? x->str() : std::string();
    };
    if (std::string k = member("kind"); !k.empty()) kind = k;
    std::string png = decodeDataURL(member("png"));
    std::string jpg = decodeDataURL(member("jpg"));
    // Both pictures are checked before the first write, so a bad upload changes neither of them.
    if (sniff::imageType(png) != "image/png" || sniff::imageType(jpg) != "image/jpeg") {
      return web::jsonError(w, 400, "That picture couldn't be read.");
    }
    bool print = kind == "print";
    std::vector<std::pair<const char*, std::string*>> writes;
    if (print) {
      writes = {{"logo_print.jpg", &jpg}, {"logo_print.png", &png}};
      if (!hasStamp(profile, "logo")) writes.push_back({"logo.png", &png});
    } else {
      writes = {{"logo.png", &png}, {"logo_app.jpg", &jpg}};
      if (!hasStamp(profile, "printLogo")) writes.push_back({"logo_print.jpg", &jpg});
    }
    for (auto [name, bytes] : writes)
      if (auto st = store::PutBlob(dir, store::Company, name, *bytes); !st) return plain500(w, st.error());
    std::string stamp = member("stamp");
    // An empty stamp would read as no logo at all, so the revision of logo.png fills in.
    if (stamp.empty()) stamp = store::BlobRev(dir, store::Company, "logo.png");
    std::string by = s.person ? s.person(r) : "";
    if (by.empty()) by = member("by");
    std::string at = member("at");
    std::string prefix = print ? "printLogo" : "logo";
    std::string rev;
    // The pictures are in place, but a profile that doesn't name them would leave the screens
    // showing the wrong logo as the shop's own: say so rather than answer success.
    if (auto ch = changeProfile(
            dir,
            [&](json::Value& p) {
              p.set(prefix, stamp);
              p.set(prefix + "By", by);
              p.set(prefix + "At", at);
            },
            true, &rev);
        !ch) {
      return web::jsonError(w, 500,
                            "The logo was saved, but the company profile couldn't be updated with it (" +
                                ch.error().message() + "). Upload it again.");
    }
    // The page needs this new revision for its next profile save, which would otherwise get a 409.
    return web::writeJson(w, 200, json::Value(json::Object{{"rev", rev}}));
  }
  if (r.method != "DELETE") return web::error(w, "method not allowed", 405);
  Status st;
  std::vector<std::string_view> drop;
  // `del` and `put` do nothing once a step has failed, so `st` keeps the first error and the
  // profile isn't touched.
  auto del = [&](const char* name) {
    if (st) st = removeBlob(dir, name);
  };
  auto put = [&](const char* name, const std::string& bytes) {
    if (st) st = store::PutBlob(dir, store::Company, name, bytes);
  };
  if (kind == "app") {
    std::string printPng = blob(dir, "logo_print.png");
    // The print logo takes over as logo.png if its PNG is there. Otherwise logo.png goes, and
    // logo_print.jpg goes with it when it was only the app logo's copy.
    if (hasStamp(profile, "printLogo") && !printPng.empty()) {
      put("logo.png", printPng);
    } else {
      del("logo.png");
      if (!hasStamp(profile, "printLogo")) del("logo_print.jpg");
    }
    del("logo_app.jpg");
    drop = {"logo", "logoBy", "logoAt"};
  } else if (kind == "print") {
    std::string appJpg = blob(dir, "logo_app.jpg");
    // The same the other way round: the app logo's JPEG becomes the print picture again.
    if (hasStamp(profile, "logo") && !appJpg.empty()) {
      put("logo_print.jpg", appJpg);
    } else {
      del("logo_print.jpg");
      if (!hasStamp(profile, "logo")) del("logo.png");
    }
    del("logo_print.png");
    drop = {"printLogo", "printLogoBy", "printLogoAt"};
  } else {
    // Any other kind, an empty one included, removes both logos, whereas an upload treats such a
    // kind as the app logo.
    for (const char* name : kBlobs) del(name);
    drop.assign(std::begin(kLogoKeys), std::end(kLogoKeys));
  }
  if (!st) return plain500(w, st.error());
  std::string rev;
  if (auto ch = changeProfile(
          dir,
          [&](json::Value& p) {
            for (auto k : drop) p.erase(k);
          },
          false, &rev);
      !ch) {
    return plain500(w, ch.error());
  }
  web::writeJson(w, 200, json::Value(json::Object{{"rev", rev}}));
}

void handleCompanyLogoFile(const web::Host& s, web::ResponseWriter& w, web::Request& r) {
  bool png = r.path.ends_with(".png");
  std::string name = png ? "logo.png" : "logo_print.jpg";
  std::string bytes;
  {
    // The block ends `held` before the answer is written, so a slow client doesn't prolong it.
    auto held = s.held(true);
    std::string dir = s.dir(r);
    if (s.unreachableText(dir).empty()) bytes = blob(dir, name.c_str());
  }
  // No logo, a failed read and an unreachable data folder all fall back to the built-in picture.
  if (bytes.empty())
    if (const auto* f = web::embedded::company_builtin.find("/" + name)) bytes = std::string(f->data);
  // The address stays the same when the logo changes, so browsers must ask again before using a
  // stored copy.
  w.header().set("Cache-Control", "no-cache");
  w.header().set("Content-Type", png ? "image/png" : "image/jpeg");
  w.writeHeader(200);
  if (r.method != "HEAD") (void)w.write(bytes);
}

void companyRoutes(web::Router& router, const web::Host& host) {
  host.add(router, "/api/company", "company", handleCompany);
  host.add(router, "/api/company/logo", "company", handleCompanyLogo);
  // The handler keeps its own copy of `host`, as it runs long after this function has returned.
  router.handle("/company/logo.png", [host](web::ResponseWriter& w, web::Request& r) { handleCompanyLogoFile(host, w, r); });
  router.handle("/company/logo_print.jpg",
                [host](web::ResponseWriter& w, web::Request& r) { handleCompanyLogoFile(host, w, r); });
}

}  // namespace tessary::company
