/*
 * Keeps a reader and a writer for each source and turns pages into template ids that a document
 * can draw. setSourceStream selects the source that importing, writing and handing over then work
 * on, while useTemplate finds the writer through the template id, whichever source is selected.
 * importPageInto runs the needed order of select, import and hand over; useTemplateOn draws
 * afterwards.
 */
#include "pagegraft/importer.h"

#include <fmt/format.h>

#include "shared/pdf/document.h"

namespace tessary::pagegraft {

Status Importer::setSourceStream(Source source) {
  if (!source) return failMsg("No PDF was given");
  // The address serves as the key. The entry's shared_ptr keeps the string alive, so no other
  // source can get the same address while the entry exists.
  std::string key = fmt::format("{}", static_cast<const void*>(source.get()));
  // Selected before it is opened: if opening fails, later calls answer that no source is selected
  // instead of working on the previous one.
  sourceFile_ = key;
  if (sources_.contains(key)) return ok();
  auto reader = PdfReader::open(source, key);
  if (!reader) return std::unexpected(reader.error());
  SourceState st;
  st.source = std::move(source);
  st.reader = std::move(*reader);
  st.writer = std::make_unique<PdfWriter>();
  sources_.emplace(key, std::move(st));
  return ok();
}

PdfReader* Importer::getReader() {
  auto it = sources_.find(sourceFile_);
  return it == sources_.end() ? nullptr : it->second.reader.get();
}

PdfWriter* Importer::getWriter() {
  auto it = sources_.find(sourceFile_);
  return it == sources_.end() ? nullptr : it->second.writer.get();
}

Result<int> Importer::getNumPages() {
  PdfReader* r = getReader();
  if (!r) return failMsg("No PDF source is selected");
  if (r->pageCount() == 0) return failMsg("Page count is 0");
  return static_cast<int>(r->pageCount());
}

Result<std::map<int, PageBoxes>> Importer::getPageSizes() {
  PdfReader* r = getReader();
  if (!r) return failMsg("No PDF source is selected");
  return r->allPageBoxes(1);
}

int Importer::getPageRotation(int pageNo) {
  PdfReader* r = getReader();
  if (!r) return 0;
  auto v = r->pageRotation(pageNo);
  if (!v || v->type != Kind::Numeric) return 0;
  // The remainder keeps its sign in C++, so -90 stays -90 here and is returned as 270, while 450
  // gives 90.
  int64_t deg = v->i % 360;
  return static_cast<int>(deg < 0 ? deg + 360 : deg);
}

Result<int> Importer::importPage(int pageNo, std::string_view box) {
  PdfReader* r = getReader();
  PdfWriter* w = getWriter();
  if (!r || !w) return failMsg("No PDF source is selected");
  std::string pageKey = fmt::format("{}-{:04d}", sourceFile_, pageNo);
  if (auto it = importedPages_.find(pageKey); it != importedPages_.end()) return it->second;
  // tplN_ moves on only after success, so a failed page uses up no id and can be tried again. id
  // counts over all sources, idx within one writer: after two pages of a first source, the next
  // source's first page has id 2 and idx 0.
  int id = tplN_;
  auto idx = w->importPage(*r, pageNo, std::string(box), id);
  if (!idx) return std::unexpected(idx.error());
  ++tplN_;
  tplMap_[id] = TplInfo{sourceFile_, w, *idx};
  importedPages_[pageKey] = id;
  return id;
}

Result<std::map<std::string, std::string>> Importer::putFormXobjectsUnordered() {
  PdfReader* r = getReader();
  PdfWriter* w = getWriter();
  if (!r || !w) return failMsg("No PDF source is selected");
  w->setUseHash(true);
  auto forms = w->putFormXobjects(*r);
  if (!forms) return std::unexpected(forms.error());
  std::map<std::string, std::string> out;
  // forms holds just what this call wrote; the writer's list also has the earlier templates, with
  // the keys they got when written.
  for (const PdfTemplate& t : w->templates()) out[templateName(t.id)] = t.key;
  return out;
}

Status Importer::handOverNew(pdf::Document& doc) {
  auto it = sources_.find(sourceFile_);
  if (it == sources_.end()) return failMsg("No PDF source is selected");
  PdfWriter& w = *it->second.writer;
  // Set before writing, since only then do references become keys with recorded positions, which
  // the document needs to put in its own numbers.
  w.setUseHash(true);
  auto forms = w.putFormXobjects(*it->second.reader);
  if (!forms) return std::unexpected(forms.error());
  for (auto& [name, id] : *forms) doc.putRawTemplate(name, id.hash);
  const auto& order = w.writtenOrder();
  const auto& bodies = w.writtenObjects();
  const auto& positions = w.writtenPositions();
  // If the first page wrote 5 objects and the next adds 3, this call covers indexes 5 to 7 and
  // leaves handedOver at 8.
  for (std::size_t i = it->second.handedOver; i < order.size(); ++i) {
    const std::string& key = order[i];
    doc.putRawObject(key, bodies.at(key));
    if (auto pos = positions.find(key); pos != positions.end()) doc.putRawPositions(key, pos->second);
  }
  it->second.handedOver = order.size();
  return ok();
}

const std::map<std::string, std::string>& Importer::getImportedObjectsUnordered() {
  static const std::map<std::string, std::string> none;
  PdfWriter* w = getWriter();
  return w ? w->writtenObjects() : none;
}

const std::map<std::string, std::map<std::size_t, std::string>>& Importer::getImportedObjHashPos() {
  static const std::map<std::string, std::map<std::size_t, std::string>> none;
  PdfWriter* w = getWriter();
  return w ? w->writtenPositions() : none;
}

Result<Placement> Importer::useTemplate(int tplId, double x, double y, double w, double h) {
  auto it = tplMap_.find(tplId);
  if (it == tplMap_.end()) return failMsg(fmt::format("Template {} was not imported", tplId));
  const auto& tpls = it->second.writer->templates();
  const PdfTemplate& t = tpls.at(static_cast<std::size_t>(it->second.templateId));
  double W = t.w, H = t.h;
  if (W <= 0 || H <= 0) return failMsg("The imported page has no size");
  // A 612 by 792 page with w 306 and h 0 gets h = 306 * 792 / 612 = 396, so both scales are 0.5.
  // With both 0 the page keeps its own size.
  if (w == 0 && h == 0) {
    w = W;
    h = H;
  } else if (w == 0) {
    w = h * W / H;
  } else if (h == 0) {
    h = w * H / W;
  }
  Placement p;
  p.name = templateName(tplId);
  p.scaleX = w / W;
  p.scaleY = h / H;
  p.moveX = x + t.x;
  // y counts down while PDF counts up, so the sign turns and the height is taken off to reach the
  // frame's bottom edge: y 10 and h 396 give -406.
  p.moveY = -(y + t.y) - h;
  return p;
}

Result<int> importPageInto(Importer& importer, pdf::Document& doc, Source source, int pageNo,
                           std::string_view box) {
  if (auto s = importer.setSourceStream(std::move(source)); !s) return std::unexpected(s.error());
  auto id = importer.importPage(pageNo, box);
  if (!id) return std::unexpected(id.error());
  // Handing over comes before the id is returned, so the caller can draw with it at once.
  if (auto s = importer.handOverNew(doc); !s) return std::unexpected(s.error());
  return *id;
}

Status useTemplateOn(Importer& importer, pdf::Document& doc, int tplId, double x, double y, double w,
                     double h) {
  auto p = importer.useTemplate(tplId, x, y, w, h);
  if (!p) return std::unexpected(p.error());
  doc.drawRawTemplate(p->name, p->scaleX, p->scaleY, p->moveX, p->moveY);
  return ok();
}

}  // namespace tessary::pagegraft
