#pragma once
// The price list's settings documents as every program reads and saves them: their files, the
// {rev, data} body of a save, the {data, rev} answer, and the operating cost worksheet's routes.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/web/host.h"
#include "shared/web/jsonio.h"
#include "shared/web/request.h"
#include "shared/web/router.h"

namespace tessary::pricedocs {

std::string partsFile(const std::string& dataDir);         // zuriredu/parts.json
std::string costsFile(const std::string& dataDir);         // zuriredu/costs.json
std::string opcostFileOf(const std::string& dataDir);      // zuriredu/opcost.json
std::string fieldRemovedFile(const std::string& dataDir);  // zuriredu/fieldremoved.json

// The price list when there is none (or it isn't JSON).
inline constexpr std::string_view kDefaultParts = R"({"parts":[],"hidden":[]})";

// A save's body {rev, data} (member names in any case): rev as text, data as the exact bytes
// sent and decoded. data must be a JSON object.
struct DocPut {
  std::string rev;
  std::string raw;
  json::Value data;
};
// The body read up to max bytes; a longer body, one that doesn't decode, a rev that isn't text
// or data that isn't an object: an error (the routes answer 400 "invalid data").
Result<DocPut> readDocPut(web::Request& r, std::size_t max);

// {"data": the stored bytes when they are JSON, else fallback; "rev": rev}.
std::string docAnswer(const std::optional<std::string>& stored, const std::string& rev, std::string_view fallback);

// A settings document as a save finds it under its lock: its bytes (none when missing), whether
// it is there but can't be read or decoded (never saved over), and the sentence that says so.
struct Current {
  std::optional<std::string> stored;
  bool unreadable = false;
};
Current readCurrent(const std::string& path);
// "<what> couldn't be read - nothing was changed."
std::string unreadableSentence(std::string_view what);

// GET and PUT /api/opcost: the worksheet under a lock of its own, its size-and-time revision,
// saved re-written sorted and indented; behind the permission key "opcost".
void opcostRoutes(web::Router& router, const web::Host& host);

}  // namespace tessary::pricedocs
