#pragma once
// The request multiplexer: exact paths and subtree patterns ending in "/" ("/admin/", and "/" for
// everything else); the longest pattern wins. Paths not in clean form are redirected (301) to it.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "shared/web/response.h"

namespace tessary::web {

// The clean form of a path: one leading "/", no doubled slashes, no "." or ".." segments; a
// trailing "/" is kept.
std::string cleanPath(std::string_view p);

class Router {
 public:
  // Registers a handler. Returns false (and keeps the first) for a pattern already taken or one
  // that does not begin with "/".
  bool handle(const std::string& pattern, Handler h);
  // Which handler answers the request, and under which pattern ("" for the 404 / redirects).
  Handler find(Request& r, std::string* pattern = nullptr) const;
  void serve(ResponseWriter& w, Request& r) const;
  // The router as a handler. The router must outlive it.
  Handler handler() const;
  // Every registered pattern, exact paths and subtrees, in byte order.
  std::vector<std::string> patterns() const;

 private:
  std::map<std::string, Handler, std::less<>> exact_;
  std::map<std::string, Handler, std::less<>> subtree_;
};

}  // namespace tessary::web
