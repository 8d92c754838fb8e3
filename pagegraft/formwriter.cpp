/*
 * Copies a page's content, resources and box into a template, then serialises each template as a
 * form object and follows its references until the source objects it reaches have bodies too. An
 * object runs from newObj to endObj over one shared buffer, so it must be ended before the next
 * begins. writeValue queues a source object when it first meets a reference to it, and
 * putImportedObjects empties that queue.
 */
#include "pagegraft/formwriter.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "shared/pdf/zlib.h"

namespace tessary::pagegraft {
namespace {

// Spells each digest byte as two lowercase digits, high half first (0xAF gives "af"), so SHA-1's
// 20 bytes make a 40-character key.
std::string sha1Hex(std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), md, &len, EVP_sha1(), nullptr);
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < len; ++i) {
    out += digits[md[i] >> 4];
    out += digits[md[i] & 15];
  }
  return out;
}

}  // namespace

std::string templateName(int id) { return fmt::format("/PAGEGRAFTTPL{}", id); }

// Each writer counts its objects from 1, so the source key in the hashed text is what keeps object
// 1 of two sources from sharing a key. r_ must therefore be set before an object is begun.
std::string PdfWriter::keyOf(int64_t number) const {
  return sha1Hex(fmt::format("{}-{}", number, r_ ? r_->sourceKey() : std::string()));
}

Result<int> PdfWriter::importPage(PdfReader& reader, int pageNo, const std::string& boxName, int tplId) {
  auto boxes = reader.pageBoxes(pageNo, 1);
  if (!boxes) return fail(Error::wrap("Failed to get page boxes", boxes.error()));
  const auto& names = PdfReader::boxNames();
  std::string name = boxName;
  bool known = std::find(names.begin(), names.end(), name) != names.end();
  // An empty box falls back one step: /TrimBox to /CropBox, /CropBox to /MediaBox. If that one is
  // empty as well, the error names the box asked for.
  if (known && (*boxes)[name].empty()) {
    if (name == "/BleedBox" || name == "/TrimBox" || name == "/ArtBox") {
      name = "/CropBox";
    } else if (name == "/CropBox") {
      name = "/MediaBox";
    }
  }
  if (!known || (*boxes)[name].empty()) return failMsg("Box not found: " + boxName);
  auto res = reader.pageResources(pageNo);
  if (!res) return fail(Error::wrap("Failed to get page resources", res.error()));
  auto content = reader.content(pageNo);
  if (!content) return fail(Error::wrap("Failed to get content", content.error()));
  PdfTemplate t;
  t.id = tplId;
  t.reader = &reader;
  t.resources = std::move(*res);
  t.buffer = std::move(*content);
  t.box = (*boxes)[name];
  t.boxes = std::move(*boxes);
  t.w = t.box["w"];
  t.h = t.box["h"];
  auto rot = reader.pageRotation(pageNo);
  if (!rot) return fail(Error::wrap("Failed to get page rotation", rot.error()));
  // The stored rotation is zero or negative: 90 and 450 give -90, and -90 gives -270. An odd
  // number of quarter turns swaps the sizes, so a 612 by 792 page becomes 792 by 612.
  int64_t angle = rot->i % 360;
  if (angle != 0) {
    if ((angle / 90) % 2 != 0) std::swap(t.w, t.h);
    t.rotation = static_cast<int>(angle < 0 ? -(angle + 360) : -angle);
  }
  tpls_.push_back(std::move(t));
  return static_cast<int>(tpls_.size()) - 1;
}

void PdfWriter::newObj(int64_t number) {
  // Imported objects pass the number reserved when they were first referenced, so references
  // already written to them stay right; a form takes the next free one.
  if (number < 0) number = reserve();
  current_ = number;
  currentKey_ = keyOf(number);
  buffer_.clear();
  positions_[currentKey_].clear();
}

void PdfWriter::out(std::string_view s) {
  buffer_.append(s);
  buffer_ += '\n';
}

void PdfWriter::outObjRef(int64_t number) {
  if (useHash_) {
    std::string key = keyOf(number);
    // The offset is taken before the key is appended, so it marks the key's first character within
    // this object's body.
    positions_[currentKey_][buffer_.size()] = key;
    buffer_ += key;
  } else {
    buffer_ += std::to_string(number);
  }
  buffer_ += " 0 R ";
}

Status PdfWriter::endObj() {
  out("endobj");
  // Only a key's first body is kept and listed, so order_ holds no duplicates and just grows,
  // which lets a caller remember how far it has read.
  if (written_.emplace(currentKey_, buffer_).second) order_.push_back(currentKey_);
  current_ = -1;
  return ok();
}

void PdfWriter::writeValue(const Value& v) {
  switch (v.type) {
    case Kind::Null:
      buffer_ += "null ";
      break;
    case Kind::Numeric:
      buffer_ += fmt::format("{} ", v.i);
      break;
    case Kind::Token:
      buffer_ += v.str + " ";
      break;
    case Kind::HexString:
      buffer_ += "<" + v.str + ">";
      break;
    case Kind::String:
      buffer_ += "(" + v.str + ")";
      break;
    case Kind::Dictionary:
      buffer_ += "<<";
      for (const auto& [k, e] : v.dict) {
        buffer_ += k + " ";
        writeValue(e);
      }
      buffer_ += ">>";
      break;
    case Kind::Array:
      buffer_ += "[";
      for (const auto& e : v.array) writeValue(e);
      buffer_ += "]\n";
      break;
    case Kind::Reference: {
      auto it = numbered_.find(v.id);
      // numbered_ keeps its entry after the object is written, so a later reference, even one that
      // closes a cycle, reuses the number and queues nothing.
      if (it == numbered_.end()) {
        Pending p{v.id, v.gen, reserve()};
        pending_[v.id] = p;
        it = numbered_.emplace(v.id, p).first;
      }
      outObjRef(it->second.newId);
      break;
    }
    case Kind::Stream:
      if (v.inner) writeValue(*v.inner);
      buffer_ += "stream\n";
      buffer_ += v.bytes;
      buffer_ += "\nendstream\n";
      break;
    case Kind::Boolean:
      buffer_ += v.b ? "true " : "false ";
      break;
    case Kind::Real:
      buffer_ += fmt::format("{:.6f} ", v.real);
      break;
    case Kind::ObjDec:
    case Kind::Object:
      break;
  }
}

Result<std::map<std::string, PdfObjectId>> PdfWriter::putFormXobjects(PdfReader& reader) {
  r_ = &reader;
  std::map<std::string, PdfObjectId> result;
  for (PdfTemplate& t : tpls_) {
    if (t.n != 0) continue;  // written by an earlier call; its object stays valid
    if (t.resources.type == Kind::Null) return failMsg("Template resources are empty");
    std::string compressed = pdf::zlibCompress(t.buffer);
    newObj();
    t.n = current_;
    t.key = currentKey_;
    result[templateName(t.id)] = PdfObjectId{current_, currentKey_};
    out("<</Filter /FlateDecode /Type /XObject");
    out("/Subtype /Form");
    out("/FormType 1");
    double llx = t.box["llx"], lly = t.box["lly"], urx = t.box["urx"], ury = t.box["ury"];
    out(fmt::format("/BBox [{:.2f} {:.2f} {:.2f} {:.2f}]", llx, lly, urx + t.x, ury - t.y));
    // The matrix brings the turned box's lower left corner to the origin. Unrotated, a box
    // starting at 10, 20 moves by -10, -20. At -90, the box 0 0 612 792 gets [0 -1 1 0 0 612]: its
    // corner 612, 0 lands on 0, 0 and 0, 792 on 792, 612.
    double c = 1, s = 0, tx = -llx, ty = -lly;
    if (t.rotation != 0) {
      double a = t.rotation * 3.141592653589793 / 180;
      c = std::cos(a);
      s = std::sin(a);
      switch (t.rotation) {
        case -270:
          tx = ury;
          ty = -llx;
          break;
        case -180:
          tx = urx;
          ty = ury;
          break;
        case -90:
          tx = -lly;
          ty = urx;
          break;
        default:
          break;
      }
    }
    if (!(c == 1 && s == 0 && tx == 0 && ty == 0)) {
      out(fmt::format("/Matrix [{:.5f} {:.5f} {:.5f} {:.5f} {:.5f} {:.5f}]", c, s, -s, c, tx, ty));
    }
    out("/Resources ");
    writeValue(t.resources);
    out(fmt::format("/Length {} >>", compressed.size()));
    out("stream");
    out(compressed);
    out("endstream");
    if (auto e = endObj(); !e) return std::unexpected(e.error());
  }
  if (auto s = putImportedObjects(); !s)
    return fail(Error::wrap("Failed to put imported objects", s.error()));
  return result;
}

// Pending objects are written in ascending source number, pass after pass, until none is
// left: objects found while writing join the same pass (higher numbers) or the next one, so
// every reference written points to an object that is written too, however high its number.
Status PdfWriter::putImportedObjects() {
  while (!pending_.empty()) {
    int64_t last = -1;
    // With 5 and 9 waiting, writing 5 may add 3 and 12: this pass goes on to 9 and 12, and the
    // next takes 3. Searching again from last avoids stepping from an iterator whose entry was
    // erased.
    for (auto it = pending_.upper_bound(last); it != pending_.end(); it = pending_.upper_bound(last)) {
      Pending p = it->second;
      last = it->first;
      Value ref;
      ref.type = Kind::Reference;
      ref.id = p.id;
      ref.gen = p.gen;
      auto obj = r_->resolve(ref);
      if (!obj) return fail(Error::wrap("Unable to resolve object", obj.error()));
      newObj(p.newId);
      if (obj->type == Kind::Stream) {
        writeValue(*obj);
      } else if (obj->inner) {
        writeValue(*obj->inner);
      }
      if (auto e = endObj(); !e) return e;
      pending_.erase(p.id);
    }
  }
  return ok();
}

}  // namespace tessary::pagegraft
