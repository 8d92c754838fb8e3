/*
 * Answers requests for signature card pictures and customer documents out of the blob store. A
 * handler first checks the id, and for documents the ending, then builds the blob name from them
 * and goes by the method: GET reads, PUT stores, and DELETE removes in key shop mode. What is left
 * goes to refuseMethod, whose answer depends on the mode. Nothing is remembered between requests;
 * the data folder passed in holds all state.
 */
#include "shared/company/files.h"

#include <array>
#include <span>

#include "shared/core/utf8.h"
#include "shared/sniff/sniff.h"
#include "shared/store/blobs.h"
#include "shared/store/coll.h"
#include "shared/web/jsonio.h"

namespace tessary::company {
namespace {

struct DocType {
  std::string_view ext;
  std::string_view type;
};
// This is also the list of endings taken: one that isn't here is refused for reading and removing
// as well as for storing. Keep the entries in lower case, because docType lowers the ending before
// it compares.
constexpr DocType kDocTypes[] = {
    {"pdf", "application/pdf"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"png", "image/png"},
    {"gif", "image/gif"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"heic", "image/heic"},
    {"bmp", "image/bmp"},
    {"webp", "image/webp"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"rtf", "application/rtf"},
    {"txt", "text/plain; charset=utf-8"},
    {"msg", "application/vnd.ms-outlook"},
    {"eml", "message/rfc822"},
};

// Plain ASCII ranges, unlike std::isalnum, leave out capitals and don't depend on the locale.
bool lowerOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Both bounds are inclusive. Dashes, dots and slashes fail, which the id patterns rely on.
bool run(std::string_view s, size_t min, size_t max) {
  return s.size() >= min && s.size() <= max && std::all_of(s.begin(), s.end(), lowerOrDigit);
}

void okJSON(web::ResponseWriter& w) {
  web::writeJsonText(w, 200, R"({"ok":true})", {.newline = false});
}

// Not-found counts as removed; any other failure is reported.
void remove(web::ResponseWriter& w, const std::string& dir, const store::Coll& c, const std::string& name) {
  auto st = store::DeleteBlob(dir, c, name);
  if (!st && !st.error().is(ErrNotFound)) return web::error(w, st.error().message(), 500);
  okJSON(w);
}

// Called once the methods the mode allows are dealt with, so it needn't look at the method.
void refuseMethod(FileMode mode, web::ResponseWriter& w) {
  if (mode == FileMode::Dispatch) return web::error(w, "not allowed in Tessary Zuriredu", 403);
  web::error(w, "method not allowed", 405);
}

}  // namespace

bool imageID(std::string_view id) {
  // The split is at the last dash: "abc-123-front" leaves "abc-123", which run refuses for its
  // dash.
  auto dash = id.rfind('-');
  if (dash == std::string_view::npos) return false;
  auto side = id.substr(dash + 1);
  return run(id.substr(0, dash), 6, 40) && (side == "front" || side == "back");
}

bool docID(std::string_view id) {
  // The "d" belongs to the separator: "acme01-dx9k2" splits into "acme01" and "x9k2", the shortest
  // parts allowed.
  auto at = id.find("-d");
  return at != std::string_view::npos && run(id.substr(0, at), 6, 60) && run(id.substr(at + 2), 4, 40);
}

std::string_view docType(std::string_view ext) {
  std::string lower(ext);
  // std::tolower is undefined for negative values, so the character goes through unsigned char.
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& t : kDocTypes)
    if (t.ext == lower) return t.type;
  return {};
}

std::string docFileName(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size();) {
    unsigned char c = name[i];
    // The first byte tells the length: 0xC3 means two bytes, so é becomes a single "_". A stray
    // continuation byte counts as one.
    if (c >= 0x80) {
      // One "_" for the whole character, however many bytes it takes.
      size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      out += '_';
      // A character cut short at the end of the name must not carry i past it.
      i += std::min(len, name.size() - i);
      continue;
    }
    out += (c < 0x20 || c > 0x7E || c == '"' || c == '\\') ? '_' : char(c);
    ++i;
  }
  return out;
}

void handleImage(FileMode mode, const std::string& dir, web::ResponseWriter& w, web::Request& r) {
  std::string id = r.query("id");
  if (!imageID(id)) return web::error(w, "bad id", 400);
  // The name ends in .jpg for PNG pictures too, so reading has to find the type from the bytes.
  std::string name = id + ".jpg";
  if (r.method == "GET") {
    auto b = store::GetBlob(dir, store::SigImages, name);
    if (!b) return web::notFound(w, r);
    w.header().set("Content-Type", std::string(sniff::contentType(*b)));
    w.writeHeader(200);
    (void)w.write(*b);
    return;
  }
  if (r.method == "DELETE" && mode == FileMode::KeyShop) return remove(w, dir, store::SigImages, name);
  if (r.method != "PUT") return refuseMethod(mode, w);
  // Comes before the body is read, so a refused picture isn't taken in first.
  if (mode == FileMode::Dispatch && store::StatBlob(dir, store::SigImages, name)) {
    return web::error(w, "that picture already exists", 409);
  }
  // Read one byte past the cap, so that a longer picture is refused rather than stored cut.
  r.limitBody(kImageMax);
  auto body = r.readAll();
  // Has to come before the next test, which would report a body that is too large as "invalid
  // image".
  if (!body && body.error().is(ErrTooBig)) return web::error(w, "The picture is larger than 25 MB.", 413);
  if (!body || body->empty()) return web::error(w, "invalid image", 400);
  auto type = sniff::contentType(*body);
  if (type != "image/jpeg" && type != "image/png") return web::error(w, "only JPEG or PNG images", 400);
  if (auto st = store::PutBlob(dir, store::SigImages, name, *body); !st) {
    return web::error(w, st.error().message(), 500);
  }
  okJSON(w);
}

void sendDoc(const std::string& dir, const std::string& blob, std::string_view type, web::ResponseWriter& w,
             web::Request& r) {
  auto opened = store::OpenBlob(dir, store::Documents, blob);
  if (!opened) return web::notFound(w, r);
  std::string file = docFileName(r.query("name"));
  // The blob's name goes into the header as it is, so callers must pass one without quotes or line
  // breaks.
  if (file.empty()) file = blob;
  w.header().set("Content-Type", std::string(type));
  w.header().set("Content-Disposition", std::string(r.query("download") == "1" ? "attachment" : "inline") +
                                            "; filename=\"" + file + "\"");
  w.writeHeader(200);
  if (r.method == "GET") {
    std::array<char, 64 << 10> buf;
    for (;;) {
      auto n = opened->file->Read(buf);
      // The status has already gone out, so a failed read can only end the body early.
      if (!n || *n == 0) break;
      if (!w.write(std::string_view(buf.data(), *n))) break;
    }
  }
  (void)opened->file->Close();
}

void handleDoc(FileMode mode, const std::string& dir, web::ResponseWriter& w, web::Request& r) {
  std::string id = r.query("id");
  std::string ext = r.query("ext");
  std::string_view type = docType(ext);
  if (!docID(id) || type.empty()) return web::error(w, "bad id or file type", 400);
  // "PDF" and "pdf" must name the same blob.
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  std::string name = id + "." + ext;
  if (r.method == "GET") {
    // Only the ending is checked on upload, never the content, so browsers are told not to guess
    // another type.
    w.header().set("X-Content-Type-Options", "nosniff");
    return sendDoc(dir, name, type, w, r);
  }
  if (r.method == "DELETE" && mode == FileMode::KeyShop) return remove(w, dir, store::Documents, name);
  if (r.method != "PUT") return refuseMethod(mode, w);
  if (mode == FileMode::Dispatch && store::StatBlob(dir, store::Documents, name)) {
    return web::error(w, "that document already exists", 409);
  }
  BodyReader body(r);
  auto [n, st] = store::PutBlobFrom(dir, store::Documents, name, body, kDocMax);
  if (!st) {
    // These two are down to the upload itself, hence 400; other failures are the store's and give
    // 500.
    if (st.error().is(ErrEmpty) || st.error().is(ErrTooBig)) {
      return web::error(w, "The file is empty or larger than 100 MB.", 400);
    }
    return web::error(w, st.error().message(), 500);
  }
  okJSON(w);
}

}  // namespace tessary::company
