#pragma once
// Paperwork on a work order that the customer signs on the phone: the document served to the
// phone, and the signed PDF copy that takes its place on the order (the unsigned entry kept in
// docsRemoved). The copy is stored before the order changes and deleted again when the change
// fails, so no copy is left without a reference.

#include <array>
#include <string>
#include <string_view>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

// The extensions a document may have to be signed on the phone (the office uses the same list).
inline constexpr std::array<std::string_view, 7> kSignExts = {"pdf", "jpg", "jpeg", "png", "gif", "webp", "heic"};
bool signExts(std::string_view ext);

// ^[a-z0-9]{6,60}-d[a-z0-9]{4,40}$
bool orderDocIDOK(std::string_view id);

struct FoundDoc {
  const json::Value* doc = nullptr;
  int pos = -1;
};
// The docs entry whose id is exactly id (entries that aren't objects skipped).
FoundDoc findOrderDoc(const json::Value& order, std::string_view id);

struct DocBlob {
  std::string name;  // "<id>.<ext>" in the documents
  std::string ext;   // lower-case, no dot
};
// Fails "bad document" for an id off the pattern or an extension that isn't a document kind.
Result<DocBlob> orderDocName(const json::Value& doc);

// The signed copy's shown name: "<name without its extension> - signed.pdf", signed again unchanged.
std::string signedDocName(std::string_view name);

// GET/HEAD /api/wo/doc?id=&doc=, POST /api/wo/docsign?id=.
void handleWoDoc(web::ResponseWriter& w, web::Request& r);
void handleWoDocSign(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::field
