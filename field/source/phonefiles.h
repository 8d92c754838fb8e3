#pragma once
// The phone app's files, set up once before serving: a content type, a version tag and (where it
// pays) a gzip copy of each; versioned addresses cached for a whole program version; the service
// worker /sw.js made from the file list. The setup page's files are served from their own folder
// behind localOnly.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/web/response.h"
#include "shared/web/static.h"

namespace tessary::field {

// The bytes of a file built into the program are served where they lie; only what is made at run
// time (the page, the service worker) is kept on the heap.
struct StaticFile {
  std::string_view body;
  std::optional<std::string_view> gz;  // none when not compressible, 512 bytes or less, or not smaller
  std::string ctype;
  std::string etag;  // "3.50.27-<12 hex of the body's SHA-256>", quotes included
  std::shared_ptr<const std::string> made, madeGz;  // what body and gz show, when made at run time
};

// The content type of a phone app file name: its extension's, else sniffed from the bytes.
std::string phoneFileType(std::string_view name, std::string_view body);

// Computes the record of a file made at run time and stores it under path; an empty type comes
// from the name.
void addStatic(const std::string& path, std::string body, std::string ctype = "");

// Fills the table from the app folder (name order) and adds /sw.js. Once, before serving.
void loadStatic(const web::EmbeddedSet& files);

// index.html with ?v=<version> behind every plain src/href name of a script, style sheet, picture
// or manifest.
std::string versionRefs(std::string_view html);

// The service worker's text for the sorted cache list.
std::string serviceWorker(const std::vector<std::string>& names);

// The handler of "/": the table's files with their caching rules.
void staticHandler(web::ResponseWriter& w, web::Request& r);

// The table entry for a path (tests, the built-in logos); none when absent.
const StaticFile* staticFile(const std::string& path);

// The built-in folders.
const web::EmbeddedSet& phoneAppFiles();
const web::EmbeddedSet& setupPageFiles();

// The setup page's files under /admin/ (wrap it in localOnly).
web::Handler setupPageHandler();

}  // namespace tessary::field
