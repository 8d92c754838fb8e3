#pragma once
// Turns pages of one source into templates and writes them as PDF form objects, with every
// source object they reach, as object bodies for the document being built. References between
// written objects are placeholders (each object's 40-character key) that the document replaces
// with the numbers it gives the objects.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pagegraft/reader.h"
#include "pagegraft/value.h"
#include "shared/core/error.h"

namespace tessary::pagegraft {

struct PdfTemplate {
  PdfReader* reader = nullptr;
  Value resources;
  std::string buffer;  // the page's whole content, uncompressed
  BoxMeasures box;     // the chosen box
  PageBoxes boxes;
  double x = 0, y = 0, w = 0, h = 0;  // points; w and h swapped for a quarter turn
  int rotation = 0;                   // degrees, 0 or negative
  int id = 0;                         // the importer's template id, which names the form
  int64_t n = 0;                      // object number once written (0 before)
  std::string key;                    // the form object's key once written
};

// A template's form name: "/PAGEGRAFTTPL" and its importer-wide id, so that templates of
// different sources never share a name, in whatever order their pages are imported.
std::string templateName(int id);

struct PdfObjectId {
  int64_t id = 0;
  std::string hash;  // the object's key
};

class PdfWriter {
 public:
  // Makes a template of a page, named by the importer's template id; answers its index in this
  // writer's list.
  Result<int> importPage(PdfReader& reader, int pageNo, const std::string& boxName, int tplId);
  // Writes the templates not written yet and the source objects they reach that aren't written
  // yet: each object is written once, so a document can be handed only what is new. Answers the
  // name and form object of each template written by this call.
  Result<std::map<std::string, PdfObjectId>> putFormXobjects(PdfReader& reader);

  const std::vector<PdfTemplate>& templates() const { return tpls_; }
  // The keys of the written objects in the order they were written.
  const std::vector<std::string>& writtenOrder() const { return order_; }
  // Every object body written so far, by key; and where each body holds which key.
  const std::map<std::string, std::string>& writtenObjects() const { return written_; }
  const std::map<std::string, std::map<std::size_t, std::string>>& writtenPositions() const {
    return positions_;
  }
  void setUseHash(bool on) { useHash_ = on; }

  // Exposed for tests of the value layout.
  std::string keyOf(int64_t number) const;
  void writeValue(const Value& v);
  void newObj(int64_t number = -1);
  Status endObj();
  const std::string& currentBuffer() const { return buffer_; }

 private:
  struct Pending {
    int64_t id = 0, gen = 0, newId = 0;
  };
  int64_t reserve() { return ++n_; }
  void out(std::string_view s);
  void outObjRef(int64_t number);
  Status putImportedObjects();

  PdfReader* r_ = nullptr;
  std::vector<PdfTemplate> tpls_;
  int64_t n_ = 0;
  std::map<int64_t, Pending> pending_;   // source number -> still to write
  std::map<int64_t, Pending> numbered_;  // source number -> its number here, written or not
  std::map<std::string, std::string> written_;
  std::vector<std::string> order_;
  std::map<std::string, std::map<std::size_t, std::string>> positions_;
  std::string buffer_;
  int64_t current_ = -1;
  std::string currentKey_;
  bool useHash_ = false;
};

}  // namespace tessary::pagegraft
