#pragma once
// The steps every portal route of the office takes before its handler.

#include <string>

#include "shared/portaloffice/office.h"

namespace tessary::portaloffice {

inline constexpr const char* kUnreachable = "The data folder can't be reached right now.";
inline constexpr const char* kNoAccount = "That customer's account isn't on file any more.";

// The X-WDL header (unless bare, for pictures and links) and a reachable data folder.
web::Handler guarded(const web::Host& host, web::Handler h, bool bare = false);
// The request's JSON object body of at most max bytes; nothing when it doesn't decode.
std::optional<json::Value> objectBody(web::Request& r, std::size_t max);
void badRequest(web::ResponseWriter& w);
void answer(const web::Host& host, web::ResponseWriter& w, int status, const json::Value& v);
// Writes a message file into the account's thread (plain write, folder made first).
Status writeMessage(const std::string& dataDir, std::string_view account, const json::Value& msg,
                    const std::string& tag);

}  // namespace tessary::portaloffice
