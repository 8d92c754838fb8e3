#pragma once
// Signature card pictures (/api/image) and customer documents (/api/doc), shared by the key shop
// and dispatch programs. The key shop replaces and removes them; the dispatch program only adds.

#include <functional>
#include <string>
#include <string_view>

#include "shared/store/fs.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::company {

enum class FileMode {
  KeyShop,   // PUT replaces, DELETE removes, other methods 405
  Dispatch,  // a second PUT is 409, other methods than GET and PUT 403
};

inline constexpr int64_t kImageMax = 25 << 20;
inline constexpr int64_t kDocMax = 100 << 20;

// A request body as the store's reader (uploads stream through it into a blob).
class BodyReader : public store::Reader {
 public:
  explicit BodyReader(web::Request& r) : r_(r) {}
  Result<size_t> Read(std::span<char> buf) override { return r_.read(buf.data(), buf.size()); }

 private:
  web::Request& r_;
};

bool imageID(std::string_view id);
bool docID(std::string_view id);
// The content type of a document ending (any case); empty for an ending that isn't taken.
std::string_view docType(std::string_view ext);
// The offered file name: printable ASCII only, quotes and backslashes replaced by "_".
std::string docFileName(std::string_view name);

// Sends the stored document blob (its name under the documents, "id.ext") as type, offered as the
// request's name (the blob's own when none): inline, or for download when download=1. A missing
// one is 404; the bytes go out only for GET.
void sendDoc(const std::string& dataDir, const std::string& blob, std::string_view type,
             web::ResponseWriter& w, web::Request& r);

void handleImage(FileMode mode, const std::string& dataDir, web::ResponseWriter& w, web::Request& r);
void handleDoc(FileMode mode, const std::string& dataDir, web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::company
