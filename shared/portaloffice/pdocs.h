#pragma once
// Documents shared with a customer through the portal: one store collection per account under
// zuriredu/portal/docs, a record per document and its content as a blob. The office routes use
// them here; the customer portal's routes save and delete through the same functions.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/store/coll.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::portaloffice {

inline constexpr std::size_t kPdocMax = 26214400;    // 25 MiB
inline constexpr std::size_t kPdocMaxFiles = 1000;   // files of an account's folder before a save

struct PortalDoc {
  std::string id;
  std::string name;
  std::string ext;
  std::int64_t size = 0;
  std::string at;
  std::string from;  // "office" or "customer"
  std::string by;
  std::string note;
};

// The content type a kind is served with; "" for a kind that is not kept.
std::string_view pdocType(std::string_view ext);
// Control characters as blanks (bad UTF-8 as U+FFFD), trimmed, cut to whole characters in max bytes.
std::string pdocClip(std::string_view s, std::size_t maxBytes);
bool pdocIDOK(std::string_view id);
std::string pdocRand();
store::Coll pdocColl(std::string_view account);
json::Value pdocJSON(const PortalDoc& d);

Result<PortalDoc> pdocSave(const std::string& base, std::string_view account, std::string_view name,
                           std::string_view note, std::string_view from, std::string_view by,
                           std::string_view content);
// Newest first; a missing folder gives none.
std::vector<PortalDoc> pdocList(const std::string& base, std::string_view account);
struct PdocPlace {
  std::string dataDir;
  store::Coll coll;
  std::string blob;
  PortalDoc doc;
};
std::optional<PdocPlace> pdocGet(const std::string& base, std::string_view account, std::string_view id);
// onlyFrom: the origin a document must have to go ("" for any).
Status pdocDelete(const std::string& base, std::string_view account, std::string_view id,
                  std::string_view onlyFrom);
void pdocServe(web::ResponseWriter& w, const web::Request& r, const PdocPlace& place);

}  // namespace tessary::portaloffice
