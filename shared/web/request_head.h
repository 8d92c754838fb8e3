#pragma once
// Inside the HTTP server (not for handlers): the Request a parsed request head describes.

#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>

#include "shared/web/request.h"

namespace tessary::web {

using HeadParser = boost::beast::http::request_parser<boost::beast::http::buffer_body>;

// Fills in the request line, headers, Host, path, query and body length of r from a parser that
// holds a whole head. Returns the refusal ("400 Bad Request" and the reason after a colon) for a
// head no handler should see, else nullptr. The connection's own facts (peer, TLS) are left to it.
const char* requestFromHead(const HeadParser& parser, Request& r);

}  // namespace tessary::web
