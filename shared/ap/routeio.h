#pragma once
// What the bill routes share: the header test, the data folder test and the answers of a refusal.

#include <optional>
#include <string>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/web/host.h"

namespace tessary::ap {

inline constexpr std::size_t kApBodyMax = 1 << 20;
inline constexpr const char* kApUnreachable = "The data folder can't be reached right now.";

// 400 with the plain text "bad request".
void plainBad(web::ResponseWriter& w);
// True when dir is a reachable folder; else answers 503.
bool dirOK(web::ResponseWriter& w, const web::Host& host, const std::string& dir);
// The body as JSON, read up to max bytes; none for a longer one or one that doesn't decode.
std::optional<json::Value> readJsonBody(web::Request& r, std::size_t max = kApBodyMax);
// 400 {error, dup} for a refusal; 409 for a lost race or a bill that can't be read, 404 for one
// that isn't on file, 503 when the store couldn't read it.
void answerRefusal(const web::Host& host, web::ResponseWriter& w, const Error& e);

}  // namespace tessary::ap
