#pragma once
// The tests' in-process call: one request through a handler without a socket (web::serveInProcess
// on a made request), with a hook to set what the request carries (headers, peer, session values).

#include <functional>
#include <string>
#include <string_view>

#include "shared/web/recorder.h"
#include "shared/web/request.h"

namespace tessary::testing {

inline web::Recorder callInProcess(const web::Handler& h, std::string method, std::string_view target,
                                   std::string body = {},
                                   const std::function<void(web::Request&)>& shape = {}) {
  web::Request r = web::Request::make(std::move(method), target, std::move(body));
  if (shape) shape(r);
  return web::serveInProcess(h, r);
}

}  // namespace tessary::testing
