#pragma once
// JSON answers and request bodies.

#include <string_view>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/web/response.h"

namespace tessary::web {

// Content-Type "application/json", the status, the value as JSON and a newline. HTML characters
// stay as they are unless escapeHtml is set.
void writeJson(ResponseWriter& w, int status, const json::Value& v, bool escapeHtml = false);
// {"error": text} with the status.
void jsonError(ResponseWriter& w, int status, std::string_view text);
// The body (within the request's cap) parsed as JSON.
Result<json::Value> readJson(Request& r, json::ParseOptions opts = {});

}  // namespace tessary::web
