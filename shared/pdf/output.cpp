// Writing the finished document: numbering the objects, the pages with their contents and
// links, fonts, pictures, graphics states, handed-in objects, and the cross-reference table.

#include <set>

#include <fmt/format.h>

#include "shared/pdf/document_internal.h"
#include "shared/pdf/zlib.h"

namespace tessary::pdf {

using detail::pdfString;

// Works in two passes: first every object gets its number, then the objects are written and their
// byte offsets noted for the cross-reference table. The two passes must agree on order and count.
Result<std::string> Document::output() {
  if (err_) return fail(*err_);
  if (closed_) return failMsg("The document is already written.");
  // A document without pages gets one, so the page tree is never empty.
  if (pages_.empty()) addPage();
  endPage();
  // Checked again because adding or ending a page may have recorded an error.
  if (err_) return fail(*err_);
  // Set before anything is written, since the page contents are moved out below and can't be
  // written twice.
  closed_ = true;

  const int nPages = static_cast<int>(pages_.size());
  std::string total = std::to_string(nPages);
  // Object numbers: catalog 1, page tree 2, each page and its content, fonts, pictures (and
  // their masks), graphics states, the shared resources, the information, handed-in objects.
  int n = 2 + 2 * nPages;
  std::map<int, std::string> fontByIndex;
  // Turned round to run by index. Font objects are later found as firstFont + idx - 1, which needs
  // indexes counting from 1 without gaps.
  for (auto& [base, idx] : fontIndex_) fontByIndex[idx] = base;
  int firstFont = n + 1;
  n += static_cast<int>(fontByIndex.size());
  std::map<int, const ImageEntry*> imageByIndex;
  for (auto& [name, e] : images_) imageByIndex[e->index] = e.get();
  // A picture takes one number or two, depending on its mask, so its objects are looked up here
  // and not computed.
  std::map<int, int> imageObj, maskObj;
  for (auto& [idx, e] : imageByIndex) {
    imageObj[idx] = ++n;
    if (!e->data.alpha.empty()) maskObj[idx] = ++n;
  }
  std::map<int, std::string> gsByIndex;
  for (auto& [key, idx] : gstates_) gsByIndex[idx] = key;
  int firstGs = n + 1;
  n += static_cast<int>(gsByIndex.size());
  int resourcesObj = ++n;
  int infoObj = ++n;
  // Handed-in objects that no template reaches (older copies of a template) are left out.
  std::set<std::string, std::less<>> reach;
  std::vector<std::string> todo;
  for (auto& [name, key] : rawTemplates_) todo.push_back(key);
  while (!todo.empty()) {
    std::string key = std::move(todo.back());
    todo.pop_back();
    // The insert fails for a key already visited, which ends the walk even when objects refer to
    // each other in a circle. Unknown keys are passed over here and reported when their reference
    // is written.
    if (!rawObjects_.contains(key) || !reach.insert(key).second) continue;
    if (auto pos = rawPositions_.find(key); pos != rawPositions_.end()) {
      for (auto& [at, ref] : pos->second) todo.push_back(ref);
    }
  }
  std::map<std::string, int, std::less<>> rawNum;
  for (auto& key : rawOrder_) {
    if (reach.contains(key)) rawNum[key] = ++n;
  }
  const int count = n;

  // One slot more than there are objects, because numbers start at 1 and slot 0 stays unused.
  std::vector<std::size_t> offsets(static_cast<std::size_t>(count) + 1, 0);
  // Only spares reallocations; a low estimate does no harm to the output.
  std::size_t estimate = 4096 + 512 * static_cast<std::size_t>(count);
  for (auto& [idx, e] : imageByIndex) estimate += e->data.data.size() + e->data.alpha.size();
  for (auto& p : pages_) estimate += p->content.size();
  for (auto& [key, body] : rawObjects_) estimate += body.size();
  std::string pdf;
  pdf.reserve(estimate);
  // The four bytes above 127 in the second line mark the file as binary for tools that would
  // otherwise treat it as text.
  pdf += "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  // Has to run right before an object's body, once for each number from 1 to count, or the table
  // at the end points to the wrong place.
  auto begin = [&](int num) {
    offsets[static_cast<std::size_t>(num)] = pdf.size();
    pdf += fmt::format("{} 0 obj\n", num);
  };
  auto stream = [&](int num, std::string dict, std::string_view data) {
    begin(num);
    // /Length counts the data alone, not the line break before endstream.
    pdf += fmt::format("<<{} /Length {}>>\nstream\n", dict, data.size());
    pdf.append(data);
    pdf += "\nendstream\nendobj\n";
  };

  begin(1);
  pdf += "<</Type /Catalog /Pages 2 0 R>>\nendobj\n";
  begin(2);
  pdf += "<</Type /Pages /Kids [";
  for (int i = 0; i < nPages; ++i) pdf += fmt::format("{} 0 R ", 3 + 2 * i);
  pdf += fmt::format("] /Count {}>>\nendobj\n", nPages);
  for (int i = 0; i < nPages; ++i) {
    Page& p = *pages_[static_cast<std::size_t>(i)];
    begin(3 + 2 * i);
    pdf += fmt::format(
        "<</Type /Page /Parent 2 0 R /MediaBox [0 0 {:.2f} {:.2f}] /Resources {} 0 R /Contents {} 0 R", p.wPt,
        p.hPt, resourcesObj, 4 + 2 * i);
    if (!p.links.empty()) {
      pdf += " /Annots [";
      for (auto& l : p.links) {
        // A link holds a corner and a size, while /Rect wants two opposite corners.
        pdf += fmt::format(
            "<</Type /Annot /Subtype /Link /Rect [{:.2f} {:.2f} {:.2f} {:.2f}] /Border [0 0 0] /A <</S /URI "
            "/URI {}>>>>",
            l.x, l.y, l.x + l.w, l.y + l.h, pdfString(l.url));
      }
      pdf += "]";
    }
    pdf += ">>\nendobj\n";
    std::string content = std::move(p.content);
    if (!alias_.empty()) {
      // Done before compression, when the alias can still be found as text. The search goes on
      // after the inserted total, so digits just written are never replaced again.
      for (std::size_t at = content.find(alias_); at != std::string::npos;
           at = content.find(alias_, at + total.size())) {
        content.replace(at, alias_.size(), total);
      }
    }
    if (compress_) {
      stream(4 + 2 * i, "/Filter /FlateDecode", zlibCompress(content));
    } else {
      stream(4 + 2 * i, "", content);
    }
  }
  for (auto& [idx, base] : fontByIndex) {
    begin(firstFont + idx - 1);
    pdf += fmt::format("<</Type /Font /Subtype /Type1 /BaseFont /{} /Encoding /WinAnsiEncoding>>\nendobj\n",
                       base);
  }
  for (auto& [idx, e] : imageByIndex) {
    const ImageData& d = e->data;
    std::string dict = fmt::format(
        "/Type /XObject /Subtype /Image /Width {} /Height {} /ColorSpace {} /BitsPerComponent {} /Filter {}",
        d.width, d.height, d.colorSpace, d.bitsPerComponent, d.filter);
    if (!d.extra.empty()) dict += " " + d.extra;
    if (maskObj.contains(idx)) dict += fmt::format(" /SMask {} 0 R", maskObj[idx]);
    stream(imageObj[idx], dict, d.data);
    if (maskObj.contains(idx)) {
      stream(maskObj[idx],
             fmt::format("/Type /XObject /Subtype /Image /Width {} /Height {} /ColorSpace /DeviceGray "
                         "/BitsPerComponent 8 /Filter /FlateDecode",
                         d.width, d.height),
             d.alpha);
    }
  }
  for (auto& [idx, key] : gsByIndex) {
    begin(firstGs + idx - 1);
    // The key is itself the text of the dictionary entries, so equal states share one object.
    pdf += fmt::format("<</Type /ExtGState {}>>\nendobj\n", key);
  }
  // One dictionary serves every page. The names /F, /I and /GS carry the same indexes that the
  // page contents have to use.
  begin(resourcesObj);
  pdf += "<</ProcSet [/PDF /Text /ImageB /ImageC /ImageI]";
  if (!fontByIndex.empty()) {
    pdf += " /Font <<";
    for (auto& [idx, base] : fontByIndex) pdf += fmt::format("/F{} {} 0 R ", idx, firstFont + idx - 1);
    pdf += ">>";
  }
  if (!imageByIndex.empty() || !rawTemplates_.empty()) {
    pdf += " /XObject <<";
    for (auto& [idx, e] : imageByIndex) pdf += fmt::format("/I{} {} 0 R ", idx, imageObj[idx]);
    for (auto& [name, key] : rawTemplates_) {
      auto it = rawNum.find(key);
      // The error is kept in err_, so a later call fails with the same message.
      if (it == rawNum.end()) {
        err_ = Error::msg(fmt::format("The form object of template {} was not handed in.", name));
        return fail(*err_);
      }
      pdf += fmt::format("{} {} 0 R ", name, it->second);
    }
    pdf += ">>";
  }
  if (!gsByIndex.empty()) {
    pdf += " /ExtGState <<";
    for (auto& [idx, key] : gsByIndex) pdf += fmt::format("/GS{} {} 0 R ", idx, firstGs + idx - 1);
    pdf += ">>";
  }
  pdf += ">>\nendobj\n";
  begin(infoObj);
  pdf += "<</Producer (Tessary)";
  // Values go in as they stand, so they must already be PDF text, with their brackets or escapes.
  for (auto& [k, v] : info_) pdf += fmt::format(" /{} {}", k, v);
  pdf += ">>\nendobj\n";
  for (auto& key : rawOrder_) {
    if (!reach.contains(key)) continue;
    // A copy is patched, which leaves the stored body and its noted positions as they were.
    std::string body = rawObjects_[key];
    if (auto pos = rawPositions_.find(key); pos != rawPositions_.end()) {
      for (auto& [at, ref] : pos->second) {
        auto target = rawNum.find(ref);
        if (target == rawNum.end() || at + ref.size() > body.size() ||
            std::string_view(body).substr(at, ref.size()) != ref) {
          // A reference to an object nobody handed in would dangle in the file.
          err_ = Error::msg("An imported object refers to an object that was not handed in.");
          return fail(*err_);
        }
        // Padded on the left to the length of the reference, so that later positions in the body
        // still hold: 12 in place of a 10-character reference becomes eight spaces and 12.
        std::string num = fmt::format("{:>{}}", target->second, ref.size());
        body.replace(at, ref.size(), num);
      }
    }
    begin(rawNum[key]);
    // Nothing is added after the body, so it has to bring its own endobj.
    pdf += body;
  }
  std::size_t xref = pdf.size();
  // Each entry must be exactly 20 bytes, which is why a space stands before the line break. Entry
  // 0 is the head of the free list, and it makes the size count + 1.
  pdf += fmt::format("xref\n0 {}\n0000000000 65535 f \n", count + 1);
  for (int i = 1; i <= count; ++i)
    pdf += fmt::format("{:010d} 00000 n \n", offsets[static_cast<std::size_t>(i)]);
  pdf += fmt::format("trailer\n<</Size {} /Root 1 0 R /Info {} 0 R>>\nstartxref\n{}\n%%EOF\n", count + 1,
                     infoObj, xref);
  return pdf;
}

}  // namespace tessary::pdf
