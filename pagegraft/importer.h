#pragma once
// The page importer: takes pages out of PDFs held in memory and turns each into a template,
// a form object that a document being written can draw on any of its pages, moved and scaled.
// One importer per document being built; sources are selected one after the other, and
// importing the same page of the same source twice gives the same template.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "pagegraft/formwriter.h"
#include "pagegraft/reader.h"
#include "shared/core/error.h"

namespace tessary::pdf {
class Document;
}

namespace tessary::pagegraft {

// A source: the bytes of a PDF. The object itself (not its bytes) identifies the source, and
// the importer holds it until the importer ends.
using Source = std::shared_ptr<const std::string>;

struct Placement {
  std::string name;  // the template's form name, "/PAGEGRAFTTPL<n>"
  double scaleX = 1, scaleY = 1, moveX = 0, moveY = 0;
};

class Importer {
 public:
  Status setSourceStream(Source source);
  PdfReader* getReader();
  PdfWriter* getWriter();

  // The current source's page count; a source without pages fails with "Page count is 0".
  Result<int> getNumPages();
  // Every page's boxes in points: page number -> box name -> measures.
  Result<std::map<int, PageBoxes>> getPageSizes();
  // The page's /Rotate (inherited) as 0..359; 0 when there is none or it can't be read.
  int getPageRotation(int pageNo);
  // The template id of a page of the current source, made on first use.
  Result<int> importPage(int pageNo, std::string_view box = "/MediaBox");
  // Writes the current source's templates not written yet; answers the name and object key of
  // every template of the source.
  Result<std::map<std::string, std::string>> putFormXobjectsUnordered();
  // Writes the current source's new templates and hands the document what it hasn't been given
  // yet: their names, and the bodies and placeholder positions of the objects written since the
  // last hand-over. Each object goes over once, so many pages cost no more each than one.
  Status handOverNew(pdf::Document& doc);
  // Every object body the current source's writer has written, and the placeholder positions
  // within each (empty without a source).
  const std::map<std::string, std::string>& getImportedObjectsUnordered();
  const std::map<std::string, std::map<std::size_t, std::string>>& getImportedObjHashPos();
  // Where a template lands for a frame x, y, w, h (document units, y down): see the writer's
  // drawing of handed-in forms. A w or h of 0 follows the template's proportions.
  Result<Placement> useTemplate(int tplId, double x, double y, double w, double h);

 private:
  struct TplInfo {
    std::string sourceFile;
    PdfWriter* writer;
    int templateId;
  };
  struct SourceState {
    Source source;
    std::unique_ptr<PdfReader> reader;
    std::unique_ptr<PdfWriter> writer;
    std::size_t handedOver = 0;  // objects of writer->writtenOrder() the document has
  };
  std::string sourceFile_;
  std::map<std::string, SourceState> sources_;
  std::map<int, TplInfo> tplMap_;
  int tplN_ = 0;
  std::map<std::string, int> importedPages_;
};

// Imports a page of a source into the document: its form objects are handed to the document
// and the template id is returned.
Result<int> importPageInto(Importer& importer, pdf::Document& doc, Source source, int pageNo,
                           std::string_view box = "/MediaBox");
// Draws a template in the frame x, y, w, h on the document's current page.
Status useTemplateOn(Importer& importer, pdf::Document& doc, int tplId, double x, double y, double w,
                     double h);

}  // namespace tessary::pagegraft
