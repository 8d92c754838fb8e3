#pragma once
// Static files built into the program (see cmake/EmbedWeb.cmake) and the file server over them:
// content type by extension, strong ETag with If-None-Match -> 304, a precompressed gzip copy for
// clients that accept it, single byte ranges, index.html for a folder.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shared/web/deflate.h"
#include "shared/web/response.h"

namespace tessary::web {

struct EmbeddedFile {
  std::string_view path;  // "/index.html", "/img/a.png"
  std::string_view data;
  std::string_view gz;    // empty when there is no smaller gzip copy
  std::string_view etag;  // quotes included
};

// A set of files sorted by path.
struct EmbeddedSet {
  const EmbeddedFile* files = nullptr;
  size_t count = 0;
  const EmbeddedFile* find(std::string_view path) const;
  // True when some file lies under path + "/".
  bool isFolder(std::string_view path) const;
};

// A set built at run time (tests, generated files); the files it hands out live as long as it.
class FileSet {
 public:
  // gzip: keep a level-9 gzip copy when the type is compressible, the body is over 512 bytes and
  // the copy is smaller.
  void add(std::string path, std::string data, bool gzip = true);
  const EmbeddedSet& set() const { return set_; }

 private:
  struct Owned {
    std::string path, data, gz, etag;
  };
  std::map<std::string, std::unique_ptr<Owned>> owned_;
  std::vector<EmbeddedFile> files_;
  EmbeddedSet set_;
};

// The Content-Type for a file name's extension (letter case ignored); "" when the extension is unknown.
std::string_view contentTypeFor(std::string_view path);
// A type guessed from the first bytes when the extension says nothing.
std::string_view sniffContentType(std::string_view data);
// The strong tag of some bytes: a quoted hex SHA-256 prefix.
std::string strongETag(std::string_view data);

struct FileServerOptions {
  bool gzip = true;    // serve the gzip copy to clients that accept it
  bool ranges = true;  // answer Range requests
};

// Serves the set at the request path ("/" and folders give their index.html). The set must outlive
// the handler. A Content-Type already set by an outer step is kept.
Handler fileServer(const EmbeddedSet& files, FileServerOptions opts = {});

// Range requests on bytes in memory: "Accept-Ranges"; one satisfiable range narrows body and sets
// status 206 with its Content-Range; an unsatisfiable one is answered 416 here (false). An
// If-Range that isn't the tag (any If-Range without one) asks for the whole body.
bool applyRange(ResponseWriter& w, Request& r, std::string_view& body, int& status, std::string_view etag);
// Bytes made for this request (a document), answered whole or by the range asked for.
void serveBytes(ResponseWriter& w, Request& r, std::string_view body);

// If-None-Match holds the tag (weak comparison over a list, or "*").
bool etagMatches(std::string_view ifNoneMatch, std::string_view etag);

}  // namespace tessary::web
