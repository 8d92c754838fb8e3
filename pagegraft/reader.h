#pragma once
// Reads one source PDF held in memory far enough to find its objects and its pages: the
// cross-reference data (tables and streams, with the chain of older sections), indirect
// objects (also those packed in object streams) and the page list. It never changes the source.
//
// Hostile sources are refused, never followed: declared counts and lengths are checked against
// the bytes there are, inflating is bounded per source, nesting is bounded, and loops through
// /Prev, the page tree, /Parent or /Length references are detected.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pagegraft/lexer.h"
#include "pagegraft/value.h"
#include "shared/core/error.h"

namespace tessary::pagegraft {

// A box's measures: x, y, w, h, llx, lly, urx, ury; empty when the page has no such box.
using BoxMeasures = std::map<std::string, double>;
// Box name ("/MediaBox" ...) to measures.
using PageBoxes = std::map<std::string, BoxMeasures>;

class PdfReader {
 public:
  // Reads the source's cross-reference data, root and page list. An encrypted source is refused.
  static Result<std::unique_ptr<PdfReader>> open(std::shared_ptr<const std::string> source,
                                                 std::string sourceKey);

  const std::string& sourceKey() const { return sourceKey_; }
  int64_t pageCount() const { return pageCount_; }
  int pages() const { return static_cast<int>(pages_.size()); }
  const Value& trailer() const { return trailer_; }

  // The object a reference names (other values come back as they are).
  Result<Value> resolve(const Value& v);

  // ---- pages
  static const std::vector<std::string>& boxNames();
  Result<BoxMeasures> pageBox(const Value& page, const std::string& name, double k);
  Result<PageBoxes> pageBoxes(int pageNo, double k);
  Result<std::map<int, PageBoxes>> allPageBoxes(double k);
  Result<Value> pageResources(int pageNo);
  Result<std::string> content(int pageNo);
  Result<Value> pageRotation(int pageNo);

 private:
  PdfReader(std::shared_ptr<const std::string> source, std::string key);
  Status read();
  Result<int64_t> findXref();
  Status readXref(int64_t pos);
  Status readXrefSection(int64_t pos, int64_t* prev);
  Status readXrefStream(Lexer& lx, const std::string& first, int64_t* prev);
  Result<Value> resolveCompressed(const Value& ref);
  Result<std::string> streamData(Lexer& lx, const Value& dict);
  Status readRoot();
  Status readPages();
  Status readKids(const Value& kids, int depth, std::set<int64_t>& seen);
  // The node of the page, or of its ancestors through /Parent, that holds key; null when none
  // does. The answer may point into the page.
  Result<std::shared_ptr<const Value>> findUp(const Value& page, std::string_view key,
                                              const char* parentError);
  Result<std::string> rebuildContentStream(const Value& stream);
  Status collectContent(const Value& v, std::string& out, int depth);
  bool known(int64_t id) const { return xref_.contains(id) || xrefStream_.contains(id); }

  std::shared_ptr<const std::string> source_;
  std::string_view data_;
  std::string sourceKey_;
  Value trailer_;
  bool haveTrailer_ = false;
  Value catalog_;
  std::vector<Value> pages_;
  std::map<int64_t, std::shared_ptr<const Value>> treeNodes_;  // the page tree's inner nodes, read once
  std::map<int64_t, std::map<int64_t, int64_t>> xref_;         // id -> gen -> offset
  std::map<int64_t, std::pair<int64_t, int64_t>> xrefStream_;  // id -> (object stream, index)
  std::map<int64_t, std::pair<int64_t, int64_t>> free_;        // id -> (gen, offset) of a free entry
  bool encrypted_ = false;                                     // a trailer has /Encrypt
  struct ObjectStream {
    std::string data;  // inflated
    int64_t n = 0, first = 0;
  };
  std::map<int64_t, ObjectStream> objectStreams_;
  std::set<int64_t> resolving_;  // objects being resolved now
  std::size_t inflateBudget_;
  int64_t pageCount_ = 0;
};

}  // namespace tessary::pagegraft
