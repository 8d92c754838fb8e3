#pragma once
// /api/quote/link of every program: the body {id, orderId, by} (its first 4096 bytes), the link
// itself (quotes::linkQuoteOrder) and the answers. Each program names who acted.

#include <functional>
#include <string>

#include "shared/web/jsonio.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::quotedoc {

// At most max bytes of the body: a longer body is cut and so fails to decode.
std::string bodyUpTo(web::Request& r, std::size_t max);

// 405 "method not allowed", 400 {error: "bad request"}, 503 {error: unreachable(dir)} when that is
// non-empty, 409 {error} from the link, 200 {quote, rev}. who gets the body's trimmed `by`.
void answerQuoteLink(web::ResponseWriter& w, web::Request& r, const web::JsonForm& form, const std::string& dir,
                     const std::function<std::string(const std::string& bodyBy)>& who,
                     const std::function<std::string(const std::string& dir)>& unreachable = {});

}  // namespace tessary::quotedoc
