/*
 * Lists an order's photos and documents, narrows the list to the picked keys and builds one PDF
 * from the invoice and the picked items. An entry carries the store location of its blob, and the
 * bytes are loaded when the item is drawn. The invoice pages come first, then the pictures, then
 * the PDF documents. An attachment that can't be read is handed back as left over, while a failure
 * of the invoice or of the importer ends the merge. PDF attachments are first imported into a
 * throwaway document, so an unreadable one adds no pages to the real one.
 */
#include "shared/invoicepdf/atts.h"

#include <algorithm>
#include <map>
#include <memory>

#include "pagegraft/importer.h"
#include "shared/core/text.h"
#include "shared/core/utf8.h"
#include "shared/pdf/document.h"
#include "shared/pdftext/pdftext.h"
#include "shared/store/blobs.h"

namespace tessary::invoicepdf {
namespace {

// The combined document, in points: Letter with 36-point margins.
constexpr double kPageW = 612, kPageH = 792, kMargin = 36, kTextW = kPageW - 2 * kMargin;
// Imported pages are fitted into this frame.
constexpr double kFrameX = 24, kFrameY = 28, kFrameW = kPageW - 2 * kFrameX, kFrameH = kPageH - 48;
constexpr std::string_view kDot = "\xC2\xB7";  // the middle dot, in UTF-8

// A member as text: strings, and in photos.json numbers too by their written form.
std::string textOf(const json::Value& v, std::string_view key, bool numbers) {
  const json::Value* m = v.find(key);
  if (m == nullptr) return "";
  if (m->isString()) return m->str();
  if (numbers && m->isNumber()) return m->numberText();
  return "";
}

// Takes lower case only, so the caller folds the extension first. One to six ASCII letters or
// digits pass: "jpeg" does, "tar.gz" fails on its dot.
bool extOK(std::string_view ext) {
  return !ext.empty() && ext.size() <= 6 && std::all_of(ext.begin(), ext.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

// Has to agree with what the merge can place: "pdf" goes through the importer, the others are
// registered as images. Documents of other types are still listed, but end up among those left
// over.
bool fitsInPDF(std::string_view ext) {
  return ext == "pdf" || ext == "png" || ext == "gif" || ext == "jpg" || ext == "jpeg";
}

// A missing blob and an empty one both give size 0; there tells them apart.
int64_t blobSize(const std::string& dir, const store::Coll& c, const std::string& name, bool& there) {
  auto info = store::StatBlob(dir, c, name);
  there = info.has_value();
  return info ? info->Size : 0;
}

// The index photos.json lies in the same collection as the pictures. A missing or malformed index
// means no photos, not an error.
void addPhotos(const std::string& dir, std::string_view orderID, std::vector<InvAtt>& out) {
  store::Coll coll = store::JobPhotos.Sub(orderID);
  auto list = store::GetBlob(dir, coll, "photos.json");
  if (!list) return;
  auto v = json::parse(*list);
  if (!v || !v->isObject()) return;
  const json::Value& photos = (*v)["photos"];
  if (!photos.isArray()) return;
  int n = 0;
  for (const json::Value& p : photos.array()) {
    if (!p.isObject()) continue;
    // An id written as a number is taken by its text, so 17 leads to the key p:17 and the blob
    // 17.jpg if it passes the id check.
    std::string id = textOf(p, "id", true);
    if (!invAttIDOK(id)) continue;
    bool there = false;
    int64_t size = blobSize(dir, coll, id + ".jpg", there);
    if (!there) continue;
    // The number in the name goes up only for entries whose blob exists, so the names have no
    // gaps: if the second of three has no blob, the others are Job photo 1 and Job photo 2.
    InvAtt a{.key = "p:" + id,
             .kind = "photo",
             .name = "Job photo " + std::to_string(++n),
             .caption = textOf(p, "caption", true),
             .ext = "jpg",
             .by = textOf(p, "by", true),
             .at = textOf(p, "at", true),
             .fits = true,
             .size = size,
             .dir = dir,
             .coll = coll,
             .blob = id + ".jpg"};
    out.push_back(std::move(a));
  }
}

// Documents are listed in the order record itself, and their blobs lie in one shared collection
// instead of one per job.
void addDocs(const std::string& dir, const json::Value& order, std::vector<InvAtt>& out) {
  const json::Value& docs = order["docs"];
  if (!docs.isArray()) return;
  for (const json::Value& d : docs.array()) {
    if (!d.isObject()) continue;
    std::string id = textOf(d, "id", false);
    std::string ext = textOf(d, "ext", false);
    if (ext.starts_with('.')) ext.erase(0, 1);
    // Folded before the check and before the blob name is built, because both use the lower-case
    // spelling: id "a1" with ".PDF" is looked up as "a1.pdf".
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (!invAttIDOK(id) || !extOK(ext)) continue;
    std::string blob = id + "." + ext;
    bool there = false;
    int64_t size = blobSize(dir, store::Documents, blob, there);
    if (!there) continue;
    std::string name = textOf(d, "name", false);
    // The prefix keeps a document apart from a photo with the same id, since picking compares
    // whole keys.
    InvAtt a{.key = "d:" + id,
             .kind = "doc",
             .name = name.empty() ? blob : name,
             .caption = textOf(d, "desc", false),
             .type = textOf(d, "type", false),
             .ext = ext,
             .by = textOf(d, "by", false),
             .at = textOf(d, "added", false),
             .fits = fitsInPDF(ext),
             .size = size,
             .dir = dir,
             .coll = store::Documents,
             .blob = blob};
    out.push_back(std::move(a));
  }
}

// Who and when under a picture's heading: "by · time" without a dangling dot.
std::string byLine(const InvAtt& a) {
  // The dot is put in even when one side is empty, and the ends are stripped afterwards: "Ann"
  // without a time becomes "Ann ·" and then "Ann". With both sides empty the result is empty and
  // the caller leaves the line out.
  std::string joined(text::trimSpace(a.by + " " + std::string(kDot) + " " + pdftext::pDate(a.at, true)));
  auto edge = [](std::string_view s, bool front) {
    for (;;) {
      std::string_view t = text::trimSpace(s);
      if (front && t.starts_with(kDot)) {
        s = t.substr(kDot.size());
      } else if (!front && t.ends_with(kDot)) {
        s = t.substr(0, t.size() - kDot.size());
      } else {
        return t;
      }
    }
  };
  // The views point into joined, so the text is copied before that string goes away.
  return std::string(edge(edge(joined, true), false));
}

// Each method appends its pages at the end, so the order of the calls is the order of the pages.
// One importer and one output document serve all of them.
class Combined {
 public:
  explicit Combined(std::string_view title) : title_(title) {
    doc_.setMargins(kMargin, kMargin, kMargin);
    // Pages are added by hand, one for each picture or imported page, so text near the bottom must
    // not start a page by itself.
    doc_.setAutoPageBreak(false, 0);
    doc_.setTitle(title);
  }
  Status invoice(const std::string& bytes);
  // False when the picture couldn't be read or taken.
  bool picture(const InvAtt& a, int i, int photoNo, int photos);
  // False when the document couldn't be read; an importer failure is the error.
  Result<bool> document(const InvAtt& a);
  Result<std::string> output() { return doc_.output(); }

 private:
  // Strings stay in UTF-8 until they are drawn and pass through here once, at the call that draws
  // them.
  static std::string t(std::string_view utf8) { return pdftext::toWin1252(utf8); }
  std::string title_;
  pdf::Document doc_{pdf::Orientation::Portrait, pdf::Unit::Pt, pdf::kLetter};
  pagegraft::Importer imp_;
};

// Invoice pages fill the whole Letter page, with no label and no frame. An error here goes up to
// the caller, since there is nothing to attach to without the invoice.
Status Combined::invoice(const std::string& bytes) {
  auto src = std::make_shared<const std::string>(bytes);
  if (auto s = imp_.setSourceStream(src); !s) return s;
  auto pages = imp_.getNumPages();
  if (!pages) return std::unexpected(pages.error());
  for (int p = 1; p <= *pages; ++p) {
    auto tpl = pagegraft::importPageInto(imp_, doc_, src, p);
    if (!tpl) return std::unexpected(tpl.error());
    doc_.addPage();
    if (auto s = pagegraft::useTemplateOn(imp_, doc_, *tpl, 0, 0, kPageW, kPageH); !s) return s;
  }
  return {};
}

bool Combined::picture(const InvAtt& a, int i, int photoNo, int photos) {
  auto bytes = store::GetBlob(a.dir, a.coll, a.blob);
  if (!bytes) return false;
  // The writer checks the picture's pixel size before it decodes anything. Photos are named .jpg
  // whatever the phone saved, so their bytes tell the type.
  std::string type;
  if (a.kind != "photo")
    for (char c : a.ext) type += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  // A photo keeps the empty type. For a document, "jpeg" becomes "JPEG" and then "JPG", the same
  // as "jpg".
  if (type == "JPEG") type = "JPG";
  // The image call below finds the picture by this name, so it must differ between pictures; the
  // index sees to that.
  std::string name = "att" + std::to_string(i);
  // Registered before the page is added, so a refused picture leaves no page behind. Its error is
  // cleared so that the items after it can still be drawn.
  auto size = doc_.registerImage(name, *bytes, type);
  if (!size) {
    doc_.clearError();
    return false;
  }
  doc_.addPage();
  std::string heading = title_ + " - ";
  if (a.kind == "photo") {
    heading += "Job photo " + std::to_string(photoNo) + " of " + std::to_string(photos);
  } else {
    heading += a.type.empty() ? "Document" : a.type;
  }
  std::vector<std::string> lines;
  if (a.kind == "doc") lines.push_back(a.name);
  if (!a.caption.empty()) lines.push_back(a.caption);
  if (std::string who = byLine(a); !who.empty()) lines.push_back(who);

  doc_.setXY(kMargin, 32);
  doc_.setFont("Helvetica", "B", 13);
  doc_.setTextColor(19, 35, 58);
  doc_.cell(kTextW, 16, t(heading));
  double top = 50;
  if (!lines.empty()) {
    std::string block;
    for (const auto& l : lines) block += (block.empty() ? "" : "\n") + l;
    doc_.setXY(kMargin, 50);
    doc_.setFont("Helvetica", "", 10);
    doc_.setTextColor(70, 70, 70);
    doc_.multiCell(kTextW, 13, t(block));
    // The rule and the picture start below the text block, so a caption of several lines pushes
    // them down.
    top = doc_.y();
  }
  doc_.setDrawColor(200, 200, 200);
  doc_.line(kMargin, top + 4, kMargin + kTextW, top + 4);
  double w = size->width, h = size->height;
  if (w > 0 && h > 0) {
    top += 12;
    // Fits the text width of 540 first, then the height left. Without text lines top is 62 and
    // room is 694: a 3000 by 4000 picture would be 720 high at scale 0.18, so the scale drops to
    // 0.1735 and the picture is 520.5 wide, centered at x 45.75.
    double scale = kTextW / w;
    double room = kPageH - top - 36;
    if (h * scale > room) scale = room / h;
    doc_.image(name, kMargin + (kTextW - w * scale) / 2, top, w * scale, h * scale);
  }
  return true;
}

Result<bool> Combined::document(const InvAtt& a) {
  auto bytes = store::GetBlob(a.dir, a.coll, a.blob);
  if (!bytes) return false;
  // Checked before any page is added, so false means that the output is unchanged. The check also
  // gives the page count for the loop.
  PdfCheck check = pdfOK(*bytes);
  if (!check.ok) return false;
  auto src = std::make_shared<const std::string>(std::move(*bytes));
  std::string label = a.type.empty() ? a.name : a.type + ": " + a.name;
  for (int p = 1; p <= check.pages; ++p) {
    auto tpl = pagegraft::importPageInto(imp_, doc_, src, p);
    if (!tpl) return std::unexpected(tpl.error());
    doc_.addPage();
    // The label takes the strip from 14 to 24 points, above the frame that starts at 28.
    doc_.setXY(kMargin, 14);
    doc_.setFont("Helvetica", "", 8);
    doc_.setTextColor(110, 110, 110);
    doc_.cell(kTextW, 10,
              t(title_ + " - " + label + " (page " + std::to_string(p) + " of " +
                std::to_string(check.pages) + ")"));
    double w = 0, h = 0;
    if (auto sizes = imp_.getPageSizes()) {
      auto& box = (*sizes)[p]["/MediaBox"];
      w = box["w"], h = box["h"];
    }
    // A quarter turn swaps the sides as seen: a 612 by 792 box turned by 90 shows as 792 by 612.
    if (int rot = imp_.getPageRotation(p); rot == 90 || rot == 270) std::swap(w, h);
    // Without a usable size the frame's own size stands in, which gives scale 1 and keeps the
    // divisions below from meeting a zero.
    if (w <= 0 || h <= 0) w = kFrameW, h = kFrameH;
    // The frame is 564 by 744. A 612 by 1008 page would be about 929 high at the width's scale, so
    // the height decides: scale 0.738, about 452 wide, centered at x 80.
    double scale = kFrameW / w;
    if (h * scale > kFrameH) scale = kFrameH / h;
    if (auto s = pagegraft::useTemplateOn(imp_, doc_, *tpl, kFrameX + (kFrameW - w * scale) / 2, kFrameY,
                                          w * scale, h * scale);
        !s) {
      return std::unexpected(s.error());
    }
  }
  return true;
}

}  // namespace

// The one check for order, photo and document ids before they become part of a collection or blob
// name.
bool invAttIDOK(std::string_view id) {
  return text::idOK(id, 1, 80);
}

std::vector<InvAtt> invoiceAtts(const std::string& dataDir, std::string_view orderID,
                                const json::Value& order) {
  std::vector<InvAtt> out;
  // An order id that fails the check leaves out the photos only; the documents don't depend on it.
  if (invAttIDOK(orderID)) addPhotos(dataDir, orderID, out);
  if (order.isObject()) addDocs(dataDir, order, out);
  return out;
}

// The result follows the order of the full list, not of the request, and a repeated key counts
// once: "d:2,p:1,p:1" gives p:1 and then d:2. Unknown keys are passed over.
std::vector<InvAtt> invoiceAttPick(const std::vector<InvAtt>& all, std::string_view wanted) {
  wanted = text::trimSpace(wanted);
  if (wanted.empty()) return {};
  if (wanted == "all") return all;
  std::vector<std::string> keys;
  for (std::size_t from = 0;;) {
    std::size_t comma = wanted.find(',', from);
    keys.emplace_back(
        text::trimSpace(wanted.substr(from, comma == std::string_view::npos ? comma : comma - from)));
    // The last piece has no comma after it. A trailing comma gives an empty key, which matches
    // nothing because listed keys begin with p: or d:.
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  std::vector<InvAtt> out;
  for (const auto& a : all)
    if (std::find(keys.begin(), keys.end(), a.key) != keys.end()) out.push_back(a);
  return out;
}

// Empty texts and a zero size are left out, so a reader must take a missing member as empty. The
// folder, collection and blob name are not written at all.
void writeInvAtts(json::Writer& out, const std::vector<InvAtt>& items) {
  out.beginArray();
  for (const auto& a : items) {
    out.beginObject().member("key", a.key).member("kind", a.kind).member("name", a.name);
    if (!a.caption.empty()) out.member("caption", a.caption);
    if (!a.type.empty()) out.member("type", a.type);
    out.member("ext", a.ext);
    if (!a.by.empty()) out.member("by", a.by);
    if (!a.at.empty()) out.member("at", a.at);
    out.member("fits", a.fits);
    if (a.size != 0) out.member("size", a.size);
    out.endObject();
  }
  out.endArray();
}

PdfCheck pdfOK(std::string_view bytes) {
  std::size_t start = bytes.find_first_not_of("\r\n\t ");
  if (start == std::string_view::npos) return {};
  // Leading blanks are skipped for this test only; the importer gets the bytes as they came.
  std::string_view rest = bytes.substr(start);
  if (rest.size() <= 3 || !rest.starts_with("%PDF")) return {};
  pdf::Document trial(pdf::Orientation::Portrait, pdf::Unit::Pt, pdf::kLetter);
  pagegraft::Importer imp;
  auto src = std::make_shared<const std::string>(bytes);
  if (!pagegraft::importPageInto(imp, trial, src, 1)) return {};
  auto sizes = imp.getPageSizes();
  if (!sizes || sizes->empty() || !trial.ok()) return {};
  int pages = static_cast<int>(sizes->size());
  // Every page is tried, because a page that fails later in the real document ends the whole
  // merge. Found here, a bad third page costs only its own attachment.
  for (int p = 2; p <= pages; ++p)
    if (!pagegraft::importPageInto(imp, trial, src, p)) return {};
  trial.addPage();
  // The imported pages must also survive being written out; the result is thrown away.
  if (!trial.output()) return {};
  return {pages, true};
}

// Stricter than the invoice merge: one unreadable PDF fails the whole call instead of being left
// out. Exceptions are turned into an error here, so the caller has one kind of failure to handle.
Result<std::string> mergeLetterPDFs(const std::vector<std::string>& docs, std::string_view title) {
  try {
    pdf::Document doc(pdf::Orientation::Portrait, pdf::Unit::Pt, pdf::kLetter);
    doc.setAutoPageBreak(false, 0);
    doc.setTitle(pdftext::plainMarks(title));
    pagegraft::Importer imp;
    for (const std::string& bytes : docs) {
      PdfCheck check = pdfOK(bytes);
      if (!check.ok) return fail(Error(ErrUnreadable, "a PDF couldn't be read"));
      auto src = std::make_shared<const std::string>(bytes);
      for (int p = 1; p <= check.pages; ++p) {
        auto tpl = pagegraft::importPageInto(imp, doc, src, p);
        if (!tpl) return std::unexpected(tpl.error());
        doc.addPage();
        if (auto s = pagegraft::useTemplateOn(imp, doc, *tpl, 0, 0, pdf::kLetter.w, pdf::kLetter.h); !s)
          return std::unexpected(s.error());
      }
    }
    if (doc.error()) return std::unexpected(*doc.error());
    return doc.output();
  } catch (const std::exception& e) {
    return fail(Error::msg(e.what()));
  }
}

Result<WithAtts> invoiceWithAtts(const std::string& invoicePdf, const std::vector<InvAtt>& picked,
                                 std::string_view title) {
  // With nothing picked the invoice's bytes go back unchanged, without passing through the
  // importer.
  if (picked.empty()) return WithAtts{invoicePdf, {}};
  auto failed = [](const Error& e) {
    return fail(Error::msg("the attachments couldn't be added to the PDF (" + e.message() + ")"));
  };
  Combined doc(title);
  if (auto s = doc.invoice(invoicePdf); !s) return failed(s.error());

  std::vector<InvAtt> unfit, pictures, documents, badPictures, badDocuments;
  for (const auto& a : picked) {
    // Tested first, so the branches below see only types that can be placed: a document that fits
    // and isn't a PDF must be an image.
    if (!a.fits) {
      unfit.push_back(a);
    } else if (a.kind == "photo" || a.ext != "pdf") {
      pictures.push_back(a);
    } else {
      documents.push_back(a);
    }
  }
  int photos = static_cast<int>(
      std::count_if(pictures.begin(), pictures.end(), [](const InvAtt& a) { return a.kind == "photo"; }));
  int photoNo = 0;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    // Counted before drawing, so an unreadable photo keeps its number: if the second of three
    // fails, the headings read 1 of 3 and 3 of 3. These numbers run over the picked photos and may
    // differ from those in the listed names.
    if (pictures[i].kind == "photo") ++photoNo;
    if (!doc.picture(pictures[i], static_cast<int>(i), photoNo, photos)) badPictures.push_back(pictures[i]);
  }
  for (const auto& d : documents) {
    auto ok = doc.document(d);
    // An error means that the importer failed on a document that had passed its check, and it ends
    // the merge. A plain false only puts the document among those left over.
    if (!ok) return failed(ok.error());
    if (!*ok) badDocuments.push_back(d);
  }
  auto bytes = doc.output();
  if (!bytes) return std::unexpected(bytes.error());
  WithAtts out{std::move(*bytes), std::move(unfit)};
  // What is left over comes in the order unfit, pictures, documents, each group in the order
  // picked.
  out.left.insert(out.left.end(), badPictures.begin(), badPictures.end());
  out.left.insert(out.left.end(), badDocuments.begin(), badDocuments.end());
  return out;
}

std::string invAttLeftHeader(const std::vector<InvAtt>& left) {
  std::string out;
  for (const auto& a : left) {
    if (!out.empty()) out += ",";
    // Escaped one by one before joining, so a comma inside a name can't be taken for the one
    // between names.
    out += text::queryEscape(a.name);
  }
  return out;
}

}  // namespace tessary::invoicepdf
